/*
 * Parses a seal once and exposes its record and, for standard seals, the first V7 seal entry. Load
 * fills op, record and standard; the other methods read the maker certificate and the certificate
 * list from standard. For non-standard seals standard stays null, so those methods return empty
 * text or false. Load must succeed before they are used.
 */
#include "oes/stamp_seal.h"

#include <cstring>

#include "common/base64.h"

namespace oesqx::oes {

bool StampSeal::Load(const unsigned char* data, int len) {
  if (data == nullptr || len <= 0 || op.LoadData(data, len) <= 0) return false;
  record = op.GetSealData(0, nullptr);
  if (record == nullptr) return false;
  if (op.IsStandardMode()) {
    POSITION pos = op.m_oV7SealList.GetHeadPosition();
    if (pos == nullptr) return false;
    standard = op.m_oV7SealList.GetNext(pos);
    if (standard == nullptr) return false;
  }
  return true;
}

std::string StampSeal::MakerCertBase64() const {
  if (standard == nullptr || standard->nMakerCertLen <= 0) return {};
  // The stored length is clamped to the array so the Base64 source stays inside it.
  const size_t n = std::min<size_t>(static_cast<size_t>(standard->nMakerCertLen), sizeof(standard->bMakerCert));
  return Base64Text(standard->bMakerCert, n);
}

bool StampSeal::HasCertList() const { return standard != nullptr && !standard->oCertList.IsEmpty(); }

bool StampSeal::ListsCert(const unsigned char* cert, size_t len) const {
  if (standard == nullptr) return false;
  for (POSITION pos = standard->oCertList.GetHeadPosition(); pos != nullptr;) {
    const SES_CERT_S* c = standard->oCertList.GetNext(pos);
    // A match needs the same length and bytes; entries with a non-positive or oversized length
    // never match.
    if (c != nullptr && c->nLen > 0 && static_cast<size_t>(c->nLen) == len &&
        len <= sizeof(c->bData) && std::memcmp(c->bData, cert, len) == 0)
      return true;
  }
  return false;
}

}  // namespace oesqx::oes
