// PKCS#11: choosing the signing certificate on the token.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/debuglog.h"
#include "common/malloc_ptr.h"
#include "keys/key_internal.h"

using namespace oesqx;

namespace {

// Bounds on what is taken from a certificate object.
constexpr size_t kMaxLabel = 256;
// A longer ID is not cut: ReadAttribute refuses it and the object is skipped. The ID must later
// match the private key's ID byte for byte.
constexpr size_t kMaxId = 1024;
// A certificate value shorter than 32 bytes rejects the object before it is parsed.
constexpr size_t kMinCert = 32;
// Equal to the global certificate buffer, so any accepted certificate fits when CachePkcsCert
// copies it there.
constexpr size_t kMaxCert = sizeof(g_bKeyCert);


// One usable certificate object: its label, its CKA_ID for finding the matching private key, its
// value, and the key usage taken from the parsed fields.
struct Candidate {
  std::string label;
  std::vector<uint8_t> id;
  std::vector<uint8_t> cert;
  int key_usage = 0;
};

// A CK_ULONG attribute given in 4 or 8 bytes (little-endian host).
bool UlongValue(const std::vector<uint8_t>& v, CK_ULONG* out) {
  // x starts at zero, so a 4-byte value fills only the low bytes. For example, bytes 01 00 00 00
  // give 1 on a little-endian host.
  if (v.size() != 4 && v.size() != sizeof(CK_ULONG)) return false;
  CK_ULONG x = 0;
  std::memcpy(&x, v.data(), v.size());
  *out = x;
  return true;
}

// Reads a certificate object; false when it is not a usable X.509 one.
bool ReadCandidate(PKCS11FUNC* f, CK_OBJECT_HANDLE obj, Candidate* c, keys::CertFields* fields) {
  std::vector<uint8_t> type, label;
  CK_ULONG cert_type = 0;
  // The bound of sizeof(CK_ULONG) refuses any longer type value outright.
  if (!keys::ReadAttribute(f, obj, CKA_CERTIFICATE_TYPE, sizeof(CK_ULONG), &type) ||
      !UlongValue(type, &cert_type) || cert_type != CKC_X_509)
    return false;
  if (!keys::ReadAttribute(f, obj, CKA_LABEL, kMaxLabel, &label) || label.empty()) return false;
  if (!keys::ReadAttribute(f, obj, CKA_ID, kMaxId, &c->id) || c->id.empty()) return false;
  if (!keys::ReadAttribute(f, obj, CKA_VALUE, kMaxCert, &c->cert) || c->cert.size() < kMinCert)
    return false;
  // The label ends at its first zero byte. A 6-byte value "Sign\0\0" becomes "Sign", and a value
  // that starts with zero becomes empty.
  c->label.assign(reinterpret_cast<const char*>(label.data()),
                  strnlen(reinterpret_cast<const char*>(label.data()), label.size()));
  // The parsed fields go back to the caller for the filter check. Only key_usage is kept in the
  // candidate.
  if (!keys::ReadCertFields(c->cert.data(), c->cert.size(), fields)) return false;
  c->key_usage = fields->key_usage;
  return true;
}

MallocPtr MallocCopy(const std::vector<uint8_t>& v) {
  // Allocates at least one byte, so an empty vector still yields a pointer unless malloc fails.
  // The buffer comes from malloc because the old one in f is released with std::free.
  MallocPtr p(static_cast<unsigned char*>(std::malloc(v.empty() ? 1 : v.size())));
  if (p && !v.empty()) std::memcpy(p.get(), v.data(), v.size());
  return p;
}

}  // namespace

namespace oesqx::keys {

void CachePkcsCert(const PKCS11FUNC* f) {
  // A length larger than the buffer copies nothing and records 0, never a partial certificate.
  const size_t n = f->nCertLen <= sizeof(g_bKeyCert) ? f->nCertLen : 0;
  std::memcpy(g_bKeyCert, f->pCert, n);
  g_nKeyCertLen = static_cast<int>(n);
}

}  // namespace oesqx::keys

extern "C" int PKCSInitCert(PKCS11FUNC* f, bool /*flag*/) {
  dbg::Str("P11InitCert Start");
  const int rc = PKCSInit(f);
  if (rc != 0) return rc;
  // A certificate already chosen on this slot is kept, and the token is searched only when there
  // is none.
  if (f->pCert != nullptr && f->nCertLen > 0) return 0;

  CK_OBJECT_CLASS cls = CKO_CERTIFICATE;
  CK_BBOOL token = CK_TRUE;
  CK_ATTRIBUTE search[] = {{CKA_CLASS, &cls, sizeof(cls)}, {CKA_TOKEN, &token, sizeof(token)}};
  std::vector<Candidate> candidates;
  if (f->C_FindObjectsInit(f->hSession, search, 2) == CKR_OK) {
    for (;;) {
      CK_OBJECT_HANDLE obj = 0;
      CK_ULONG found = 0;
      // Takes one handle per call. An error or an empty result ends the search.
      if (f->C_FindObjects(f->hSession, &obj, 1, &found) != CKR_OK || found != 1) break;
      Candidate c;
      keys::CertFields fields;
      if (!ReadCandidate(f, obj, &c, &fields)) continue;
      bool explicit_match = false;
      if (!keys::FilterAccepts(fields, &explicit_match)) continue;
      dbg::Str("P11InitCert ReadOK");
      candidates.push_back(std::move(c));
      // A certificate the filter names explicitly ends the search, so no later object is read.
      if (explicit_match) break;
    }
    // Finalised only when the search started, and before any return, so the session can start
    // another search.
    f->C_FindObjectsFinal(f->hSession);
  }
  if (candidates.empty()) {
    PKCSFree(f);
    return -203;
  }
  // With a single candidate it is taken. With several, it is the only one whose key_usage is 2,
  // otherwise the first found. For example, three candidates with usage 2 only on the second pick
  // the second, while two with usage 2 fall back to the first.
  const Candidate* chosen = &candidates[0];
  if (candidates.size() > 1) {
    const Candidate* signing = nullptr;
    int signing_count = 0;
    for (const Candidate& c : candidates) {
      if (c.key_usage == 2) {
        signing = &c;
        ++signing_count;
      }
    }
    if (signing_count == 1) chosen = signing;
  }
  if (chosen->label.empty()) {
    PKCSFree(f);
    return -102;
  }
  MallocPtr id = MallocCopy(chosen->id);
  MallocPtr cert = MallocCopy(chosen->cert);
  // Both copies must exist before f is changed, so f never holds one new pointer and one old one.
  if (!id || !cert) {
    PKCSFree(f);
    return -200;
  }
  // The previous buffers are freed just before the new ones take their place, so no path leaves a
  // freed pointer in f.
  std::free(f->pCertID);
  std::free(f->pCert);
  f->pCertID = id.release();
  f->nCertIDLen = static_cast<uint32_t>(chosen->id.size());
  f->pCert = cert.release();
  f->nCertLen = static_cast<uint32_t>(chosen->cert.size());
  return 0;
}
