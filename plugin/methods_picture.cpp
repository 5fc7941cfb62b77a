// Script methods: choosing the picture for a new seal and previewing it.
// Only a picture the page supplied itself (EncBmp) or the user chose in the
// dialog is ever handed back; one the page merely named by path is not.
#include <cstdint>
#include <string>
#include <vector>

#include "common/data_arg.h"
#include "common/debuglog.h"
#include "dialogs/dialogs.h"
#include "image/qx_image.h"
#include "plugin/file_chooser.h"
#include "plugin/methods.h"
#include "plugin/preview_image.h"
#include "plugin/script_bytes.h"

namespace oesqx::plugin::script {
namespace {

// SelectImage results.
constexpr int kPictureRefused = 135;  // no name, wrong size, not loadable
constexpr int kCancelled = 154;
constexpr int kPictureUnreadable = 247;

// Seal pictures are small: from 16 bytes to 55 KiB.
constexpr size_t kMinPictureFile = 16;
constexpr size_t kMaxPictureFile = 56320;

constexpr int kErrorBox = 2;

MethodResult PreviewText(const std::vector<uint8_t>& gif, const char* log) {
  dbg::Str(log);
  return Base64Result(gif.data(), gif.size());
}

}  // namespace

MethodResult SelectImage(const MethodCall& call) {
  ScriptState& object = call.object;
  std::string path;
  switch (ChooseFile(ChooserMode::kOpen, "印章选择对话框", &path)) {
    case ChooserOutcome::kChosen: break;
    case ChooserOutcome::kNoName: return MethodResult::Number(kPictureRefused);
    case ChooserOutcome::kCancelled: return MethodResult::Number(kCancelled);
  }
  // A cut path would name another file.
  if (path.size() >= sizeof object.m_szImagePath) {
    dbg::Str("CreateSeal err:img path too long");
    return MethodResult::Number(kPictureRefused);
  }
  std::vector<uint8_t> bytes;
  const DataArgStatus read = ReadFileArg(path.c_str(), kMaxPictureFile, &bytes);
  if (read == DataArgStatus::kUnreadable) {
    dbg::Str("CreateSeal err:img file err");
    return MethodResult::Number(kPictureUnreadable);
  }
  if (read == DataArgStatus::kTooLarge || bytes.size() < kMinPictureFile) {
    ::MessageBox(nullptr, kErrorBox, "图像文件大小不正确，请确保图像在55KB以下");
    dbg::Str("CreateSeal err:img size err");
    return MethodResult::Number(kPictureRefused);
  }
  // The user chose it: the page may have it back.
  object.SetImageFile(path.c_str(), false, true);
  return MethodResult::Number(object.CreatePixMap() ? 0 : kPictureRefused);
}

MethodResult GetPreviewImg(const MethodCall& call) {
  const ScriptState& object = call.object;
  const bool keep_size = call.IsNumber(0) && call.Number(0) != 0;
  if (object.m_szImagePath[0] == '\0') {
    dbg::Str("GetPreviewImg err:no img");
    return MethodResult::EmptyText();
  }
  if (!object.m_bImageReadable) {
    dbg::Str("GetPreviewImg err:img only named by the page");
    return MethodResult::EmptyText();
  }
  std::vector<uint8_t> gif;
  // First from the file, as it is now.
  std::vector<uint8_t> file;
  QxImage picture;
  if (ReadFileArg(object.m_szImagePath, kMaxDataArgFile, &file) == DataArgStatus::kOk &&
      picture.Decode(file.data(), static_cast<uint32_t>(file.size()), QXIMAGE_FORMAT_UNKNOWN)) {
    if (MakePreviewGif(picture, keep_size, &gif)) return PreviewText(gif, "GetPreviewImg OK");
  } else {
    dbg::Str("GetPreviewImg load img Err");
  }
  // Then from the picture the window shows.
  if (object.m_pPixbuf == nullptr) {
    dbg::Str("GetPreviewImg Err");
    return MethodResult::EmptyText();
  }
  if (!MakePreviewGif(PictureFromPixbuf(object.m_pPixbuf), keep_size, &gif)) {
    dbg::Str("GetPreviewImg Err2");
    return MethodResult::EmptyText();
  }
  return PreviewText(gif, "GetPreviewImg OK2");
}

}  // namespace oesqx::plugin::script
