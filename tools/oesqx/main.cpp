// oesqx: command-line front end of the component.
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

#include "tools/oesqx/commands.h"

namespace {

int Run(int argc, char** argv) {
  if (argc < 2) return oesqx::cli::Usage();
  const char* command = argv[1];
  for (const oesqx::cli::Command& c : oesqx::cli::Commands()) {
    if (std::strcmp(c.name, command) == 0) return c.run(argc - 2, argv + 2);
  }
  std::fprintf(stderr, "oesqx: unknown command '%s'\n", command);
  return oesqx::cli::Usage();
}

}  // namespace

// Every failure ends with a message and exit code 1, never an abort.
int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "oesqx: out of memory\n");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "oesqx: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "oesqx: unexpected failure\n");
  }
  return 1;
}
