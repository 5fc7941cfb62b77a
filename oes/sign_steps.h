// The publishing-server confirmation before a stamp and the stamping
// record on the seal server afterwards.
#ifndef OESQX_OES_SIGN_STEPS_H
#define OESQX_OES_SIGN_STEPS_H

#include <cstddef>
#include <string>

#include "oes/classification.h"
#include "oes/stamp_seal.h"

namespace oesqx::oes {

// The message for a seal past its validity, with or without the publishing
// server.
inline constexpr char kSealExpired[] = "此印章已过期";

// Asks the publishing server whether the seal may stamp now. 0 with the
// server's signing time in *signTime; 8210 for a malformed or foreign
// reply; 8196 for a seal not valid without a message; 16 when the exchange
// failed or a message box was shown.
int ConfirmSealForSigning(StampSeal& seal, const unsigned char* sealData, int sealLen,
                          const std::string& sealId, const ClassificationInfo& bm,
                          const unsigned char* cert, size_t certLen, std::string* signTime);

// Posts the stamping event to the seal server when one is configured; the
// outcome never changes the stamp's result.
void PostStampingRecord(const std::string& sealId, const unsigned char* property, int propertyLen);

}  // namespace oesqx::oes

#endif
