// The key functions and globals the web seal calls use: opening the key,
// its signing certificate, and signing with it.
#ifndef OESQX_WEBSEAL_KEY_CALLS_H
#define OESQX_WEBSEAL_KEY_CALLS_H

extern "C" {

// Finds a key and chooses its signing certificate; 0 on success.
int InitCardInforamtion(void);

// Signs `len` bytes with the key in use. On success *out is a malloc'd
// signature of *out_len bytes and *type the signature type made (1 RSA,
// 2 SM2, ...; in: 0 for whatever the key does). 0 or a negative code.
int CertSignData(const unsigned char* data, int len, unsigned char** out,
                 unsigned short* out_len, int* type);

// The DER signing certificate of the key in use and its length.
extern unsigned char g_bKeyCert[16384];
extern int g_nKeyCertLen;

// Set while the definitions above are stand-ins that fail plainly.
extern bool oesqx_key_calls_pending;
}

#endif
