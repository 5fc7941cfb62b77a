// OES_GetSealList and OES_GetSeal: the seals the user holds, from the key's
// seal container or from the seal server.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/base64.h"
#include "common/debuglog.h"
#include "common/encoding.h"
#include "common/malloc_ptr.h"
#include "common/settings.h"
#include "keys/keys.h"
#include "net/requests.h"
#include "oes/oes_api.h"
#include "oes/seal_source.h"
#include "seal/seal_operator.h"

namespace {

namespace dbg = oesqx::dbg;
using oesqx::oes::KeyHolder;

// The length a query gets no matter how many seals there are. A list needing more is answered at
// fetch time with 8194 and its real length.
constexpr int kListQueryLen = 8192;  // reported to a length query
// The fixed query answer for OES_GetSeal. A larger seal is reported by CopySeal at fetch time,
// with slack added.
constexpr int kSealQueryLen = 65535;
constexpr int kSealSlack = 4096;     // added to the needed length of a seal
// Decoded server replies shorter than this count as no seal and return 8192.
constexpr unsigned kMinServerSeal = 11;
// Holds the seal identifier converted to the local code page, the form the records' cSealID fields
// are compared in.
constexpr size_t kIdText = 512;

// The key's seal container loaded into `op`: 0, 8197 (none) or 8201.
int LoadKeyContainer(CSealOperator* op) {
  unsigned char* data = nullptr;
  uint32_t len = 0;
  const int ret = CertReadSeal(nullptr, &data, &len);
  // The buffer is owned right after the call, so every return below frees it, the failing ones
  // included.
  oesqx::MallocPtr owned(data);
  dbg::Str("CertReadSealSKF ret,len=");
  dbg::Int(ret);
  dbg::Int(len);
  if (ret != 0 || len == 0 || data == nullptr) return 8197;
  if (op->LoadData(data, static_cast<int>(len)) <= 0) return 8201;
  dbg::Str("LoadData OK");
  return 0;
}

}  // namespace

// Seals become "id\rname\r" text, and the CRs are then turned into NULs. For example, one seal
// "A", "B" gives "A\rB\r" of size 4 and needs 5 bytes. It is written as A 0 B 0 0, and the length
// reported is 4, without the final NUL.
extern "C" OES_API int OES_GetSealList(unsigned char* puchSealListData, int* piSealListDataLen) {
  dbg::Str("OES_GetSealList");
  // The card is initialised before the query test, so even a length query fails with 8193 without
  // it.
  if (piSealListDataLen == nullptr || InitCardInforamtion() != 0) {
    dbg::Str("OES_GetSealList E1");
    return 8193;
  }
  if (puchSealListData == nullptr) {
    *piSealListDataLen = kListQueryLen;
    return 0;
  }
  ReadOESServAdd();
  // "id\rname\r" per seal; grows with the seals, whatever their number.
  std::string list;
  if (!oesqx::oes::UseSealServer()) {
    CSealOperator op;
    if (LoadKeyContainer(&op) == 0) {
      for (SEAL_DATA_V6* r = op.GetSealData(0, nullptr); r != nullptr; r = op.GetSealData(0, r)) {
        list += oesqx::FieldToUtf8(r->cSealID) + "\r" + oesqx::FieldToUtf8(r->cSealName) + "\r";
      }
    }
  } else {
    dbg::Str("ReadSealData From Server S");
    KeyHolder holder;
    // Both server-path failures return 16: an unreadable key holder, after its message box, and an
    // empty reply.
    if (!oesqx::oes::ReadKeyHolder(&holder)) return 16;
    char *begin = nullptr, *end = nullptr;
    oesqx::MallocOwned<char> reply(
        oesqx::net::PostGetSealList(g_cSealServAddr, oesqx::oes::IdentityOf(holder), begin, end));
    if (!reply) return 16;
    *end = '\0';
    oesqx::oes::ParseServerSealList(begin, &list);
  }
  const size_t needed = list.size() + 1;
  // `needed` counts the final NUL. A too small buffer or a list too long for an int gets 8194, and
  // the needed length is capped at INT32_MAX.
  if (needed > static_cast<size_t>(INT32_MAX) || static_cast<size_t>(*piSealListDataLen) < needed) {
    *piSealListDataLen = needed > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(needed);
    dbg::Str("OES_GetSealList lowmem");
    return 8194;
  }
  for (size_t i = 0; i < list.size(); ++i) puchSealListData[i] = list[i] == '\r' ? 0 : list[i];
  puchSealListData[list.size()] = 0;
  *piSealListDataLen = static_cast<int>(list.size());
  // An empty list still writes one NUL and reports 0, but returns 8197, the same code
  // LoadKeyContainer gives for no container.
  if (list.empty()) return 8197;
  dbg::Str("OES_GetSealList OK");
  return 0;
}

