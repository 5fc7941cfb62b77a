// Building the electronic signature structure. Versions 1 to 3 carry the
// certificate and algorithm inside the signed part; version 4 carries them
// after it, with optional classification extensions inside.
#include <algorithm>
#include <cstring>
#include <ctime>

#include "common/debuglog.h"
#include "crypto/der.h"
#include "oes/oes_api.h"
#include "oes/signature.h"
#include "seal/seal_operator.h"
#include "seal/seal_pack.h"
#include "seal/v7_seal.h"

namespace oesqx::oes {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr char kSm2Algorithm[] = "1.2.156.10197.1.501";
constexpr char kRsaAlgorithm[] = "1.2.840.113549.1.1";
constexpr const char* kExtensionOids[3] = {"2.1.156.1.1", "2.1.156.1.2", "2.1.156.1.3"};

void Append(Bytes* out, uint8_t tag, const uint8_t* content, size_t size) {
  der::AppendElement(out, tag, content, size);
}

// A BIT STRING with no unused bits: a zero byte, then the bytes.
void AppendBits(Bytes* out, const uint8_t* content, size_t size) {
  out->push_back(der::kBitString);
  der::AppendLength(out, size + 1);
  out->push_back(0);
  if (size != 0) out->insert(out->end(), content, content + size);
}

// Time and digest: OCTET STRING for version-3 seals, else BIT STRING.
void AppendTimeOrDigest(Bytes* out, int s, const uint8_t* content, size_t size) {
  if (s == 3) {
    Append(out, der::kOctetString, content, size);
  } else {
    AppendBits(out, content, size);
  }
}

void AppendOid(Bytes* out, const char* dotted) {
  unsigned char buf[64];
  unsigned char* end = buf;
  ConvertAlgoStrToData(dotted, end);
  Append(out, der::kOid, buf, static_cast<size_t>(end - buf));
}

// The seal element: a V6 seal file wrapped in a SEQUENCE (s = 0), the first
// DER element of the seal data wrapped in an OCTET STRING (s = 3), or that
// element as it is. A packed seal file is embedded by its content, so the
// structure always carries a form its readers take back. False when no
// element can be taken.
bool AppendSealElement(Bytes* out, int s, const uint8_t* seal, size_t size) {
  Bytes unpacked;
  if (seal::UnpackSealFile(seal, size, &unpacked)) {
    seal = unpacked.data();
    size = unpacked.size();
  }
  if (s == 0) {
    if (size > kMaxElement) return false;
    Append(out, der::kSequence, seal, size);
    return true;
  }
  // A standard seal is a SEQUENCE; anything else would not be read back.
  der::Reader r(seal, size);
  der::Reader whole;
  if (!r.Read(der::kSequence, nullptr, &whole)) return false;
  if (s == 3) {
    Append(out, der::kOctetString, whole.data(), whole.size());
  } else {
    out->insert(out->end(), whole.data(), whole.data() + whole.size());
  }
  return true;
}

void AppendExtensions(Bytes* out, const SignatureInput& in) {
  const std::string* values[3] = {&in.classification, &in.classified_time,
                                  &in.classification_period};
  Bytes list;
  for (int i = 0; i < 3; ++i) {
    Bytes ext;
    AppendOid(&ext, kExtensionOids[i]);
    const uint8_t critical[] = {0x01, 0x01, 0x01};
    ext.insert(ext.end(), critical, critical + 3);
    Append(&ext, der::kOctetString, reinterpret_cast<const uint8_t*>(values[i]->data()),
           values[i]->size());
    Append(&list, der::kSequence, ext.data(), ext.size());
  }
  Bytes seq;
  Append(&seq, der::kSequence, list.data(), list.size());
  Append(out, der::kContext0, seq.data(), seq.size());
}

}  // namespace

