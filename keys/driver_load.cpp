// Loading the SKF and PKCS#11 drivers into their tables. Each entry point
// is looked up once, when its library is accepted.
#include <dlfcn.h>

#include <cstring>
#include <string>

#include "common/debuglog.h"
#include "common/paths.h"
#include "common/settings.h"
#include "keys/driver_trust.h"
#include "keys/key_internal.h"

namespace oesqx::keys {
namespace {

// Every driver is bound at once and kept out of the global namespace, so
// two vendors' libraries cannot capture each other's symbols.
void* OpenLibrary(const std::string& path) {
  void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (h == nullptr) {
    // dlerror gives the text of the last dynamic-loading failure, or null when there is none.
    const char* err = ::dlerror();
    dbg::Str(err != nullptr ? err : "dlopen failed");
  }
  return h;
}

// A symbol that is absent leaves the function pointer null; it is not an error here.
template <typename Fn>
void Lookup(void* h, const char* name, Fn* out) {
  *out = reinterpret_cast<Fn>(::dlsym(h, name));
}

// Opens one SKF library; with `checked` only one that TrustedDriverFile
// accepts (a refusal is logged with its reason).
void* OpenSkfLibrary(const std::string& path, bool checked) {
  // Unchecked candidates are passed straight to dlopen, which uses its normal library search when
  // the name has no slash.
  if (!checked) return OpenLibrary(path);
  std::string real, why;
  if (!TrustedDriverFile(path, &real, &why)) {
    dbg::Str(("SKF driver refused: " + path + ": " + why).c_str());
    return nullptr;
  }
  // The path that TrustedDriverFile reports back is the one opened.
  return OpenLibrary(real);
}

// Opens an SKF candidate: as given when it names a folder, else from the
// fixed driver folders in order. Null when none loads.
void* OpenSkfCandidate(const std::string& candidate, bool checked) {
  // A name with a slash, such as /opt/x/libskf.so, is opened as given. A bare name such as
  // libskf.so is tried under each driver folder in turn, and the first that loads wins.
  if (candidate.find('/') != std::string::npos) return OpenSkfLibrary(candidate, checked);
  for (const char* dir : paths::kSkfDriverDirs) {
    const std::string path = paths::Resolve(dir) + candidate;
    if (void* h = OpenSkfLibrary(path, checked)) {
      dbg::Str(path.c_str());
      return h;
    }
  }
  return nullptr;
}

// Only SKF_EnumDev and SKF_OpenApplication are required before this runs; any other missing
// function stays null, so callers test a pointer before using it.
void FillSkfTable(SKFFUNC* t) {
  void* h = t->hDll;
// #name turns the argument into text, so OESQX_SKF_LOOKUP(SKF_EnumDev) becomes Lookup(h,
// "SKF_EnumDev", &t->SKF_EnumDev).
#define OESQX_SKF_LOOKUP(name) Lookup(h, #name, &t->name)
  OESQX_SKF_LOOKUP(SKF_EnumDev);
  OESQX_SKF_LOOKUP(SKF_ConnectDev);
  OESQX_SKF_LOOKUP(SKF_GetDevInfo);
  OESQX_SKF_LOOKUP(SKF_GetDevState);
  OESQX_SKF_LOOKUP(SKF_DisConnectDev);
  OESQX_SKF_LOOKUP(SKF_EnumApplication);
  OESQX_SKF_LOOKUP(SKF_OpenApplication);
  OESQX_SKF_LOOKUP(SKF_CloseApplication);
  OESQX_SKF_LOOKUP(SKF_OpenContainer);
  OESQX_SKF_LOOKUP(SKF_CloseContainer);
  OESQX_SKF_LOOKUP(SKF_EnumContainer);
  OESQX_SKF_LOOKUP(SKF_GetConProperty);
  OESQX_SKF_LOOKUP(SKF_ExportCertificate);
  OESQX_SKF_LOOKUP(SKF_GenRandom);
  OESQX_SKF_LOOKUP(SKF_VerifyPIN);
  OESQX_SKF_LOOKUP(SKF_DigestInit);
  OESQX_SKF_LOOKUP(SKF_DigestUpdate);
  OESQX_SKF_LOOKUP(SKF_DigestFinal);
  OESQX_SKF_LOOKUP(SKF_ECCSignData);
  OESQX_SKF_LOOKUP(SKF_ExtECCVerify);
  OESQX_SKF_LOOKUP(SKF_RSASignData);
  OESQX_SKF_LOOKUP(SKF_ECCExportSessionKey);
  OESQX_SKF_LOOKUP(SKF_ImportSessionKey);
  OESQX_SKF_LOOKUP(SKF_EncryptInit);
  OESQX_SKF_LOOKUP(SKF_Encrypt);
  OESQX_SKF_LOOKUP(SKF_EncryptUpdate);
  OESQX_SKF_LOOKUP(SKF_EncryptFinal);
  OESQX_SKF_LOOKUP(SKF_DecryptInit);
  OESQX_SKF_LOOKUP(SKF_Decrypt);
  OESQX_SKF_LOOKUP(SKF_DecryptUpdate);
  OESQX_SKF_LOOKUP(SKF_DecryptFinal);
  OESQX_SKF_LOOKUP(SKF_CloseHandle);
  OESQX_SKF_LOOKUP(SKF_CreateFile);
  OESQX_SKF_LOOKUP(SKF_WriteFile);
  OESQX_SKF_LOOKUP(SKF_ReadFile);
  OESQX_SKF_LOOKUP(SKF_DeleteFile);
  OESQX_SKF_LOOKUP(SKF_SetSymmKey);
  OESQX_SKF_LOOKUP(SKF_ChangePIN);
  OESQX_SKF_LOOKUP(SKF_GetPINInfo);
  OESQX_SKF_LOOKUP(SKF_UnblockPIN);
#undef OESQX_SKF_LOOKUP
}

void LoadSkfSlot(int slot) {
  SKFFUNC* t = &g_oSKFFunc[slot];
  // Libraries a caller named at run time must be beyond other users' reach.
  const bool checked = SkfSlotNamedAtRunTime(slot);
  // Candidates are tried in the order listed, and the first library with both required entry
  // points is kept.
  for (const std::string& candidate : SplitList(g_oSKFDll[slot])) {
    dbg::Str(candidate.c_str());
    void* h = OpenSkfCandidate(candidate, checked);
    if (h == nullptr) continue;
    if (::dlsym(h, "SKF_EnumDev") == nullptr || ::dlsym(h, "SKF_OpenApplication") == nullptr) {
      ::dlclose(h);
      continue;
    }
    dbg::LabelInt("Find SKF DLL=", slot);
    t->hDll = h;
    FillSkfTable(t);
    return;
  }
}

// Looks up one mandatory group; false when any of it is missing.
template <typename... Fns>
bool Group(void* h, std::pair<const char*, Fns*>... entries) {
  bool all = true;
  ((Lookup(h, entries.first, entries.second), all = all && *entries.second != nullptr), ...);
  return all;
}

// Pairs each entry point's name with the address of its member, so Group knows each pointer's
// exact type.
#define OESQX_P11(name) std::pair<const char*, decltype(&t->name)>(#name, &t->name)

bool FillPkcsTable(PKCS11FUNC* t) {
  void* h = t->hDll;
  Lookup(h, "C_Initialize", &t->C_Initialize);
  // The && chain stops at the first failing group, leaving later groups unlooked-up before the
  // slot is emptied.
  const bool ok =
      Group(h, OESQX_P11(C_DestroyObject), OESQX_P11(C_CreateObject), OESQX_P11(C_Finalize)) &&
      Group(h, OESQX_P11(C_GetSlotList), OESQX_P11(C_GetTokenInfo)) &&
      Group(h, OESQX_P11(C_OpenSession), OESQX_P11(C_GetSessionInfo),
            OESQX_P11(C_CloseSession)) &&
      Group(h, OESQX_P11(C_Login), OESQX_P11(C_Logout), OESQX_P11(C_SetPIN)) &&
      Group(h, OESQX_P11(C_FindObjectsInit), OESQX_P11(C_FindObjects),
            OESQX_P11(C_GetAttributeValue), OESQX_P11(C_FindObjectsFinal));
  if (!ok) return false;
  // Signing and encryption entry points are optional and may stay null.
  Lookup(h, "C_SignInit", &t->C_SignInit);
  Lookup(h, "C_DecryptInit", &t->C_DecryptInit);
  Lookup(h, "C_EncryptInit", &t->C_EncryptInit);
  Lookup(h, "C_Sign", &t->C_Sign);
  Lookup(h, "C_Decrypt", &t->C_Decrypt);
  Lookup(h, "C_Encrypt", &t->C_Encrypt);
  return true;
}

#undef OESQX_P11

void LoadPkcsSlot(int slot) {
  PKCS11FUNC* t = &g_oPKCSFunc[slot];
  for (const std::string& candidate : SplitList(g_cPKCSDll[slot])) {
    void* h = OpenLibrary(candidate);
    if (h == nullptr) continue;
    if (::dlsym(h, "C_Initialize") == nullptr) {
      ::dlclose(h);
      continue;
    }
    dbg::Str("Load PKCSDLL");
    dbg::LabelInt("Find PKCS DLL=", slot);
    t->hDll = h;
    // ClosePkcsSlot releases the library and zeroes the table, so a later use sees a null hDll.
    if (!FillPkcsTable(t)) ClosePkcsSlot(slot);
    return;  // a library missing a group empties the slot for good
  }
}

}  // namespace

void CloseSkfSlot(int slot) {
  SKFFUNC* t = &g_oSKFFunc[slot];
  if (t->hDll != nullptr) ::dlclose(t->hDll);
  // Zeroing the whole table also clears every function pointer, so a closed slot cannot call into
  // an unloaded library.
  std::memset(t, 0, sizeof(*t));
}

void ClosePkcsSlot(int slot) {
  PKCS11FUNC* t = &g_oPKCSFunc[slot];
  // PKCSFree runs first because it calls C_CloseSession and C_Finalize, which live in the library
  // about to be closed.
  PKCSFree(t);
  if (t->hDll != nullptr) ::dlclose(t->hDll);
  std::memset(t, 0, sizeof(*t));
}

}  // namespace oesqx::keys