namespace {

// Checked first so that adding kSealSlack cannot overflow an int. A too small buffer learns the
// seal length plus slack: a 1000-byte seal against an 800-byte buffer reports 5096 and returns
// 8194.
int CopySeal(const unsigned char* data, size_t len, unsigned char* out, int* outLen) {
  if (len > static_cast<size_t>(INT32_MAX - kSealSlack)) return 8192;
  if (static_cast<size_t>(*outLen) < len) {
    *outLen = static_cast<int>(len) + kSealSlack;
    dbg::Str("OES_GetSeal lowmem");
    return 8194;
  }
  std::memcpy(out, data, len);
  *outLen = static_cast<int>(len);
  dbg::Str("OES_GetSeal OK");
  return 0;
}

// An empty identifier takes the first record. Otherwise the identifier is converted to the local
// code page and the records are searched in order. GenerateOneSeal builds the seal bytes, which
// MallocPtr frees after CopySeal.
int SealFromKey(const std::string& id, unsigned char* out, int* outLen) {
  CSealOperator op;
  if (const int ret = LoadKeyContainer(&op); ret != 0) return ret;
  SEAL_DATA_V6* record = op.GetSealData(0, nullptr);
  if (!id.empty()) {
    char local[kIdText];
    UTF8TOACP(id.c_str(), local, sizeof(local));
    while (record != nullptr && strncmp(record->cSealID, local, sizeof(record->cSealID)) != 0)
      record = op.GetSealData(0, record);
    // strncmp sees only the first sizeof(cSealID) characters. An identifier that long or longer
    // would match a record holding just its prefix, so such a match counts as not found.
    if (record != nullptr && std::strlen(local) >= sizeof(record->cSealID)) record = nullptr;
  }
  if (record == nullptr) {
    dbg::Str("OES_GetSeal E2");
    return 8192;
  }
  unsigned char* seal = nullptr;
  const int n = op.GenerateOneSeal(record, 0, &seal, nullptr);
  oesqx::MallocPtr owned(seal);
  if (n <= 0 || seal == nullptr) return 8192;
  return CopySeal(seal, static_cast<size_t>(n), out, outLen);
}

// The reply between `begin` and `end` is base64; `reply` owns it until the decoded bytes are
// copied out. Failures return 16, or 8192 for a short seal.
int SealFromServer(const std::string& id, unsigned char* out, int* outLen) {
  dbg::Str("ReadSealData From Server");
  KeyHolder holder;
  if (!oesqx::oes::ReadKeyHolder(&holder)) return 16;
  char *begin = nullptr, *end = nullptr;
  oesqx::MallocOwned<char> reply(
      oesqx::net::PostGetCurSeal(g_cSealServAddr, id.c_str(), oesqx::oes::IdentityOf(holder), begin, end));
  if (!reply) return 16;
  CBase64Coder coder;
  coder.Decode(reinterpret_cast<const unsigned char*>(begin), static_cast<unsigned>(end - begin));
  if (coder.DecodedMessageSize() < kMinServerSeal) {
    dbg::Str("OES_GetSeal E2");
    return 8192;
  }
  dbg::Str("OES_GetSeal data");
  return CopySeal(coder.DecodedMessage(), coder.DecodedMessageSize(), out, outLen);
}

}  // namespace

// Like OES_GetSealList, the card must initialise even for a length query. The identifier is read
// with GivenSealId, and the source is chosen by UseSealServer.
extern "C" OES_API int OES_GetSeal(unsigned char* puchSealId, int iSealIdLen, unsigned char* puchSealData,
                                   int* piSealDataLen) {
  dbg::Str("OES_GetSeal S");
  if (InitCardInforamtion() != 0) {
    dbg::Str("OES_GetSeal E1");
    return 8193;
  }
  if (piSealDataLen == nullptr) return 8193;
  if (puchSealData == nullptr) {
    *piSealDataLen = kSealQueryLen;
    return 0;
  }
  ReadOESServAdd();
  const std::string id = oesqx::oes::GivenSealId(puchSealId, iSealIdLen);
  return oesqx::oes::UseSealServer() ? SealFromServer(id, puchSealData, piSealDataLen)
                                     : SealFromKey(id, puchSealData, piSealDataLen);
}
