// The seal object on PKCS#11 tokens: data objects labelled "QXSOFT" whose
// application names SEAL1, SEAL1E, SEAL1EE, ... hold consecutive parts; a
// part of exactly 20000 bytes means that another follows.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/debuglog.h"
#include "keys/key_internal.h"

using namespace oesqx;

namespace {

constexpr CK_ULONG kMaxObjects = 1024;
constexpr size_t kMaxValue = 98304;     // one part's value
constexpr size_t kMaxAppName = 256;     // a stored application name
constexpr size_t kFullPart = 20000;
// A token whose parts never end would make the walk go on for ever.
constexpr int kMaxParts = 64;  // 1.28 MB, far beyond any token's room

bool NameMatches(const std::vector<uint8_t>& stored, const std::string& name) {
  const size_t n = name.size();
  if (stored.size() == n + 1) {
    // A stored terminator may follow the name; any other byte may not.
    if (stored[n] != 0) return false;
  } else if (stored.size() != n) {
    return false;
  }
  return std::memcmp(stored.data(), name.data(), n) == 0;
}

// Appends the value of the first object named `name`; its length, or -1
// when no object of that name could be read.
long ReadPart(PKCS11FUNC* f, const std::vector<CK_OBJECT_HANDLE>& objs, const std::string& name,
              std::vector<uint8_t>* out) {
  for (CK_OBJECT_HANDLE obj : objs) {
    std::vector<uint8_t> app;
    if (!keys::ReadAttribute(f, obj, CKA_APPLICATION, kMaxAppName, &app) || !NameMatches(app, name))
      continue;
    dbg::Str("ReadDataPKCS find one");
    std::vector<uint8_t> value;
    CK_RV rv = CKR_OK;
    if (!keys::ReadAttribute(f, obj, CKA_VALUE, kMaxValue, &value, &rv)) {
      dbg::LabelInt("C_GetAttributeValue E=", static_cast<long long>(rv));
      continue;
    }
    dbg::Str("Find One");
    out->insert(out->end(), value.begin(), value.end());
    dbg::Str("ReadDataPKCS Read OK");
    return static_cast<long>(value.size());
  }
  return -1;
}

}  // namespace

extern "C" int CertReadTokenDataPKCS(PKCS11FUNC* f, int release, const char* label, char* app,
                                     unsigned char** out, uint32_t* out_len) {
  oesqx::keys::SessionLock key_session;
  if (f == nullptr || f->hDll == nullptr) return -206;
  dbg::Str("ReadDataPKCS S");
  if (out == nullptr) return 0;
  *out = nullptr;
  if (out_len != nullptr) *out_len = 0;
  const int init = PKCSInit(f);
  if (init != 0) return init;
  if (label == nullptr || app == nullptr) return -209;

  CK_OBJECT_CLASS cls = CKO_DATA;
  CK_BBOOL token = CK_TRUE;
  CK_ATTRIBUTE search[] = {{CKA_CLASS, &cls, sizeof(cls)},
                           {CKA_TOKEN, &token, sizeof(token)},
                           {CKA_LABEL, const_cast<char*>(label), std::strlen(label)}};
  std::vector<CK_OBJECT_HANDLE> objs(kMaxObjects);
  CK_ULONG count = 0;
  const bool searching = f->C_FindObjectsInit(f->hSession, search, 3) == CKR_OK;
  if (searching) {
    const CK_RV rv = f->C_FindObjects(f->hSession, objs.data(), kMaxObjects, &count);
    if (rv != CKR_OK) {
      dbg::LabelInt("C_FindObjects E=", static_cast<long long>(rv));
      count = 0;
    }
  }
  if (count > kMaxObjects) count = kMaxObjects;
  objs.resize(count);
  dbg::LabelInt("C_FindObjects count=", static_cast<long long>(count));

  // The part names grow in a copy; the caller's name is left as given.
  std::string name = app;
  std::vector<uint8_t> data;
  for (int part = 0; part < kMaxParts; ++part) {
    const long n = ReadPart(f, objs, name, &data);
    if (n != static_cast<long>(kFullPart)) break;
    name += 'E';
  }
  if (searching) f->C_FindObjectsFinal(f->hSession);
  if (release) PKCSFree(f);

  int rc = -209;
  if (!data.empty()) {
    *out = static_cast<unsigned char*>(std::calloc(data.size() + 1, 1));
    if (*out != nullptr) {
      std::memcpy(*out, data.data(), data.size());
      if (out_len != nullptr) *out_len = static_cast<uint32_t>(data.size());
      rc = 0;
    } else {
      rc = -111;
    }
  }
  dbg::Str("ReadDataPKCS RET");
  return rc;
}

extern "C" int CertReadSealPKCS(PKCS11FUNC* f, int release, void* /*reserved*/, unsigned char** out,
                                uint32_t* out_len) {
  oesqx::keys::SessionLock key_session;
  dbg::Str("ReadSealPKCS");
  char app[64] = "SEAL1";
  const int rc = CertReadTokenDataPKCS(f, release, "QXSOFT", app, out, out_len);
  return rc == -209 ? -211 : rc;
}
