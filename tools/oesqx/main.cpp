// oesqx: command-line front end of the component.
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "tools/oesqx/cli.h"
#include "tools/oesqx/terminal.h"

// Every failure ends with a message and exit code 1, never an abort.
int main(int argc, char** argv) {
  int rc = 1;
  try {
    oesqx::cli::term::InstallTerminalDialogs();
    rc = oesqx::cli::RunCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "oesqx: out of memory\n");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "oesqx: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "oesqx: unexpected failure\n");
  }
  // What the library showed and no failure message took up.
  oesqx::cli::term::FlushMessages();
  return rc;
}
