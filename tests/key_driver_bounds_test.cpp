// Lengths that PKCS#11 drivers and the XTM middleware report beyond the
// buffers they were given: refused, never read past.
#include <gtest/gtest.h>
#include <dlfcn.h>

#include <cstring>

#include "common/malloc_ptr.h"
#include "key_test_support.h"

namespace oesqx::test {
namespace {

// ---- a token with one certificate object whose value grows between the
// length query and the read ----
Bytes g_cert;
CK_ULONG g_value_growth = 0;
int g_found = 0;

CK_RV Ok(void*) { return CKR_OK; }
CK_RV Slots(CK_BBOOL, CK_SLOT_ID* s, CK_ULONG* n) {
  if (s != nullptr && *n > 0) s[0] = 1;
  *n = 1;
  return CKR_OK;
}
CK_RV Session(CK_SLOT_ID, CK_FLAGS, void*, CK_NOTIFY, CK_SESSION_HANDLE* s) {
  *s = 9;
  return CKR_OK;
}
CK_RV CloseSession(CK_SESSION_HANDLE) { return CKR_OK; }
CK_RV Token(CK_SLOT_ID, CK_TOKEN_INFO* t) {
  std::memset(t, 0, sizeof(*t));
  std::memset(t->serialNumber, '7', sizeof(t->serialNumber));
  t->flags = CKF_TOKEN_INITIALIZED;
  return CKR_OK;
}
CK_RV FindInit(CK_SESSION_HANDLE, CK_ATTRIBUTE*, CK_ULONG) {
  g_found = 0;
  return CKR_OK;
}
CK_RV Find(CK_SESSION_HANDLE, CK_OBJECT_HANDLE* o, CK_ULONG, CK_ULONG* n) {
  *n = g_found++ == 0 ? 1 : 0;
  if (*n != 0) o[0] = 5;
  return CKR_OK;
}
CK_RV FindFinal(CK_SESSION_HANDLE) { return CKR_OK; }
CK_RV Attr(CK_SESSION_HANDLE, CK_OBJECT_HANDLE, CK_ATTRIBUTE* t, CK_ULONG n) {
  for (CK_ULONG i = 0; i < n; ++i) {
    Bytes v;
    switch (t[i].type) {
      case CKA_CERTIFICATE_TYPE: v.assign(sizeof(CK_ULONG), 0); break;
      case CKA_LABEL: v = ToBytes("sign"); break;
      case CKA_ID: v = {1}; break;
      case CKA_VALUE: v = g_cert; break;
      default: return CKR_ATTRIBUTE_TYPE_INVALID;
    }
    if (t[i].pValue == nullptr) {
      t[i].ulValueLen = v.size();
      continue;
    }
    if (t[i].ulValueLen < v.size()) return CKR_BUFFER_TOO_SMALL;
    std::memcpy(t[i].pValue, v.data(), v.size());
    // A driver whose answer changed: it claims more than it was given room for.
    t[i].ulValueLen = v.size() + (t[i].type == CKA_VALUE ? g_value_growth : 0);
  }
  return CKR_OK;
}

void InstallToken() {
  PKCS11FUNC& t = g_oPKCSFunc[0];
  std::memset(&t, 0, sizeof(t));
  t.hDll = ::dlopen(nullptr, RTLD_NOW);
  t.C_Initialize = Ok;
  t.C_Finalize = Ok;
  t.C_GetSlotList = Slots;
  t.C_OpenSession = Session;
  t.C_CloseSession = CloseSession;
  t.C_GetTokenInfo = Token;
  t.C_FindObjectsInit = FindInit;
  t.C_FindObjects = Find;
  t.C_GetAttributeValue = Attr;
  t.C_FindObjectsFinal = FindFinal;
}

TEST(KeyDriverBounds, CertificateValueThatGrowsIsRefused) {
  ResetKeys();
  g_cert = MakeCert("Token User");
  InstallToken();
  g_value_growth = 0;
  ASSERT_EQ(PKCSInitCert(&g_oPKCSFunc[0], false), 0);
  EXPECT_EQ(Bytes(g_oPKCSFunc[0].pCert, g_oPKCSFunc[0].pCert + g_oPKCSFunc[0].nCertLen), g_cert);
  PKCSFree(&g_oPKCSFunc[0]);
  g_value_growth = 100;
  EXPECT_EQ(PKCSInitCert(&g_oPKCSFunc[0], false), -203);
  EXPECT_EQ(g_oPKCSFunc[0].pCert, nullptr);
  ResetKeys();
}

// ---- a token of seal object parts, made up as they are asked for: object
// h (from 1) is named SEAL1 with h - 1 letters E; the first g_full_parts
// hold 20000 bytes, the one after them g_last_part bytes ----
size_t g_full_parts = 0, g_last_part = 0;
CK_ULONG g_parts_listed = 0;

CK_RV PartsFindInit(CK_SESSION_HANDLE, CK_ATTRIBUTE*, CK_ULONG) {
  g_parts_listed = 0;
  return CKR_OK;
}
CK_RV PartsFind(CK_SESSION_HANDLE, CK_OBJECT_HANDLE* o, CK_ULONG max, CK_ULONG* n) {
  *n = 0;
  while (g_parts_listed < g_full_parts + 1 && *n < max) o[(*n)++] = ++g_parts_listed;
  return CKR_OK;
}
Bytes PartValue(CK_OBJECT_HANDLE h) { return Bytes(h <= g_full_parts ? 20000 : g_last_part, static_cast<uint8_t>(h)); }
CK_RV PartsAttr(CK_SESSION_HANDLE, CK_OBJECT_HANDLE h, CK_ATTRIBUTE* t, CK_ULONG n) {
  for (CK_ULONG i = 0; i < n; ++i) {
    Bytes v;
    if (t[i].type == CKA_APPLICATION) {
      v = ToBytes("SEAL1" + std::string(h - 1, 'E'));
    } else if (t[i].type == CKA_VALUE) {
      v = PartValue(h);
    } else {
      return CKR_ATTRIBUTE_TYPE_INVALID;
    }
    if (t[i].pValue != nullptr) {
      if (t[i].ulValueLen < v.size()) return CKR_BUFFER_TOO_SMALL;
      std::memcpy(t[i].pValue, v.data(), v.size());
    }
    t[i].ulValueLen = v.size();
  }
  return CKR_OK;
}

// A seal in parts is read whole up to the seal object's bound (16 MiB in
// all); one that goes past it is not handed out cut at the bound, where it
// would load as another, shorter seal.
TEST(KeyDriverBounds, SealPartsUpToTheBoundAndNoFurther) {
  ResetKeys();
  InstallToken();
  g_oPKCSFunc[0].C_FindObjectsInit = PartsFindInit;
  g_oPKCSFunc[0].C_FindObjects = PartsFind;
  g_oPKCSFunc[0].C_GetAttributeValue = PartsAttr;
  constexpr size_t kBound = 16777216;
  const struct {
    size_t full_parts, last_part;
    int expected;
  } cases[] = {
      {200, 5000, 0},
      {838, kBound - 838 * 20000, 0},
      {838, kBound - 838 * 20000 + 1, -211},
      {1100, 0, -211},  // full parts that never end
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.full_parts) + " + " + std::to_string(c.last_part));
    g_full_parts = c.full_parts;
    g_last_part = c.last_part;
    MallocOut out;
    uint32_t len = 0;
    ASSERT_EQ(CertReadSealPKCS(&g_oPKCSFunc[0], false, nullptr, &out.p, &len), c.expected);
    if (c.expected != 0) {
      EXPECT_EQ(out.p, nullptr);
      EXPECT_EQ(len, 0u);
      continue;
    }
    ASSERT_EQ(len, c.full_parts * 20000 + c.last_part);
    size_t at = 0;
    for (CK_OBJECT_HANDLE h = 1; h <= c.full_parts + 1; ++h) {
      const Bytes v = PartValue(h);
      ASSERT_TRUE(std::equal(v.begin(), v.end(), out.p + at)) << "part " << h;
      at += v.size();
    }
  }
  ResetKeys();
}

