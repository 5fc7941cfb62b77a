// The signature structure builder with arbitrary seal data, property,
// digest and signing time, signed by a stub that returns a fixed
// signature. Whatever is built must read back with the same elements.
//
// Input: digest length, time length (as a signed byte), property length,
// flags (bit 0: classification given, bit 1: RSA), then the digest, time
// and property bytes, and the rest as the seal data.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "image/qx_image.h"
#include "oes/oes_api.h"
#include "oes/signature.h"

namespace {

using oesqx::oes::ReadStop;

const std::vector<uint8_t> kCert = {0x30, 0x03, 0x02, 0x01, 0x07};

bool Same(const oesqx::oes::ByteView& v, const uint8_t* p, size_t n) {
  return v.size == n && (n == 0 || std::memcmp(v.data, p, n) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > (1u << 16)) return 0;
  const size_t digest_len = data[0];
  const int time_len = static_cast<int8_t>(data[1]);
  const size_t property_len = data[2];
  const uint8_t flags = data[3];
  size_t pos = 4;
  const size_t time_bytes = time_len > 0 ? static_cast<size_t>(time_len) : 0;
  if (size - pos < digest_len + time_bytes + property_len) return 0;
  oesqx::oes::SignatureInput in;
  in.digest = data + pos;
  in.digest_size = digest_len;
  pos += digest_len;
  in.sign_time = data + pos;
  in.sign_time_size = time_len;
  pos += time_bytes;
  in.property = data + pos;
  in.property_size = property_len;
  pos += property_len;
  in.seal = data + pos;
  in.seal_size = size - pos;
  in.classified = (flags & 1) != 0;
  in.classification = "A";
  in.classified_time = "20240101";
  in.classification_period = "10";
  in.certificate = kCert.data();
  in.certificate_size = kCert.size();
  in.sm2 = (flags & 2) == 0;
  const std::vector<uint8_t> signature(64, 0x5A);
  const oesqx::oes::Signer stub = [&](const uint8_t*, size_t, std::vector<uint8_t>* out) {
    *out = signature;
    return 0;
  };

  // The current time may tick between the builder's reading and ours.
  const std::string time_before = oesqx::oes::SigningTimeText(in.sign_time, in.sign_time_size);
  std::vector<uint8_t> built;
  const int result = oesqx::oes::BuildSignature(in, stub, &built);
  if (result != 0) {
    if (result != OES_ERR_PARAM && result != OES_ERR_SEAL_FORMAT) std::abort();
    if (digest_len > oesqx::oes::kMaxDigest && result != OES_ERR_PARAM) std::abort();
    return 0;
  }
  if (digest_len > oesqx::oes::kMaxDigest) std::abort();
  oesqx::oes::SignatureParts parts;
  const ReadStop stop = oesqx::oes::ReadSignature(built.data(), built.size(), &parts);
  if (parts.version == 3) {
    if (stop != ReadStop::kSeal) std::abort();  // the readers take no OCTET STRING seal
    return 0;
  }
  if (stop != ReadStop::kOk || !parts.has_to_be_signed) std::abort();
  const std::string time_after = oesqx::oes::SigningTimeText(in.sign_time, in.sign_time_size);
  if (parts.sign_time != time_before && parts.sign_time != time_after) std::abort();
  const size_t cut = property_len < 127 ? property_len : 127;
  if (!Same(parts.property, in.property, cut) || !Same(parts.certificate, kCert.data(), kCert.size()) ||
      !Same(parts.signature, signature.data(), signature.size()))
    std::abort();
  return 0;
}