std::string UtcTimeNow() {
  const std::time_t now = std::time(nullptr);
  struct tm utc {};
  gmtime_r(&now, &utc);
  char text[32];
  std::snprintf(text, sizeof(text), "%04d%02d%02d%02d%02d%02dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return text;
}

// A caller's time is kept when it is 15 characters ending in "Z" (a NUL as
// the last counted byte ends the text there), or when 2 to 14 bytes are
// passed (a final NUL dropped). Anything else, and a text that begins with
// a NUL (readers drop a leading zero byte), takes the current time.
std::string SigningTimeText(const uint8_t* text, int size) {
  if (text != nullptr && size >= 1 && text[0] == 0) return UtcTimeNow();
  if (text != nullptr && size >= 15) {
    size_t n = static_cast<size_t>(size);
    if (text[size - 1] == 0) n = strnlen(reinterpret_cast<const char*>(text), n);
    if (n == 15 && text[14] == 'Z') return std::string(reinterpret_cast<const char*>(text), 15);
  } else if (text != nullptr && size >= 2) {
    size_t n = static_cast<size_t>(size);
    if (text[n - 1] == 0) --n;
    return std::string(reinterpret_cast<const char*>(text), n);
  }
  return UtcTimeNow();
}

int BuildSignature(const SignatureInput& in, const Signer& signer, std::vector<uint8_t>* out) {
  if (in.digest_size > kMaxDigest || (in.digest == nullptr && in.digest_size != 0) ||
      in.certificate_size > kMaxElement || in.seal == nullptr || in.seal_size == 0) {
    return OES_ERR_PARAM;
  }
  CSealOperator op;
  const int seal_len = in.seal_size > 0x7FFFFFFF ? 0 : static_cast<int>(in.seal_size);
  SEAL_DATA_V6* record = seal_len > 0 && op.LoadData(in.seal, seal_len) > 0
                             ? op.GetSealData(0, nullptr)
                             : nullptr;
  if (record == nullptr) {
    dbg::Str("AddSealToOFD E2");
    return OES_ERR_SEAL_FORMAT;
  }
  dbg::Str("CertAddSeal P2");
  const int s = record->bV7Version;
  const uint8_t v = s == 0 ? 1 : static_cast<uint8_t>(s);

  Bytes body;  // content of the to-be-signed part
  Append(&body, der::kInteger, &v, 1);
  if (!AppendSealElement(&body, s, in.seal, in.seal_size)) {
    dbg::Str("AddSealToOFD E2");
    return OES_ERR_SEAL_FORMAT;
  }
  const std::string time = SigningTimeText(in.sign_time, in.sign_time_size);
  const auto* time_bytes = reinterpret_cast<const uint8_t*>(time.data());
  const size_t property_size = in.property == nullptr ? 0 : std::min(in.property_size, kMaxProperty);
  Bytes trailer;  // certificate and algorithm
  Append(&trailer, der::kOctetString, in.certificate, in.certificate_size);
  AppendOid(&trailer, in.sm2 ? kSm2Algorithm : kRsaAlgorithm);

  if (s == 4) {
    Append(&body, der::kGeneralizedTime, time_bytes, time.size());
    AppendBits(&body, in.digest, in.digest_size);
    Append(&body, der::kIa5String, in.property, property_size);
    if (in.classified) AppendExtensions(&body, in);
  } else {
    AppendTimeOrDigest(&body, s, time_bytes, time.size());
    AppendTimeOrDigest(&body, s, in.digest, in.digest_size);
    Append(&body, der::kIa5String, in.property, property_size);
    body.insert(body.end(), trailer.begin(), trailer.end());
    trailer.clear();
  }
  if (body.size() > kMaxElement) return OES_ERR_PARAM;
  Bytes content;
  Append(&content, der::kSequence, body.data(), body.size());
  body.clear();

  dbg::Str("SKFCertSignData S");
  Bytes signature;
  const int signed_result = signer(content.data(), content.size(), &signature);
  if (signed_result != 0) {
    dbg::Str("SKFCertSignData Err");
    return signed_result;
  }
  content.insert(content.end(), trailer.begin(), trailer.end());
  AppendBits(&content, signature.data(), signature.size());
  dbg::Str("SKFCertSignData OK");
  if (content.size() > kMaxElement) return OES_ERR_PARAM;
  out->clear();
  Append(out, der::kSequence, content.data(), content.size());
  dbg::Str("OES_Sign OK");
  return 0;
}

}  // namespace oesqx::oes
