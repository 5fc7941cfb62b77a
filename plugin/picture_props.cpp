// The current seal picture: named by path (ImagePath) or supplied as
// compressed text (EncBmp, kept in a private temporary file), decoded for
// the window.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <gtk/gtk.h>

#include "common/atomic_file.h"
#include "common/compress.h"
#include "common/debuglog.h"
#include "common/malloc_ptr.h"
#include "common/names.h"
#include "plugin/image_buf.h"
#include "plugin/plugin_api.h"
#include "plugin/properties.h"
#include "plugin/script_object.h"
#include "plugin/variant_conv.h"

namespace {

void RedrawDocWindow() {
  if (m_pDocWnd != nullptr) gtk_widget_queue_draw(static_cast<GtkWidget*>(m_pDocWnd));
}

// Writes `data` to a new temporary file of this process only (exclusive,
// 0600, never through a link). Its path, or empty when it could not be
// written whole.
std::string WriteTempPicture(const unsigned char* data, size_t len, size_t max_path) {
  std::string path;
  std::FILE* f = oesqx::CreateTempFileExclusive(nullptr, &path);
  if (f == nullptr) return std::string();
  const bool written = std::fwrite(data, 1, len, f) == len;
  if (std::fclose(f) != 0 || !written || path.size() >= max_path) {
    unlink(path.c_str());
    return std::string();
  }
  return path;
}

}  // namespace

bool VelmoraObject::CreatePixMap() {
  if (m_pPixbuf != nullptr) g_object_unref(m_pPixbuf);
  m_pPixbuf = nullptr;
  m_nImgWidth = 0;
  m_nImgHeight = 0;
  if (m_szImagePath[0] == '\0') {
    RedrawDocWindow();
    oesqx::dbg::Str("No imgfile");
    return true;
  }
  int w = 0, h = 0;
  bool alpha = false;
  m_pPixbuf = createImgBuf(m_szImagePath, w, h, alpha);
  if (m_pPixbuf == nullptr) {
    SetImageFile("", false, false);
    oesqx::dbg::Str("Imgfile load failed");
    return false;
  }
  m_nImgWidth = w;
  m_nImgHeight = h;
  m_bImgAlpha = alpha;
  oesqx::dbg::Str("imgfile load ok");
  RedrawDocWindow();
  return true;
}

namespace oesqx::plugin {

bool GetImagePath(VelmoraObject* object, NPVariant* result) {
  return SetTextResult(result, object->m_szImagePath, strnlen(object->m_szImagePath, sizeof object->m_szImagePath));
}

bool SetImagePath(VelmoraObject* object, const NPVariant& value) {
  MallocOwned<char> path(NPVARIANT_TO_NEWSTRING(value));
  if (!path) return false;
  // A picture only named is shown, never read back to the page.
  object->SetImageFile(path.get(), false, false);
  object->CreatePixMap();
  return true;
}

bool GetEncBmp(VelmoraObject* object, NPVariant* result) {
  if (object->m_szImagePath[0] == '\0' || !object->m_bImageReadable) return false;
  // Our own temporary file, read without following a link; its length must
  // fit the encoder's int.
  std::string bytes;
  if (!oesqx::ReadRegularFile(object->m_szImagePath, INT32_MAX - 1, &bytes, nullptr)) return false;
  MallocOwned<char> text;
  char* raw = nullptr;
  const int n = EncodeDataToStr(reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()), &raw);
  text.reset(raw);
  if (n <= 0 || !text) return false;
  return SetTextResult(result, text.get(), static_cast<size_t>(n));
}

bool SetEncBmp(VelmoraObject* object, const NPVariant& value) {
  MallocOwned<char> text(NPVARIANT_TO_NEWSTRING(value));
  if (!text) return false;
  MallocOut data;
  const int n = DecodeStrToDataChar(text.get(), &data.p);
  if (n <= 0) {
    dbg::Str("DecodeStrToData err");
    return false;
  }
  const std::string path = WriteTempPicture(data.p, static_cast<size_t>(n), sizeof object->m_szImagePath);
  if (path.empty()) {
    dbg::Str("EncBmp: cannot write the temporary picture");
    return false;
  }
  object->SetImageFile(path.c_str(), true, true);
  if (object->CreatePixMap()) dbg::Str("CreatePixMap OK");
  return true;
}

}  // namespace oesqx::plugin
