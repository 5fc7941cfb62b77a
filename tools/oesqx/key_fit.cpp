/*
 * Builds a seal file through the caller's make callback and, when fitting is asked, retries at a
 * lower depth and then at smaller sizes until the file is at most kSealObjectLimit bytes; each try
 * is recorded in one FitResult, whose Note describes the last try.
 */
#include "tools/oesqx/key_fit.h"

#include <cstdio>

#include "tools/oesqx/key_access.h"

namespace oesqx::cli {
namespace {

constexpr int kFitDepth = 8;
constexpr int kPercentStep = 10;

}  // namespace

std::string FitResult::Note() const {
  if (changed) {
    return ", fitted to the key: " + std::to_string(bits) + " bits, " + std::to_string(percent) + "% size";
  }
  if (size > kSealObjectLimit) {
    return " (more than the " + std::to_string(kSealObjectLimit) +
           " bytes a key's seal object holds; --fit-key fits it to the key)";
  }
  return {};
}

FitResult FitToKey(bool fit, int bits, int percent,
                   const std::function<int(int bits, int percent, std::vector<unsigned char>* out)>& make,
                   std::vector<unsigned char>* out) {
  FitResult r;
  r.bits = bits;
  r.percent = percent;
  const auto attempt = [&](int b, int p) {
    r.exit = make(b, p, out);
    r.size = out->size();
    r.changed = b != bits || p != percent;
    r.bits = b;
    r.percent = p;
    return r.exit == 0 && (!fit || r.size <= kSealObjectLimit);
  };
  // A make failure stops at once with its code; for 24 bits at 100% the tries are 24/100, then
  // 8/100, then 8/90 down to 8/10, then a failure message; at 8 bits or fewer the depth step is
  // skipped.
  if (attempt(bits, percent) || r.exit != 0 || !fit) return r;
  if (bits > kFitDepth && (attempt(kFitDepth, percent) || r.exit != 0)) return r;
  for (int p = percent - kPercentStep; p >= kPercentStep; p -= kPercentStep) {
    if (attempt(r.bits, p) || r.exit != 0) return r;
  }
  std::fprintf(stderr,
               "oesqx: the seal does not fit the key: %zu bytes at %d bits and %d%% size, the key holds %u\n",
               r.size, r.bits, r.percent, kSealObjectLimit);
  r.exit = 1;
  return r;
}

}  // namespace oesqx::cli
