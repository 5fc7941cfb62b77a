// Key drivers whose every answer comes from the input: result codes, name
// lists, DEVINFO, certificates, seal-object headers and lengths, PKCS#11
// object counts and attribute lengths (which may change between the length
// query and the read), XTM lengths. The first byte picks the driver kind;
// the key functions are then driven through initialisation, selection,
// login, reading and signing. Drivers write only within the room they are
// given but may claim any length.
#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "dialogs/dialogs.h"
#include "keys/key_internal.h"
#include "keys/keys.h"

namespace {

// The input cursor that every fake driver reads from. Each answer takes the next bytes in call
// order, so the order of calls made by Drive decides which bytes answer which call.
const uint8_t* g_in = nullptr;
size_t g_left = 0;
// Each successful Open hands out this value and moves it up by one, so handles are distinct and
// non-null.
uintptr_t g_next_handle = 0x1000;

// Once the input runs out, every read gives 0. Later answers then succeed (0 is below 200) with
// zero lengths.
uint8_t Byte() {
  if (g_left == 0) return 0;
  --g_left;
  return *g_in++;
}
uint16_t U16() { return static_cast<uint16_t>(Byte() | Byte() << 8); }
// Copies n input bytes (zeros once the input runs out).
void Take(void* out, size_t n) {
  auto* p = static_cast<uint8_t*>(out);
  const size_t m = std::min(n, g_left);
  std::memcpy(p, g_in, m);
  std::memset(p + m, 0, n - m);
  g_in += m;
  g_left -= m;
}
// Bytes 200 to 255 mean failure, so 56 of the 256 values fail. Exhausted input never fails.
bool Fails() { return Byte() >= 200; }
void* NewHandle() { return reinterpret_cast<void*>(g_next_handle++); }

// A variable-length answer: n bytes (within the room), then the length
// reported, honest or not.
template <typename Len>
bool Answer(void* out, size_t room, Len* len) {
  // Copies min(n, room) bytes. The reported length is n, or, when a byte's low bit is set, n plus
  // the next byte times 97. For example, n = 10 and a next byte of 3 claim 301 while at most 10
  // bytes were written. A null out still takes the length bytes, as a length query does.
  if (Fails()) return false;
  const size_t n = U16();
  if (out != nullptr) Take(out, std::min(n, room));
  *len = static_cast<Len>((Byte() & 1) != 0 ? n + Byte() * 97u : n);
  return true;
}

// ---- SKF ----
ULONG Rc() { return Fails() ? SAR_FAIL : SAR_OK; }
// The room is the caller's *size on entry. The same variable then receives the claimed length.
ULONG List(LPSTR out, ULONG* size) { return Answer(out, *size, size) ? SAR_OK : SAR_FAIL; }
ULONG EnumDev(BOOL, LPSTR out, ULONG* size) { return List(out, size); }
ULONG EnumApp(DEVHANDLE, LPSTR out, ULONG* size) { return List(out, size); }
ULONG EnumCon(HAPPLICATION, LPSTR out, ULONG* size) { return List(out, size); }
// On failure *h is left as the caller had it.
ULONG Open(void** h) {
  if (Fails()) return SAR_FAIL;
  *h = NewHandle();
  return SAR_OK;
}
ULONG ConnectDev(LPCSTR, DEVHANDLE* h) { return Open(h); }
ULONG OpenApp(DEVHANDLE, LPCSTR, HAPPLICATION* h) { return Open(h); }
ULONG OpenCon(HAPPLICATION, LPCSTR, HCONTAINER* h) { return Open(h); }
ULONG CloseAny(void*) { return SAR_OK; }
// The whole structure comes from the input, so no string field in it need hold a terminator.
ULONG GetDevInfo(DEVHANDLE, DEVINFO* info) {
  if (Fails()) return SAR_FAIL;
  Take(info, sizeof(*info));
  return SAR_OK;
}
ULONG ExportCert(HCONTAINER, BOOL, BYTE* out, ULONG* len) {
  return Answer(out, *len, len) ? SAR_OK : SAR_FAIL;
}
// Retries are always 0 to 7, whatever result code follows.
ULONG VerifyPin(HAPPLICATION, ULONG, LPCSTR, ULONG* retries) {
  *retries = Byte() % 8;
  return Rc();
}
ULONG PinInfo(HAPPLICATION, ULONG, ULONG* max, ULONG* remain, BOOL* def) {
  *max = Byte();
  *remain = Byte();
  *def = Byte() & 1;
  return Rc();
}
ULONG ChangePin(HAPPLICATION, ULONG, LPCSTR, LPCSTR, ULONG* retries) {
  *retries = Byte() % 8;
  return Rc();
}
ULONG Unblock(HAPPLICATION, LPCSTR, LPCSTR, ULONG* retries) {
  *retries = Byte() % 8;
  return Rc();
}
ULONG CreateFile(HAPPLICATION, LPCSTR, ULONG, ULONG, ULONG) {
  // Below 100 succeeds, 100 to 199 reports an existing file, and 200 and above fail. All three
  // outcomes of the caller's create step are reachable.
  const uint8_t b = Byte();
  return b < 100 ? SAR_OK : b < 200 ? SAR_FILE_ALREADY_EXIST : SAR_FAIL;
}
ULONG DeleteFile(HAPPLICATION, LPCSTR) { return Rc(); }
// The room is the smaller of the requested size and the buffer length in *len.
ULONG ReadFile(HAPPLICATION, LPCSTR, ULONG, ULONG size, BYTE* out, ULONG* len) {
  return Answer(out, std::min<ULONG>(size, *len), len) ? SAR_OK : SAR_FAIL;
}
ULONG WriteFile(HAPPLICATION, LPCSTR, ULONG, const BYTE*, ULONG) { return Rc(); }
// The signature blob is filled before the result code is drawn, so it holds input bytes even when
// the call fails.
ULONG EccSign(HCONTAINER, const BYTE*, ULONG, PECCSIGNATUREBLOB sig) {
  Take(sig, sizeof(*sig));
  return Rc();
}
ULONG RsaSign(HCONTAINER, const BYTE*, ULONG, BYTE* out, ULONG* len) {
  return Answer(out, *len, len) ? SAR_OK : SAR_FAIL;
}

// Zeroing the table first leaves every entry not set here null. hDll is the running program's own
// handle from dlopen(nullptr), not a vendor library.
void InstallSkf() {
  SKFFUNC& t = g_oSKFFunc[0];
  std::memset(&t, 0, sizeof(t));
  t.hDll = ::dlopen(nullptr, RTLD_NOW);
  t.SKF_EnumDev = EnumDev;
  t.SKF_ConnectDev = ConnectDev;
  t.SKF_DisConnectDev = CloseAny;
  t.SKF_GetDevInfo = GetDevInfo;
  t.SKF_EnumApplication = EnumApp;
  t.SKF_OpenApplication = OpenApp;
  t.SKF_CloseApplication = CloseAny;
  t.SKF_EnumContainer = EnumCon;
  t.SKF_OpenContainer = OpenCon;
  t.SKF_CloseContainer = CloseAny;
  t.SKF_ExportCertificate = ExportCert;
  t.SKF_VerifyPIN = VerifyPin;
  t.SKF_GetPINInfo = PinInfo;
  t.SKF_ChangePIN = ChangePin;
  t.SKF_UnblockPIN = Unblock;
  t.SKF_CreateFile = CreateFile;
  t.SKF_DeleteFile = DeleteFile;
  t.SKF_ReadFile = ReadFile;
  t.SKF_WriteFile = WriteFile;
  t.SKF_ECCSignData = EccSign;
  t.SKF_RSASignData = RsaSign;
}

// ---- PKCS#11 ----
CK_RV P11Rc() { return Fails() ? CKR_FUNCTION_FAILED : CKR_OK; }
CK_RV Initialize(void*) { return CKR_OK; }
CK_RV Finalize(void*) { return CKR_OK; }
CK_RV SlotList(CK_BBOOL, CK_SLOT_ID* slots, CK_ULONG* count) {
  // One slot is claimed, or 1 to 256 slots when a byte is divisible by 4. Only min(claim, *count)
  // entries are written, yet *count receives the full claim.
  const CK_ULONG claim = Byte() % 4 == 0 ? 1 + Byte() : 1;
  for (CK_ULONG i = 0; i < std::min(claim, *count); ++i) slots[i] = Byte();
  *count = claim;
  return P11Rc();
}
CK_RV OpenSession(CK_SLOT_ID, CK_FLAGS, void*, CK_NOTIFY, CK_SESSION_HANDLE* s) {
  *s = 7;
  return P11Rc();
}
CK_RV CloseSession(CK_SESSION_HANDLE) { return CKR_OK; }
CK_RV TokenInfo(CK_SLOT_ID, CK_TOKEN_INFO* info) {
  Take(info, sizeof(*info));
  return P11Rc();
}
CK_RV Login(CK_SESSION_HANDLE, CK_USER_TYPE, CK_UTF8CHAR*, CK_ULONG) { return P11Rc(); }
CK_RV FindInit(CK_SESSION_HANDLE, CK_ATTRIBUTE*, CK_ULONG) { return P11Rc(); }
CK_RV Find(CK_SESSION_HANDLE, CK_OBJECT_HANDLE* objs, CK_ULONG max, CK_ULONG* count) {
  // The claim is a 16-bit count (up to 65535) when a byte is divisible by 8, otherwise 0 to 2.
  // Handles are written only up to max.
  const CK_ULONG claim = Byte() % 8 == 0 ? U16() : Byte() % 3;
  for (CK_ULONG i = 0; i < std::min(claim, max); ++i) objs[i] = Byte();
  *count = claim;
  return P11Rc();
}
CK_RV FindFinal(CK_SESSION_HANDLE) { return CKR_OK; }
CK_RV GetAttr(CK_SESSION_HANDLE, CK_OBJECT_HANDLE, CK_ATTRIBUTE* t, CK_ULONG n) {
  // This failure leaves every template entry as the caller gave it.
  if (Fails()) return CKR_ATTRIBUTE_TYPE_INVALID;
  for (CK_ULONG i = 0; i < n; ++i) {
    CK_ULONG len = 0;
    // A null pValue gets room 0, which makes it a length query. The input answers the query and
    // the later read separately, so the two lengths can differ. A failing Answer leaves len at 0,
    // so the entry reports length 0.
    Answer(t[i].pValue, t[i].pValue != nullptr ? t[i].ulValueLen : 0, &len);
    t[i].ulValueLen = len;
  }
  return CKR_OK;
}
CK_RV MechInit(CK_SESSION_HANDLE, CK_MECHANISM*, CK_OBJECT_HANDLE) { return P11Rc(); }
CK_RV Sign(CK_SESSION_HANDLE, CK_BYTE*, CK_ULONG, CK_BYTE* out, CK_ULONG* len) {
  return Answer(out, *len, len) ? CKR_OK : CKR_FUNCTION_FAILED;
}
CK_RV Decrypt(CK_SESSION_HANDLE, CK_BYTE*, CK_ULONG, CK_BYTE* out, CK_ULONG* len) {
  return Answer(out, *len, len) ? CKR_OK : CKR_FUNCTION_FAILED;
}

void InstallPkcs() {
  PKCS11FUNC& t = g_oPKCSFunc[0];
  std::memset(&t, 0, sizeof(t));
  t.hDll = ::dlopen(nullptr, RTLD_NOW);
  t.C_Initialize = Initialize;
  t.C_Finalize = Finalize;
  t.C_GetSlotList = SlotList;
  t.C_OpenSession = OpenSession;
  t.C_CloseSession = CloseSession;
  t.C_GetTokenInfo = TokenInfo;
  t.C_Login = Login;
  t.C_FindObjectsInit = FindInit;
  t.C_FindObjects = Find;
  t.C_GetAttributeValue = GetAttr;
  t.C_FindObjectsFinal = FindFinal;
  t.C_SignInit = MechInit;
  t.C_Sign = Sign;
  t.C_DecryptInit = MechInit;
  t.C_Decrypt = Decrypt;
}

// ---- XTM ----
int XInit() { return Fails() ? 1 : 0; }
int XFini() { return 0; }
int XReadCert(const char*, int, unsigned char* out, int* len) {
  // The caller's *len is the room. 5 is the failure code returned when the answer fails.
  return Answer(out, static_cast<size_t>(*len), len) ? 0 : 5;
}
int XReadData(const char*, const char*, unsigned char* out, int* len) {
  return Answer(out, static_cast<size_t>(*len), len) ? 0 : 5;
}
int XSign(const char*, const char*, const char*, const unsigned char*, int, unsigned char* sig,
          int* sig_len, unsigned char* extra, int* extra_len) {
  // The extra output is answered first and its result is ignored, so its bytes come before the
  // signature's in the input.
  Answer(extra, static_cast<size_t>(*extra_len), extra_len);
  return Answer(sig, static_cast<size_t>(*sig_len), sig_len) ? 0 : 5;
}

void InstallXtm() {
  // The XTM entry points are separate globals, each assigned directly, with no table to zero.
  g_hXTMDll = ::dlopen(nullptr, RTLD_NOW);
  XTMW_Init = XInit;
  XTMW_Fini = XFini;
  XTMW_ReadCert_N = XReadCert;
  XTMW_ReadData_N = XReadData;
  XTMW_SignEx = XSign;
}

int NoPin(char* buffer) {
  buffer[0] = 0;
  return 1;
}
int NoMessage(int, const char*) { return 0; }

void Drive() {
  const unsigned char data[] = "data to sign";
  unsigned char* out = nullptr;
  uint32_t out_len = 0;
  unsigned short sig_len = 0;
  // The sign type is 0 to 9 and is passed by pointer to CertSignData.
  int type = Byte() % 10;
  InitCardInforamtion();
  CertLogin("123456");
  if (g_nCardType == OESQX_CARD_SKF) {
    char info[OESQX_KEY_INFO_SIZE];
    SKFGetInfos(info);
    // SKFGetInfos must leave a terminator in the buffer even though the DEVINFO behind it is
    // arbitrary bytes.
    if (std::memchr(info, 0, sizeof(info)) == nullptr) __builtin_trap();
  }
  // The output is freed only when the call returns 0. Resetting the pointer keeps the next call
  // from seeing the old one.
  if (CertReadSeal(nullptr, &out, &out_len) == 0) std::free(out);
  out = nullptr;
  if (CertSignData(data, sizeof(data), &out, &sig_len, &type) == 0) std::free(out);
  out = nullptr;
  char name[256], serial[256], issuer[256], dn[4096];
  CertGetUser(nullptr, name, serial, issuer, dn);
  CertVerifyPublicKey(g_bKeyCert, g_nKeyCertLen);
  if (g_nCardType == OESQX_CARD_SKF) {
    SKFCertWriteData("QXSeal", 30000, data, sizeof(data));
    SKFChangePin("123456", "654321");
  }
  if (g_nCardType == OESQX_CARD_PKCS) {
    // Only the first cipher byte is nonzero.
    unsigned char cipher[128] = {1}, plain[64];
    uint32_t plain_len = sizeof(plain);
    PKCSCertDecData(g_pCurrPKCSFunc, true, cipher, sizeof(cipher), plain, &plain_len);
    // Decrypt may claim any length, but the reported plain length must stay within the 64 bytes of
    // room.
    if (plain_len > sizeof(plain)) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // No dialog may wait for a person: the PIN request is always cancelled.
  g_blHasLoadDlg = 1;
  pfnShowPinDialogCB = NoPin;
  pfnMessageBoxCB = NoMessage;
  g_in = data;
  g_left = size;
  // Releases whatever the previous input's driver left before this input installs its own.
  FreeCertDriver();
  g_blHasLoadCertDrv = 1;
  // Clears any PIN kept from the previous input before this input's driver is installed.
  oesqx::keys::ClearPin();
  // The first byte picks SKF (0), XTM (1) or PKCS#11 (2). The remaining bytes answer the calls
  // Drive makes.
  switch (Byte() % 3) {
    case 0: InstallSkf(); break;
    case 1: InstallXtm(); break;
    default: InstallPkcs(); break;
  }
  Drive();
  // Released again so the next input starts without this one's driver.
  FreeCertDriver();
  return 0;
}
