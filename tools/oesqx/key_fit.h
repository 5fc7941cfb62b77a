// Fitting a new seal file to the key's seal object (seal make, seal
// from-picture with --fit-key): the depth is lowered first (to 8 bits),
// then the picture's size, a tenth at a time, until the file fits.
#ifndef OESQX_TOOLS_OESQX_KEY_FIT_H
#define OESQX_TOOLS_OESQX_KEY_FIT_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace oesqx::cli {

struct FitResult {
  int exit = 0;        // 0, or the exit code after a message
  int bits = 0;        // the depth used
  int percent = 100;   // the size used
  bool changed = false;
  size_t size = 0;
  // What a person should know about the size: how it was fitted, or that
  // the file is too large for a key; empty otherwise.
  std::string Note() const;
};

// Makes the seal file with `make(bits, percent, out)` (0 or an exit code),
// once as asked, or, with `fit`, at lower depths and sizes until it fits.
FitResult FitToKey(bool fit, int bits, int percent,
                   const std::function<int(int bits, int percent, std::vector<unsigned char>* out)>& make,
                   std::vector<unsigned char>* out);

}  // namespace oesqx::cli

#endif
