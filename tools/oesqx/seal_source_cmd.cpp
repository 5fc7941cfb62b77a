// "seal list" and "seal get": the user's seals as a document reader sees
// them, from the key in use or from the configured seal server.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "oes/oes_api.h"
#include "tools/oesqx/commands.h"
#include "tools/oesqx/key_access.h"
#include "tools/oesqx/messages.h"
#include "tools/oesqx/options.h"
#include "tools/oesqx/terminal.h"

namespace oesqx::cli {

// Both need the key: its seals, or its holder's identity for the server.
int RunSealList(const SealListOptions&) {
  UseSoftKeyDriverWhenNoneIsSet();
  if (const int rc = OpenKey("seal list", false)) return rc;
  int len = 0;
  int rc = OES_GetSealList(nullptr, &len);
  std::vector<unsigned char> buf;
  while (rc == 0 || rc == 8194) {
    buf.assign(static_cast<size_t>(len) + 1, 0);
    rc = OES_GetSealList(buf.data(), &len);
    if (rc != 8194) break;
  }
  if (rc == 8197) {
    std::printf("no seals\n");
    return 0;
  }
  if (rc != 0) return Fail("seal list", rc);
  // Identifier and name, each NUL-terminated, pair after pair.
  for (size_t at = 0; at < static_cast<size_t>(len);) {
    const char* id = reinterpret_cast<const char*>(buf.data() + at);
    at += std::strlen(id) + 1;
    const char* name = at < static_cast<size_t>(len) ? reinterpret_cast<const char*>(buf.data() + at) : "";
    at += std::strlen(name) + 1;
    std::printf("%-24s %s\n", id, name);
  }
  return 0;
}

int RunSealGet(const SealGetOptions& o) {
  UseSoftKeyDriverWhenNoneIsSet();
  if (const int rc = OpenKey("seal get", false)) return rc;
  std::vector<unsigned char> id_text(o.id.begin(), o.id.end());
  id_text.push_back(0);
  unsigned char* id = id_text.data();
  const int id_len = static_cast<int>(o.id.size());
  int len = 0;
  int rc = OES_GetSeal(id, id_len, nullptr, &len);
  std::vector<unsigned char> buf;
  while (rc == 0 || rc == 8194) {
    buf.assign(static_cast<size_t>(len), 0);
    rc = OES_GetSeal(id, id_len, buf.data(), &len);
    if (rc != 8194) break;
  }
  if (rc != 0) return Fail("seal get", rc, rc == 8192 ? "no seal with that identifier" : nullptr);
  if (!WriteWholeFile(o.out, buf.data(), static_cast<size_t>(len))) return 1;
  std::fprintf(term::StatusStream(), "%s: %d bytes\n", o.out.c_str(), len);
  return 0;
}

}  // namespace oesqx::cli
