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
constexpr size_t kMaxValue = 98304;  // one part's value
constexpr size_t kFullPart = 20000;
// Part names grow by one letter per part; at most kMaxSealObject / kFullPart
// + 1 parts fit in the seal object's bound, so no real name is longer.
constexpr size_t kMaxAppName = 5 + keys::kMaxSealObject / kFullPart + 2;

struct NamedObject {
  CK_OBJECT_HANDLE handle;
  std::vector<uint8_t> app;  // CKA_APPLICATION as stored
  bool named;                // the name could be read
};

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

// The found objects with their application names, read once: the walk
// looks for every part in the whole list again.
std::vector<NamedObject> NameObjects(PKCS11FUNC* f, const std::vector<CK_OBJECT_HANDLE>& handles) {
  std::vector<NamedObject> objs;
  objs.reserve(handles.size());
  for (CK_OBJECT_HANDLE h : handles) {
    NamedObject o{h, {}, false};
    o.named = keys::ReadAttribute(f, h, CKA_APPLICATION, kMaxAppName, &o.app);
    objs.push_back(std::move(o));
  }
  return objs;
}

constexpr long kNoPart = -1;
constexpr long kPastBound = -2;

// Appends the value of the first object named `name` that can be read; its
// length, kNoPart when there is none, or kPastBound (nothing appended) when
// it would take the data past the seal object's bound.
long ReadPart(PKCS11FUNC* f, const std::vector<NamedObject>& objs, const std::string& name,
              std::vector<uint8_t>* out) {
  for (const NamedObject& obj : objs) {
    if (!obj.named || !NameMatches(obj.app, name)) continue;
    dbg::Str("ReadDataPKCS find one");
    std::vector<uint8_t> value;
    CK_RV rv = CKR_OK;
    if (!keys::ReadAttribute(f, obj.handle, CKA_VALUE, kMaxValue, &value, &rv)) {
      dbg::LabelInt("C_GetAttributeValue E=", static_cast<long long>(rv));
      continue;
    }
    dbg::Str("Find One");
    if (value.size() > keys::kMaxSealObject - out->size()) return kPastBound;
    out->insert(out->end(), value.begin(), value.end());
    dbg::Str("ReadDataPKCS Read OK");
    return static_cast<long>(value.size());
  }
  return kNoPart;
}

}  // namespace

extern "C" int CertReadTokenDataPKCS(PKCS11FUNC* f, bool release, const char* label, char* app,
                                     unsigned char** out, uint32_t* out_len) {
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
  std::vector<CK_OBJECT_HANDLE> handles(kMaxObjects);
  CK_ULONG count = 0;
  const bool searching = f->C_FindObjectsInit(f->hSession, search, 3) == CKR_OK;
  if (searching) {
    const CK_RV rv = f->C_FindObjects(f->hSession, handles.data(), kMaxObjects, &count);
    if (rv != CKR_OK) {
      dbg::LabelInt("C_FindObjects E=", static_cast<long long>(rv));
      count = 0;
    }
  }
  if (count > kMaxObjects) count = kMaxObjects;
  handles.resize(count);
  dbg::LabelInt("C_FindObjects count=", static_cast<long long>(count));

  // The part names grow in a copy; the caller's name is left as given.
  // Full parts add up to the bound within a few hundred passes, so the walk
  // ends on a token whose parts never do.
  const std::vector<NamedObject> objs = NameObjects(f, handles);
  std::string name = app;
  std::vector<uint8_t> data;
  bool past_bound = false;
  for (;;) {
    const long n = ReadPart(f, objs, name, &data);
    if (n == kPastBound) {
      past_bound = true;
      break;
    }
    if (n != static_cast<long>(kFullPart)) break;
    name += 'E';
  }
  if (searching) f->C_FindObjectsFinal(f->hSession);
  if (release) PKCSFree(f);

  // A seal cut at the bound would load as a different, shorter seal:
  // nothing is handed out.
  if (past_bound) {
    dbg::Str("ReadDataPKCS too large");
    data.clear();
  }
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

extern "C" int CertReadSealPKCS(PKCS11FUNC* f, bool release, void* /*reserved*/, unsigned char** out,
                                uint32_t* out_len) {
  dbg::Str("ReadSealPKCS");
  char app[64] = "SEAL1";
  const int rc = CertReadTokenDataPKCS(f, release, "QXSOFT", app, out, out_len);
  return rc == -209 ? -211 : rc;
}
