/*
 * Asks the browser for the page's origin and returns a copy of its text. Any failure gives no
 * value.
 */
#include "plugin/document_origin.h"

#include <cstring>

#include "plugin/plugin_api.h"

namespace oesqx::plugin {

PageOrigin DocumentOrigin(NPP instance) {
  char* text = nullptr;
  if (instance == nullptr || NPN_GetValue(instance, NPNVdocumentOrigin, &text) != NPERR_NO_ERROR) {
    return std::nullopt;
  }
  if (text == nullptr) return std::nullopt;
  // strnlen caps the copy at 4096 bytes, so a longer or unterminated text is cut there.
  PageOrigin origin(std::string(text, strnlen(text, 4096)));
  NPN_MemFree(text);
  return origin;
}

}  // namespace oesqx::plugin