using namespace oesqx;

extern "C" void LoadSKFDrv(int slot) {
  dbg::Str("LoadSKFDrv");
  // A slot number past the table is ignored; any negative number means every slot.
  if (slot >= OESQX_SKF_SLOTS) return;
  const int first = slot < 0 ? 0 : slot;
  const int last = slot < 0 ? OESQX_SKF_SLOTS - 1 : slot;
  // A reloaded slot first loses its session and its old library.
  if (slot >= 0 || g_nSKFIndex >= 0) FreeSKF(true);
  for (int i = first; i <= last; ++i) {
    // Each slot is closed even when its setting is empty, so clearing a name unloads that driver.
    keys::CloseSkfSlot(i);
    if (g_oSKFDll[i][0] != '\0') keys::LoadSkfSlot(i);
  }
}

extern "C" void LoadPKCSDrv(int slot) {
  dbg::Str("LoadPKCSDrv");
  if (slot >= OESQX_PKCS_SLOTS) return;
  const int first = slot < 0 ? 0 : slot;
  const int last = slot < 0 ? OESQX_PKCS_SLOTS - 1 : slot;
  for (int i = first; i <= last; ++i) {
    keys::ClosePkcsSlot(i);
    if (g_cPKCSDll[i][0] != '\0') keys::LoadPkcsSlot(i);
  }
}

