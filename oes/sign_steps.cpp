/*
 * Runs the publishing-server check before a stamp and the seal-server log after it.
 * ConfirmSealForSigning sends the seal id, a fresh token, the signer's and the maker's
 * certificates and the classification texts. It accepts the reply only when the reply's digest
 * equals SHA-1 of the seal data, and for status 1 only when the seal is valid at server time and
 * the token comes back unchanged; the server time then becomes the signing time.
 * PostStampingRecord sends the key holder's identity with the seal id and document property, and
 * ignores the reply.
 */
#include "oes/sign_steps.h"

#include <cstring>

#include "common/base64.h"
#include "common/debuglog.h"
#include "common/encoding.h"
#include "common/malloc_ptr.h"
#include "common/settings.h"
#include "crypto/digest.h"
#include "dialogs/dialogs.h"
#include "keys/keys.h"
#include "net/requests.h"
#include "net/status_record.h"
#include "oes/oes_api.h"
#include "oes/seal_source.h"

namespace oesqx::oes {
namespace {

constexpr char kSealRevoked[] = "印章已被注销";
constexpr char kCertInvalid[] = "签名证书无效";
constexpr char kSealStopped[] = "印章已被停用";

}  // namespace

int ConfirmSealForSigning(StampSeal& seal, const unsigned char* sealData, int sealLen,
                          const std::string& sealId, const ClassificationInfo& bm,
                          const unsigned char* cert, size_t certLen, std::string* signTime) {
  // SHA-1 over the exact seal bytes; the reply must carry the same digest, which ties it to this
  // seal.
  unsigned char sha1[20];
  GenerateSHA(sha1, sealData, static_cast<unsigned>(sealLen));
  // Zero-initialized so the GUID text stays terminated; the reply must echo it, so an answer to
  // another request is rejected.
  char token[33] = {};
  G_GenerateGUID(token);
  const std::string signer = Base64Text(cert, certLen);
  const std::string maker = seal.MakerCertBase64();
  net::SignConfirmation c{sealId.c_str(), token, signer.c_str(), maker.empty() ? nullptr : maker.c_str(),
                          bm.classification.c_str(), bm.classified_time.c_str(),
                          bm.classification_period.c_str()};
  char *begin = nullptr, *end = nullptr;
  MallocOwned<char> reply(net::PostConfirmSign(g_cSealPubServAddr, c, begin, end));
  // A failed exchange returns OES_ERR_CANCEL without a message.
  if (!reply) return OES_ERR_CANCEL;

  net::StatusRecord record;
  // Signing needs the seal digest: the first ";" exactly 28 characters in.
  if (!net::ParseStatusRecord(begin, end, &record) || !record.has_digest ||
      std::memcmp(record.digest, sha1, sizeof(sha1)) != 0) {
    return OES_ERR_DATA;
  }
  const char* message = nullptr;
  int result = 0;
  // Statuses 0, 2 and 3 show a message; any status not listed gives OES_ERR_SEAL_REVOKED_ONLINE
  // silently.
  switch (record.status) {
    case 1: {
      dbg::Str("SignTime:");
      dbg::Str(record.server_time.c_str());
      SEAL_DATA_V6* r = seal.record;
      // Validity is judged against the server's time, not the local clock.
      if (!seal.op.VerifyValidTimeAccurate(r, ServerTimeTicks(record.server_time))) {
        message = kSealExpired;
        result = OES_ERR_SEAL_REVOKED_ONLINE;
      } else if (record.token != token) {
        result = OES_ERR_DATA;
      } else {
        *signTime = record.server_time;
      }
      break;
    }
    case 2: message = kSealRevoked; result = OES_ERR_SEAL_REVOKED_ONLINE; break;
    case 3: message = kCertInvalid; result = OES_ERR_CERT_INVALID; break;
    case 0: message = kSealStopped; result = OES_ERR_SEAL_REVOKED_ONLINE; break;
    default: result = OES_ERR_SEAL_REVOKED_ONLINE; break;
  }
  // A message replaces the result with OES_ERR_CANCEL, so codes set alongside a message never
  // reach the caller.
  if (message != nullptr) {
    MessageBox(nullptr, 2, message);
    return OES_ERR_CANCEL;
  }
  return result;
}

void PostStampingRecord(const std::string& sealId, const unsigned char* property, int propertyLen) {
  // No seal server configured: nothing is posted.
  if (g_cSealServAddr[0] == '\0') return;
  KeyHolder h;
  // Failing to read the key holder skips the post silently.
  if (InitCardInforamtion() != 0 || CertGetUser(nullptr, h.name, h.serial, h.issuer, h.dn) != 0) return;
  dbg::Str("CertGetUser OK");
  const std::string doc = GivenSealId(property, propertyLen);
  char *begin = nullptr, *end = nullptr;
  // The reply is held only so that it is freed.
  MallocOwned<char> reply(net::PostSealLog(g_cSealServAddr, sealId.c_str(), IdentityOf(h),
                                           doc.c_str(), begin, end));
}

}  // namespace oesqx::oes
