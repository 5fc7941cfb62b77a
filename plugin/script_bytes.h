// Binary values as page script passes and receives them: Base64 text.
#ifndef OESQX_PLUGIN_SCRIPT_BYTES_H
#define OESQX_PLUGIN_SCRIPT_BYTES_H

#include <cstddef>
#include <string>

#include "plugin/method_table.h"

namespace oesqx::plugin {

// The bytes of the i-th argument read as Base64 up to its first zero byte
// (as the C functions read texts); empty for a missing or non-text
// argument. Decoding never fails (see CBase64Coder).
std::string DecodedArg(const MethodCall& call, size_t i);

// A text result holding the Base64 of `len` bytes; the empty text for none.
MethodResult Base64Result(const void* data, size_t len);
inline MethodResult Base64Result(const std::string& bytes) { return Base64Result(bytes.data(), bytes.size()); }

inline const unsigned char* AsBytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }
// The C interfaces take writable pointers they never write through.
inline unsigned char* MutableBytes(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }

}  // namespace oesqx::plugin

#endif
