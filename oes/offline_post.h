// The exchange the offline log uses: one raw body posted to the publishing
// server through the seal server link.
#ifndef OESQX_OES_OFFLINE_POST_H
#define OESQX_OES_OFFLINE_POST_H

#include <string>

namespace oesqx::offline {

// Posts `body` as given (it carries the "OESOffline=" prefix). True when
// the publishing server answered; `errorText` (may be null) is shown when
// it did not.
bool PostToPublishingServer(const std::string& body, const char* errorText);

}  // namespace oesqx::offline

#endif
