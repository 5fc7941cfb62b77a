// Standard (DER) seals inside CSealOperator: loading a sequence of them
// (optionally checking each maker's signature and certificate), walking
// their records, saving and exporting their encoded bytes.
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "common/debuglog.h"
#include "common/settings.h"
#include "crypto/cert_info.h"
#include "crypto/sig_verify.h"
#include "dialogs/dialogs.h"
#include "seal/seal_operator.h"
#include "seal/seal_pack.h"
#include "seal/v7_record.h"
#include "seal/v7_seal.h"

namespace {

// When fewer than this many bytes remain after a seal, LoadStandardData stops and reports all
// input as used: with len 1000 and a seal of 996 bytes, 4 remain and it returns 1000.
constexpr int kMinTrailing = 5;  // fewer bytes after a seal are padding
// Shown in a message box when a check made in checking mode (g_blJianCeMode) fails; loading stops
// at that seal.
constexpr char kSignFailed[] = "印章签名验证失败";
constexpr char kMakerCertInvalid[] = "制章时制章人证书无效或者已过期";

// Checking mode: the maker's signature over the signed part.
bool SignatureHolds(SES_SEAL_S* seal) {
  // A seal with no signature passes. Otherwise its signed part is encoded again into a buffer that
  // owner frees on every return, and only a zero result of CertVerifySignFromData counts as
  // success.
  if (seal->nSignLen <= 0) return true;
  unsigned char* signed_part = nullptr;
  const int len = SaveV7SealData(&signed_part, seal, false);
  std::unique_ptr<unsigned char, decltype(&std::free)> owner(signed_part, &std::free);
  if (len <= 0) return false;
  return CertVerifySignFromData(signed_part, len, seal->bSign, static_cast<unsigned short>(seal->nSignLen),
                                seal->bMakerCert, seal->nMakerCertLen, 3) == 0;
}

// Checking mode: the maker's certificate was valid when the seal was made.
bool MakerCertValidAtCreation(SES_SEAL_S* seal) {
  // An empty creation date, or one CreationTime cannot read, skips the check and counts as valid.
  if (seal->cCreateDate[0] == '\0') return true;
  oesqx::dbg::Str("cCreateDate=");
  oesqx::dbg::Str(seal->cCreateDate);
  struct tm when;
  if (!oesqx::v7::CreationTime(seal->cCreateDate, &when)) return true;
  return CertVerifyCert(seal->bMakerCert, seal->nMakerCertLen, &when) == 0;
}

}  // namespace

// A seal is kept only if it parses, takes 1 to len - pos bytes, passes both checks in checking
// mode and gets a record; the first failure ends the loop, and seals already added stay in the
// list.
int CSealOperator::LoadStandardData(const unsigned char* data, int len) {
  oesqx::dbg::Str("V7 mode");
  if (data == nullptr || len <= 0) return 0;
  int pos = 0;
  while (true) {
    auto seal = std::make_unique<SES_SEAL_S>();
    // Starts as the bytes left; after the call it is read as the length of this seal.
    int used = len - pos;
    if (LoadV7SealData(const_cast<unsigned char*>(data) + pos, used, seal.get()) == 0 || used <= 0 ||
        used > len - pos) {
      oesqx::dbg::Str("V7 LoadErr");
      break;
    }
    if (g_blJianCeMode && !SignatureHolds(seal.get())) {
      oesqx::dbg::Str("V7 SignErr");
      MessageBox(nullptr, 2, kSignFailed);
      break;
    }
    // Set once a seal has parsed and left set if a later step fails, so SaveData then takes the
    // standard path.
    m_blV7Mode = true;
    // The counter is shared by every thread that loads seals.
    seal->pSealData =
        oesqx::v7::MakeRecord(*seal, __atomic_load_n(&g_nCurrSealIndex, __ATOMIC_RELAXED));
    if (seal->pSealData == nullptr) {
      oesqx::dbg::Str("V7 LoadErr");
      break;
    }
    // Advanced only after MakeRecord succeeded, so a record that could not be made takes no index.
    __atomic_fetch_add(&g_nCurrSealIndex, 1u, __ATOMIC_RELAXED);
    oesqx::dbg::Str("cValidStart=");
    oesqx::dbg::Str(seal->cValidStart);
    oesqx::dbg::Str("cValidEnd=");
    oesqx::dbg::Str(seal->cValidEnd);
    // Runs after the index was taken, so a seal refused here still advances g_nCurrSealIndex.
    if (g_blJianCeMode && !MakerCertValidAtCreation(seal.get())) {
      oesqx::dbg::Str("V7 SignTime Err");
      MessageBox(nullptr, 2, kMakerCertInvalid);
      break;
    }
    // The exact input bytes are kept so SaveStandardData and GenerateOneStandardSeal write them
    // out without encoding again.
    seal->pSealBytes = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(used)));
    if (seal->pSealBytes == nullptr) break;
    std::memcpy(seal->pSealBytes, data + pos, static_cast<size_t>(used));
    seal->nSealBytesLen = used;
    m_oV7SealList.AddTail(seal.release());
    pos += used;
    if (len - pos < kMinTrailing) return len;
  }
  // Reached only on a failure; the count includes seals added by earlier loads.
  return m_oV7SealList.GetCount();
}

