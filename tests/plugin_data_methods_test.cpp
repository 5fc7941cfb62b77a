// Digests, data signatures and Base64 as page script calls them: digests
// against `openssl dgst`, signatures checked by `openssl pkeyutl`, files
// written and read byte for byte, and data arguments that are no regular
// file failing at once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "key_test_support.h"
#include "pki/pki_support.h"
#include "plugin_page.h"

namespace oesqx::test {
namespace {

namespace fs = std::filesystem;

class DataMethods : public OpenPluginPage {
 protected:
  // Base64 of `openssl dgst -<alg>` of the file.
  std::string OpensslDigest(const std::string& alg, const std::string& path) {
    const CommandRun run = RunShell("openssl dgst -" + alg + " -r '" + path + "'");
    EXPECT_EQ(0, run.exit_code) << run.out;
    return Base64(Unhex(run.out.substr(0, run.out.find(' '))));
  }
  std::string Write(const std::string& name, const Bytes& data) {
    const std::string path = files_.File(name);
    WriteFile(path, data);
    return path;
  }
  // The key's certificate as a PEM file.
  std::string CertPem() {
    const std::string der = Write("cert.der", key_.Cert(key_spec_));
    const CommandRun run =
        RunShell("openssl x509 -inform DER -in '" + der + "' -out '" + files_.File("cert.pem") + "'");
    EXPECT_EQ(0, run.exit_code) << run.out;
    return files_.File("cert.pem");
  }
};

class RsaDataMethods : public DataMethods {
 protected:
  RsaDataMethods() { key_spec_ = SoftKeyStore::Rsa(); }
};

TEST_F(DataMethods, DigestsMatchOpenssl) {
  Bytes large(70000);
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<uint8_t>(i * 7 + i / 255);
  for (const Bytes& data : {ToBytes("abc"), Bytes(), large}) {
    SCOPED_TRACE(data.size());
    const std::string path = Write("data.bin", data);
    const std::string sha1 = OpensslDigest("sha1", path), sm3 = OpensslDigest("sm3", path);
    struct Case {
      std::string source;
      json algorithm;  // null: none given, the key's decides (SM2: SM3)
      std::string digest;
    } cases[] = {
        {path, 0, sha1},         {path, 1, sm3},          {path, 2.5, sm3},  {path, nullptr, sm3},
        {InlineData(data), 0, sha1}, {InlineData(data), 7, sm3},  {InlineData(data), nullptr, sm3},
    };
    for (const Case& c : cases) {
      json args = {c.source};
      if (!c.algorithm.is_null()) args.push_back(c.algorithm);
      EXPECT_EQ(c.digest, Text("DigestData", args.get<std::vector<json>>())) << c.algorithm;
      EXPECT_EQ(0, Number("VerifyDigest", {c.source, c.digest}));
    }
    Bytes wrong = ToBytes(Base64Decoded(sm3));
    wrong[5] ^= 1;
    EXPECT_EQ(-210, Number("VerifyDigest", {path, Base64(wrong)}));
  }
}

TEST_F(DataMethods, DigestArgumentsAndLengths) {
  const std::string sha1_of_empty = "2jmj7l5rSw0yVb/vlWAYkK/YBwk=";
  struct Case {
    const char* method;
    json args;
    json result;
  } cases[] = {
      {"DigestData", {""}, ""},
      {"DigestData", {"", 0}, ""},
      {"DigestData", {5}, ""},
      {"DigestData", {"STRDATA:", 0}, sha1_of_empty},
      {"VerifyDigest", {"STRDATA:", sha1_of_empty}, 0},
      {"VerifyDigest", {"STRDATA:", ""}, -121},
      {"VerifyDigest", {"", sha1_of_empty}, -121},
      // A digest of no known length fails before the data is looked at.
      {"VerifyDigest", {"/no/such/file", Base64(Bytes(16, 1))}, -121},
      {"VerifyDigest", {"/no/such/file", sha1_of_empty}, -9},
      {"VerifyDigest", {"STRDATA:", 3}, -121},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.result, Value(c.method, c.args.get<std::vector<json>>())) << c.method << " " << c.args.dump();
  }
}

TEST_F(DataMethods, Sm2SignatureVerifiesWithOpensslAndVerifyData) {
  const Bytes data = ToBytes("contract text to sign, 2024");
  const std::string path = Write("data.bin", data);
  const std::string cert = Base64(key_.Cert(key_spec_));
  for (const std::string& source : {path, InlineData(data)}) {
    const std::string signature = Text("SignData", {source});
    const Bytes raw = ToBytes(Base64Decoded(signature));
    ASSERT_EQ(64u, raw.size()) << signature;
    WriteFile(files_.File("sig.der"), pki::RawToDer(raw));
    const CommandRun verify = RunShell("openssl pkeyutl -verify -certin -inkey '" + CertPem() + "' -rawin -in '" +
                                       path + "' -sigfile '" + files_.File("sig.der") +
                                       "' -digest sm3 -pkeyopt distid:1234567812345678");
    EXPECT_EQ(0, verify.exit_code) << verify.out;
    EXPECT_EQ(0, Number("VerifyData", {source, signature, cert}));
    EXPECT_EQ(-210, Number("VerifyData", {InlineData(ToBytes("other text")), signature, cert}));
  }
  EXPECT_EQ(std::vector<std::string>{"123456"}, dialogs_.PinRequests());  // asked once
}

TEST_F(RsaDataMethods, RsaSignatureVerifiesWithOpensslAndVerifyData) {
  const Bytes data = ToBytes("pay 100 to the bearer");
  const std::string path = Write("data.bin", data);
  const std::string signature = Text("SignData", {path});
  WriteFile(files_.File("sig.bin"), ToBytes(Base64Decoded(signature)));
  // PKCS#1 v1.5 over SHA-1 of the data.
  const CommandRun verify = RunShell("openssl dgst -sha1 -binary -out '" + files_.File("d.bin") + "' '" + path +
                                     "' && openssl pkeyutl -verify -certin -inkey '" + CertPem() + "' -in '" +
                                     files_.File("d.bin") + "' -sigfile '" + files_.File("sig.bin") +
                                     "' -pkeyopt digest:sha1");
  EXPECT_EQ(0, verify.exit_code) << verify.out;
  const std::string cert = Base64(key_.Cert(key_spec_));
  // Without an algorithm the RSA key's digest is SHA-1.
  EXPECT_EQ(OpensslDigest("sha1", path), Text("DigestData", {path}));
  struct Case {
    json args;
    int result;
  } cases[] = {
      {{path, signature, cert}, 0},
      {{InlineData(data), signature, cert}, 0},
      {{InlineData(ToBytes("pay 900 to the bearer")), signature, cert}, -210},
      {{path, signature, Base64(MakeCert("Other", "", "", softkey::KeyAlg::kRsa))}, -210},
      {{path, signature, Base64(ToBytes("no certificate"))}, -210},
      {{path, signature, ""}, -121},
      {{"", signature, cert}, -121},
      {{path, signature}, -121},
      {{files_.File("missing.bin"), signature, cert}, -9},
      // A signature longer than the verifier's 16-bit length is no match,
      // whatever its first bytes.
      {{path, Base64(ToBytes(Base64Decoded(signature) + std::string(65536, 'x'))), cert}, -210},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.result, Number("VerifyData", c.args.get<std::vector<json>>())) << c.args.dump().substr(0, 120);
  }
}

