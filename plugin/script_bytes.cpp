/*
 * Turns Base64 method arguments into raw bytes, and raw bytes into Base64 text results, through
 * the common Base64 coder.
 */
#include "plugin/script_bytes.h"

#include "common/base64.h"

namespace oesqx::plugin {

std::string DecodedArg(const MethodCall& call, size_t i) { return Base64Decoded(call.CText(i)); }

MethodResult Base64Result(const void* data, size_t len) {
  return MethodResult::Text(Base64Text(static_cast<const unsigned char*>(data), len));
}

}  // namespace oesqx::plugin
