// Helpers shared by the key functions: bounded reading of what drivers
// return, certificate fields and the selection filters, the PIN cache.
#ifndef OESQX_KEYS_KEY_INTERNAL_H
#define OESQX_KEYS_KEY_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "keys/keys.h"
#include "keys/session_lock.h"

namespace oesqx::keys {

// Sizes of the buffers handed to drivers.
inline constexpr size_t kDevListSize = 1024;    // SKF_EnumDev
inline constexpr size_t kNameListSize = 2048;   // applications, containers
inline constexpr size_t kSkfCertSize = 8192;    // SKF_ExportCertificate
inline constexpr size_t kXtmDataSize = 65536;   // XTMW_ReadData_N
inline constexpr size_t kXtmSigSize = 128;      // XTMW_SignEx
inline constexpr size_t kMaxSealObject = 16u << 20;  // largest seal object read
inline constexpr int kPinMaxLogin = 31;         // PIN stored by a login
inline constexpr int kPinMaxChange = 63;        // PIN stored by change/unblock
inline constexpr uint32_t kCardWindowSeconds = 4;

// Names in a driver's list: zero-terminated names ended by an empty one.
// Reads within `len` bytes only; a last name without its terminator, or
// one that fills the buffer, is dropped rather than read past the end.
std::vector<std::string> SplitNameList(const char* list, size_t len);

// The non-empty ";"-separated items of `text` (driver lists, filters).
std::vector<std::string> SplitList(const char* text);

// A fixed-size text field that need not be terminated.
std::string TextField(const char* s, size_t size);

// Certificate fields used for selection.
struct CertFields {
  std::string subject, issuer, serial, dn;
  int sm2_flag = 0;
  int key_usage = 0;
};
// False when the certificate does not parse.
bool ReadCertFields(const uint8_t* der, size_t len, CertFields* out);

// The selection filters: false when the certificate is rejected; when
// accepted, *explicit_match tells whether a filter chose it.
bool FilterAccepts(const CertFields& cert, bool* explicit_match);

// PIN cache (g_cSKFPin): store at most `max` characters; wipe.
void StorePin(const char* pin, int max);
void ClearPin();
bool HasPin();
// Shows the PIN dialog into the cache; true when it holds a PIN after.
bool AskPin();

// The SKF slot in use, or null.
SKFFUNC* CurrentSkf();

// Seconds for the 4-second window; replaceable by tests.
using ClockFn = std::time_t (*)();
void SetClockForTest(ClockFn clock);
uint32_t Now();

// Closes the library of one driver table entry and clears the entry.
void CloseSkfSlot(int slot);
void ClosePkcsSlot(int slot);
// Closes the XTM middleware and clears its entry points.
void CloseXtmLibrary();

// Reads one attribute of an object (length query, then the value) into
// `out`. False when the driver fails, the value is longer than `max`, or
// the second answer claims more than the room it was given.
bool ReadAttribute(PKCS11FUNC* f, CK_OBJECT_HANDLE obj, CK_ATTRIBUTE_TYPE type, size_t max,
                   std::vector<uint8_t>* out, CK_RV* rv_out = nullptr);

// Finds a PKCS#11 private RSA key whose CKA_ID equals the chosen
// certificate's. CKR_OK with *key set, else the code to return.
int FindPkcsPrivateKey(PKCS11FUNC* f, CK_OBJECT_HANDLE* key, int init_fail_code);

// The private key a driver slot's session found for its chosen certificate.
// An object handle stays the same for as long as the session that found it,
// so the search (an object walk with an attribute read per key) runs once
// per session and certificate, not on every signature.
struct PkcsFoundKey {
  CK_SESSION_HANDLE session = 0;  // 0: nothing remembered
  std::vector<uint8_t> cert_id;
  CK_OBJECT_HANDLE key = 0;
};
extern PkcsFoundKey g_pkcsFoundKey[OESQX_PKCS_SLOTS];  // by slot of g_oPKCSFunc

// Starts an operation with the private key of the chosen certificate:
// `start(key)` gets the remembered key when this session found one for
// this certificate, else the one a search finds. A remembered key the
// driver refuses (the object went away) is searched for once more. 0, the
// search's code (`init_fail_code` when it could not start), or
// `start_fail_code` when the driver refused to start.
int StartWithPrivateKey(PKCS11FUNC* f, int init_fail_code, int start_fail_code,
                        CK_RV (*start)(PKCS11FUNC* f, CK_OBJECT_HANDLE key));

// Forgets the key a slot's session found (the session is closing).
void ForgetPkcsPrivateKey(const PKCS11FUNC* f);

// Logs in, choosing the certificate first when needed (signing and
// decryption share it). 0 or a code.
int PreparePkcsKey(PKCS11FUNC* f);

// The SHA-1 DigestInfo of `data` (35 bytes).
void Sha1DigestInfo(const uint8_t* data, size_t len, uint8_t out[35]);

// Copies the certificate of a PKCS#11 slot into g_bKeyCert (nothing when it
// does not fit) and sets g_nKeyCertLen.
void CachePkcsCert(const PKCS11FUNC* f);

// Makes sure the key certificate of the key in use is loaded, as the
// identity functions need it: the certificate bytes, or a code.
int KeyCertificate(const uint8_t** cert, size_t* len);

}  // namespace oesqx::keys

#endif
