// Keys behind the XTM middleware: opening, the seal data item, signing and
// verification. The middleware's answers are bounded by the buffers given.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/debuglog.h"
#include "crypto/sig_verify.h"
#include "keys/key_internal.h"

using namespace oesqx;

// Needs the driver handle from LoadXTMDrv and returns 0 at once when already initialized.
// Otherwise it calls XTMW_Init, reads the signing certificate into g_bKeyCert and requires that it
// parse before setting g_AlgKeyType to 1. A failure after XTMW_Init succeeded calls FreeXTM, so
// the next call starts over from XTMW_Init.
extern "C" int InitXTMApp(void) {
  oesqx::keys::SessionLock key_session;
  dbg::Str("InitXTMApp Start");
  if (g_hXTMDll == nullptr) {
    dbg::Str("InitXTMApp no Drv");
    return -206;
  }
  if (g_blXTMHasInit) {
    dbg::Str("InitXTMApp Exist");
    return 0;
  }
  if (XTMW_Init == nullptr || XTMW_ReadCert_N == nullptr) return -200;
  const int init = XTMW_Init();
  if (init != 0) {
    dbg::LabelInt("XTMW_Init E=", init);
    return -200;
  }
  g_blXTMHasInit = 1;
  dbg::Str("XTMW_Init OK");

  std::memset(g_bKeyCert, 0, sizeof(g_bKeyCert));
  // The length is in/out: the full buffer size goes in and the certificate's byte count comes
  // back.
  g_nKeyCertLen = static_cast<int>(sizeof(g_bKeyCert));
  const int rc = XTMW_ReadCert_N(g_cXTMAppName, XTM_CERT_SIGN, g_bKeyCert, &g_nKeyCertLen);
  if (rc != 0) {
    g_nKeyCertLen = 0;
    FreeXTM();
    dbg::LabelInt("XTMW_ReadCert_N E=", rc);
    return rc;
  }
  // A length outside the buffer is not a certificate we hold.
  const bool in_bounds = g_nKeyCertLen > 0 && g_nKeyCertLen <= static_cast<int>(sizeof(g_bKeyCert));
  if (in_bounds) {
    dbg::Str("XTMW_ReadCert_N OK");
    dbg::Data(g_bKeyCert, g_nKeyCertLen);
  }
  keys::CertFields fields;
  // in_bounds is tested first so ReadCertFields never gets a length past the buffer; the fields it
  // reads are not kept, only whether it succeeds.
  if (!in_bounds || !keys::ReadCertFields(g_bKeyCert, static_cast<size_t>(g_nKeyCertLen), &fields)) {
    FreeXTM();
    return -12;
  }
  dbg::Str("InitXTMApp Cert OK");
  g_AlgKeyType = 1;
  dbg::Str("InitXTMApp ret");
  return 0;
}

// Returns the item's byte count, or 0 on any failure, so an empty item and a failure look alike.
// With out non-null and a positive length, *out gets a malloc'd copy the caller frees.
extern "C" int XTMCertReadData(const char* name, unsigned char** out) {
  oesqx::keys::SessionLock key_session;
  dbg::Str("XTMCertReadData S");
  // The return is ignored; the flag is tested again below, which covers every way initialization
  // can fail.
  if (!g_blXTMHasInit) InitXTMApp();
  if (!g_blXTMHasInit || XTMW_ReadData_N == nullptr || name == nullptr) {
    dbg::Str("XTMCertReadData E1");
    return 0;
  }
  std::vector<unsigned char> buf(keys::kXtmDataSize);
  int len = static_cast<int>(buf.size());
  const int rc = XTMW_ReadData_N(g_cXTMAppName, name, buf.data(), &len);
  if (rc != 0) {
    dbg::LabelInt("XTMW_ReadData_N E=", rc);
    return 0;
  }
  // A length the middleware reports outside the buffer counts as failure and nothing is copied.
  if (len < 0 || static_cast<size_t>(len) > buf.size()) return 0;
  if (out != nullptr && len > 0) {
    *out = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(len)));
    if (*out == nullptr) return 0;
    std::memcpy(*out, buf.data(), static_cast<size_t>(len));
  }
  dbg::LabelInt("XTMCertReadData OK,len=", len);
  return len;
}

