// A file-backed stand-in for the XTM key middleware: one folder per
// application name with an SM2 signing certificate and key, and data items.
#include <openssl/evp.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#define XTM_API_PROTOTYPES
// Default visibility keeps whatever this macro marks exported from the shared object, even when
// the build hides symbols by default.
#define XTM_API_EXPORT __attribute__((visibility("default")))
#include "crypto/ossl_ptr.h"
#include "keys/xtm_api.h"
#include "tools/softskf/certgen.h"
#include "tools/softskf/faults.h"
#include "tools/softskf/store.h"
#include "tools/xtm_standin/xtm_standin.h"

namespace {

using softkey::Bytes;
namespace ossl = oesqx::ossl;

// Passed with the folder name "xtm" to softkey::StoreRoot, which picks the store folder.
constexpr char kRootVariable[] = "OESQX_XTM_DIR";
// Checked by Call at the start of every exported function except XTMStandin_IsInitialised, under
// the XTMW_* function names.
constexpr char kFaultVariable[] = "OESQX_XTM_FAIL";
// Largest data item XTMW_WriteData_N accepts: 1 << 20 = 1048576 bytes.
constexpr int kMaxItem = 1 << 20;

// Serialises every call made through Call, together with g_initialised; XTMStandin_IsInitialised
// takes it too.
std::recursive_mutex g_lock;
// Set only by an XTMW_Init that found the store folder and cleared by XTMW_Fini; while false,
// calls with need_init return XTM_ERR_NOT_INIT.
bool g_initialised = false;

std::string Root() { return softkey::StoreRoot(kRootVariable, "xtm"); }

// Runs one call under the lock, with injected failures and exceptions
// turned into codes; `need_init` refuses calls before XTMW_Init.
template <typename F>
int Call(const char* name, bool need_init, F&& body) {
  // Held for the whole call, the fault check and the body included, so store reads and writes from
  // different threads never interleave.
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  // Done on each entry, under the lock, before the body reaches the softkey store functions.
  softkey::SetStoreFaultVariable(kFaultVariable);
  // ShouldFail may replace this default with the code a rule gives; otherwise an injected failure
  // reports XTM_ERR_INJECTED.
  uint32_t code = XTM_ERR_INJECTED;
  // Injection comes before the init check, so XTMW_Init and XTMW_Fini can be made to fail as well.
  if (softkey::ShouldFail(kFaultVariable, name, &code)) return static_cast<int>(code);
  if (need_init && !g_initialised) return XTM_ERR_NOT_INIT;
  // Any exception from a body, such as a failed allocation, becomes XTM_ERR_SIGN, whichever call
  // it was.
  try {
    return body();
  } catch (...) {
    return XTM_ERR_SIGN;
  }
}

// <root>/<app>, or empty for an unusable name.
std::string AppDir(const char* app) {
  // Callers treat the empty result as XTM_ERR_PARAM.
  if (app == nullptr || !softkey::ValidName(app)) return "";
  return Root() + "/" + app;
}

// Size-query rule: with 700 bytes of data and *len 512, *len becomes 700 and XTM_ERR_BUFFER comes
// back with nothing copied. The caller retries with 700. A null buffer is refused even for a
// query.
int PutOut(const Bytes& data, unsigned char* out, int* len) {
  if (out == nullptr || len == nullptr || *len < 0) return XTM_ERR_PARAM;
  if (static_cast<size_t>(*len) < data.size()) {
    *len = static_cast<int>(data.size());
    return XTM_ERR_BUFFER;
  }
  if (!data.empty()) std::memcpy(out, data.data(), data.size());
  *len = static_cast<int>(data.size());
  return XTM_OK;
}

// Both identifiers must equal the single supported pair exactly; a null one counts as a mismatch,
// which callers report as XTM_ERR_ALG.
bool AlgsOk(const char* hash_alg, const char* sign_alg) {
  return hash_alg != nullptr && sign_alg != nullptr && std::strcmp(hash_alg, XTM_HASH_ALG) == 0 &&
         std::strcmp(sign_alg, XTM_SIGN_ALG) == 0;
}

// Plain SM3 of the bytes; callers have already refused a negative len.
bool Sm3(const unsigned char* data, int len, unsigned char out[32]) {
  unsigned int n = 0;
  return EVP_Digest(data, static_cast<size_t>(len), out, &n, EVP_sm3(), nullptr) == 1 && n == 32;
}

}  // namespace

