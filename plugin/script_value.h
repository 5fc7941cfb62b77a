// Script values without browser types: what page script passes to the
// object's methods and properties, and what a method gives back. The NPAPI
// object and the browser bridge both convert to and from these, so every
// method and property is written once.
#ifndef OESQX_PLUGIN_SCRIPT_VALUE_H
#define OESQX_PLUGIN_SCRIPT_VALUE_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace oesqx::plugin {

struct ScriptValue {
  enum class Type { kVoid, kNull, kBool, kInt, kDouble, kText, kObject };

  Type type = Type::kVoid;
  bool boolean = false;
  int32_t integer = 0;
  double real = 0;
  std::string text;  // the bytes of a text value (it may hold zero bytes)

  static ScriptValue Text(std::string s) {
    ScriptValue v;
    v.type = Type::kText;
    v.text = std::move(s);
    return v;
  }
  static ScriptValue Int(int32_t n) {
    ScriptValue v;
    v.type = Type::kInt;
    v.integer = n;
    return v;
  }
  static ScriptValue Double(double x) {
    ScriptValue v;
    v.type = Type::kDouble;
    v.real = x;
    return v;
  }
  static ScriptValue Bool(bool b) {
    ScriptValue v;
    v.type = Type::kBool;
    v.boolean = b;
    return v;
  }

  bool IsText() const { return type == Type::kText; }
  // Integer and floating values both count as numbers.
  bool IsNumber() const { return type == Type::kInt || type == Type::kDouble; }
  // The text up to its first zero byte, as the methods read their texts.
  const char* CText() const { return text.c_str(); }
};

using ScriptArgs = std::vector<ScriptValue>;

// A number as a 32-bit integer: an integer as it is; a floating value
// truncated towards zero after moving it 0.0001 away from zero (so 2.99995
// gives 3), clamped to the 32-bit range, NaN giving 0; any other type 0.
int ToIntNumber(const ScriptValue& value);
int DoubleToIntNumber(double x);

// What a method hands back to the page.
struct MethodResult {
  enum class Kind {
    kNumber,       // a 32-bit integer
    kText,         // a text (empty on failures)
    kVoid,         // the call succeeds without a value
    kScriptError,  // the call fails: the browser raises a script error
  };

  Kind kind = Kind::kVoid;
  int number = 0;
  std::string text;

  static MethodResult Number(int n) {
    MethodResult r;
    r.kind = Kind::kNumber;
    r.number = n;
    return r;
  }
  static MethodResult Text(std::string s) {
    MethodResult r;
    r.kind = Kind::kText;
    r.text = std::move(s);
    return r;
  }
  static MethodResult EmptyText() { return Text(std::string()); }
  static MethodResult Void() { return MethodResult(); }
  static MethodResult ScriptError() {
    MethodResult r;
    r.kind = Kind::kScriptError;
    return r;
  }
};

}  // namespace oesqx::plugin

#endif