// With after null the search starts at the head, otherwise just past the seal holding after; id 0
// matches any record. With ids 5, 7, 5, (5, null) gives the first and (5, first) the third.
SEAL_DATA_V6* CSealOperator::GetStandardSealData(unsigned int id, SEAL_DATA_V6* after) {
  POSITION pos = m_oV7SealList.GetHeadPosition();
  if (after != nullptr) {
    // GetNext advances pos, so the empty body steps past the match; an after not in the list
    // leaves pos null.
    while (pos != nullptr && m_oV7SealList.GetNext(pos)->pSealData != after) {
    }
    // pos is now the seal after `after`'s, or null when none had it.
  }
  while (pos != nullptr) {
    SES_SEAL_S* seal = m_oV7SealList.GetNext(pos);
    if (seal->pSealData != nullptr && (id == 0 || seal->pSealData->head.dwID == id))
      return seal->pSealData;
  }
  return nullptr;
}

// Joins each seal's kept bytes in list order; -3 for a null out, nothing to write, or a total too
// large for an int.
int CSealOperator::SaveStandardData(unsigned char** out) {
  if (out == nullptr) return -3;
  *out = nullptr;
  size_t total = 0;
  for (POSITION pos = m_oV7SealList.GetHeadPosition(); pos != nullptr;)
    total += static_cast<size_t>(m_oV7SealList.GetNext(pos)->nSealBytesLen);
  if (total == 0 || total > 0x7FFFFFFF) return -3;
  auto* file = static_cast<unsigned char*>(std::malloc(total));
  if (file == nullptr) return -3;
  size_t at = 0;
  for (POSITION pos = m_oV7SealList.GetHeadPosition(); pos != nullptr;) {
    const SES_SEAL_S* seal = m_oV7SealList.GetNext(pos);
    if (seal->nSealBytesLen > 0) std::memcpy(file + at, seal->pSealBytes, static_cast<size_t>(seal->nSealBytesLen));
    at += static_cast<size_t>(seal->nSealBytesLen);
  }
  return oesqx::seal::FinishSealFile(file, static_cast<int>(total), out);
}

// Matches record by pointer and returns a malloc'd copy the caller frees, with its length;
// otherwise -3.
int CSealOperator::GenerateOneStandardSeal(SEAL_DATA_V6* record, unsigned char** out) {
  if (out == nullptr) return -3;
  *out = nullptr;
  for (POSITION pos = m_oV7SealList.GetHeadPosition(); pos != nullptr;) {
    const SES_SEAL_S* seal = m_oV7SealList.GetNext(pos);
    if (record == nullptr || seal->pSealData != record) continue;
    if (seal->pSealBytes == nullptr || seal->nSealBytesLen <= 0) return -3;
    *out = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(seal->nSealBytesLen)));
    if (*out == nullptr) return -3;
    std::memcpy(*out, seal->pSealBytes, static_cast<size_t>(seal->nSealBytesLen));
    return seal->nSealBytesLen;
  }
  return -3;
}

void CSealOperator::ReleaseV7Seal() {
  // Each seal frees its extension, certificate list copy, encoded copy,
  // record and certificate list.
  for (POSITION pos = m_oV7SealList.GetHeadPosition(); pos != nullptr;) delete m_oV7SealList.GetNext(pos);
  m_oV7SealList.RemoveAll();
}
