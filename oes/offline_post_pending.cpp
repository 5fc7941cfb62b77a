// Stand-in until the seal server link is linked in: no server answers.
#include "oes/offline_post.h"

namespace oesqx::offline {

bool PostToPublishingServer(const std::string&, const char*) { return false; }

}  // namespace oesqx::offline
