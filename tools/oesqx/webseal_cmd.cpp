// The web seal command: open web seal data (text form or Base64 store
// data), list its controls, check them against a form data file, render
// one control's picture (seal or handwriting) as a GIF, and verify stamps
// (form digest and signature) as pages do.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "common/base64.h"
#include "crypto/cert_info.h"
#include "seal/seal_gif.h"
#include "tools/oesqx/commands.h"
#include "tools/oesqx/options.h"
#include "tools/oesqx/terminal.h"
#include "webseal/ctrl_picture.h"
#include "webseal/verify_control.h"
#include "webseal/web_ctrl.h"
#include "webseal/web_obj.h"

namespace oesqx::cli {
namespace {

// Frees the set's controls on every way out.
struct OpenSet {
  WEB_OBJ obj;
  ~OpenSet() { FreeWebSealObj(&obj, 0); }
};

std::string TimeText(uint32_t seconds) {
  if (seconds == 0) return "-";
  const std::time_t t = seconds;
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof(buf), "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

// Whether the form digest is compared for this control at all.
bool DigestCompared(const WEB_CTRL_INFO& c) { return c.m_blDigestApplies && !c.m_blHasStrokes; }

// True when form data was compared with the control's digest and differed.
bool DigestMismatch(const WEB_CTRL_INFO& c) { return DigestCompared(c) && !c.m_blVerified; }

const char* DigestText(const WEB_CTRL_INFO& c, bool form_given) {
  if (!DigestCompared(c)) return "not checked";
  if (!form_given) return "no form data given";
  return DigestMismatch(c) ? "does not match" : "matches";
}

const char* KindText(const WEB_CTRL_INFO& c) {
  if (c.m_blHasStrokes || c.m_pPenNote != nullptr) return "handwriting";
  if (c.m_pSealData != nullptr) return "seal";
  return "none";
}

void ShowControl(int n, const WEB_CTRL_INFO& c, int rc, bool form_given) {
  std::printf("%d. name: %s\n", n, c.m_cName);
  std::printf("   position: %s\n", c.m_cPosition);
  if (rc != 1) {
    std::printf("   decoding failed: %d\n", rc);
    return;
  }
  std::printf("   at: %d,%d  scale: %d%%\n", c.m_nX, c.m_nY, c.m_nScale);
  std::printf("   time: %s\n", TimeText(c.m_nSealTime).c_str());
  std::printf("   user: %s\n", c.m_cUserId);
  std::printf("   picture: %s\n", KindText(c));
  std::printf("   certificate: %u bytes, signature: %u bytes, sign mode %d\n", c.m_nCertLen,
              c.m_nSignLen, c.m_nSignMode);
  std::printf("   form digest: %s\n", DigestText(c, form_given));
}

int RenderGif(WEB_OBJ* obj, const std::string& gif_name, const std::string& gif_path) {
  WEB_CTRL_INFO* c = webseal::FindControl(*obj, gif_name.c_str());
  if (c == nullptr || c->m_blLoaded == 0) {
    std::fprintf(stderr, "oesqx: no control named '%s'\n", gif_name.c_str());
    return 1;
  }
  webseal::ControlPicture pic;
  switch (webseal::BuildControlPicture(c, obj->m_cSealPwd, &pic)) {
    case webseal::PictureResult::kOk:
      break;
    case webseal::PictureResult::kNothing:
      std::fprintf(stderr, "oesqx: control '%s' has no picture\n", c->m_cName);
      return 1;
    case webseal::PictureResult::kBadStrokes:
      std::fprintf(stderr, "oesqx: the handwriting of '%s' cannot be drawn\n", c->m_cName);
      return 1;
    case webseal::PictureResult::kNoRows:
      std::fprintf(stderr, "oesqx: the seal of '%s' cannot be read (password?)\n", c->m_cName);
      return 1;
  }
  unsigned char* gif = nullptr;
  int gif_len = 0;
  const bool encoded = seal::Rows24ToTransparentGif(pic.rows.data(), static_cast<uint32_t>(pic.width),
                                                    static_cast<uint32_t>(pic.height), &gif, &gif_len);
  const bool written = encoded && WriteWholeFile(gif_path, gif, static_cast<size_t>(gif_len));
  std::free(gif);
  if (!encoded) std::fprintf(stderr, "oesqx: cannot encode the picture\n");
  if (!written) return 1;
  std::fprintf(term::StatusStream(), "%s: %s %dx%d GIF, %d bytes\n", gif_path.c_str(), c->m_cName, pic.width,
               pic.height, gif_len);
  return 0;
}

// Splits the web seal data file into `set`: the number of controls, or -1
// (with a message) when there is none.
int OpenData(const std::string& path, const std::string& password, OpenSet* set, bool* text_form) {
  std::vector<unsigned char> data;
  if (!ReadWholeFile(path, &data)) return -1;
  const std::string text(data.begin(), data.end());
  std::snprintf(set->obj.m_cSealPwd, sizeof(set->obj.m_cSealPwd), "%s", password.c_str());
  *text_form = webseal::IsTextForm(data.data(), data.size());
  const int count = webseal::DecodePageData(text.c_str(), &set->obj);
  if (count < 0) {
    std::fprintf(stderr, "oesqx: %s: store data fails its checks (%d)\n", path.c_str(), count);
    return -1;
  }
  if (count == 0) {
    std::fprintf(stderr, "oesqx: %s: the data held no readable control\n", path.c_str());
    return -1;
  }
  return count;
}

// Who signed a stamp, from its certificate ("" when it has none).
std::string Signer(const WEB_CTRL_INFO& c) {
  char subject[CERT_TEXT_SIZE] = {}, serial[CERT_TEXT_SIZE] = {};
  if (c.m_pCert == nullptr || c.m_nCertLen == 0 || c.m_nCertLen > 0xFFFF ||
      CertReadInfoFromData(c.m_pCert, static_cast<unsigned short>(c.m_nCertLen), nullptr, subject, nullptr,
                           serial, nullptr, nullptr, nullptr, nullptr, nullptr) != 0) {
    return {};
  }
  return std::string(subject) + ", serial " + serial;
}

}  // namespace

// Exits 1 when a form file was given and a stamp's digest does not match it.
int RunWebSealShow(const WebSealShowOptions& o) {
  std::string form_b64;
  OpenSet set;
  bool text_form = false;
  if (!FileBase64(o.form, &form_b64)) return 1;
  const int count = OpenData(o.data, o.password, &set, &text_form);
  if (count < 0) return 1;
  std::printf("form: %s\ncontrols: %d\n", text_form ? "text" : "store data", count);
  int n = 0;
  bool mismatch = false;
  for (POSITION pos = set.obj.m_lstCtrl.GetHeadPosition(); pos != nullptr;) {
    WEB_CTRL_INFO* c = set.obj.m_lstCtrl.GetNext(pos);
    const int rc = SubLoadWebSeal(c, set.obj.m_cSealPwd, form_b64.empty() ? nullptr : form_b64.c_str());
    ShowControl(++n, *c, rc, !form_b64.empty());
    mismatch |= rc == 1 && !form_b64.empty() && DigestMismatch(*c);
  }
  const int shown = o.gif.size() == 2 ? RenderGif(&set.obj, o.gif[0], o.gif[1]) : 0;
  return shown != 0 || mismatch ? 1 : 0;
}

// One line per stamp: verified (form digest and signature, as a page's
// VerifyWebSeal decides) or why not; exit 0 only when every stamp checked
// verifies.
int RunWebSealVerify(const WebSealVerifyOptions& o) {
  std::string form_b64;
  OpenSet set;
  bool text_form = false;
  if (!FileBase64(o.form, &form_b64)) return 1;
  if (OpenData(o.data, o.password, &set, &text_form) < 0) return 1;
  int checked = 0, verified = 0;
  for (POSITION pos = set.obj.m_lstCtrl.GetHeadPosition(); pos != nullptr;) {
    WEB_CTRL_INFO* c = set.obj.m_lstCtrl.GetNext(pos);
    if (o.name_given && !(o.name.empty() ? checked == 0 : o.name == c->m_cName)) continue;
    ++checked;
    const webseal::WebSealVerdict v = webseal::VerifyWebSealControl(c, set.obj.m_cSealPwd, form_b64.c_str());
    std::string line = std::string(c->m_cName) + ": ";
    if (v.check == webseal::WebSealCheck::kVerified) {
      line += "verified: signed by " + Signer(*c) + " (the signer is not checked against a root)";
    } else if (v.verified()) {
      line += std::string("verified: ") + webseal::WebSealCheckText(v.check);
    } else if (v.check == webseal::WebSealCheck::kNotDecoded) {
      line += "NOT verified: the stamp cannot be decoded (" + std::to_string(v.load_code) + ")";
    } else {
      line += std::string("NOT verified: ") + webseal::WebSealCheckText(v.check);
    }
    verified += v.verified() ? 1 : 0;
    std::printf("%s\n", line.c_str());
  }
  if (checked == 0) {
    std::fprintf(stderr, "oesqx: no control named '%s'\n", o.name.c_str());
    return 1;
  }
  return verified == checked ? 0 : 1;
}

}  // namespace oesqx::cli
