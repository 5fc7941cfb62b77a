// OES_SetValue with arbitrary names and values: the input up to its first
// NUL is the name, the rest the value (none when there is no NUL). Driver
// paths are set empty so that nothing is ever loaded, and the PIN check,
// which opens the key, is left out.
#include <cstdint>
#include <cstring>
#include <string>

#include "oes/oes_api.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t nul = input.find('\0');
  const std::string name = input.substr(0, nul);
  std::string value = nul == std::string::npos ? std::string() : input.substr(nul + 1);
  value = value.substr(0, value.find('\0'));
  if (name == "VERIFY_KEY_PIN") return 0;
  if (name.compare(0, 19, "SET_SKFDRIVER_PATH:") == 0) value.clear();
  OES_SetValue(name.c_str(), nul == std::string::npos ? nullptr : value.c_str());
  return 0;
}
