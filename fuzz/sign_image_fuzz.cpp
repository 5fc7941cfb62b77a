// OES_GetSignImage on arbitrary bytes: the signature structure reader, the
// seal it finds and the picture. Every view the reader hands out must lie
// inside the input.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "image/qx_image.h"
#include "oes/oes_api.h"
#include "oes/remembered_seal.h"
#include "oes/signature.h"

namespace {

void CheckInside(const oesqx::oes::ByteView& v, const uint8_t* data, size_t size) {
  if (v.size == 0) return;
  if (v.data < data || v.data + v.size > data + size) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  oesqx::oes::SignatureParts parts;
  oesqx::oes::ReadSignature(data, size, &parts);
  for (const auto* v : {&parts.signed_range, &parts.seal, &parts.digest, &parts.property,
                        &parts.extensions, &parts.certificate, &parts.algorithm, &parts.signature})
    CheckInside(*v, data, size);
  if (parts.digest.size > 64 || parts.sign_time.size() > 31) std::abort();

  std::vector<uint8_t> input(data, data + size);
  int len = 0, width = 0, height = 0;
  if (OES_GetSignImage(input.data(), static_cast<int>(input.size()), 0, nullptr, &len, &width,
                       &height) == 0) {
    std::vector<uint8_t> gif(static_cast<size_t>(len));
    if (OES_GetSignImage(input.data(), static_cast<int>(input.size()), 0, gif.data(), &len, nullptr,
                         nullptr) != 0)
      std::abort();  // a buffer of the reported size always suffices
  }
  oesqx::oes::ForgetSeal();
  return 0;
}
