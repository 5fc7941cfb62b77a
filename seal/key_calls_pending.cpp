// Stand-ins until the key subsystem is linked in: no key is ever present.
#include "seal/key_calls.h"

extern "C" {
int InitCardInforamtion() { return -200; }
int CertVerifyPublicKey(unsigned char*, int) { return -200; }
}
