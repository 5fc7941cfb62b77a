// The script methods. One table (name, result, argument pattern, origin
// gate, function) drives the argument check, the gate and the shape of the
// result of every method, for the NPAPI object and the browser bridge
// alike, so each method body is just its operation.
#ifndef OESQX_PLUGIN_METHOD_TABLE_H
#define OESQX_PLUGIN_METHOD_TABLE_H

#include <cstddef>
#include <string>

#include "plugin/origin_gate.h"
#include "plugin/script_state.h"
#include "plugin/script_value.h"

namespace oesqx::plugin {

// What a method gives back to script.
enum class ResultKind { kNumber, kText, kNone };

struct MethodSpec;

// What a method body gets: its table entry, the object it was called on,
// and its arguments, already checked against the entry's pattern.
struct MethodCall {
  const MethodSpec& spec;
  ScriptState& object;
  const ScriptArgs& args;

  bool Has(size_t i) const { return i < args.size(); }
  // The i-th argument's bytes; empty for a missing or non-text argument.
  const std::string& Text(size_t i) const;
  // Up to its first zero byte, as C functions read it.
  const char* CText(size_t i) const { return Text(i).c_str(); }
  // The i-th argument as a script number (0 for a missing or non-number
  // argument).
  int Number(size_t i) const;
  bool IsNumber(size_t i) const { return Has(i) && args[i].IsNumber(); }
};

using MethodFn = MethodResult (*)(const MethodCall& call);
// True when a call with these arguments needs an allowed page origin.
using GateRule = bool (*)(const ScriptArgs& args);

struct MethodSpec {
  const char* name;
  ResultKind result;
  // Checked before anything runs, one letter an argument: 'T' text, 'N'
  // number (integer or floating), '*' anything or nothing. Further
  // arguments are ignored. Null: no check at all.
  const char* args;
  // Null: open to every page.
  GateRule gated;
  // Null: the object reports the name, but invoking it is a script error.
  MethodFn run;
  // The debug line of an argument error; null: "<name> arg err".
  const char* arg_error_log;
};

// The entry for `name` (ASCII case ignored), or null.
const MethodSpec* FindMethod(const char* name);

// Every entry, in the order names are searched (for transports that list
// the methods to page script).
size_t MethodCount();
const MethodSpec& MethodAt(size_t i);

// Runs a method as page script from `origin` asked for it on `object`:
// logs the call, checks the arguments (-121 or the empty text), applies the
// origin gate (-403 or the empty text, nothing touched) and runs the body.
// Never throws.
MethodResult CallMethod(const MethodSpec& spec, ScriptState& object, const PageOrigin& origin,
                        const ScriptArgs& args);

// The result for bad arguments: -121 for a number method, the empty text
// for a text method; logs the entry's argument-error line.
MethodResult ArgError(const MethodSpec& spec);

// Result codes the table itself gives.
inline constexpr int kArgErrorCode = -121;
inline constexpr int kOriginRefusedCode = -403;

// Gate rules shared by the table's entries.
bool AlwaysGated(const ScriptArgs& args);
// A data-or-path argument names a file: a non-empty text that does not
// carry its data inline ("STRDATA:" + Base64).
bool IsPathArgument(const ScriptArgs& args, size_t i);

}  // namespace oesqx::plugin

#endif