extern "C" void LoadCertDriver(void) {
  // The flag is set before loading, so a repeat call does nothing until FreeCertDriver clears it.
  if (g_blHasLoadCertDrv) return;
  g_blHasLoadCertDrv = 1;
  dbg::Str("LoadCertDriver");
  ReadOESServAdd();
  // Default library names are filled in only for slot 0, and only when no setting supplied one.
  if (g_oSKFDll[0][0] == '\0') CopySetting(g_oSKFDll[0], sizeof(g_oSKFDll[0]), "libskf.so");
  if (g_cPKCSDll[0][0] == '\0') CopySetting(g_cPKCSDll[0], sizeof(g_cPKCSDll[0]), "libp11.so");
  LoadSKFDrv(-1);
  LoadPKCSDrv(-1);
  LoadXTMDrv();
}

extern "C" void FreeCertDriver(void) {
  dbg::Str("FreeCertDriver");
  // Sessions are ended before their libraries are closed, since ending them calls into those
  // libraries.
  FreeSKF(true);
  for (int i = 0; i < OESQX_SKF_SLOTS; ++i) keys::CloseSkfSlot(i);
  PKCSFree(nullptr);
  for (int i = 0; i < OESQX_PKCS_SLOTS; ++i) keys::ClosePkcsSlot(i);
  FreeXTM();
  keys::CloseXtmLibrary();
  g_blHasLoadCertDrv = 0;
}
