/* The verification report: one record of what one verification of a stamp
 * did and found (its steps, the signer, the digests, the seal and the
 * bottom line), filled by the same run that produces the result. Every
 * writer of a report (text, JSON, ...) renders this record and nothing
 * else. Texts are UTF-8 and always terminated; an empty text means "not
 * known" (the stamp did not get that far). */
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
  OESQX_STEP_SKIPPED = 2,  /* not run: the case did not arise or an earlier step failed */
  OESQX_STEP_NOTED = 3,    /* information only (the offline record) */
  OESQX_STEP_UNCHECKED = 4 /* ran without anything to check against (no trusted root, no
                              document): it neither failed nor proves anything */
};

/* The bottom line. The values are the exit codes of "oesqx verify". */
enum {
  OESQX_VERDICT_VALID = 0,   /* intact, the signer chains to a trusted root, the document
                                was compared, and nothing failed */
  OESQX_VERDICT_INVALID = 1, /* a step failed (the result is not 0) */
  OESQX_VERDICT_INTACT = 3   /* nothing failed, but at least one step was unchecked */
};

typedef struct OESQX_VERIFY_STEP {
  char name[32];                  /* "structure", "seal", "signature", ... */
  int outcome;                    /* OESQX_STEP_* */
  int code;                       /* the code this step produced, 0 when none */
  char detail[OESQX_REPORT_TEXT]; /* one line */
} OESQX_VERIFY_STEP;

/* The signer's certificate. Times are as the certificate writes them, in
 * UTC to the second: "2025-03-15T08:30:05Z". */
typedef struct OESQX_REPORT_SIGNER {
  char subject[256];  /* subject CN, or O without a CN */
  char issuer[256];   /* issuer CN */
  char serial[128];   /* upper-case hex in groups of four */
  char validFrom[24];
  char validUntil[24];
} OESQX_REPORT_SIGNER;

/* The seal carried by the stamp. Dates are "YYYY-MM-DD"; an empty date
 * means no limit on that side. */
typedef struct OESQX_REPORT_SEAL {
  char id[256];
  char name[256];
  char kind[16];       /* "official", "personal" or "other" */
  char form[16];       /* "file seal" or "standard seal" */
  char validFrom[12];
  char validUntil[12];
} OESQX_REPORT_SEAL;

typedef struct OESQX_VERIFY_REPORT {
  int result;                     /* the verification's result (the library's code) */
  char message[128];              /* the bottom line in words (the result's text when it failed) */
  int stepCount;
  OESQX_VERIFY_STEP steps[OESQX_REPORT_MAX_STEPS];
  int verdict;                    /* OESQX_VERDICT_* */
  OESQX_REPORT_SIGNER signer;
  OESQX_REPORT_SEAL seal;
  char signTime[32];              /* the signing time text as stamped */
  char signatureAlgorithm[32];    /* "SM2 with SM3", "RSA" or "middleware" */
  char digestAlgorithm[16];       /* "SM3", "SHA-1" or "MD5", by the stamped digest's length;
                                     empty for other lengths */
  char stampedDigest[132];        /* hex, lower case */
  char documentDigest[132];       /* hex of the digest given; empty when none was */
} OESQX_VERIFY_REPORT;

/* A root certificate to trust for one verification: a file path or
 * "STRDATA:" and the Base64 of its DER bytes, and a name for the report. */
typedef struct OESQX_TRUSTED_ROOT {
  const char* name;
  const char* source;
} OESQX_TRUSTED_ROOT;

/* What to verify. */
typedef struct OESQX_VERIFY_REQUEST {
  const unsigned char* signValue; /* the signature structure */
  int signValueLen;
  const unsigned char* digest;    /* the document digest; null: not compared */
  int digestLen;
  const unsigned char* bmInfo;    /* classification information, or null */
  int bmInfoLen;
  int online;                     /* ask the publishing server when one is set */
  /* Roots to check the signer against instead of the local root store;
   * none (rootCount 0): the root store, as OES_Verify does. */
  const OESQX_TRUSTED_ROOT* roots;
  int rootCount;
} OESQX_VERIFY_REQUEST;

/* Verifies a stamp exactly as OES_Verify_BM does (given roots replace the
 * root store in the chain step, with the same codes) and fills *report
 * (when non-null). Returns the verification's result. */
OESQX_API int OESQX_VerifyStamp(const OESQX_VERIFY_REQUEST* request, OESQX_VERIFY_REPORT* report);

/* OESQX_VerifyStamp against the root store. */
OESQX_API int OESQX_VerifyWithReport(const unsigned char* signValue, int signValueLen,
                                     const unsigned char* digest, int digestLen,
                                     const unsigned char* bmInfo, int bmInfoLen, int online,
                                     OESQX_VERIFY_REPORT* report);

OESQX_EXTERN_C_END

#endif
