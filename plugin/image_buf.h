// Decoding a picture file for the plug-in window.
#ifndef OESQX_PLUGIN_IMAGE_BUF_H
#define OESQX_PLUGIN_IMAGE_BUF_H

#include <gdk-pixbuf/gdk-pixbuf.h>

// Decodes the regular file at `path` (a BMP, PNG, JPEG, GIF or TIFF
// picture) into a new RGB picture (owned by the
// caller) of the requested size: both 0 keeps the picture's own size, one 0
// keeps the aspect ratio. Pure black pixels become white. On return `width`
// and `height` hold the size built and `has_alpha` whether the source had
// alpha. Null when the file cannot be decoded, has an empty side, or the
// picture or the requested size exceeds the window picture bound (checked
// before any pixels are allocated).
GdkPixbuf* createImgBuf(const char* path, int& width, int& height, bool& has_alpha);

#endif
