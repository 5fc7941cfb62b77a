// Failure messages of the commands: a code with its text, and the texts
// the library showed on the way.
#ifndef OESQX_TOOLS_OESQX_MESSAGES_H
#define OESQX_TOOLS_OESQX_MESSAGES_H

#include <string>

namespace oesqx::cli {

// The text of a result code: the provider's message for OES codes, what
// the lower layers mean by their negative codes, never a bare number.
std::string CodeText(int code);

// Reports that `what` failed with `code` on standard error and returns 1:
// "oesqx: WHAT: TEXT (CODE)", where TEXT is what the library showed the
// user on the way (a server's answer, a refusal), else `meaning` (what the
// code means for this command) when given, else CodeText(code).
int Fail(const std::string& what, int code, const char* meaning = nullptr);

}  // namespace oesqx::cli

#endif
