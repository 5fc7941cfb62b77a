// What one script object keeps between calls: the seal description page
// script fills in and the current seal picture. The NPAPI object is one;
// a page object of the browser bridge is another. Properties and methods
// work on this state only, never on browser types.
#ifndef OESQX_PLUGIN_SCRIPT_STATE_H
#define OESQX_PLUGIN_SCRIPT_STATE_H

#include <gdk-pixbuf/gdk-pixbuf.h>

// The seal description page script fills in; plain storage. Text fields are
// NUL-terminated bytes as script gave them; their last byte is always zero.
struct SEAL_PROP_INFO {
  char cSealCode[16];
  char cSealName[60];
  char cSealUnit[60];
  unsigned char byType;
  char cCreateDate[10];
  char cStartDate[10];
  char cEndDate[10];
  int nSealWidth;
  int nSealHeight;
  bool blVerifyMode;
};

namespace oesqx::plugin {

class ScriptState {
 public:
  ScriptState();
  // Frees the description and the picture and deletes a temporary picture
  // file.
  virtual ~ScriptState();
  ScriptState(const ScriptState&) = delete;
  ScriptState& operator=(const ScriptState&) = delete;

  // Loads m_szImagePath (at its own size) and asks for a redraw. False
  // when a named picture could not be loaded: the path (and a temporary
  // file) is then dropped.
  bool CreatePixMap();

  // Replaces the picture by the file at `path` (at most 299 bytes kept);
  // `temporary`: this object wrote it and deletes it; `readable`: page
  // script may read its bytes back (EncBmp, GetPreviewImg).
  void SetImageFile(const char* path, bool temporary, bool readable);

  // Null only when the description could not be allocated.
  SEAL_PROP_INFO* m_pSealInfo = nullptr;
  char m_szImagePath[300];
  bool m_bTempImage = false;
  GdkPixbuf* m_pPixbuf = nullptr;
  int m_nImgWidth = 0;
  int m_nImgHeight = 0;
  bool m_bImgAlpha = false;
  // The page supplied the picture's bytes itself (EncBmp) or the user chose
  // it in a dialog, so handing it back discloses nothing. A picture only
  // named by path stays unread.
  bool m_bImageReadable = false;

 protected:
  // The picture changed: the plug-in redraws its window; elsewhere nothing.
  virtual void PictureChanged() {}

 private:
  void DropTempFile();
};

}  // namespace oesqx::plugin

#endif
