// The offline log's exchange with the publishing server: one raw body through
// the seal server link.
#include "oes/offline_post.h"

#include "common/malloc_ptr.h"
#include "common/settings.h"
#include "net/requests.h"

namespace oesqx::offline {

bool PostToPublishingServer(const std::string& body, const char* errorText) {
  const net::ServerRequest request =
      errorText != nullptr ? net::ServerRequest::kOfflineUpload : net::ServerRequest::kOfflineRecord;
  char *begin = nullptr, *end = nullptr;
  MallocOwned<char> reply(net::PostOfflineBody(request, g_cSealPubServAddr, body, begin, end));
  return reply != nullptr;
}

}  // namespace oesqx::offline
