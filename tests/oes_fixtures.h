// Seals and signers for the OES tests: V6 seal files with chosen record
// fields, standard seals of a chosen version (written by the library's
// standard-seal writer, signature not checked), and signers that sign with
// a key of the test PKI through OpenSSL.
#ifndef OESQX_TESTS_OES_FIXTURES_H
#define OESQX_TESTS_OES_FIXTURES_H

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "crypto/der.h"
#include "crypto/ossl_ptr.h"
#include "oes/signature.h"
#include "pki/pki_support.h"
#include "seal/v7_seal.h"
#include "seal_fixtures.h"

namespace oesqx::test {

struct V6SealSpec {
  uint16_t kind = SEAL_KIND_OFFICIAL;
  uint32_t valid_start = 0, valid_end = 0;
  uint16_t disp_w = 0, disp_h = 0;  // 0: the picture size
  uint32_t size = 48;               // picture pixels, square
  const char* id = "S1";
  const char* name = "SealName";
};

// A V6 seal file holding one record with the sample picture in 24 bits.
inline Bytes V6Seal(const V6SealSpec& s = {}) {
  const sample::Picture24 p = sample::DrawSealPicture(s.size);
  Bytes rec = Record(2, 24, static_cast<uint16_t>(p.width), static_cast<uint16_t>(p.height),
                     p.rows, s.id, s.name);
  PutU16(&rec, 14, s.kind);
  PutU32(&rec, 16, s.valid_start);
  PutU32(&rec, 20, s.valid_end);
  if (s.disp_w != 0) PutU16(&rec, 288, s.disp_w);
  if (s.disp_h != 0) PutU16(&rec, 290, s.disp_h);
  return WriteV6File(Container({rec}), 9);
}

struct StandardSealSpec {
  int version = 4;
  std::string id = "11010800000001";
  std::string name = "TestSeal";
  Bytes holder;  // first certificate of the list (none when empty)
  Bytes maker;   // maker's certificate
  uint32_t size = 40;
};

// A standard seal of the given version with the sample picture as BMP.
inline Bytes StandardSeal(const StandardSealSpec& s) {
  QxImage picture = SamplePicture(s.size);
  uint8_t* bmp = nullptr;
  int bmp_len = 0;
  if (!picture.Encode(bmp, bmp_len, QXIMAGE_FORMAT_BMP)) throw std::runtime_error("BMP");
  auto seal = std::make_unique<SES_SEAL_S>();
  std::memcpy(seal->cHeaderID, "ES", 3);
  seal->nVersion = s.version;
  seal->nSealType = 1;
  std::strcpy(seal->cVID, "QX");
  std::strncpy(seal->cEsID, s.id.c_str(), 63);
  std::strncpy(seal->cSealName, s.name.c_str(), 255);
  std::strcpy(seal->cCreateDate, "20240102030405Z");
  std::strcpy(seal->cValidStart, "20240101000000Z");
  std::strcpy(seal->cValidEnd, "20341231235959Z");
  std::strcpy(seal->cPicType, "BMP");
  std::memcpy(seal->bPicData, bmp, static_cast<size_t>(bmp_len));
  seal->nPicDataLen = bmp_len;
  std::free(bmp);
  seal->nPicWidth = seal->nPicHeight = 10;
  Bytes list, certs;
  if (!s.holder.empty()) {
    der::AppendElement(&certs, der::kOctetString, s.holder.data(), s.holder.size());
    auto* item = new SES_CERT_S;
    item->nLen = static_cast<int>(s.holder.size());
    std::memcpy(item->bData, s.holder.data(), s.holder.size());
    seal->oCertList.AddTail(item);
  }
  if (s.version == 4) der::AppendSmallUnsigned(&list, 1);  // list type: certificates
  der::AppendElement(&list, der::kSequence, certs.data(), certs.size());
  seal->pCertListData = static_cast<unsigned char*>(std::malloc(list.size()));
  std::memcpy(seal->pCertListData, list.data(), list.size());
  seal->nCertListDataLen = static_cast<int>(list.size());
  std::memcpy(seal->bMakerCert, s.maker.data(), s.maker.size());
  seal->nMakerCertLen = static_cast<int>(s.maker.size());
  std::strcpy(seal->cAlgo, "1.2.156.10197.1.501");
  std::memset(seal->bSign, 0x11, 64);
  seal->nSignLen = 64;
  unsigned char* out = nullptr;
  const int len = SaveV7SealData(&out, seal.get(), true);
  if (len <= 0) throw std::runtime_error("standard seal");
  Bytes b(out, out + len);
  std::free(out);
  return b;
}

inline ossl::PkeyPtr PkiKey(const std::string& name) {
  const Bytes pem = pki::PkiFile(name + ".key");
  ossl::BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  ossl::PkeyPtr key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
  if (!key) throw std::runtime_error("key " + name);
  return key;
}

// Signs like the key: SM2 (r || s, 64 bytes) or RSA PKCS#1 v1.5 with SHA-1.
inline oes::Signer OpenSslSigner(EVP_PKEY* key, bool sm2) {
  return [key, sm2](const uint8_t* data, size_t len, std::vector<uint8_t>* sig) {
    const Bytes msg(data, data + len);
    if (sm2) {
      *sig = pki::DerToRaw64(pki::Sm2SignDer(key, msg));
      return 0;
    }
    ossl::MdCtxPtr md(EVP_MD_CTX_new());
    size_t n = 0;
    if (EVP_DigestSignInit(md.get(), nullptr, EVP_sha1(), nullptr, key) != 1 ||
        EVP_DigestSign(md.get(), nullptr, &n, data, len) != 1)
      return -1;
    sig->resize(n);
    if (EVP_DigestSign(md.get(), sig->data(), &n, data, len) != 1) return -1;
    sig->resize(n);
    return 0;
  };
}

// A stamp: the library's signature structure over `seal`, signed through
// OpenSSL by a key of the test PKI (named), or by `signer` under
// `signer_cert` when both are given.
struct StampSpec {
  Bytes seal;
  std::string cert = "sm2_leaf";  // certificate of the signer
  std::string key = "sm2_leaf";   // key that signs
  EVP_PKEY* signer = nullptr;
  Bytes signer_cert;
  bool sm2 = true;
  std::string time = "20250315083005Z";
  Bytes digest = Bytes(32, 0xD1);
  bool classified = false;
  std::string classification = "A", classified_time = "20240101", period = "10Y";
};

inline Bytes Stamp(const StampSpec& s) {
  const bool own = s.signer != nullptr && !s.signer_cert.empty();
  const Bytes cert = own ? s.signer_cert : pki::PkiFile(s.cert + ".der");
  ossl::PkeyPtr pki_key = own ? nullptr : PkiKey(s.key);
  EVP_PKEY* key = own ? s.signer : pki_key.get();
  oes::SignatureInput in;
  in.seal = s.seal.data();
  in.seal_size = s.seal.size();
  static const std::string property = "doc-42";
  in.property = reinterpret_cast<const uint8_t*>(property.data());
  in.property_size = property.size();
  in.digest = s.digest.data();
  in.digest_size = s.digest.size();
  in.sign_time = reinterpret_cast<const uint8_t*>(s.time.data());
  in.sign_time_size = static_cast<int>(s.time.size());
  in.classified = s.classified;
  in.classification = s.classification;
  in.classified_time = s.classified_time;
  in.classification_period = s.period;
  in.certificate = cert.data();
  in.certificate_size = cert.size();
  in.sm2 = s.sm2;
  Bytes out;
  if (oes::BuildSignature(in, OpenSslSigner(key, s.sm2), &out) != 0) throw std::runtime_error("stamp");
  return out;
}

// A signer that returns `size` bytes of 0x5A, recording what it was given.
struct FixedSigner {
  size_t size = 64;
  Bytes signed_data;
  oes::Signer Fn() {
    return [this](const uint8_t* data, size_t len, std::vector<uint8_t>* sig) {
      signed_data.assign(data, data + len);
      sig->assign(size, 0x5A);
      return 0;
    };
  }
};

}  // namespace oesqx::test

#endif
