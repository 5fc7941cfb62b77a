// The message texts of the OES result codes.
#ifndef OESQX_OES_ERRORS_H
#define OESQX_OES_ERRORS_H

#include <string>

namespace oesqx::oes {

// The fixed text of `code`, or "Err=<code>" (signed decimal) for codes
// without one.
std::string ErrorText(unsigned long code);

// A result code as a person reads it: the fixed text of an OES code, what
// the lower layers mean by their negative codes (key, certificate and
// structure failures), else "failure code <code>"; never a bare number.
std::string ResultText(int code);

}  // namespace oesqx::oes

#endif
