/*
 * Builds the benchmark inputs: a seal file made from the sample picture, copies of it re-saved
 * with distinct key factors, scratch folders, and an opened software key. SampleSealFile draws the
 * picture, wraps its rows in a 24-bit DIB header, creates one official seal through CSealOperator
 * and returns the saved bytes. ResavedSealFiles loads those bytes and saves them again and again,
 * keeping a copy only when the header's key factor is new. OpenSoftKey puts the key in a
 * ScratchDir folder and keeps its outcome in a static, so only the first call does the work.
 */
#include "bench/bench_fixtures.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "image/dib.h"
#include "image/qx_image.h"
#include "keys/key_internal.h"
#include "keys/keys.h"
#include "seal/seal_operator.h"
#include "tools/oesqx/sample_picture.h"
#include "tools/softskf/create.h"

namespace oesqx::bench {

namespace fs = std::filesystem;

std::vector<uint8_t> SampleSealFile(const char* id, uint32_t side) {
  const sample::Picture24 p = sample::DrawSealPicture(side);
  BITMAPINFO info{};
  info.bmiHeader =
      image::MakeDib24Header(static_cast<int32_t>(p.width), static_cast<int32_t>(p.height));
  QxImage picture;
  picture.CreateFromData(&info, sizeof(BITMAPINFOHEADER), p.rows.data(),
                         static_cast<unsigned>(p.rows.size()));
  CSealOperator op;
  op.CreateNewSeal(SEAL_KIND_OFFICIAL, id, id, nullptr, nullptr, 0, 0, 0, 24, &picture, false,
                   false, 0, 0, 0);
  unsigned char* out = nullptr;
  const int n = op.SaveData(&out, 0);
  // A zero or negative size from SaveData gives an empty vector instead of a negative range, and
  // out is freed either way.
  std::vector<uint8_t> bytes(out, out + (n > 0 ? n : 0));
  std::free(out);
  return bytes;
}

std::vector<std::vector<uint8_t>> ResavedSealFiles(const std::vector<uint8_t>& file, size_t count) {
  std::vector<std::vector<uint8_t>> files;
  CSealOperator op;
  if (op.LoadData(file.data(), static_cast<int>(file.size())) <= 0) return files;
  // Each save draws a key factor (1 to 127); keep the files whose factor
  // is new.
  std::set<uint8_t> factors;
  // The cap of 10000 attempts ends the loop when fewer than count distinct factors turn up, so the
  // result can be shorter than count. A null header counts as factor 0, so at most one such save
  // is kept.
  for (int attempt = 0; attempt < 10000 && files.size() < count; ++attempt) {
    unsigned char* out = nullptr;
    const int n = op.SaveData(&out, 0);
    const uint8_t factor = op.GetFileHeader() != nullptr ? op.GetFileHeader()->bKeyFactor : 0;
    if (n > 0 && factors.insert(factor).second) files.emplace_back(out, out + n);
    std::free(out);
  }
  return files;
}

std::string ScratchDir(const char* name) {
  const std::string dir = fs::temp_directory_path() /
                          (std::string("oesqx_bench_") + name + "_" + std::to_string(::getpid()));
  // Clearing first means files left by an earlier process with the same id do not carry over into
  // this run.
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

bool OpenSoftKey() {
  static int state = 0;
  if (state != 0) return state > 0;
  // The state is set to -1 before any work, so every early return below stays recorded as a
  // failure and later calls return false without trying again.
  state = -1;
  const std::string dir = ScratchDir("softkey");
  softkey::NewKey spec;
  spec.cert.common_name = "Bench";
  std::string error;
  if (!softkey::CreateKey(dir, spec, &error)) return false;
  ::setenv("OESQX_SOFTKEY_DIR", dir.c_str(), 1);
  g_blHasLoadCertDrv = 1;
  oesqx::CopySetting(g_oSKFDll[0], sizeof(g_oSKFDll[0]), OESQX_SOFTSKF_LIB);
  LoadSKFDrv(0);
  // All three steps must pass: the card information is read, the card type is SKF, and the login
  // with this PIN succeeds. Otherwise the state stays -1.
  if (InitCardInforamtion() != 0 || g_nCardType != OESQX_CARD_SKF || CertLogin("123456") != 0)
    return false;
  state = 1;
  return true;
}

}  // namespace oesqx::bench