extern "C" {

// Bypasses Call, so no failure can be injected, and it answers before XTMW_Init too.
int XTMStandin_IsInitialised(void) {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  return g_initialised ? 1 : 0;
}

int XTMW_Init(void) {
  return Call("XTMW_Init", false, []() -> int {
    const std::string root = Root();
    // A missing store leaves g_initialised as it was; a repeated successful XTMW_Init simply sets
    // it again.
    if (root.empty() || !softkey::IsStoreDir(root)) return XTM_ERR_NO_STORE;
    g_initialised = true;
    return XTM_OK;
  });
}

int XTMW_Fini(void) {
  return Call("XTMW_Fini", false, []() -> int {
    g_initialised = false;
    return XTM_OK;
  });
}

int XTMW_ReadCert_N(const char* appName, int certKind, unsigned char* cert, int* certLen) {
  return Call("XTMW_ReadCert_N", true, [&]() -> int {
    const std::string dir = AppDir(appName);
    // Only the signing certificate kind is served; the DER comes back through PutOut's size-query
    // rule.
    if (dir.empty() || certKind != XTM_CERT_SIGN) return XTM_ERR_PARAM;
    Bytes der;
    if (!softkey::ReadStoreFile(dir + "/" + softkey::kSignCertFile, &der)) return XTM_ERR_NOT_FOUND;
    return PutOut(der, cert, certLen);
  });
}

int XTMW_ReadData_N(const char* appName, const char* itemName, unsigned char* data, int* dataLen) {
  return Call("XTMW_ReadData_N", true, [&]() -> int {
    const std::string dir = AppDir(appName);
    // The item name is checked with the same ValidName test as the application name.
    if (dir.empty() || itemName == nullptr || !softkey::ValidName(itemName)) return XTM_ERR_PARAM;
    Bytes item;
    if (!softkey::ReadStoreFile(dir + "/data/" + itemName, &item)) return XTM_ERR_NOT_FOUND;
    return PutOut(item, data, dataLen);
  });
}

int XTMW_WriteData_N(const char* appName, const char* itemName, const unsigned char* data, int dataLen) {
  return Call("XTMW_WriteData_N", true, [&]() -> int {
    const std::string dir = AppDir(appName);
    // Zero length with a null pointer is allowed and writes an empty item.
    if (dir.empty() || itemName == nullptr || !softkey::ValidName(itemName) || dataLen < 0 ||
        dataLen > kMaxItem || (data == nullptr && dataLen != 0))
      return XTM_ERR_PARAM;
    // The application folder must already exist; only its data subfolder is created on demand.
    if (!softkey::IsStoreDir(dir)) return XTM_ERR_NOT_FOUND;
    const Bytes item(data, data + dataLen);
    return softkey::MakeStoreDir(dir + "/data") && softkey::WriteStoreFile(dir + "/data/" + itemName, item)
               ? XTM_OK
               : XTM_ERR_IO;
  });
}

int XTMW_SignEx(const char* appName, const char* hashAlg, const char* signAlg, const unsigned char* data,
                int dataLen, unsigned char* sig, int* sigLen, unsigned char* extra, int* extraLen) {
  return Call("XTMW_SignEx", true, [&]() -> int {
    const std::string dir = AppDir(appName);
    if (dir.empty() || dataLen < 0 || (data == nullptr && dataLen != 0) || sig == nullptr || sigLen == nullptr)
      return XTM_ERR_PARAM;
    if (!AlgsOk(hashAlg, signAlg)) return XTM_ERR_ALG;
    // Checked before the key is read, so a caller can learn the 96-byte size with no key present.
    if (*sigLen < XTM_SIGNATURE_SIZE) {
      *sigLen = XTM_SIGNATURE_SIZE;
      return XTM_ERR_BUFFER;
    }
    bool key_read = false;
    ossl::PkeyPtr key = softkey::ReadPrivateKey(dir + "/" + softkey::kSignKeyFile, &key_read);
    // An unreadable or missing key file is XTM_ERR_NOT_FOUND, while a file that reads but is not
    // an SM2 key is XTM_ERR_SIGN.
    if (!key_read) return XTM_ERR_NOT_FOUND;
    if (!key || EVP_PKEY_is_a(key.get(), "SM2") != 1) return XTM_ERR_SIGN;
    ossl::PkeyCtxPtr pctx;
    ossl::MdCtxPtr md = softkey::Sm2DigestContext(key.get(), true, &pctx);
    // A DER SM2 signature of two 256-bit integers takes at most 72 bytes (2 header plus 2 x 35),
    // so 80 is enough.
    unsigned char der[80];
    size_t der_len = sizeof(der);
    // For empty data a pointer to this byte stands in for data, which may be null.
    const unsigned char empty = 0;
    if (!md || EVP_DigestSign(md.get(), der, &der_len, dataLen > 0 ? data : &empty, static_cast<size_t>(dataLen)) != 1)
      return XTM_ERR_SIGN;
    const unsigned char* p = der;
    ossl::Ptr<ECDSA_SIG> rs(d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(der_len)));
    unsigned char out[XTM_SIGNATURE_SIZE];
    // r and s are each left-padded to exactly 32 big-endian bytes at offsets 0 and 32. The trailer
    // at offset 64 is the SM3 of the raw data.
    if (!rs || BN_bn2binpad(ECDSA_SIG_get0_r(rs.get()), out, 32) != 32 ||
        BN_bn2binpad(ECDSA_SIG_get0_s(rs.get()), out + 32, 32) != 32 || !Sm3(data, dataLen, out + 64))
      return XTM_ERR_SIGN;
    std::memcpy(sig, out, sizeof(out));
    *sigLen = XTM_SIGNATURE_SIZE;
    // extra is never written; only its length is set to 0.
    if (extraLen != nullptr) *extraLen = 0;  // nothing goes to the second buffer
    (void)extra;
    return XTM_OK;
  });
}

