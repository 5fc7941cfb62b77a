// The classification information reader and the server time conversion on
// arbitrary text: values stay within their limits, nothing reads past the
// stated length.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "oes/classification.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  const std::vector<char> text(data, data + size);  // no terminator on purpose
  for (bool with_status : {true, false}) {
    const oesqx::oes::ClassificationInfo info = oesqx::oes::ReadClassification(text.data(), text.size(), with_status);
    if (info.status.size() > 64 || info.classification.size() > 64 || info.classified_time.size() > 30 ||
        info.classification_period.size() > 15)
      std::abort();
    if (!with_status && info.status_present) std::abort();
  }
  const std::string time(text.begin(), text.end());
  const unsigned ticks = oesqx::oes::ServerTimeTicks(time.substr(0, 20));
  (void)ticks;
  return 0;
}
