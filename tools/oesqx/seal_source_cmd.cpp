// "seal list" and "seal get": the user's seals as a document reader sees
// them, from the key in use or from the configured seal server.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "oes/oes_api.h"
#include "tools/oesqx/commands.h"

namespace oesqx::cli {
namespace {

const char* Explain(int code) {
  switch (code) {
    case 8192: return "no seal with that identifier";
    case 8193: return "no key found, or its certificate cannot be read";
    case 8197: return "no seals";
    case 8201: return "the seal data on the key cannot be read";
    case 16: return "the seal server did not answer (see the message shown)";
    default: return "failed";
  }
}

int Fail(const char* what, int code) {
  std::fprintf(stderr, "oesqx: %s: %s (%d)\n", what, Explain(code), code);
  return 1;
}

}  // namespace

int RunSealList(int argc, char**) {
  if (argc != 0) {
    std::fprintf(stderr, "usage: oesqx seal list\n");
    return 2;
  }
  UseSoftKeyDriverWhenNoneIsSet();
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

int RunSealGet(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: oesqx seal get ID OUT   (ID \"\" takes the first seal)\n");
    return 2;
  }
  UseSoftKeyDriverWhenNoneIsSet();
  auto* id = reinterpret_cast<unsigned char*>(argv[0]);
  const int id_len = static_cast<int>(std::strlen(argv[0]));
  int len = 0;
  int rc = OES_GetSeal(id, id_len, nullptr, &len);
  std::vector<unsigned char> buf;
  while (rc == 0 || rc == 8194) {
    buf.assign(static_cast<size_t>(len), 0);
    rc = OES_GetSeal(id, id_len, buf.data(), &len);
    if (rc != 8194) break;
  }
  if (rc != 0) return Fail("seal get", rc);
  if (!WriteWholeFile(argv[1], buf.data(), static_cast<size_t>(len))) return 1;
  std::printf("%s: %d bytes\n", argv[1], len);
  return 0;
}

}  // namespace oesqx::cli
