// The object page script sees: twelve properties (a seal description and the
// current seal picture) and the methods of the name table.
#ifndef OESQX_PLUGIN_SCRIPT_OBJECT_H
#define OESQX_PLUGIN_SCRIPT_OBJECT_H

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "plugin/npapi_decls.h"

class CTestPlug;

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

class VelmoraObject : public NPObject {
 public:
  explicit VelmoraObject(NPP npp);
  // Frees the description and the picture and deletes a temporary picture
  // file.
  ~VelmoraObject();
  VelmoraObject(const VelmoraObject&) = delete;
  VelmoraObject& operator=(const VelmoraObject&) = delete;

  // Loads m_szImagePath for the window (its own size) and asks for a
  // redraw. False when a named picture could not be loaded: the path (and a
  // temporary file) is then dropped.
  bool CreatePixMap();

  // Replaces the picture by the file at `path` (at most 299 bytes kept);
  // `temporary`: this object wrote it and deletes it; `readable`: page
  // script may read its bytes back through EncBmp.
  void SetImageFile(const char* path, bool temporary, bool readable);

  static NPClass nsJsObject;

  CTestPlug* m_pPlugin = nullptr;
  SEAL_PROP_INFO* m_pSealInfo = nullptr;
  char m_szImagePath[300];
  bool m_bTempImage = false;
  GdkPixbuf* m_pPixbuf = nullptr;
  int m_nImgWidth = 0;
  int m_nImgHeight = 0;
  bool m_bImgAlpha = false;
  // The page supplied the picture's bytes itself (EncBmp), so handing them
  // back discloses nothing. A picture only named by path stays unread.
  bool m_bImageReadable = false;

 private:
  void DropTempFile();
};

#endif
