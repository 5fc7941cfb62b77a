// Where OES_GetSealList and OES_GetSeal take seals from: the seal container
// on the key, or the seal server with the key holder's identity.
#ifndef OESQX_OES_SEAL_SOURCE_H
#define OESQX_OES_SEAL_SOURCE_H

#include <string>
#include <vector>

#include "net/requests.h"

namespace oesqx::oes {

// True when the seal server is to be asked (an address is configured and
// the server is not switched off).
bool UseSealServer();
// True when the publishing server is to be asked (an address is configured
// and the server is not switched off).
bool UsePublishServer();

// The key holder's identity texts for the server requests; false after the
// message box for a lost key or an unreadable certificate.
struct KeyHolder {
  char name[256] = {}, serial[256] = {}, issuer[256] = {}, dn[256] = {};
};
bool ReadKeyHolder(KeyHolder* holder);
// The holder's texts as the server requests take them (views into `holder`).
net::KeyIdentity IdentityOf(const KeyHolder& holder);

// The identifier as given: up to its NUL, never past a stated length.
std::string GivenSealId(const unsigned char* id, int len);

// Entries of the seal server's list reply ("id CR LF name" records ended by
// "V*+"), appended as "id\rname\r"; parsing stops at a record that is
// empty, longer than 256 characters or has no CR LF.
void ParseServerSealList(const char* data, std::string* list);

}  // namespace oesqx::oes

#endif
