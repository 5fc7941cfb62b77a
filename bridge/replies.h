// The JSON texts the bridge answers with. Texts from the component are
// UTF-8; bytes that are not (a decoded text may hold any) are replaced by
// U+FFFD, as a browser does when it takes a text from a plug-in.
//
//   connect  {"object": ID, "methods": [NAME, ...]}
//   call     {"result": NUMBER | TEXT}, {} for a call without a value, or
//            {"error": "..."} for a script error (the page's promise fails)
//   get      {"value": VALUE} or {"error": "..."}
//   set      {"result": true | false}
//   close    {"result": true}
//   failures {"error": "..."} with a 4xx or 5xx status
#ifndef OESQX_BRIDGE_REPLIES_H
#define OESQX_BRIDGE_REPLIES_H

#include <string>

#include "plugin/script_value.h"

namespace oesqx::bridge {

std::string ConnectReply(const std::string& object);
std::string CallReply(const std::string& method, const plugin::MethodResult& result);
std::string GetReply(const std::string& property, bool ok, const plugin::ScriptValue& value);
std::string BoolReply(bool result);
std::string ErrorReply(const std::string& message);

}  // namespace oesqx::bridge

#endif
