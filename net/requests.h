// The requests the component makes of the seal server and the publishing
// server, described in one table (requests.cpp): where each goes, its
// arguments in order, the size of its form and its error text. The Post*
// helpers build the form from that table and run NormalHttpLink; each
// returns its result (reply and data part, or null) unchanged.
#ifndef OESQX_NET_REQUESTS_H
#define OESQX_NET_REQUESTS_H

#include <cstddef>
#include <ctime>
#include <string>

namespace oesqx::net {

enum class ServerRequest {
  kGetSealList,     // seal server: the key holder's seals
  kGetCurSeal,      // seal server: one seal's data
  kConfirmSign,     // publishing server: seal status before signing
  kSealLog,         // seal server: a stamping event
  kConfirmVerify,   // publishing server: seal status at verification
  kOfflineRecord,   // publishing server: one verification made offline
  kOfflineUpload,   // publishing server: the pending offline records
};

struct RequestField {
  const char* name;
  const char* fixed;  // the value always sent, or null when the caller gives it
  bool optional;      // left out when the caller's value is null
  // The value comes from a document or a page (seal identifier, document
  // identifier, time text, classification): its separators are escaped
  // (EscapeOutsideValue) so that it stays one value.
  bool outside = false;
};

struct RequestInfo {
  // Appended to the seal server address; null: the publishing server's
  // address as given.
  const char* path;
  // In order; unused entries have a null name. Raw-body requests have none.
  RequestField fields[10];
  size_t form_size;
  const char* error_text;  // null: a failure shows no message
};

const RequestInfo& RequestInfoOf(ServerRequest request);

// Runs a form request. values[i] is the value of fields[i] (ignored for
// fixed fields; null leaves an optional field out). A missing required
// value, or a form that does not fit its buffer, fails the request without
// sending it (the error text is still shown).
char* PostForm(ServerRequest request, const char* address, const char* const* values,
               char*& dataBegin, char*& dataEnd);

// The key holder's identity, from the key's signing certificate.
struct KeyIdentity {
  const char* serial;  // KEY_SN
  const char* dn;      // KEY_DN
  const char* name;    // KEY_NAME: subject common name
  const char* issuer;  // KEY_ISSUER: issuer common name
};

char* PostGetSealList(const char* sealServer, const KeyIdentity& id, char*& dataBegin, char*& dataEnd);
char* PostGetCurSeal(const char* sealServer, const char* sealId, const KeyIdentity& id,
                     char*& dataBegin, char*& dataEnd);
char* PostSealLog(const char* sealServer, const char* sealId, const KeyIdentity& id, const char* docId,
                  char*& dataBegin, char*& dataEnd);

// The status confirmations. Certificates are Base64 text; null leaves the
// optional ones out.
struct SignConfirmation {
  const char* sealId;
  const char* token;
  const char* signerCert;
  const char* sealCert;  // optional
  const char* classification;
  const char* classifiedTime;
  const char* classificationPeriod;
};
struct VerifyConfirmation {
  const char* sealId;
  const char* token;
  const char* signTime;
  int code;
  const char* signerCert;  // optional
  const char* sealCert;    // optional
  const char* classification;
  const char* classifiedTime;
  const char* classificationPeriod;
};
char* PostConfirmSign(const char* publishServer, const SignConfirmation& c, char*& dataBegin,
                      char*& dataEnd);
char* PostConfirmVerify(const char* publishServer, const VerifyConfirmation& c, char*& dataBegin,
                        char*& dataEnd);

// A value from a document or a page, made safe for a form or an offline
// record: the separators of both (";", "|", "&", "=", CR, LF) and "%"
// itself become "%" and two upper-case hex digits; all else is kept, so
// ordinary values are sent exactly as before.
std::string EscapeOutsideValue(const char* value);

// One offline verification record, "Type:1;...||", with the check's local
// time. The seal identifier and the signing time come from the stamp and
// are escaped.
std::string FormatOfflineRecord(const char* sealId, const char* signTime, int code, const std::tm& checked);
// Posts "OESOffline=" and the records. A single record (kOfflineRecord)
// shows no message on failure; the upload (kOfflineUpload) does.
char* PostOffline(ServerRequest request, const char* publishServer, const std::string& records,
                  char*& dataBegin, char*& dataEnd);
// The same exchange with a body that already carries the "OESOffline=" prefix.
char* PostOfflineBody(ServerRequest request, const char* publishServer, const std::string& body,
                      char*& dataBegin, char*& dataEnd);

}  // namespace oesqx::net

#endif