TEST_F(DataMethods, SigningNeedsTheKeyAndItsPin) {
  // The PIN dialog cancelled: no signature.
  dialogs_.ClearPinAnswers();
  EXPECT_EQ("", Text("SignData", {InlineData(ToBytes("x"))}));
  EXPECT_EQ(std::vector<std::string>{"cancel"}, dialogs_.PinRequests());
  key_.SetPlugged("SoftKey0", false);
  Number("SetValue", {"SET_RESET_KEY", ""});
  EXPECT_EQ("", Text("SignData", {InlineData(ToBytes("x"))}));
  EXPECT_EQ("", Text("DigestData", {InlineData(ToBytes("x"))}));  // no key to choose the digest
  EXPECT_EQ("", Text("SignData", {""}));
  // With an algorithm given no key is needed.
  EXPECT_NE("", Text("DigestData", {InlineData(ToBytes("x")), 1}));
}

TEST_F(DataMethods, SourcesThatAreNoRegularFileFailAtOnce) {
  const std::string fifo = files_.File("fifo");
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
  const std::string folder = files_.File("folder");
  fs::create_directories(folder);
  // Past the 512 MiB bound, without the disk space (sparse).
  const std::string huge = files_.File("huge.bin");
  ASSERT_EQ(0, RunShell("truncate -s 536870913 '" + huge + "'").exit_code);
  const std::string sha1 = Base64(Bytes(20, 0));
  const std::string sig = Base64(Bytes(64, 1)), cert = Base64(key_.Cert(key_spec_));
  for (const std::string& source : {fifo, folder, std::string("/dev/null"), files_.File("missing"), huge}) {
    SCOPED_TRACE(source);
    EXPECT_EQ("", Text("DigestData", {source, 0}));
    EXPECT_EQ(-9, Number("VerifyDigest", {source, sha1}));
    EXPECT_EQ(-9, Number("VerifyData", {source, sig, cert}));
    EXPECT_EQ("", Text("SignData", {source}));
    EXPECT_EQ("", Text("EncodeBase64FromFile", {source}));
  }
}

