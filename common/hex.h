// Hex text of bytes (lowercase) and back, for reports, command lines and
// logs.
#ifndef OESQX_COMMON_HEX_H
#define OESQX_COMMON_HEX_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace oesqx {

inline std::string HexText(const uint8_t* data, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * size);
  for (size_t i = 0; i < size; ++i) {
    text += kDigits[data[i] >> 4];
    text += kDigits[data[i] & 15];
  }
  return text;
}

// The bytes of a non-empty, even-length text of hex digits (either case);
// false for anything else.
inline bool ParseHexText(const std::string& text, std::vector<uint8_t>* out) {
  auto value = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  if (text.empty() || text.size() % 2 != 0) return false;
  std::vector<uint8_t> bytes;
  bytes.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = value(text[i]), low = value(text[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes.push_back(static_cast<uint8_t>(high << 4 | low));
  }
  *out = std::move(bytes);
  return true;
}

}  // namespace oesqx

#endif
