// Script methods: the web seals of the page. OpenWebSeal adds the controls
// of page data to the process-wide set g_oWebObj; the other methods find a
// control by name, decode it once and hand out its position, details,
// certificate and picture, or verify it against form data;
// FreeWebSealObj empties the set. The decoding, pictures and verification
// are the web seal library's, shared with the server calls and the tool.

#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "common/base64.h"
#include "common/debuglog.h"
#include "common/malloc_ptr.h"
#include "plugin/methods.h"
#include "webseal/ctrl_picture.h"
#include "webseal/srv_util.h"
#include "webseal/verify_control.h"
#include "webseal/web_ctrl.h"

// The script object's web seals, one set for the whole process, whichever
// instance or transport the calls come through.
WEB_OBJ g_oWebObj;

namespace oesqx::plugin::script {
namespace {

// Calls may come from the browser's thread and from the browser bridge's;
// one at a time works on the set.
std::mutex& WebSealLock() {
  static std::mutex lock;
  return lock;
}

// A control's name as page script sees it: UTF-8 (names from old store
// data are in the local code page).
std::string ScriptName(const WEB_CTRL_INFO& c) { return webseal::FieldUtf8(c.m_cName); }

// The control named `name` (empty: the first), by its stored bytes or by
// the UTF-8 form handed to script; null when there is none.
WEB_CTRL_INFO* FindScriptControl(const std::string& name) {
  if (WEB_CTRL_INFO* c = webseal::FindControl(g_oWebObj, name.c_str())) return c;
  for (POSITION pos = g_oWebObj.m_lstCtrl.GetHeadPosition(); pos != nullptr;) {
    WEB_CTRL_INFO* c = g_oWebObj.m_lstCtrl.GetNext(pos);
    if (ScriptName(*c) == name) return c;
  }
  return nullptr;
}

// The control, decoded (once, without form data); null when it is missing
// or its decoding failed, now or before.
WEB_CTRL_INFO* LoadedControl(const MethodCall& call) {
  WEB_CTRL_INFO* c = FindScriptControl(call.CText(0));
  if (c == nullptr || SubLoadWebSeal(c, g_oWebObj.m_cSealPwd, nullptr) != 1) return nullptr;
  return c;
}

MethodResult Logged(const char* line, std::string text) {
  dbg::Str(line);
  return MethodResult::Text(std::move(text));
}

}  // namespace

MethodResult OpenWebSeal(const MethodCall& call) {
  std::lock_guard<std::mutex> hold(WebSealLock());
  std::memset(g_oWebObj.m_cSealPwd, 0, sizeof(g_oWebObj.m_cSealPwd));
  webseal::CopyField(g_oWebObj.m_cSealPwd, call.CText(1), std::strlen(call.CText(1)));
  return MethodResult::Number(webseal::DecodePageData(call.CText(0), &g_oWebObj));
}

MethodResult FreeWebSealObj(const MethodCall&) {
  std::lock_guard<std::mutex> hold(WebSealLock());
  ::FreeWebSealObj(&g_oWebObj, 0);
  return MethodResult::Number(0);
}

MethodResult GetNextWebSeal(const MethodCall& call) {
  std::lock_guard<std::mutex> hold(WebSealLock());
  const std::string current = call.CText(0);
  if (current.empty()) {
    const WEB_CTRL_INFO* first = webseal::NextControl(g_oWebObj, "");
    return MethodResult::Text(first != nullptr ? ScriptName(*first) : "");
  }
  // Names are unique in a set, so the control after the one found by
  // either spelling is the one after its stored name.
  const WEB_CTRL_INFO* found = FindScriptControl(current);
  if (found == nullptr) return MethodResult::EmptyText();
  dbg::Str("Find CurrWebSeal");
  const WEB_CTRL_INFO* next = webseal::NextControl(g_oWebObj, found->m_cName);
  if (next == nullptr) return MethodResult::EmptyText();
  return Logged("Find NextWebSeal", ScriptName(*next));
}

MethodResult GetWebSealTagName(const MethodCall& call) {
  std::lock_guard<std::mutex> hold(WebSealLock());
  const WEB_CTRL_INFO* c = LoadedControl(call);
  if (c == nullptr) return MethodResult::EmptyText();
  return Logged("GetWebSealTagName OK", webseal::FieldUtf8(c->m_cPosition));
}

MethodResult GetWebSealTagPos(const MethodCall& call) {
  std::lock_guard<std::mutex> hold(WebSealLock());
  const WEB_CTRL_INFO* c = LoadedControl(call);
  if (c == nullptr) return MethodResult::EmptyText();
  char text[64];
  std::snprintf(text, sizeof(text), "%d,%d,%lld,%lld", c->m_nX, c->m_nY, srv::Scaled(c->m_nScale, c->m_nPicWidth),
                srv::Scaled(c->m_nScale, c->m_nPicHeight));
  return MethodResult::Text(text);
}

MethodResult GetWebSealInfo(const MethodCall& call) {
  std::lock_guard<std::mutex> hold(WebSealLock());
  const WEB_CTRL_INFO* c = LoadedControl(call);
  if (c == nullptr) return MethodResult::EmptyText();
  const std::string stamp = srv::LocalTimeDigits(
      c->m_nSealTime != 0 ? c->m_nSealTime : static_cast<uint32_t>(std::time(nullptr)));
  auto text = [](const char(&field)[64]) { return std::string(field, strnlen(field, sizeof(field))); };
  return MethodResult::Text(stamp + ";" + text(c->m_cUserId) + ";" + text(c->m_cSealId) + ";" +
                            text(c->m_cSealName) + ";");
}

MethodResult GetWebSealCert(const MethodCall& call) {
  std::lock_guard<std::mutex> hold(WebSealLock());
  const WEB_CTRL_INFO* c = LoadedControl(call);
  if (c == nullptr) return MethodResult::EmptyText();
  if (c->m_pCert == nullptr || c->m_nCertLen == 0) return Logged("GetWebSealCert E8", "");
  return Logged("GetWebSealCert OK", Base64Text(c->m_pCert, c->m_nCertLen));
}

MethodResult GetWebSealImg(const MethodCall& call) {
  std::lock_guard<std::mutex> hold(WebSealLock());
  WEB_CTRL_INFO* c = LoadedControl(call);
  if (c == nullptr) return MethodResult::EmptyText();
  webseal::ControlPicture pic;
  switch (webseal::BuildControlPicture(c, g_oWebObj.m_cSealPwd, &pic)) {
    case webseal::PictureResult::kOk: break;
    case webseal::PictureResult::kNothing: return Logged("getWebSealImg E8", "");
    case webseal::PictureResult::kBadStrokes:
    case webseal::PictureResult::kNoRows: return Logged("GetWebSealImg E9", "");
  }
  MallocOut gif;
  int gif_len = 0;
  if (!webseal::ControlPictureGif(*c, &pic, &gif.p, &gif_len) || gif_len <= 0) {
    return Logged("GetWebSealImg E10", "");
  }
  return Logged("GetWebSealImg OK", Base64Text(gif.p, static_cast<size_t>(gif_len)));
}

// 1 only when the stamp's form digest is the SHA-1 of this form data and
// (text form) its signature verifies over it now; 0 when not; -121 for an
// unknown name; a decoding failure's code.
MethodResult VerifyWebSeal(const MethodCall& call) {
  std::lock_guard<std::mutex> hold(WebSealLock());
  WEB_CTRL_INFO* c = FindScriptControl(call.CText(0));
  if (c == nullptr) return MethodResult::Number(kArgErrorCode);
  const webseal::WebSealVerdict v = webseal::VerifyWebSealControl(c, g_oWebObj.m_cSealPwd, call.CText(1));
  if (v.check == webseal::WebSealCheck::kNotDecoded) return MethodResult::Number(v.load_code < 1 ? v.load_code : 0);
  return MethodResult::Number(v.verified() ? 1 : 0);
}

}  // namespace oesqx::plugin::script
