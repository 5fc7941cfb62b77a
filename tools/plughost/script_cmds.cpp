// Commands that play page script: the object's names, properties and
// methods, called through its class record as a browser does.
#include "tools/plughost/browser_table.h"
#include "tools/plughost/commands.h"

namespace oesqx::plughost {
namespace {

json NoObject() { return {{"error", "no script object (ask with getvalue first)"}}; }

json Has(Session& s, const json& c) {
  NPObject* obj = s.ObjectOf(c);
  if (obj == nullptr) return NoObject();
  const NPIdentifier id = Identifier(c.at("name").get<std::string>());
  return {{"method", obj->_class->hasMethod(obj, id)}, {"property", obj->_class->hasProperty(obj, id)}};
}

// The answer of a call that returns a value: {"return", "type", "value"}.
json Answer(bool ok, NPVariant* result) {
  json answer = FromVariant(*result);
  answer["return"] = ok;
  ReleaseVariant(result);
  return answer;
}

json Get(Session& s, const json& c) {
  NPObject* obj = s.ObjectOf(c);
  if (obj == nullptr) return NoObject();
  NPVariant result{};
  result.type = NPVariantType_Void;
  const bool ok = obj->_class->getProperty(obj, Identifier(c.at("name").get<std::string>()), &result);
  return Answer(ok, &result);
}

json Set(Session& s, const json& c) {
  NPObject* obj = s.ObjectOf(c);
  if (obj == nullptr) return NoObject();
  HeldVariant value;
  ToVariant(c.contains("value") ? c["value"] : json(nullptr), &value);
  const bool ok = obj->_class->setProperty(obj, Identifier(c.at("name").get<std::string>()), &value.v);
  return {{"return", ok}};
}

json Invoke(Session& s, const json& c) {
  NPObject* obj = s.ObjectOf(c);
  if (obj == nullptr) return NoObject();
  const json args = c.value("args", json::array());
  std::vector<HeldVariant> held(args.size());
  std::vector<NPVariant> values(args.size());
  for (size_t i = 0; i < args.size(); ++i) {
    ToVariant(args[i], &held[i]);
    values[i] = held[i].v;
  }
  NPVariant result{};
  result.type = NPVariantType_Void;
  const bool ok = obj->_class->invoke(obj, Identifier(c.at("name").get<std::string>()), values.data(),
                                      static_cast<uint32_t>(values.size()), &result);
  return Answer(ok, &result);
}

// {"cmd": "origin", "value": "https://a.example"} sets the page origin the
// host reports; a null or missing value makes it report none.
json Origin(Session&, const json& c) {
  const json value = c.contains("value") ? c["value"] : json(nullptr);
  if (value.is_string()) {
    SetDocumentOrigin(value.get<std::string>());
  } else {
    SetDocumentOrigin(std::nullopt);
  }
  return {{"origin", value}};
}

}  // namespace

void AddScriptCommands(CommandTable* table) {
  (*table)["has"] = Has;
  (*table)["get"] = Get;
  (*table)["set"] = Set;
  (*table)["invoke"] = Invoke;
  (*table)["origin"] = Origin;
}

}  // namespace oesqx::plughost
