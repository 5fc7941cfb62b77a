// Stand-ins for the key functions until the key code is linked in: no key
// is ever found and nothing is signed.
#include "webseal/key_calls.h"

extern "C" {

bool oesqx_key_calls_pending = true;
unsigned char g_bKeyCert[16384] = {};
int g_nKeyCertLen = 0;

int InitCardInforamtion(void) { return -200; }

int CertSignData(const unsigned char*, int, unsigned char** out, unsigned short* out_len, int*) {
  if (out != nullptr) *out = nullptr;
  if (out_len != nullptr) *out_len = 0;
  return -200;
}
}
