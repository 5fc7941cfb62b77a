// The small GIF a page shows as the preview of a seal picture: the picture
// is shrunk round by round until its GIF is small enough for a page.
#ifndef OESQX_PLUGIN_PREVIEW_IMAGE_H
#define OESQX_PLUGIN_PREVIEW_IMAGE_H

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <vector>

#include "image/qx_image.h"

namespace oesqx::plugin {

// Largest preview GIF a page gets unless it keeps the picture's size.
inline constexpr size_t kMaxPreviewGif = 2999;

// The preview GIF of `source` into *gif. With `keep_size` the first GIF is
// the result, at the picture's own size. Otherwise the first round scales
// the picture to about 25000 pixels (never up), and each further round to
// 0.8 times the previous factor, until the GIF holds at most
// kMaxPreviewGif bytes; sides never go below one pixel, so the rounds end.
// False when a round cannot convert, resample or encode the picture.
bool MakePreviewGif(const QxImage& source, bool keep_size, std::vector<uint8_t>* gif);

// The picture of `pixbuf` (RGB or RGBA, 8 bits a channel) as a 24-bit
// bottom-up picture, alpha dropped; empty (width 0) for another layout.
QxImage PictureFromPixbuf(GdkPixbuf* pixbuf);

}  // namespace oesqx::plugin

#endif
