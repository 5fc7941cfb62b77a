// The current seal picture: named by path (ImagePath) or supplied as
// compressed text (EncBmp, kept in a private temporary file), decoded for
// the window.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/atomic_file.h"
#include "common/compress.h"
#include "common/debuglog.h"
#include "common/malloc_ptr.h"
#include "common/names.h"
#include "plugin/properties.h"

namespace {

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

namespace oesqx::plugin {

bool GetImagePath(ScriptState& object, ScriptValue* result) {
  *result = ScriptValue::Text(
      std::string(object.m_szImagePath, strnlen(object.m_szImagePath, sizeof object.m_szImagePath)));
  return true;
}

bool SetImagePath(ScriptState& object, const ScriptValue& value) {
  if (!value.IsText()) return false;
  // A picture only named is shown, never read back to the page.
  object.SetImageFile(value.CText(), false, false);
  object.CreatePixMap();
  return true;
}

bool GetEncBmp(ScriptState& object, ScriptValue* result) {
  if (object.m_szImagePath[0] == '\0' || !object.m_bImageReadable) return false;
  // Our own temporary file, read without following a link; its length must
  // fit the encoder's int.
  std::string bytes;
  if (!oesqx::ReadRegularFile(object.m_szImagePath, INT32_MAX - 1, &bytes, nullptr)) return false;
  MallocOwned<char> text;
  char* raw = nullptr;
  const int n = EncodeDataToStr(reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()), &raw);
  text.reset(raw);
  if (n <= 0 || !text) return false;
  *result = ScriptValue::Text(std::string(text.get(), static_cast<size_t>(n)));
  return true;
}

bool SetEncBmp(ScriptState& object, const ScriptValue& value) {
  if (!value.IsText()) return false;
  MallocOut data;
  const int n = DecodeStrToDataChar(value.CText(), &data.p);
  if (n <= 0) {
    dbg::Str("DecodeStrToData err");
    return false;
  }
  const std::string path = WriteTempPicture(data.p, static_cast<size_t>(n), sizeof object.m_szImagePath);
  if (path.empty()) {
    dbg::Str("EncBmp: cannot write the temporary picture");
    return false;
  }
  object.SetImageFile(path.c_str(), true, true);
  if (object.CreatePixMap()) dbg::Str("CreatePixMap OK");
  return true;
}

}  // namespace oesqx::plugin
