// oesqx.js as served to pages (bridge/oesqx.js, built into the program).
#ifndef OESQX_BRIDGE_SCRIPT_TEXT_H
#define OESQX_BRIDGE_SCRIPT_TEXT_H

#include <string>

namespace oesqx::bridge {

const std::string& ScriptText();

}  // namespace oesqx::bridge

#endif
