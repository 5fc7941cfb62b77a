// The one verification path behind OES_Verify_BM and the report exports.
#ifndef OESQX_OES_VERIFY_RUN_H
#define OESQX_OES_VERIFY_RUN_H

#include "oes/verify_report.h"

namespace oesqx::oes {

// Verifies the stamp of `request`, filling *report when not null. Returns
// the verification's result.
int RunVerification(const OESQX_VERIFY_REQUEST& request, OESQX_VERIFY_REPORT* report);

}  // namespace oesqx::oes

#endif
