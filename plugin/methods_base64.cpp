// Script methods: Base64 of texts and files. Files are read only when they
// are regular files and written as a whole new file renamed into place, so
// a planted link is replaced rather than written through and a failed write
// leaves the old file whole.
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/atomic_file.h"
#include "common/data_arg.h"
#include "common/debuglog.h"
#include "plugin/file_chooser.h"
#include "plugin/methods.h"
#include "plugin/script_bytes.h"

namespace oesqx::plugin::script {
namespace {

// DecodeBase64ToFile: the file cannot be written / the dialog was cancelled.
constexpr int kCannotWrite = 135;
constexpr int kCancelled = 154;

// Mode of a file the page saves: that of the regular file it replaces, or
// the usual mode of a user's document.
unsigned ModeForSaving(const std::string& path) {
  struct stat st = {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 0777;
  return 0644;
}

}  // namespace

MethodResult DecodeBase64(const MethodCall& call) {
  return MethodResult::Text(DecodedArg(call, 0).c_str());  // up to the first zero byte
}

MethodResult DecodeBase64ToFile(const MethodCall& call) {
  const std::string bytes = DecodedArg(call, 0);
  std::string path = call.CText(1);
  if (path.empty()) {
    switch (ChooseFile(ChooserMode::kSave, "文件保存", &path)) {
      case ChooserOutcome::kChosen: break;
      case ChooserOutcome::kNoName: return MethodResult::Number(kCannotWrite);
      case ChooserOutcome::kCancelled: return MethodResult::Number(kCancelled);
    }
  }
  if (!ReplaceFileAtomically(path, bytes.data(), bytes.size(), ModeForSaving(path))) {
    dbg::Str("DecodeBase64ToFile: cannot write the file");
    return MethodResult::Number(kCannotWrite);
  }
  return MethodResult::Number(0);
}

MethodResult EncodeBase64(const MethodCall& call) {
  const char* text = call.CText(0);
  return Base64Result(text, std::strlen(text));
}

MethodResult EncodeBase64FromFile(const MethodCall& call) {
  std::string path = call.CText(0);
  if (path.empty() && ChooseFile(ChooserMode::kOpen, "文件选择", &path) != ChooserOutcome::kChosen) {
    return MethodResult::EmptyText();
  }
  std::vector<uint8_t> data;
  if (ReadFileArg(path.c_str(), kMaxDataArgFile, &data) != DataArgStatus::kOk) {
    dbg::Str("EncodeBase64FromFile: cannot read the file");
    return MethodResult::EmptyText();
  }
  return Base64Result(data.data(), data.size());
}

}  // namespace oesqx::plugin::script
