// The key commands: create a software key, show the key in use, put and
// get its seal object, change or unblock its PIN, name its user. All but
// "create" go through the library's key functions.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/settings.h"
#include "keys/keys.h"
#include "tools/oesqx/commands.h"

namespace oesqx::cli {

namespace {

constexpr char kSealObject[] = "QXSeal";
constexpr uint32_t kSealFileSize = 30000;

const char* Describe(int code) {
  switch (code) {
    case -102: return "PIN entry cancelled";
    case -200: return "no key found";
    case -201: return "wrong PIN";
    case -202: return "the key's certificate cannot be read";
    case -205: return "more than one PKCS#11 token present";
    case -206: return "no driver library";
    case -209: return "the key refused the operation";
    case -211: return "no seal data on the key";
    case -405: return "PIN locked";
    case -6: return "the key's driver lacks this function";
    default: return "key operation failed";
  }
}

int Fail(const char* what, int code) {
  std::fprintf(stderr, "oesqx: %s: %s (%d)\n", what, Describe(code), code);
  return 1;
}

// Opens the key; only SKF keys offer the administration commands.
int OpenKey(bool skf_only) {
  const int rc = InitCardInforamtion();
  if (rc != 0) return Fail("key", rc);
  if (skf_only && g_nCardType != OESQX_CARD_SKF) {
    std::fprintf(stderr, "oesqx: the key in use is not an SKF key\n");
    return 1;
  }
  return 0;
}

int Info() {
  if (int rc = OpenKey(true)) return rc;
  char text[OESQX_KEY_INFO_SIZE];
  const int rc = SKFGetInfos(text);
  if (rc != 0) return Fail("key info", rc);
  std::printf("%s\n", text);
  return 0;
}

int User() {
  if (int rc = OpenKey(false)) return rc;
  char name[256] = {}, serial[256] = {}, issuer[256] = {}, dn[4096] = {};
  const int rc = CertGetUser(nullptr, name, serial, issuer, dn);
  if (rc != 0) return Fail("key user", rc);
  std::printf("user: %s\nserial: %s\nissuer: %s\nsubject: %s\n", name, serial, issuer, dn);
  return 0;
}

int PutSeal(const char* path, const char* pin) {
  std::vector<unsigned char> data;
  if (!ReadWholeFile(path, &data)) return 1;
  if (data.empty() || data.size() > kSealFileSize - 4) {
    std::fprintf(stderr, "oesqx: %s: a seal object holds 1 to %u bytes\n", path, kSealFileSize - 4);
    return 1;
  }
  if (int rc = OpenKey(true)) return rc;
  if (pin != nullptr) {
    const int rc = SKFLogin(pin);
    if (rc != 0) return Fail("key put-seal", rc);
  }
  const int n = SKFCertWriteData(kSealObject, kSealFileSize, data.data(), static_cast<int>(data.size()));
  if (n != static_cast<int>(data.size())) {
    std::fprintf(stderr, "oesqx: key put-seal: the seal object was not written (the previous one is kept)\n");
    return 1;
  }
  std::printf("wrote %d bytes to the key\n", n);
  return 0;
}

int GetSeal(const char* path) {
  if (int rc = OpenKey(false)) return rc;
  unsigned char* data = nullptr;
  uint32_t len = 0;
  const int rc = CertReadSeal(nullptr, &data, &len);
  if (rc != 0) return Fail("key get-seal", rc);
  const bool ok = WriteWholeFile(path, data, len);
  std::free(data);
  if (!ok) return 1;
  std::printf("read %u bytes from the key into %s\n", len, path);
  return 0;
}

int Pins(bool unblock, const char* first, const char* second) {
  if (int rc = OpenKey(true)) return rc;
  const int rc = unblock ? SKFUnblockPIN(first, second) : SKFChangePin(first, second);
  if (rc != 0) return Fail(unblock ? "key unblock" : "key change-pin", rc);
  std::printf(unblock ? "PIN unblocked\n" : "PIN changed\n");
  return 0;
}

int KeyUsage() {
  std::fprintf(stderr,
               "usage: oesqx key create DIR --sm2|--rsa --name CN [--ca CA.pem CAKEY.pem] [--pin P] "
               "[--admin-pin P]\n"
               "       oesqx key [--driver LIB] info | user | get-seal OUT | put-seal SEALFILE [--pin P]\n"
               "       oesqx key [--driver LIB] change-pin OLD NEW | unblock ADMIN-PIN NEW-PIN\n");
  return 2;
}

}  // namespace

int RunKey(int argc, char** argv) {
  if (argc >= 1 && std::strcmp(argv[0], "create") == 0) return RunKeyCreate(argc - 1, argv + 1);
  std::vector<std::string> args(argv, argv + argc);
  ReadOESServAdd();  // a driver given here wins over the configuration's
  if (args.size() >= 2 && args[0] == "--driver") {
    CopySetting(g_oSKFDll[0], sizeof(g_oSKFDll[0]), args[1].c_str());
    args.erase(args.begin(), args.begin() + 2);
  } else {
    UseSoftKeyDriverWhenNoneIsSet();
  }
  if (args.empty()) return KeyUsage();
  const std::string& cmd = args[0];
  int rc = -1;
  if (cmd == "info" && args.size() == 1) rc = Info();
  else if (cmd == "user" && args.size() == 1) rc = User();
  else if (cmd == "get-seal" && args.size() == 2) rc = GetSeal(args[1].c_str());
  else if (cmd == "put-seal" && args.size() == 2) rc = PutSeal(args[1].c_str(), nullptr);
  else if (cmd == "put-seal" && args.size() == 4 && args[2] == "--pin")
    rc = PutSeal(args[1].c_str(), args[3].c_str());
  else if ((cmd == "change-pin" || cmd == "unblock") && args.size() == 3)
    rc = Pins(cmd == "unblock", args[1].c_str(), args[2].c_str());
  if (rc < 0) return KeyUsage();
  FreeCertDriver();
  return rc;
}

}  // namespace oesqx::cli
