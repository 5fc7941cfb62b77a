// oesqx seal make --standard: a version-4 standard seal from a picture,
// signed by the maker's key (PEM) through OpenSSL: SM2 with SM3 and the
// default identity, or RSA with SHA-1 (the algorithms seal checking
// verifies).
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "crypto/der.h"
#include "crypto/ossl_ptr.h"
#include "image/qx_image.h"
#include "seal/v7_seal.h"
#include "tools/oesqx/commands.h"
#include "tools/oesqx/options.h"
#include "tools/oesqx/terminal.h"

namespace oesqx::cli {
namespace {

// Written into cAlgo when the maker's key is SM2; the next constant is used for RSA keys.
constexpr char kSm2Algo[] = "1.2.156.10197.1.501";
constexpr char kRsaSha1Algo[] = "1.2.840.113549.1.1.5";

// "YYYY-MM-DD" to "YYYYMMDDhhmmssZ" at `clock` ("000000" or "235959").
bool DateArg(const std::string& text, const char* clock, char* out) {
  int y, m, d;
  char tail;
  if (std::sscanf(text.c_str(), "%d-%d-%d%c", &y, &m, &d, &tail) != 3 || y < 2000 || y > 9999 || m < 1 ||
      m > 12 || d < 1 || d > 31)
    return false;
  std::snprintf(out, 20, "%04d%02d%02d%sZ", y, m, d, clock);
  return true;
}

// The current UTC time, in the same 15-character form as DateArg.
void NowText(char* out) {
  const std::time_t now = std::time(nullptr);
  struct tm utc;
  gmtime_r(&now, &utc);
  std::strftime(out, 20, "%Y%m%d%H%M%SZ", &utc);
}

// Null when the file cannot be read, the memory BIO cannot be made or the PEM holds no private
// key.
ossl::PkeyPtr ReadKey(const std::string& path) {
  std::vector<unsigned char> pem;
  if (!ReadWholeFile(path, &pem)) return nullptr;
  ossl::BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  return ossl::PkeyPtr(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

// For SM2 the 16-byte identity is set on a key context, and that context is attached to the digest
// context before EVP_DigestSignInit, so signing uses it. The first EVP_DigestSign only reports an
// upper bound for the length. The second writes the signature, and the final resize trims to the
// real length.
bool Sign(EVP_PKEY* key, bool sm2, const unsigned char* data, size_t len, std::vector<unsigned char>* sig) {
  ossl::MdCtxPtr md(EVP_MD_CTX_new());
  ossl::PkeyCtxPtr pctx(EVP_PKEY_CTX_new(key, nullptr));
  if (!md || !pctx) return false;
  if (sm2) {
    if (EVP_PKEY_CTX_set1_id(pctx.get(), "1234567812345678", 16) != 1) return false;
    EVP_MD_CTX_set_pkey_ctx(md.get(), pctx.get());
  }
  if (EVP_DigestSignInit(md.get(), nullptr, sm2 ? EVP_sm3() : EVP_sha1(), nullptr, key) != 1) return false;
  size_t n = 0;
  if (EVP_DigestSign(md.get(), nullptr, &n, data, len) != 1) return false;
  sig->resize(n);
  if (EVP_DigestSign(md.get(), sig->data(), &n, data, len) != 1) return false;
  sig->resize(n);
  return true;
}

// Copies at most size - 1 bytes and always NUL-terminates. With size 63, a 70-byte text keeps its
// first 62 bytes and dst[62] becomes the terminator. `dst` must hold `size` bytes.
void CopyField(char* dst, size_t size, const std::string& text) {
  const size_t n = text.size() < size ? text.size() : size - 1;
  std::memcpy(dst, text.data(), n);
  dst[n] = '\0';
}

}  // namespace

int RunSealMakeStandard(const SealMakeOptions& o) {
  const std::string &id = o.id, &name = o.name, &vendor = o.vendor, &maker_cert = o.maker_cert,
                    &maker_key = o.maker_key, &from = o.valid_from, &until = o.valid_until, &size = o.size,
                    &holder = o.holder_cert;
  const bool personal = o.personal;
  // Missing inputs are usage errors (exit 2); unreadable or unusable files later give exit 1.
  if (maker_cert.empty() || maker_key.empty()) {
    std::fprintf(stderr, "oesqx: seal make --standard: --maker-cert and --maker-key are required\n");
    return 2;
  }
  auto seal = std::make_unique<SES_SEAL_S>();
  std::memcpy(seal->cHeaderID, "ES", 3);
  seal->nVersion = 4;
  seal->nSealType = personal ? 2 : 1;
  CopyField(seal->cVID, 63, vendor);
  CopyField(seal->cEsID, 63, id);
  CopyField(seal->cSealName, 256, name);
  NowText(seal->cCreateDate);
  // Without --valid-from, the seal is valid from its creation time.
  if (from.empty()) {
    std::memcpy(seal->cValidStart, seal->cCreateDate, sizeof(seal->cCreateDate));
  } else if (!DateArg(from, "000000", seal->cValidStart)) {
    std::fprintf(stderr, "oesqx: bad --valid-from (YYYY-MM-DD)\n");
    return 2;
  }
  if (!until.empty() && !DateArg(until, "235959", seal->cValidEnd)) {
    std::fprintf(stderr, "oesqx: bad --valid-until (YYYY-MM-DD)\n");
    return 2;
  }

  std::vector<unsigned char> picture, cert, holder_der;
  if (!ReadWholeFile(o.picture, &picture)) return 1;
  QxImage img;
  // The size bounds are checked before decoding, and the picture must also decode in a format the
  // image library recognises.
  if (picture.size() < static_cast<size_t>(kV7MinPicture) || picture.size() > static_cast<size_t>(kV7MaxPicture) ||
      !img.Decode(picture.data(), static_cast<uint32_t>(picture.size()), QXIMAGE_FORMAT_UNKNOWN)) {
    std::fprintf(stderr, "oesqx: %s is not a picture of 17 bytes to 128 KiB\n", o.picture.c_str());
    return 1;
  }
  // Any decoded type other than GIF, PNG, JPG or TIF is labelled BMP.
  const char* type = img.GetType() == QXIMAGE_FORMAT_GIF ? "GIF" : img.GetType() == QXIMAGE_FORMAT_PNG ? "PNG"
                   : img.GetType() == QXIMAGE_FORMAT_JPG ? "JPG" : img.GetType() == QXIMAGE_FORMAT_TIF ? "TIF"
                   : "BMP";
  CopyField(seal->cPicType, 16, type);
  std::memcpy(seal->bPicData, picture.data(), picture.size());
  seal->nPicDataLen = static_cast<int>(picture.size());
  unsigned w_mm = 0, h_mm = 0;
  char tail;
  if (!size.empty() && std::sscanf(size.c_str(), "%ux%u%c", &w_mm, &h_mm, &tail) != 2) {
    std::fprintf(stderr, "oesqx: bad --size (WxH in millimetres)\n");
    return 2;
  }
  if (size.empty()) {  // the picture at 96 dots per inch
    // For example, a 400-pixel width gives 400 × 25.4 / 96 = 105.8, which the + 0.5 rounds to 106
    // mm.
    w_mm = static_cast<unsigned>(img.GetWidth() * 25.4 / 96 + 0.5);
    h_mm = static_cast<unsigned>(img.GetHeight() * 25.4 / 96 + 0.5);
  }
  seal->nPicWidth = static_cast<int>(w_mm);
  seal->nPicHeight = static_cast<int>(h_mm);

  // Certificate list of type 1 (certificates follow).
  std::vector<uint8_t> list, certs;
  // When a holder certificate is given, it goes into the DER list as an OCTET STRING and also into
  // oCertList as an item of at most kV7MaxCert bytes.
  if (!holder.empty()) {
    if (!ReadCertificate(holder, &holder_der)) return 1;
    der::AppendElement(&certs, der::kOctetString, holder_der.data(), holder_der.size());
    auto* item = new SES_CERT_S;
    item->nLen = static_cast<int>(std::min(holder_der.size(), static_cast<size_t>(kV7MaxCert)));
    std::memcpy(item->bData, holder_der.data(), static_cast<size_t>(item->nLen));
    seal->oCertList.AddTail(item);
  }
  // The list is the integer 1 followed by a SEQUENCE of those OCTET STRINGs, or an empty SEQUENCE
  // when there is no holder. Its bytes are copied into a malloc'd buffer on the seal.
  der::AppendSmallUnsigned(&list, 1);
  der::AppendElement(&list, der::kSequence, certs.data(), certs.size());
  seal->pCertListData = static_cast<unsigned char*>(std::malloc(list.size()));
  std::memcpy(seal->pCertListData, list.data(), list.size());
  seal->nCertListDataLen = static_cast<int>(list.size());

  if (!ReadCertificate(maker_cert, &cert)) return 1;
  if (cert.size() > static_cast<size_t>(kV7MaxCert)) {
    std::fprintf(stderr, "oesqx: the maker's certificate is larger than 16384 bytes\n");
    return 1;
  }
  std::memcpy(seal->bMakerCert, cert.data(), cert.size());
  seal->nMakerCertLen = static_cast<int>(cert.size());
  ossl::PkeyPtr key = ReadKey(maker_key);
  if (!key) {
    std::fprintf(stderr, "oesqx: %s holds no private key\n", maker_key.c_str());
    return 1;
  }
  // The key type picks both the algorithm identifier stored in the seal and the digest Sign uses.
  const bool sm2 = EVP_PKEY_is_a(key.get(), "SM2") == 1;
  if (!sm2 && EVP_PKEY_is_a(key.get(), "RSA") != 1) {
    std::fprintf(stderr, "oesqx: the maker's key must be SM2 or RSA\n");
    return 1;
  }
  CopyField(seal->cAlgo, 40, sm2 ? kSm2Algo : kRsaSha1Algo);

  unsigned char* part = nullptr;
  // With false, the seal is serialised as the part to be signed. The same call with true, made
  // after bSign is filled, gives the complete seal that is written. Both buffers come from the
  // call and are released with free.
  const int part_len = SaveV7SealData(&part, seal.get(), false);
  std::vector<unsigned char> sig;
  const bool signed_ok = part_len > 0 && Sign(key.get(), sm2, part, static_cast<size_t>(part_len), &sig);
  std::free(part);
  // A signature larger than kV7MaxSignature is reported as a signing failure.
  if (!signed_ok || sig.size() > static_cast<size_t>(kV7MaxSignature)) {
    std::fprintf(stderr, "oesqx: signing failed\n");
    return 1;
  }
  std::memcpy(seal->bSign, sig.data(), sig.size());
  seal->nSignLen = static_cast<int>(sig.size());

  unsigned char* out = nullptr;
  const int out_len = SaveV7SealData(&out, seal.get(), true);
  const bool written = out_len > 0 && WriteWholeFile(o.out, out, static_cast<size_t>(out_len));
  std::free(out);
  if (!written) return 1;
  std::fprintf(term::StatusStream(), "%s: standard seal version 4, %d bytes, %s %s, signed with %s\n", o.out.c_str(), out_len,
              seal->cEsID, name.c_str(), sm2 ? "SM2/SM3" : "RSA/SHA-1");
  return 0;
}

}  // namespace oesqx::cli
