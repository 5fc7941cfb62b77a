// Script methods: a seal from the page saved to a file or put on the key.
#include <string>

#include "common/atomic_file.h"
#include "common/debuglog.h"
#include "keys/keys.h"
#include "plugin/file_chooser.h"
#include "plugin/methods.h"
#include "plugin/script_bytes.h"

namespace oesqx::plugin::script {
namespace {

// Seal data is never shorter than this.
constexpr size_t kMinSealSize = 64;

// DecodeSealToFile: no file was written (chooser cancelled, no display, or
// the file could not be written).
constexpr int kNotSaved = 247;

// DecodeSealToCard: the seal was not written to the key (the write failed,
// or the key in use is of a kind whose seal object this system does not
// write). The seal object the key held stays as it was.
constexpr int kNotWrittenToKey = -111;

// A seal file the user saves is an ordinary file of theirs.
constexpr unsigned kSealFileMode = 0644;

}  // namespace

MethodResult DecodeSealToFile(const MethodCall& call) {
  const std::string seal = DecodedArg(call, 0);
  if (seal.size() < kMinSealSize) {
    dbg::Str("DecodeSealToFile seal err");
    return MethodResult::Number(kArgErrorCode);
  }
  std::string path = call.CText(1);
  if (path.empty() && ChooseFile(ChooserMode::kSave, "印章保存", &path) != ChooserOutcome::kChosen) {
    return MethodResult::Number(kNotSaved);
  }
  // A new file renamed into place: a link planted at the path is replaced,
  // never written through, and a failed write leaves the old file whole.
  if (!ReplaceFileAtomically(path, seal.data(), seal.size(), kSealFileMode)) {
    dbg::Str("DecodeSealToFile filename err");
    return MethodResult::Number(kNotSaved);
  }
  return MethodResult::Number(0);
}

MethodResult DecodeSealToCard(const MethodCall& call) {
  const std::string seal = DecodedArg(call, 0);
  if (seal.size() < kMinSealSize) {
    dbg::Str("DecodeSealToCard seal err");
    return MethodResult::Number(kArgErrorCode);
  }
  // Refused before the key is touched: the object cannot hold it.
  if (seal.size() > OESQX_SKF_SEAL_MAX_DATA) {
    dbg::Str("DecodeSealToCard seal too long");
    return MethodResult::Number(kArgErrorCode);
  }
  const int init = InitCardInforamtion();
  if (init != 0) return MethodResult::Number(init);
  if (g_nCardType != OESQX_CARD_SKF) {
    dbg::Str("DecodeSealToCard not an SKF key");
    return MethodResult::Number(kNotWrittenToKey);
  }
  const int written = SKFCertWriteData(OESQX_SKF_SEAL_OBJECT, OESQX_SKF_SEAL_FILE_SIZE, AsBytes(seal),
                                       static_cast<int>(seal.size()));
  if (written != static_cast<int>(seal.size())) {
    dbg::Str("DecodeSealToCard write err");
    return MethodResult::Number(kNotWrittenToKey);
  }
  return MethodResult::Number(0);
}

}  // namespace oesqx::plugin::script
