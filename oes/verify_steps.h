// The steps of stamp verification that stand on their own: the
// classification extension walk, the checking-mode checks and the
// publishing server's status answer.
#ifndef OESQX_OES_VERIFY_STEPS_H
#define OESQX_OES_VERIFY_STEPS_H

#include <string>

#include "oes/classification.h"
#include "oes/signature.h"
#include "oes/stamp_seal.h"

namespace oesqx::oes {

// Compares the version-4 classification extension (the whole 0xA0
// element) with the reader's values: 0 when equal, 2320 at the first
// difference or when the extension cannot be read. *detail says which.
int CompareClassification(const ByteView& extensions, const ClassificationInfo& bm, std::string* detail);

// The checking-mode checks of a verified stamp: the signer in the seal's
// certificate list, seal and certificate valid at the signing time.
// 0, 8214 or 8196.
int CheckingModeChecks(StampSeal& seal, const ByteView& cert, const std::string& signTime,
                       std::string* detail);

// Asks the publishing server about the seal's status at verification:
// the result unchanged when the seal is valid, else 16, 8196, 8210 or 8214.
struct VerifyQuery {
  std::string seal_id;       // UTF-8
  std::string sign_time;
  int result = 0;            // the result so far, sent as the code
  ByteView certificate;
  std::string maker_cert;    // Base64, empty without one
  const unsigned char* seal_sha1 = nullptr;  // null when the seal was not read
  const ClassificationInfo* bm = nullptr;
};
int ConfirmSealForVerify(const VerifyQuery& q, std::string* detail);

}  // namespace oesqx::oes

#endif
