// Whole-file replacement that readers never see half written and that
// never writes through a link planted at the destination.
#ifndef OESQX_COMMON_ATOMIC_FILE_H
#define OESQX_COMMON_ATOMIC_FILE_H

#include <cstddef>
#include <string>

namespace oesqx {

// Writes `size` bytes to a new file beside `path` (created exclusively,
// without following links, mode 0600), then renames it over `path`. A link
// or file already at `path` is replaced, never written through. Returns
// true on success; on failure the new file is removed and `path` is as it
// was.
bool ReplaceFileAtomically(const std::string& path, const void* data, size_t size);

}  // namespace oesqx

#endif
