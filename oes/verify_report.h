/* The verification report: what one verification of a stamp did, step by
 * step, filled by the same run that produces the result. */
#ifndef OESQX_OES_VERIFY_REPORT_H
#define OESQX_OES_VERIFY_REPORT_H

#include "common/export.h"

OESQX_EXTERN_C_BEGIN

#define OESQX_REPORT_MAX_STEPS 16
#define OESQX_REPORT_TEXT 384

/* Outcome of one step. */
enum {
  OESQX_STEP_PASSED = 0,
  OESQX_STEP_FAILED = 1,
  OESQX_STEP_SKIPPED = 2, /* not run: the case did not arise or an earlier step failed */
  OESQX_STEP_NOTED = 3    /* information only (the offline record, a digest not passed) */
};

typedef struct OESQX_VERIFY_STEP {
  char name[32];                  /* "structure", "seal", "signature", ... */
  int outcome;                    /* OESQX_STEP_* */
  int code;                       /* the code this step produced, 0 when none */
  char detail[OESQX_REPORT_TEXT]; /* UTF-8, one line */
} OESQX_VERIFY_STEP;

typedef struct OESQX_VERIFY_REPORT {
  int result;                     /* the verification's result */
  char message[128];              /* its message text (UTF-8) */
  int stepCount;
  OESQX_VERIFY_STEP steps[OESQX_REPORT_MAX_STEPS];
} OESQX_VERIFY_REPORT;

/* Verifies a stamp exactly as OES_Verify_BM does and fills *report (when
 * non-null) with the steps taken. Returns the same result. */
OESQX_API int OESQX_VerifyWithReport(const unsigned char* signValue, int signValueLen,
                                     const unsigned char* digest, int digestLen,
                                     const unsigned char* bmInfo, int bmInfoLen, int online,
                                     OESQX_VERIFY_REPORT* report);

OESQX_EXTERN_C_END

#endif
