/* The public headers compile as C, and a C program links and runs against
 * liboesqx.so through them. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "common/compress.h"
#include "common/encoding.h"
#include "common/settings.h"
#include "crypto/cert_info.h"
#include "crypto/des.h"
#include "crypto/digest.h"
#include "crypto/sig_verify.h"
#include "crypto/sm2_verify.h"
#include "dialogs/qxdlgcb.h"
#include "keys/keys.h"
#include "oes/oes_api.h"
#include "plugin/plugin_api.h"
#include "oes/signature_api.h"
#include "oes/verify_report.h"
#include "seal/seal_reader.h"
#include "seal/seal_types.h"
#include "webseal/srv_seal_util.h"

/* Counts failed checks. CHECK prints the file, line and failing expression to stderr and carries
   on, so one run reports every failure. */
static int failures = 0;
#define CHECK(cond)                                         \
  do {                                                      \
    if (!(cond)) {                                          \
      fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #cond); \
      ++failures;                                           \
    }                                                       \
  } while (0)

int main(void) {
  unsigned char name[8];
  int len = 0;
  CHECK(OES_GetProviderInfo(name, &len, NULL, NULL, NULL, NULL, NULL, NULL) == 0);
  /* A len of 3 for the two-letter name means the reported length counts the terminating NUL. */
  CHECK(strcmp((char*)name, "QX") == 0 && len == 3);

  unsigned char digest[32];
  /* len goes in as the buffer's capacity, 32, and comes back as the digest length. */
  len = sizeof(digest);
  CHECK(OES_Digest((unsigned char*)"abc", 3, (unsigned char*)"SM3", 3, digest, &len) == 0);
  /* Only the first and last bytes of the 32-byte SM3 digest of "abc" are compared. */
  CHECK(len == 32 && digest[0] == 0x66 && digest[31] == 0xE0);

  unsigned char* gz = NULL;
  int gz_len = 0;
  /* Even empty input yields 20 bytes of output, which the caller frees. */
  CHECK(CompressEncode((const unsigned char*)"", 0, &gz, &gz_len) == 0 && gz_len == 20);
  free(gz);

  {
    char name[SRVSEAL_NAME_SIZE];
    /* Slots run from 1 to SRVSEAL_SLOTS. Opening with an empty argument gives a slot with no seal,
       so the first next call returns -1. */
    const int slot = SrvSealUtil_openWebSeal("", NULL);
    CHECK(slot >= 1 && slot <= SRVSEAL_SLOTS);
    CHECK(SrvSealUtil_nextWebSeal(name, slot, NULL) == -1);
    CHECK(SrvSealUtil_closeWebSeal(slot) == 1);
  }

  CHECK(g_blUtf8Mode == 1);
  {
    unsigned char* stamp = NULL;
    int stamp_len = 0;
    /* All-null input is refused with OES_ERR_PARAM, and the output pointer stays NULL. */
    CHECK(CertAddSeal(NULL, 0, NULL, 0, NULL, 0, NULL, 0, 0, NULL, NULL, NULL, &stamp, &stamp_len) ==
          OES_ERR_PARAM);
    CHECK(stamp == NULL);
    CHECK(OES_SetValue("SET_ENABLE_PUBLISHSERV", "0") == 0 && g_nOESSetFlag == 2);
    /* An unknown setting name is refused with OES_ERR_GENERAL. */
    CHECK(OES_SetValue("NO_SUCH_SETTING", NULL) == OES_ERR_GENERAL);
    len = 0;
    CHECK(OES_GetSignImage(NULL, 0, 0, NULL, &len, NULL, NULL) == OES_ERR_PARAM);
  }
  CHECK(IsUTF8String("\xE4\xBD\xA0") == 1);
  /* No key is in use: the key functions say so. */
  CHECK(g_nCardType == OESQX_CARD_NONE && g_pCurrPKCSFunc == NULL);
  /* With no key in use, signing returns -200. */
  CHECK(CertSignData(NULL, 0, NULL, NULL, NULL) == -200);
  CHECK(XTMCertDelData() == 1);

  /* The summary is printed before the plugin checks below, which can still make the exit status 1. */
  if (failures == 0) printf("1 passed, 0 failed\n");
  const char* plugin_name = NULL;
  CHECK(strcmp(NP_GetPluginVersion(), "1.0.0.0") == 0);
  CHECK(NP_GetValue(NULL, NPPVpluginNameString, &plugin_name) == 0 && strcmp(plugin_name, "Oesqx Plug-in") == 0);
  CHECK(m_pDocWnd == NULL);

  /* The exit status carries the verdict: 0 only when no CHECK failed. */
  return failures == 0 ? 0 : 1;
}