// Unlike the read, this does not call InitXTMApp first. Returns len on success and 0 on failure,
// so writing 0 bytes gives 0 either way.
extern "C" int XTMCertWriteData(const char* name, void* /*reserved*/, const unsigned char* data,
                                int len) {
  oesqx::keys::SessionLock key_session;
  dbg::Str("XTMCertWriteData");
  dbg::Str(name);
  if (XTMW_WriteData_N == nullptr || name == nullptr || data == nullptr || len < 0) return 0;
  const int rc = XTMW_WriteData_N(g_cXTMAppName, name, data, len);
  if (rc != 0) {
    dbg::LabelInt("XTMW_WriteData_N E=", rc);
    return 0;
  }
  dbg::Str("XTMCertWriteData OK");
  return len;
}

// Nothing is deleted; the call always reports 1.
extern "C" int XTMCertDelData(void) { return 1; }

// Signs data through the middleware with SM3 and SM2 and hands back a malloc'd signature the
// caller frees.
extern "C" int XTMCertSignData(const unsigned char* data, int len, unsigned char** sig,
                               unsigned short* sig_len, int* type) {
  oesqx::keys::SessionLock key_session;
  dbg::Str("XTMCertSignData S");
  const int init = InitXTMApp();
  if (init != 0) {
    dbg::Str("XTMCertSignData Cert Err");
    return init;
  }
  if (sig == nullptr || sig_len == nullptr || (data == nullptr && len != 0) || len < 0) return -121;
  if (XTMW_SignEx == nullptr) return -209;
  // *type is set before signing, so it reads 5 even when signing then fails.
  if (type != nullptr) *type = 5;
  unsigned char out[keys::kXtmSigSize] = {};
  unsigned char extra[keys::kXtmSigSize] = {};
  int out_len = static_cast<int>(sizeof(out));
  int extra_len = static_cast<int>(sizeof(extra));
  const int rc = XTMW_SignEx(g_cXTMAppName, XTM_HASH_ALG, XTM_SIGN_ALG, data, len, out, &out_len, extra,
                             &extra_len);
  if (rc != 0) {
    dbg::LabelInt("XTMW_SignEx E=", rc);
    return rc;
  }
  if (out_len <= 0 || static_cast<size_t>(out_len) > sizeof(out)) return -209;
  *sig = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(out_len)));
  if (*sig == nullptr) return -111;
  std::memcpy(*sig, out, static_cast<size_t>(out_len));
  *sig_len = static_cast<unsigned short>(out_len);
  dbg::Str("XTM sign OK");
  return 0;
}

// Returns 1 when the middleware accepts the signature, -1 when it rejects it, and 0 when
// initialization fails. The certificate checked against is the one passed in, not g_bKeyCert.
extern "C" int XTMCertVerifySignedData(const unsigned char* cert, int cert_len,
                                       const unsigned char* data, int data_len,
                                       const unsigned char* sig, int sig_len, int /*reserved*/) {
  oesqx::keys::SessionLock key_session;
  if (g_hXTMDll == nullptr) LoadXTMDrv();
  if (InitXTMApp() != 0 || XTMW_VerifyEx == nullptr) {
    dbg::Str("XTMCertVerifySignedData Cert Err");
    return 0;
  }
  const int rc = XTMW_VerifyEx(g_cXTMAppName, XTM_HASH_ALG, XTM_SIGN_ALG, cert, cert_len, data, data_len,
                               sig, sig_len);
  if (rc == 0) return 1;
  dbg::LabelInt("XTMW_VerifyEx E=", rc);
  return -1;
}