TEST_F(DataMethods, Base64OfTexts) {
  struct Case {
    const char* method;
    std::string arg;
    std::string result;
  } cases[] = {
      {"DecodeBase64", Base64(Bytes{'a', 0, 'b'}), "a"},  // up to the first zero byte
      {"DecodeBase64", Base64(ToBytes("盖章 ok")), "盖章 ok"},
      {"DecodeBase64", "", ""},
      {"EncodeBase64", "盖章 ok", Base64(ToBytes("盖章 ok"))},
      {"EncodeBase64", "", ""},
      {"EncodeBase64", std::string("a\0b", 3), "YQ=="},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, Text(c.method, {c.arg})) << c.method << " " << c.arg;
  EXPECT_EQ(-121, Number("DecodeBase64ToFile", {"YQ=="}));
}

TEST_F(DataMethods, Base64ToAndFromFiles) {
  Bytes data(100000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 31 + i / 97);
  const std::string text = Base64(data);
  const std::string path = files_.File("out.bin");

  EXPECT_EQ(0, Number("DecodeBase64ToFile", {text, path}));
  EXPECT_EQ(data, ReadFile(path));
  struct stat st {};
  ASSERT_EQ(0, ::stat(path.c_str(), &st));
  EXPECT_EQ(0644u, st.st_mode & 0777);
  EXPECT_EQ(text, Text("EncodeBase64FromFile", {path}));

  // A longer file is replaced whole (no old tail) and keeps its mode.
  ::chmod(path.c_str(), 0640);
  EXPECT_EQ(0, Number("DecodeBase64ToFile", {Base64(ToBytes("short")), path}));
  EXPECT_EQ(ToBytes("short"), ReadFile(path));
  ASSERT_EQ(0, ::stat(path.c_str(), &st));
  EXPECT_EQ(0640u, st.st_mode & 0777);

  // A link planted at the path is replaced, never written through.
  const std::string victim = Write("victim.txt", ToBytes("keep me"));
  const std::string link = files_.File("link.bin");
  fs::create_symlink(victim, link);
  EXPECT_EQ(0, Number("DecodeBase64ToFile", {Base64(ToBytes("new")), link}));
  EXPECT_FALSE(fs::is_symlink(link));
  EXPECT_EQ(ToBytes("new"), ReadFile(link));
  EXPECT_EQ(ToBytes("keep me"), ReadFile(victim));
  // Reading follows a link to a regular file.
  fs::create_symlink(victim, files_.File("link2"));
  EXPECT_EQ(Base64(ToBytes("keep me")), Text("EncodeBase64FromFile", {files_.File("link2")}));

  // Paths that cannot be written: nothing is left behind, and an old file
  // whose new copy cannot be made stays whole.
  const std::string long_name = files_.File(std::string(250, 'n'));
  WriteFile(long_name, ToBytes("old content"));
  const std::string folder = files_.File("folder");
  fs::create_directories(folder);
  for (const std::string& target : {folder, files_.File("no/such/folder/x.bin"), long_name}) {
    EXPECT_EQ(135, Number("DecodeBase64ToFile", {text, target})) << target.substr(0, 80);
  }
  EXPECT_EQ(ToBytes("old content"), ReadFile(long_name));
  EXPECT_TRUE(fs::is_directory(folder));
  for (const std::string& f : ListDir(files_.path())) EXPECT_EQ(std::string::npos, f.find(".new-")) << f;

  // An empty file encodes to the empty text; a path for a page from
  // elsewhere is refused before anything is read or written.
  Write("empty", Bytes());
  EXPECT_EQ("", Text("EncodeBase64FromFile", {files_.File("empty")}));
  SetOrigin("https://elsewhere.example");
  EXPECT_EQ(-403, Number("DecodeBase64ToFile", {text, files_.File("refused.bin")}));
  EXPECT_FALSE(fs::exists(files_.File("refused.bin")));
  EXPECT_EQ("", Text("EncodeBase64FromFile", {path}));
}

}  // namespace
}  // namespace oesqx::test
