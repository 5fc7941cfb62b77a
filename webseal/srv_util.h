// Small helpers of the server seal utility calls: Base64 text, bounded
// copies into the caller's buffers, value checks for the text form, the
// grey band of unverified stamps, and replacing a file whole.
#ifndef OESQX_WEBSEAL_SRV_UTIL_H
#define OESQX_WEBSEAL_SRV_UTIL_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/base64.h"

namespace oesqx::srv {

// Base64 of `len` bytes (empty for none): the shared helper.
using ::oesqx::Base64Text;

// Base64 characters for `len` bytes.
constexpr size_t Base64Size(size_t len) { return (len + 2) / 3 * 4; }

// Copies `text` and its terminating zero into `out` when it fits `size`
// bytes; false (nothing written) otherwise.
bool CopyOut(char* out, size_t size, const std::string& text);

// True when `value` can stand in a "key:value;" field: no ";" and no
// control characters.
bool IsFieldValue(const char* value);

// (scale x size + 50) / 100 in 64 bits: a size at a percentage scale,
// rounded (an int scale times a 32-bit size cannot overflow).
long long Scaled(long long scale, long long size);

// Fills the 8 stored rows around the middle of a picture more than 16
// rows high with 64 (dark grey), padding included: the mark of a stamp
// whose form digest did not match.
void MarkUnverified(uint8_t* rows, size_t stride, int height);

// Writes `len` bytes to `path` through a new file beside it (created
// exclusively, never through a link) that then replaces `path`. False when
// anything fails; the new file is removed then and `path` is untouched.
bool ReplaceFile(const char* path, const uint8_t* data, size_t len);

// `seconds` since 1970 as local time "YYYYMMDDhhmmss".
std::string LocalTimeDigits(uint32_t seconds);

}  // namespace oesqx::srv

#endif
