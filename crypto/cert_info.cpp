// Descriptive fields of a certificate.
#include "crypto/cert_info.h"

#include <openssl/objects.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <ctime>
#include <string>

#include "common/debuglog.h"
#include "crypto/cert_cache.h"
#include "crypto/ossl_ptr.h"

namespace oesqx::cert {
namespace {

// FirstValue cuts a longer value to this many bytes, while DnText leaves the whole entry out.
constexpr size_t kMaxValue = 255;  // longer attribute values are left out
// Twenty bytes including the terminator; Sm2Flag compares all twenty.
constexpr char kSm2SigOid[20] = "1.2.156.10197.1.501";

// Copies `text` into a caller buffer of CERT_TEXT_SIZE bytes, cut before a
// UTF-8 continuation byte if it must be cut at all.
void PutText(char* out, const std::string& text) {
  if (out == nullptr) return;
  size_t n = text.size();
  // Only a text longer than CERT_TEXT_SIZE - 1 bytes is cut. text[n] is then the first byte left
  // out, and while it is a UTF-8 continuation byte the cut moves back onto the lead byte. Example:
  // a three-byte character at bytes 254..256 gives n = 254, so 254 bytes are copied and that
  // character is dropped whole.
  if (n > CERT_TEXT_SIZE - 1) {
    n = CERT_TEXT_SIZE - 1;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

// The value of a name entry as UTF-8; empty when it cannot be converted.
std::string EntryText(const X509_NAME_ENTRY* entry) {
  unsigned char* utf8 = nullptr;
  // ASN1_STRING_to_UTF8 allocates the converted bytes, which are released with OPENSSL_free once
  // copied; a negative length means the conversion failed.
  const int len = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(entry));
  if (len < 0 || utf8 == nullptr) return {};
  std::string out(reinterpret_cast<char*>(utf8), static_cast<size_t>(len));
  OPENSSL_free(utf8);
  return out;
}

// The first value of `nid` in `name` (at most 255 bytes); empty if none.
std::string FirstValue(const X509_NAME* name, int nid) {
  // A last position of -1 starts the search at the first entry; a null name counts as not found.
  const int at = name != nullptr ? X509_NAME_get_index_by_NID(name, nid, -1) : -1;
  if (at < 0) return {};
  std::string v = EntryText(X509_NAME_get_entry(name, at));
  if (v.size() > kMaxValue) v.resize(kMaxValue);
  return v;
}

// Short labels for the eight attributes shown in DN text; any other attribute gives null and is
// left out.
const char* DnPrefix(int nid) {
  switch (nid) {
    case NID_commonName: return "CN=";
    case NID_countryName: return "C=";
    case NID_localityName: return "L=";
    case NID_stateOrProvinceName: return "ST=";
    case NID_organizationName: return "O=";
    case NID_organizationalUnitName: return "OU=";
    case NID_pkcs9_emailAddress: return "Mail=";
    case NID_surname: return "SN=";
    default: return nullptr;
  }
}

// Joins the shown attributes in the order the name holds them, with ", " between them, e.g. "C=CN,
// O=x, CN=y". Entries that fail to convert, are empty or exceed kMaxValue bytes are skipped.
std::string DnText(const X509_NAME* name) {
  std::string out;
  const int count = X509_NAME_entry_count(name);
  for (int i = 0; i < count; ++i) {
    const X509_NAME_ENTRY* e = X509_NAME_get_entry(name, i);
    const char* prefix = DnPrefix(OBJ_obj2nid(X509_NAME_ENTRY_get_object(e)));
    if (prefix == nullptr) continue;
    const std::string v = EntryText(e);
    if (v.empty() || v.size() > kMaxValue) continue;
    if (!out.empty()) out += ", ";
    out += prefix;
    out += v;
  }
  return out;
}

// Fills a date record from a certificate time. The seconds come from `second`, not from the
// certificate, and wDayOfWeek and wMilliseconds are never set.
void PutDate(OESQX_DATE* out, const ASN1_TIME* time, int second, bool log_short) {
  if (out == nullptr) return;
  // Zeroing first means every early return leaves an all-zero record, which reads as no date.
  std::memset(out, 0, sizeof(*out));
  TimeFields t;
  bool is_short = false;
  if (!ReadTime(time, &t, &is_short)) return;
  // Logged only when the caller asks, which it does for the end of validity.
  if (log_short && is_short) oesqx::dbg::Str("short TM");
  if (t.month < 1 || t.month > 12) return;  // year stays 0: no date
  out->wYear = static_cast<uint16_t>(t.year);
  out->wMonth = static_cast<uint16_t>(t.month);
  out->wDay = static_cast<uint16_t>(t.day);
  out->wHour = static_cast<uint16_t>(t.hour);
  out->wMinute = static_cast<uint16_t>(t.minute);
  out->wSecond = static_cast<uint16_t>(second);
}

// Logs the dotted signature OID and derives the flag from a byte comparison with kSm2SigOid.
int Sm2Flag(const X509* x509) {
  char text[128] = {0};
  const std::string oid = oesqx::cert::SignatureAlgorithmOid(x509);
  // The buffer is zeroed, so the bytes after a short OID are zero and the 20-byte comparison stays
  // inside the buffer.
  std::snprintf(text, sizeof(text), "%s", oid.c_str());
  oesqx::dbg::Str(text);
  // Byte order comparison of the first 20 bytes, terminator included.
  return std::memcmp(text, kSm2SigOid, sizeof(kSm2SigOid)) <= 0 ? 2 : 0;
}

// 2 when the certificate has no key usage extension or sets digitalSignature, 1 otherwise.
int KeyUsageClass(const X509* x509) {
  // The decoded extension belongs to the smart pointer and is freed on return.
  ossl::Ptr<ASN1_BIT_STRING> usage(
      static_cast<ASN1_BIT_STRING*>(X509_get_ext_d2i(x509, NID_key_usage, nullptr, nullptr)));
  if (!usage) return 2;
  // In the extension's bit string, digitalSignature (bit 0) is the most significant bit of the
  // first byte, tested as 0x80; an empty bit string counts as no bits set.
  const unsigned char first = ASN1_STRING_length(usage.get()) > 0 ? ASN1_STRING_get0_data(usage.get())[0] : 0;
  if ((first & 0x80) != 0) return 2;
  oesqx::dbg::Str("AT_KEYEXCHANGE");
  return 1;
}

}  // namespace

std::string SignatureAlgorithmOid(const X509* x509) {
  const X509_ALGOR* alg = nullptr;
  // Only the algorithm is wanted, so the signature output is null.
  X509_get0_signature(nullptr, &alg, x509);
  const ASN1_OBJECT* oid = nullptr;
  if (alg != nullptr) X509_ALGOR_get0(&oid, nullptr, nullptr, alg);
  char text[128] = {0};
  // Flag 1 asks for the numeric dotted form, never a name; with no OID the zeroed buffer yields
  // "".
  if (oid != nullptr) OBJ_obj2txt(text, sizeof(text), oid, 1);
  return text;
}

std::string SerialText(const ASN1_INTEGER* serial) {
  ossl::BnPtr bn(ASN1_INTEGER_to_BN(serial, nullptr));
  if (!bn) return {};
  char* hex = BN_bn2hex(bn.get());
  if (hex == nullptr) return {};
  const std::string digits(hex);
  OPENSSL_free(hex);
  const size_t n = digits.size();
  size_t first = 4;
  // First group size by digit count modulo 4: 0 gives 4, 2 gives 2, 1 gives 3, 3 gives 1. Traced:
  // 6 digits give "AB CDEF", 8 give "ABCD EFGH", 5 give "ABC DE".
  if (n % 4 == 1 || n % 4 == 3) first = 4 - n % 4;
  else if (n % 4 == 2) first = 2;
  // Only counts 0 and 1 have first above n; they pass through as "" and the single digit.
  if (first > n) first = n;
  std::string out = digits.substr(0, first);
  for (size_t at = first; at < n; at += 4) {
    out += ' ';
    out += digits.substr(at, 4);
  }
  return out;
}

namespace {

std::string IsoTime(const ASN1_TIME* time) {
  struct tm t {};
  // Empty for a null time or one that ASN1_TIME_to_tm cannot convert. The formatted text is 20
  // characters, within the 24-byte buffer.
  if (time == nullptr || ASN1_TIME_to_tm(time, &t) != 1) return {};
  char text[24];
  std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%SZ", &t);
  return text;
}

}  // namespace

// Resets *out first, so a failed parse leaves an empty description. Lengths beyond int range are
// refused because the parser takes an int.
bool Describe(const unsigned char* der, size_t len, Description* out) {
  *out = Description();
  ossl::X509Ptr x509 = len <= 0x7FFFFFFF ? ossl::ParseX509(der, static_cast<int>(len)) : nullptr;
  if (!x509) return false;
  const X509_NAME* subj = X509_get_subject_name(x509.get());
  out->subject = FirstValue(subj, NID_commonName);
  if (out->subject.empty()) out->subject = FirstValue(subj, NID_organizationName);
  out->issuer = FirstValue(X509_get_issuer_name(x509.get()), NID_commonName);
  out->serial = SerialText(X509_get0_serialNumber(x509.get()));
  out->dn = DnText(subj);
  out->valid_from = IsoTime(X509_get0_notBefore(x509.get()));
  out->valid_until = IsoTime(X509_get0_notAfter(x509.get()));
  const int sig_nid = X509_get_signature_nid(x509.get());
  // The long name for an algorithm OpenSSL knows; one without a NID is given as its dotted OID.
  out->signature_algorithm = sig_nid != NID_undef ? OBJ_nid2ln(sig_nid) : SignatureAlgorithmOid(x509.get());
  static const struct {
    uint32_t bit;
    const char* name;
  } kUsages[] = {{KU_DIGITAL_SIGNATURE, "digitalSignature"}, {KU_NON_REPUDIATION, "nonRepudiation"},
                 {KU_KEY_ENCIPHERMENT, "keyEncipherment"},  {KU_DATA_ENCIPHERMENT, "dataEncipherment"},
                 {KU_KEY_AGREEMENT, "keyAgreement"},        {KU_KEY_CERT_SIGN, "keyCertSign"},
                 {KU_CRL_SIGN, "cRLSign"},                  {KU_ENCIPHER_ONLY, "encipherOnly"},
                 {KU_DECIPHER_ONLY, "decipherOnly"}};
  // X509_get_key_usage reports every bit as set when the extension is absent, so names are listed
  // only when the flag shows that the extension is present.
  out->has_key_usage = (X509_get_extension_flags(x509.get()) & EXFLAG_KUSAGE) != 0;
  const uint32_t usage = X509_get_key_usage(x509.get());
  if (out->has_key_usage) {
    for (const auto& u : kUsages)
      if ((usage & u.bit) != 0) out->key_usage.push_back(u.name);
  }
  return true;
}

}  // namespace oesqx::cert

// Parses through the shared cache. When the certificate does not parse or its public key bit
// string is empty, it returns -1 and leaves every output untouched. Otherwise it fills each
// non-null output and returns 0.
int CertReadInfoFromData(const unsigned char* der, unsigned short len, OESQX_DATE* not_after,
                         char* subject, char* issuer, char* serial, char* dn,
                         OESQX_DATE* not_before, int* sm2_flag, void* /*reserved*/, int* key_usage) {
  using namespace oesqx::cert;
  oesqx::dbg::Str("CertReadInfoFromData S");
  // The key's certificate is read on every stamp: parse it once.
  const SharedX509 x509 = ParseCached(der, len);
  const ASN1_BIT_STRING* key = x509 ? X509_get0_pubkey_bitstr(x509.get()) : nullptr;
  if (key == nullptr || ASN1_STRING_length(key) <= 0) {
    oesqx::dbg::Str("CertReadInfoFromData E");
    return -1;
  }
  if (sm2_flag != nullptr) *sm2_flag = Sm2Flag(x509.get());
  PutDate(not_before, X509_get0_notBefore(x509.get()), 0, false);
  // The end of validity gets second 59 and the start second 0, so the whole final minute counts as
  // valid; only the end logs a short-form time.
  PutDate(not_after, X509_get0_notAfter(x509.get()), 59, true);

  const X509_NAME* subj = X509_get_subject_name(x509.get());
  if (subject != nullptr) {
    std::string name = FirstValue(subj, NID_commonName);
    if (name.empty()) name = FirstValue(subj, NID_organizationName);
    PutText(subject, name);
  }
  // PutText itself ignores a null buffer, so serial needs no check here.
  PutText(serial, SerialText(X509_get0_serialNumber(x509.get())));
  if (issuer != nullptr) PutText(issuer, FirstValue(X509_get_issuer_name(x509.get()), NID_commonName));
  if (dn != nullptr) {
    const std::string text = DnText(subj);
    // The DN text is logged in full before it may be cut to CERT_TEXT_SIZE - 1 bytes.
    oesqx::dbg::Str(text.c_str());
    PutText(dn, text);
  }
  if (key_usage != nullptr) *key_usage = KeyUsageClass(x509.get());
  oesqx::dbg::Str("CertReadInfoFromData OK");
  return 0;
}
