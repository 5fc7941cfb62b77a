// The bodies of the bridge's requests: JSON texts read into script values
// and names, with every bound checked, whatever bytes arrive.
//
//   connect  {}  (or an empty body)
//   call     {"object": ID, "method": NAME, "args": [VALUE, ...]}
//   get      {"object": ID, "name": PROPERTY}
//   set      {"object": ID, "name": PROPERTY, "value": VALUE}
//   close    {"object": ID}
//
// Values: a JSON string is a script text (its UTF-8 bytes), a number a
// script number (an integer when it is whole and fits 32 bits, as browsers
// pass them), true/false a boolean, null the null value, a list or object
// an object. An absent "value" is the void value (script's undefined);
// absent "args" is no argument. Other members are ignored.
#ifndef OESQX_BRIDGE_REQUEST_READER_H
#define OESQX_BRIDGE_REQUEST_READER_H

#include <string>
#include <string_view>

#include "plugin/script_value.h"

namespace oesqx::bridge {

enum class Operation { kConnect, kCall, kGet, kSet, kClose };

struct BridgeRequest {
  Operation operation = Operation::kConnect;
  std::string object;   // page object id (all but connect)
  std::string name;     // method (call) or property (get, set)
  plugin::ScriptArgs args;
  plugin::ScriptValue value;
};

// Reads the body of a request for `operation` into `out`. False, with a
// short English reason in `error`, for a body that is not JSON, is nested
// too deeply, is not an object (connect also takes an empty body), lacks a
// member the operation needs or has one of the wrong type or length.
bool ReadRequest(Operation operation, std::string_view body, BridgeRequest* out, std::string* error);

}  // namespace oesqx::bridge

#endif
