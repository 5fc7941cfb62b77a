// PKCS#11: opening the session on the single token of a slot, and the
// token ID made from its serial number.
#include <cstring>

#include "common/byte_reader.h"
#include "common/debuglog.h"
#include "keys/key_internal.h"

using namespace oesqx;

namespace {

constexpr CK_ULONG kMaxSlots = 128;

// Fails the step: the slot is closed before the code is returned.
int Fail(PKCS11FUNC* f, const char* label, long long value, int code) {
  PKCSFree(f);
  dbg::LabelInt(label, value);
  return code;
}

}  // namespace

extern "C" int PKCSInit(PKCS11FUNC* f) {
  if (f == nullptr || f->hDll == nullptr) return -206;
  dbg::Str("PKCSInit S");
  if (f->blInit) {
    CK_TOKEN_INFO info;
    const CK_RV rv = f->C_GetTokenInfo(f->nSlotID, &info);
    if (rv == CKR_OK && std::memcmp(info.serialNumber, g_cCertID, 16) == 0) {
      dbg::Str("PKCSInit Pre");
      g_pCurrPKCSFunc = f;
      return 0;
    }
    dbg::LabelInt("PKCSInit C_GetTokenInfo", static_cast<long long>(rv));
    PKCSFree(f);
  }

  f->C_Initialize(nullptr);
  f->blInit = 1;
  CK_SLOT_ID slots[kMaxSlots];
  CK_ULONG count = kMaxSlots;
  CK_RV rv = f->C_GetSlotList(CK_TRUE, slots, &count);
  if (rv != CKR_OK || count == 0 || count > kMaxSlots)
    return Fail(f, "C_GetSlotList ret", static_cast<long long>(rv), -200);
  // Some drivers list a blank (uninitialised) token as present in a spare
  // slot; it holds no key, so it neither counts as a second token nor is
  // chosen.
  CK_ULONG usable = 0;
  for (CK_ULONG i = 0; i < count; ++i) {
    CK_TOKEN_INFO probe;
    if (f->C_GetTokenInfo(slots[i], &probe) == CKR_OK && (probe.flags & CKF_TOKEN_INITIALIZED) == 0)
      continue;
    slots[usable++] = slots[i];
  }
  if (usable == 0) return Fail(f, "C_GetSlotList ret", static_cast<long long>(rv), -200);
  if (usable > 1) return Fail(f, "C_GetSlotList More Tok", static_cast<long long>(usable), -205);

  CK_SESSION_HANDLE session = 0;
  rv = f->C_OpenSession(slots[0], CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &session);
  if (rv != CKR_OK) return Fail(f, "C_OpenSession E=", static_cast<long long>(rv), -200);
  f->hSession = session;

  CK_TOKEN_INFO info;
  rv = f->C_GetTokenInfo(slots[0], &info);
  if (rv != CKR_OK) return Fail(f, "C_GetSlotList C_GetTokenInfo", static_cast<long long>(rv), -200);
  std::memcpy(g_cCertID, info.serialNumber, 16);
  g_cCertID[16] = '\0';
  // The serial number as four little-endian words w0..w3: low w0 + w2, high w1 + w3.
  uint32_t w[4] = {};
  ByteReader serial(info.serialNumber, sizeof(w));
  for (uint32_t& word : w) serial.ReadU32(&word);
  f->nTokenIDLow = w[0] + w[2];
  f->nTokenIDHigh = w[1] + w[3];
  f->nSlotID = slots[0];
  g_pCurrPKCSFunc = f;
  dbg::Str("PKCSInit OK");
  return 0;
}

extern "C" int CertIDPKCS(PKCS11FUNC* f, bool release, uint32_t* high, uint32_t* low) {
  dbg::Str("CertIDPKCS Start");
  const int rc = PKCSInit(f);
  if (rc != 0) return rc;
  if (high != nullptr) *high = f->nTokenIDHigh;
  if (low != nullptr) *low = f->nTokenIDLow;
  if (release) PKCSFree(f);
  g_pCurrPKCSFunc = f;
  dbg::Str("CertIDPKCS OK");
  return 0;
}

extern "C" int InitPKCSCert(void) {
  if (g_pCurrPKCSFunc != nullptr && PKCSInit(g_pCurrPKCSFunc) == 0 &&
      g_pCurrPKCSFunc->pCert != nullptr)
    return 0;
  for (int i = 0; i < OESQX_PKCS_SLOTS; ++i) {
    if (g_oPKCSFunc[i].hDll == nullptr) continue;
    if (PKCSInitCert(&g_oPKCSFunc[i], false) == 0) return 0;
  }
  return -200;
}
