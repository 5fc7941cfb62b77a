// Loading the key drivers: configured and default paths, candidate lists,
// missing entry points, loading once, the XTM middleware's folder.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>

#include "common/config.h"
#include "key_test_support.h"

namespace oesqx::test {
namespace {

namespace fs = std::filesystem;

// The file a loaded function comes from.
std::string FileOf(void* fn) {
  Dl_info info{};
  if (fn == nullptr || ::dladdr(fn, &info) == 0 || info.dli_fname == nullptr) return "";
  return info.dli_fname;
}

std::string Cwd() {
  char buf[PATH_MAX];
  return ::getcwd(buf, sizeof(buf)) != nullptr ? buf : "";
}

class KeyLoader : public ::testing::Test {
 protected:
  void SetUp() override {
    cwd_ = Cwd();
    FreeCertDriver();
    Clear();
  }
  void TearDown() override {
    FreeCertDriver();
    Clear();
    ASSERT_EQ(::chdir(cwd_.c_str()), 0);
    config::ResetForTest();
  }
  static void Clear() {
    for (auto& s : g_oSKFDll) s[0] = '\0';
    for (auto& s : g_cPKCSDll) s[0] = '\0';
    g_cXTMDll[0] = g_cXTMAppName[0] = '\0';
    g_cSealServAddr[0] = g_cSealPubServAddr[0] = '\0';
    config::ResetForTest();
  }
  // Copies a driver to <root><fixed>.
  std::string Place(const char* lib, const std::string& fixed) {
    const std::string path = root_.path() + fixed;
    fs::create_directories(fs::path(path).parent_path());
    fs::copy_file(lib, path, fs::copy_options::overwrite_existing);
    return path;
  }
  void WriteConfig(const std::string& text) {
    const std::string path = root_.File("tmp/plugin.ini");
    WriteFile(path, text);
    ::chmod(path.c_str(), 0600);
  }

  std::string cwd_;
  PathRoot root_;
};

TEST_F(KeyLoader, DefaultSkfNameIsSearchedInTheFixedFolders) {
  for (const char* dir : {"/usr/lib/", "/usr/lib64/", "/opt/VRTA/quorix/"}) {
    SCOPED_TRACE(dir);
    FreeCertDriver();
    Clear();
    fs::remove_all(root_.path() + "/usr");
    fs::remove_all(root_.path() + "/opt");
    const std::string placed = Place(OESQX_SOFTSKF_LIB, std::string(dir) + "libskf.so");
    LoadCertDriver();
    EXPECT_STREQ(g_oSKFDll[0], "libskf.so");
    EXPECT_STREQ(g_cPKCSDll[0], "libp11.so");
    EXPECT_EQ(FileOf(reinterpret_cast<void*>(g_oSKFFunc[0].SKF_EnumDev)), placed);
  }
}

TEST_F(KeyLoader, CandidatesAreTriedInOrderAndTheStringIsKept) {
  Place(OESQX_SOFTSKF_LIB, "/opt/VRTA/quorix/first.so");
  // A bare name first (found in the third folder), then an absolute path.
  const std::string both = std::string("first.so;") + OESQX_SOFTSKF_LIB;
  oesqx::CopySetting(g_oSKFDll[3], sizeof(g_oSKFDll[3]), both.c_str());
  LoadSKFDrv(3);
  EXPECT_EQ(FileOf(reinterpret_cast<void*>(g_oSKFFunc[3].SKF_EnumDev)),
            root_.path() + "/opt/VRTA/quorix/first.so");
  EXPECT_EQ(std::string(g_oSKFDll[3]), both);

  // Missing files and libraries without the mandatory functions are passed
  // over for the next candidate.
  const std::string skipping = std::string("missing.so;") + OESQX_XTM_STANDIN_LIB + ";" +
                               OESQX_SOFTSKF_LIB;
  oesqx::CopySetting(g_oSKFDll[3], sizeof(g_oSKFDll[3]), skipping.c_str());
  LoadSKFDrv(3);
  EXPECT_EQ(FileOf(reinterpret_cast<void*>(g_oSKFFunc[3].SKF_EnumDev)),
            fs::canonical(OESQX_SOFTSKF_LIB).string());
  EXPECT_NE(g_oSKFFunc[3].SKF_ECCSignData, nullptr);

  // A PKCS#11 candidate without C_Initialize is skipped; nothing else loads.
  oesqx::CopySetting(g_cPKCSDll[2], sizeof(g_cPKCSDll[2]), OESQX_SOFTSKF_LIB);
  LoadPKCSDrv(2);
  EXPECT_EQ(g_oPKCSFunc[2].hDll, nullptr);
  // An out-of-range slot does nothing.
  LoadSKFDrv(32);
  LoadPKCSDrv(8);
}

TEST_F(KeyLoader, ConfigurationIsReadAndDriversLoadOnce) {
  WriteConfig(std::string("SKF_DLL_PATH0=") + OESQX_SOFTSKF_LIB +
              "\nPKCS_DLL_PATH1=/usr/lib/softhsm/libsofthsm2.so\n");
  LoadCertDriver();
  ASSERT_NE(g_oSKFFunc[0].hDll, nullptr);
  ASSERT_NE(g_oPKCSFunc[1].hDll, nullptr);
  EXPECT_NE(g_oPKCSFunc[1].C_Sign, nullptr);
  void* first = g_oSKFFunc[0].hDll;
  // A second call changes nothing, even with a new configuration.
  WriteConfig("SKF_DLL_PATH0=/nowhere/libskf.so\n");
  LoadCertDriver();
  EXPECT_EQ(g_oSKFFunc[0].hDll, first);
  FreeCertDriver();
  EXPECT_EQ(g_oSKFFunc[0].hDll, nullptr);
  EXPECT_EQ(g_oPKCSFunc[1].hDll, nullptr);
  EXPECT_EQ(g_blHasLoadCertDrv, 0);
  Clear();
  WriteConfig(std::string("SKF_DLL_PATH0=") + OESQX_SOFTSKF_LIB + "\n");
  LoadCertDriver();
  EXPECT_NE(g_oSKFFunc[0].hDll, nullptr);
}

TEST_F(KeyLoader, DefaultXtmLoadKeepsItsFolderCurrent) {
  const std::string folder = root_.path() + "/opt/sdt_cdm/lib";
  // Not there: the current folder is given back.
  LoadXTMDrv();
  EXPECT_EQ(g_hXTMDll, nullptr);
  EXPECT_EQ(Cwd(), cwd_);

  Place(OESQX_XTM_STANDIN_LIB, "/opt/sdt_cdm/lib/libXTMidWare.so");
  LoadXTMDrv();
  ASSERT_NE(g_hXTMDll, nullptr);
  EXPECT_NE(XTMW_SignEx, nullptr);
  EXPECT_EQ(Cwd(), fs::canonical(folder).string());
  EXPECT_STREQ(g_cXTMAppName, "RIDO_SEAL_ZIDAVIREZ");
}

}  // namespace
}  // namespace oesqx::test
