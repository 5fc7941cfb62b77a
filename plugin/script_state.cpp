/*
 * Keeps one object's seal description, picture path and decoded pixbuf. SetImageFile records a
 * path and CreatePixMap then loads it. Replacing the path or destroying the state first deletes a
 * file marked temporary.
 */
#include "plugin/script_state.h"

#include <unistd.h>

#include <cstring>
#include <new>

#include "common/debuglog.h"
#include "plugin/image_buf.h"

namespace oesqx::plugin {

ScriptState::ScriptState() {
  // Allocated with nothrow; a failed allocation shows as a null m_pSealInfo, which _Allocate
  // checks.
  m_pSealInfo = new (std::nothrow) SEAL_PROP_INFO();
  std::memset(m_szImagePath, 0, sizeof m_szImagePath);
}

ScriptState::~ScriptState() {
  delete m_pSealInfo;
  if (m_pPixbuf != nullptr) g_object_unref(m_pPixbuf);
  DropTempFile();
}

void ScriptState::DropTempFile() {
  // Only a file this object marked temporary is unlinked; a file the page named is left in place.
  if (m_bTempImage && m_szImagePath[0] != '\0') unlink(m_szImagePath);
  m_bTempImage = false;
}

void ScriptState::SetImageFile(const char* path, bool temporary, bool readable) {
  // The old temporary file is deleted before its path is overwritten, because after this its name
  // would be lost.
  DropTempFile();
  std::memset(m_szImagePath, 0, sizeof m_szImagePath);
  // strncpy into the zeroed 300-byte buffer keeps at most 299 bytes, and the buffer always ends in
  // a zero.
  std::strncpy(m_szImagePath, path, sizeof m_szImagePath - 1);
  m_bTempImage = temporary;
  m_bImageReadable = readable;
}

bool ScriptState::CreatePixMap() {
  if (m_pPixbuf != nullptr) g_object_unref(m_pPixbuf);
  m_pPixbuf = nullptr;
  m_nImgWidth = 0;
  m_nImgHeight = 0;
  // An empty path clears the picture, asks for a redraw and counts as success.
  if (m_szImagePath[0] == '\0') {
    PictureChanged();
    dbg::Str("No imgfile");
    return true;
  }
  int w = 0, h = 0;
  bool alpha = false;
  m_pPixbuf = createImgBuf(m_szImagePath, w, h, alpha);
  if (m_pPixbuf == nullptr) {
    // Dropping the path also deletes a temporary file and clears readability; this path asks for
    // no redraw.
    SetImageFile("", false, false);
    dbg::Str("Imgfile load failed");
    return false;
  }
  m_nImgWidth = w;
  m_nImgHeight = h;
  m_bImgAlpha = alpha;
  dbg::Str("imgfile load ok");
  PictureChanged();
  return true;
}

}  // namespace oesqx::plugin
