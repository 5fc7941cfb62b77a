/*
 * Prints one failure line on standard error and returns 1, using the messages taken from the
 * terminal layer joined with "; ", else the given meaning, else the code's text.
 */
#include "tools/oesqx/messages.h"

#include <cstdio>
#include <string>
#include <vector>

#include "oes/errors.h"
#include "tools/oesqx/terminal.h"

namespace oesqx::cli {

std::string CodeText(int code) { return oes::ResultText(code); }

int Fail(const std::string& what, int code, const char* meaning) {
  std::string shown;
  for (const std::string& m : term::TakeMessages()) shown += (shown.empty() ? "" : "; ") + m;
  if (shown.empty()) shown = meaning != nullptr ? meaning : CodeText(code);
  std::fprintf(stderr, "oesqx: %s: %s (%d)\n", what.c_str(), shown.c_str(), code);
  return 1;
}

}  // namespace oesqx::cli