int XTMW_VerifyEx(const char* appName, const char* hashAlg, const char* signAlg, const unsigned char* cert,
                  int certLen, const unsigned char* data, int dataLen, const unsigned char* sig, int sigLen) {
  return Call("XTMW_VerifyEx", true, [&]() -> int {
    // appName is only checked for a usable name; the key comes from cert, not from the store.
    if (AppDir(appName).empty() || cert == nullptr || certLen <= 0 || dataLen < 0 ||
        (data == nullptr && dataLen != 0) || sig == nullptr)
      return XTM_ERR_PARAM;
    if (!AlgsOk(hashAlg, signAlg)) return XTM_ERR_ALG;
    // A wrong length is reported as an invalid signature, not a bad argument.
    if (sigLen != XTM_SIGNATURE_SIZE) return XTM_ERR_VERIFY;
    ossl::X509Ptr x509 = ossl::ParseX509(cert, certLen);
    EVP_PKEY* pub = x509 ? X509_get0_pubkey(x509.get()) : nullptr;
    // A certificate that does not parse, or that has no public key, counts as a bad argument.
    if (pub == nullptr) return XTM_ERR_PARAM;
    unsigned char digest[32];
    // The SM3 trailer is compared first; a mismatch fails without any SM2 work.
    if (!Sm3(data, dataLen, digest) || std::memcmp(digest, sig + 64, 32) != 0) return XTM_ERR_VERIFY;
    ossl::Ptr<ECDSA_SIG> rs(ECDSA_SIG_new());
    BIGNUM* r = BN_bin2bn(sig, 32, nullptr);
    BIGNUM* s = BN_bin2bn(sig + 32, 32, nullptr);
    // Until ECDSA_SIG_set0 succeeds, r and s still belong here and are freed; after it succeeds rs
    // owns them.
    if (!rs || r == nullptr || s == nullptr || ECDSA_SIG_set0(rs.get(), r, s) != 1) {
      BN_free(r);
      BN_free(s);
      return XTM_ERR_VERIFY;
    }
    unsigned char* der = nullptr;
    // EVP_DigestVerify takes a DER signature, so r and s are re-encoded. OpenSSL allocates der,
    // and it is freed after verifying.
    const int der_len = i2d_ECDSA_SIG(rs.get(), &der);
    if (der_len <= 0) return XTM_ERR_VERIFY;
    ossl::PkeyCtxPtr pctx;
    ossl::MdCtxPtr md = softkey::Sm2DigestContext(pub, false, &pctx);
    const unsigned char empty = 0;
    const bool ok = md && EVP_DigestVerify(md.get(), der, static_cast<size_t>(der_len), dataLen > 0 ? data : &empty,
                                           static_cast<size_t>(dataLen)) == 1;
    OPENSSL_free(der);
    return ok ? XTM_OK : XTM_ERR_VERIFY;
  });
}

}  // extern "C"
