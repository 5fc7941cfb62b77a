#include "plugin/image_buf.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/byte_reader.h"
#include "common/debuglog.h"
#include "image/picture_limits.h"

namespace {

constexpr size_t kReadChunk = 64 * 1024;

struct SizeCheck {
  bool too_large = false;
};

// Runs once the loader knows the picture's size, before it allocates the
// pixels; a size of 0 by 0 makes the loader stop with an error.
void OnSizePrepared(GdkPixbufLoader* loader, gint width, gint height, gpointer data) {
  if (oesqx::image::PictureSizeAllowed(width, height)) return;
  static_cast<SizeCheck*>(data)->too_large = true;
  gdk_pixbuf_loader_set_size(loader, 0, 0);
}

// A BMP's claims checked before its module sees it: that module sizes
// buffers from the header before it reports the picture's size. The pixels
// must start inside the file and the size must be within the bound.
bool BmpHeaderAcceptable(oesqx::ByteReader head, off_t file_size) {
  // The file header ends with the pixels' offset; the info header's size
  // and the sides follow it.
  uint32_t pixels_at = 0;
  if (!head.Seek(10) || !head.ReadU32(&pixels_at)) return false;
  if (pixels_at < 26 || pixels_at > file_size) return false;
  // The info header must be one of the known sizes and lie before the
  // pixels: the module allocates what the header size says.
  uint32_t header_size = 0;
  if (!head.ReadU32(&header_size)) return false;
  static constexpr uint32_t kHeaderSizes[] = {12, 16, 40, 52, 56, 64, 108, 124};
  if (std::find(std::begin(kHeaderSizes), std::end(kHeaderSizes), header_size) == std::end(kHeaderSizes) ||
      14 + header_size > pixels_at) {
    return false;
  }
  long long width, height;
  if (header_size == 12) {  // the old core header: 16-bit sides
    uint16_t w = 0, h = 0;
    if (!head.ReadU16(&w) || !head.ReadU16(&h)) return false;
    width = w;
    height = h;
  } else {
    int32_t w = 0, h = 0;
    if (!head.ReadI32(&w) || !head.ReadI32(&h)) return false;
    width = w;
    height = h;
    if (height < 0) height = -height;  // rows stored top-down
  }
  return oesqx::image::PictureSizeAllowed(width, height);
}

// The loader for the file's format, from its first bytes. Only the formats
// seal pictures come in are decoded; the loader's other modules (vector
// pictures that may fetch other files, icon and animation formats) are never
// offered a page's bytes.
const char* PictureType(int fd, off_t file_size) {
  unsigned char head[26] = {};
  if (pread(fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head)) return nullptr;
  if (head[0] == 'B' && head[1] == 'M') {
    return BmpHeaderAcceptable(oesqx::ByteReader(head, sizeof head), file_size) ? "bmp" : nullptr;
  }
  if (std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0) return "png";
  if (head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return "jpeg";
  if (std::memcmp(head, "GIF87a", 6) == 0 || std::memcmp(head, "GIF89a", 6) == 0) return "gif";
  if (std::memcmp(head, "II*\0", 4) == 0 || std::memcmp(head, "MM\0*", 4) == 0) return "tiff";
  return nullptr;
}

// Feeds the file to a loader. Only regular files are read: a FIFO or a
// device would block or never end.
GdkPixbuf* DecodeFile(const char* path) {
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    oesqx::dbg::Str("createImgBuf: cannot open the picture file");
    return nullptr;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    oesqx::dbg::Str("createImgBuf: not a regular file");
    return nullptr;
  }
  const char* type = PictureType(fd, st.st_size);
  GdkPixbufLoader* loader = type != nullptr ? gdk_pixbuf_loader_new_with_type(type, nullptr) : nullptr;
  if (loader == nullptr) {
    close(fd);
    oesqx::dbg::Str("createImgBuf: not a picture format for seals");
    return nullptr;
  }
  SizeCheck check;
  g_signal_connect(loader, "size-prepared", G_CALLBACK(OnSizePrepared), &check);
  GError* error = nullptr;
  bool fed = true;
  std::vector<guchar> buffer(kReadChunk);
  for (;;) {
    const ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (!gdk_pixbuf_loader_write(loader, buffer.data(), static_cast<gsize>(n), &error)) {
      fed = false;
      break;
    }
  }
  close(fd);
  // Closing also reports a picture that ended early.
  const bool closed = gdk_pixbuf_loader_close(loader, fed ? &error : nullptr);
  GdkPixbuf* pixbuf = nullptr;
  if (check.too_large) {
    oesqx::dbg::Str("createImgBuf: picture too large");
  } else if (!fed || !closed) {
    oesqx::dbg::Str(error != nullptr ? error->message : "createImgBuf: cannot decode the picture");
  } else {
    pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    if (pixbuf != nullptr) g_object_ref(pixbuf);
  }
  if (error != nullptr) g_error_free(error);
  g_object_unref(loader);
  return pixbuf;
}

// The requested side computed from the other, in single precision, or -1
// when it would not fit the bound.
int ScaledSide(int requested_other, int picture_other, int picture_side) {
  const float f = static_cast<float>(requested_other) / static_cast<float>(picture_other) *
                  static_cast<float>(picture_side);
  if (!(f >= 1.0f && f <= static_cast<float>(oesqx::image::kMaxPicturePixels))) return -1;
  return static_cast<int>(f);
}

void WhitenPureBlack(GdkPixbuf* pixbuf) {
  const int w = gdk_pixbuf_get_width(pixbuf);
  const int h = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  for (int y = 0; y < h; ++y) {
    guchar* p = pixels + static_cast<size_t>(y) * stride;
    for (int x = 0; x < w; ++x, p += channels) {
      if (p[0] == 0 && p[1] == 0 && p[2] == 0) p[0] = p[1] = p[2] = 255;
    }
  }
}

}  // namespace

GdkPixbuf* createImgBuf(const char* path, int& width, int& height, bool& has_alpha) {
  if (path == nullptr) return nullptr;
  GdkPixbuf* source = DecodeFile(path);
  if (source == nullptr) return nullptr;
  const int pw = gdk_pixbuf_get_width(source);
  const int ph = gdk_pixbuf_get_height(source);
  if (pw <= 0 || ph <= 0) {
    oesqx::dbg::Str("error image");
    g_object_unref(source);
    return nullptr;
  }
  int tw = width, th = height;
  if (tw == 0 && th == 0) {
    tw = pw;
    th = ph;
  } else if (tw == 0) {
    tw = ScaledSide(th, ph, pw);
  } else if (th == 0) {
    th = ScaledSide(tw, pw, ph);
  }
  if (!oesqx::image::PictureSizeAllowed(pw, ph) || !oesqx::image::PictureSizeAllowed(tw, th)) {
    oesqx::dbg::Str("createImgBuf: picture too large");
    g_object_unref(source);
    return nullptr;
  }
  const bool alpha = gdk_pixbuf_get_has_alpha(source);
  GdkPixbuf* target = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, tw, th);
  if (target == nullptr) {
    oesqx::dbg::Str("createImgBuf: out of memory");
    g_object_unref(source);
    return nullptr;
  }
  gdk_pixbuf_scale(source, target, 0, 0, tw, th, 0, 0, static_cast<double>(tw) / pw,
                   static_cast<double>(th) / ph, GDK_INTERP_BILINEAR);
  WhitenPureBlack(target);
  g_object_unref(source);
  width = tw;
  height = th;
  has_alpha = alpha;
  return target;
}