// ---- an XTM middleware that claims more than the room it was given ----
int g_claim = 0;
int XOk() { return 0; }
int XCert(const char*, int, unsigned char* out, int* len) {
  std::memcpy(out, g_cert.data(), std::min<size_t>(g_cert.size(), static_cast<size_t>(*len)));
  *len = g_claim != 0 ? g_claim : static_cast<int>(g_cert.size());
  return 0;
}
int XData(const char*, const char*, unsigned char* out, int* len) {
  std::memset(out, 1, static_cast<size_t>(*len));
  *len = g_claim != 0 ? g_claim : 10;
  return 0;
}
int XSign(const char*, const char*, const char*, const unsigned char*, int, unsigned char* sig,
          int* sig_len, unsigned char*, int*) {
  std::memset(sig, 2, static_cast<size_t>(*sig_len));
  *sig_len = g_claim != 0 ? g_claim : 96;
  return 0;
}

TEST(KeyDriverBounds, XtmLengthsBeyondTheirBuffers) {
  ResetKeys();
  g_cert = MakeCert("XTM User");
  g_hXTMDll = ::dlopen(nullptr, RTLD_NOW);
  XTMW_Init = XOk;
  XTMW_Fini = XOk;
  XTMW_ReadCert_N = XCert;
  XTMW_ReadData_N = XData;
  XTMW_SignEx = XSign;

  g_claim = 16385;
  EXPECT_EQ(InitXTMApp(), -12);
  EXPECT_EQ(g_blXTMHasInit, 0);
  EXPECT_EQ(g_nKeyCertLen, 0);

  g_claim = 0;
  ASSERT_EQ(InitXTMApp(), 0);
  MallocOut out;
  EXPECT_EQ(XTMCertReadData("QXSeal", &out.p), 10);
  unsigned short sig_len = 0;
  MallocOut sig;
  ASSERT_EQ(XTMCertSignData(g_cert.data(), 4, &sig.p, &sig_len, nullptr), 0);
  EXPECT_EQ(sig_len, 96);

  const struct {
    int claim;
    int read;
    int sign;
  } cases[] = {{65537, 0, -209}, {-5, 0, -209}, {129, 129, -209}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.claim);
    g_claim = c.claim;
    MallocOut data, s;
    EXPECT_EQ(XTMCertReadData("QXSeal", &data.p), c.read);
    EXPECT_EQ(XTMCertSignData(g_cert.data(), 4, &s.p, &sig_len, nullptr), c.sign);
    EXPECT_EQ(s.p, nullptr);
  }
  g_claim = 0;
  ResetKeys();
}

}  // namespace
}  // namespace oesqx::test
