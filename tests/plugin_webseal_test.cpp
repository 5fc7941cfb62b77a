// The web seal methods as a page calls them, through the plug-in host with
// the software key: records made by CreateWebSeal checked with OpenSSL,
// records opened, walked, shown and verified (also those of the tool and of
// the server call), and the records, names and calls that must be refused.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ecdsa.h>

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "crypto/digest.h"
#include "image_peer.h"
#include "key_test_support.h"
#include "plugin_page.h"
#include "softkey_fixture.h"
#include "srv_support.h"
#include "test_support.h"
#include "webseal/text_fields.h"
#include "webseal_writer.h"

namespace oesqx::test {
namespace {

using namespace test::webseal;
using test::webseal::Record;  // not the seal record maker of seal_fixtures.h


std::string Field(const std::string& record, const char* key) {
  std::string_view v;
  return ::oesqx::webseal::FindField(record, key, &v) ? std::string(v) : std::string("<none>");
}

// The record with the value of `key` replaced, or the field removed.
std::string WithField(std::string record, const std::string& key, const std::optional<std::string>& value) {
  const size_t at = record.find(key);
  if (at == std::string::npos) return record;
  const size_t end = record.find(';', at);
  if (value) return record.replace(at + key.size(), end - at - key.size(), *value);
  return record.erase(at, end - at + 1);
}

Bytes Sha1(const std::string& data) {
  Bytes d(20);
  GenerateSHA(d.data(), reinterpret_cast<const unsigned char*>(data.data()), static_cast<unsigned>(data.size()));
  return d;
}

// Hex digits only, upper case, without leading zeros.
std::string SerialDigits(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (std::isxdigit(static_cast<unsigned char>(c))) out += static_cast<char>(std::toupper(c));
  }
  const size_t first = out.find_first_not_of('0');
  return first == std::string::npos ? "0" : out.substr(first);
}

// A raw r || s SM2 signature as the DER structure OpenSSL reads.
Bytes Sm2Der(const Bytes& raw) {
  ECDSA_SIG* sig = ECDSA_SIG_new();
  ECDSA_SIG_set0(sig, BN_bin2bn(raw.data(), 32, nullptr), BN_bin2bn(raw.data() + 32, 32, nullptr));
  unsigned char* der = nullptr;
  const int n = i2d_ECDSA_SIG(sig, &der);
  Bytes out(der, der + (n > 0 ? n : 0));
  OPENSSL_free(der);
  ECDSA_SIG_free(sig);
  return out;
}

// Whether OpenSSL's command line verifies `signature` over `data` with the
// public key of the DER certificate: SM2 (default identifier, SM3) for
// sign mode 2, RSA PKCS#1 v1.5 with SHA-1 for sign mode 1.
bool OpensslVerifies(const Bytes& cert, const Bytes& data, const Bytes& signature, int sign_mode) {
  TempDir dir;
  WriteFile(dir.File("cert.der"), cert);
  WriteFile(dir.File("data.bin"), data);
  WriteFile(dir.File("sig.bin"), sign_mode == 2 ? Sm2Der(signature) : signature);
  const std::string q = "'" + dir.path() + "/";
  if (RunShell("openssl x509 -inform DER -in " + q + "cert.der' -pubkey -noout > " + q + "pub.pem'").exit_code != 0) {
    return false;
  }
  // SM2 signs over SM3(Z || data), Z from the default identifier.
  const std::string command =
      sign_mode == 2 ? "openssl pkeyutl -verify -pubin -inkey " + q + "pub.pem' -rawin -digest sm3 " +
                           "-pkeyopt distid:1234567812345678 -in " + q + "data.bin' -sigfile " + q + "sig.bin'"
                     : "openssl dgst -sha1 -verify " + q + "pub.pem' -signature " + q + "sig.bin' " + q + "data.bin'";
  return RunShell(command).exit_code == 0;
}

// The picture of GetWebSealImg: a GIF giflib reads, and whether the grey
// band of an unverified stamp crosses its middle (the left edge of the ring
// picture is transparent white elsewhere).
struct StampPicture {
  PeerGif gif;
  bool band = false;
};

StampPicture ReadStamp(const std::string& base64) {
  StampPicture p;
  p.gif = DecodeWithGiflib(ToBytes(Unbase64(base64)));
  if (!p.gif.ok) return p;
  const uint8_t index = p.gif.indices[static_cast<size_t>(p.gif.height / 2) * p.gif.width];
  const GifColorType& c = p.gif.colors[index];
  p.band = index != p.gif.transparent && c.Red < 100 && c.Green < 100 && c.Blue < 100;
  return p;
}

// The test page (the page's SM2 key, its PIN answered, its origin
// allowed), and for the table of keys a page may sign with, an RSA key or
// the XTM stand-in in its place.
class WebSealPage : public PluginPage {
 protected:
  enum class Key { kSm2, kRsa, kXtm };

  void SetUp() override {
    PluginPage::SetUp();
    if (!IsSkipped()) cert_ = key_.Cert(key_spec_);
  }

  // Opens the page with `kind` as the key in use (a new host each time).
  void OpenPageWith(Key kind) {
    host_.reset();
    // Each store gives the environment back as it found it: the last made
    // goes first.
    other_key_.reset();
    xtm_.reset();
    std::string driver = SoftKeyStore::IniLine();
    cert_ = key_.Cert(key_spec_);
    if (kind == Key::kRsa) {
      other_key_ = std::make_unique<SoftKeyStore>();
      other_key_->Add(SoftKeyStore::Rsa());
      cert_ = other_key_->Cert(SoftKeyStore::Rsa());
    } else if (kind == Key::kXtm) {
      xtm_ = std::make_unique<XtmStore>();
      cert_ = xtm_->Cert();
      driver = XtmStore::IniLine();
    }
    WritePluginIni(root_, {driver, std::string("AllowedOrigins = ") + kPageOrigin});
    dialogs_.AnswerPins({kUserPin});
    OpenPage();
  }

  // CreateWebSeal with the usual position and user.
  std::string Create(const std::string& form, const std::string& seal, const std::string& name = "sig1",
                     const std::string& position = "field1", const std::string& user = "user1") {
    return Text("CreateWebSeal", {name, position, form, 10, 20, user, seal});
  }
  std::string Open(const std::string& data, const std::string& password = "") {
    return std::to_string(Number("OpenWebSeal", {data, password}));
  }
  int Verify(const std::string& name, const std::string& form) { return Number("VerifyWebSeal", {name, form}); }
  size_t PinRequests() const { return dialogs_.PinRequests().size(); }
  // The host's debug log: every log file below its root.
  std::string Log() const {
    std::string text;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_.path())) {
      const std::string name = entry.path().filename().string();
      if (entry.is_regular_file() && name.rfind("oes", 0) == 0 && name.size() > 4 &&
          name.compare(name.size() - 4, 4, ".txt") == 0) {
        const Bytes b = ReadFile(entry.path().string());
        text.append(b.begin(), b.end());
      }
    }
    return text;
  }

  const Bytes seal_ = MakeV6Seal(40, 40, "QX-7", "Finance");
  const std::string seal_b64_ = Base64(seal_);
  const std::string form_ = Base64(std::string("invoice=42&total=99.50"));
  const std::string changed_form_ = Base64(std::string("invoice=42&total=9.50"));

  Bytes cert_;  // of the key in use
  std::unique_ptr<SoftKeyStore> other_key_;
  std::unique_ptr<XtmStore> xtm_;
};

TEST_F(WebSealPage, CreatedRecordFieldByField) {
  struct Case {
    Key key;
    int sign_mode;
    std::string form_text;
  } cases[] = {
      {Key::kSm2, 2, "invoice=42&total=99.50"},
      {Key::kRsa, 1, "invoice=42&total=99.50"},
      {Key::kXtm, 5, "invoice=42&total=99.50"},
      {Key::kSm2, 2, ""},  // no form data: the SHA-1 of no bytes is signed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sign_mode);
    SCOPED_TRACE(c.form_text);
    ASSERT_NO_FATAL_FAILURE(OpenPageWith(c.key));
    const std::time_t before = std::time(nullptr);
    const std::string record = Create(Base64(c.form_text), seal_b64_);
    const std::time_t after = std::time(nullptr);
    ASSERT_EQ(0u, record.rfind("WebSignDataBegin::cert_id:", 0)) << record << Log();
    ASSERT_EQ(record.size() - 18, record.rfind(";::WebSignDataEnd;")) << record;

    TempDir dir;
    WriteFile(dir.File("cert.der"), cert_);
    const CommandRun openssl = RunShell("openssl x509 -inform DER -noout -serial -in '" + dir.File("cert.der") + "'");
    ASSERT_EQ(0, openssl.exit_code) << openssl.out;
    EXPECT_EQ(SerialDigits(openssl.out.substr(openssl.out.find('=') + 1)), SerialDigits(Field(record, "cert_id:")));
    EXPECT_EQ(Base64(cert_), Field(record, "cert_content:"));
    EXPECT_EQ(seal_b64_, Field(record, "seal_data:"));
    EXPECT_EQ("10", Field(record, "seal_x:"));
    EXPECT_EQ("20", Field(record, "seal_y:"));
    EXPECT_EQ("user1", Field(record, "user_id:"));
    EXPECT_EQ("sig1", Field(record, "seal_name:"));
    EXPECT_EQ("field1", Field(record, "seal_position:"));
    const Bytes digest = Sha1(c.form_text);
    EXPECT_EQ(Base64(digest), Field(record, "oriData_sha1:"));
    EXPECT_EQ(std::to_string(c.sign_mode), Field(record, "signMode:"));
    // The middleware's own signature format is checked by VerifyWebSeal below.
    if (c.sign_mode != 5) {
      EXPECT_TRUE(OpensslVerifies(cert_, digest, ToBytes(Unbase64(Field(record, "signRes:"))), c.sign_mode));
    }

    // Local time of creation, YYYYMMDDhhmmss.
    const std::string when = Field(record, "seal_time:");
    ASSERT_EQ(14u, when.size());
    std::tm tm{};
    ASSERT_NE(nullptr, strptime(when.c_str(), "%Y%m%d%H%M%S", &tm)) << when;
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    EXPECT_LE(before - 1, t);
    EXPECT_GE(after + 1, t);

    // It reads back and verifies against the same form data only.
    EXPECT_EQ("1", Open(record));
    EXPECT_EQ(1, Verify("sig1", Base64(c.form_text)));
    EXPECT_EQ(0, Verify("sig1", changed_form_));
  }
}

// The usual page: open the record, walk it, show the stamp, then verify;
// the grey band follows the last verification.
TEST_F(WebSealPage, RoundTripThroughThePage) {
  ASSERT_NO_FATAL_FAILURE(OpenPage());
  const std::string record = Create(form_, seal_b64_);
  ASSERT_FALSE(record.empty());
  EXPECT_EQ("1", Open(record));
  EXPECT_EQ("sig1", Text("GetNextWebSeal", {""}));
  EXPECT_EQ("", Text("GetNextWebSeal", {"sig1"}));
  EXPECT_EQ("field1", Text("GetWebSealTagName", {"sig1"}));
  // Before the picture: no size, no seal identifier or name.
  EXPECT_EQ("10,20,0,0", Text("GetWebSealTagPos", {"sig1"}));
  const std::string info = Text("GetWebSealInfo", {"sig1"});
  EXPECT_EQ(Field(record, "seal_time:") + ";user1;;;", info);
  EXPECT_EQ(Base64(cert_), Text("GetWebSealCert", {"sig1"}));

  StampPicture shown = ReadStamp(Text("GetWebSealImg", {"sig1"}));
  ASSERT_TRUE(shown.gif.ok);
  EXPECT_EQ(40, shown.gif.width);
  EXPECT_EQ(40, shown.gif.height);
  EXPECT_EQ(255, shown.gif.transparent);
  EXPECT_FALSE(shown.band);
  EXPECT_EQ(Field(record, "seal_time:") + ";user1;QX-7;Finance;", Text("GetWebSealInfo", {""}));
  EXPECT_EQ("10,20,40,40", Text("GetWebSealTagPos", {"sig1"}));

  // Loaded without form data above, verified now: changed data fails.
  struct Step {
    std::string form;
    int result;
  } steps[] = {{changed_form_, 0}, {form_, 1}, {"", 0}, {form_, 1}, {changed_form_, 0}};
  for (const Step& s : steps) {
    EXPECT_EQ(s.result, Verify("sig1", s.form)) << s.form;
    EXPECT_EQ(s.result == 0, ReadStamp(Text("GetWebSealImg", {"sig1"})).band) << s.form;
  }
  EXPECT_EQ(-121, Verify("nosuch", form_));
  EXPECT_EQ(0, Number("FreeWebSealObj", {}));
  EXPECT_EQ("", Text("GetNextWebSeal", {""}));
  EXPECT_EQ(-121, Verify("", form_));
  EXPECT_EQ(0, Number("FreeWebSealObj", {}));
}

// Without seal data the user's first seal comes from the key; a key
// without seals gives no record.
TEST_F(WebSealPage, CreateTakesTheFirstSealOfTheKey) {
  ASSERT_NO_FATAL_FAILURE(OpenPage());
  EXPECT_EQ("", Create(form_, ""));
  ASSERT_NO_FATAL_FAILURE(PutSealOnKey(seal_));
  const std::string record = Create(form_, "");
  ASSERT_FALSE(record.empty());
  EXPECT_NE("", Field(record, "seal_data:"));
  EXPECT_EQ("1", Open(record));
  EXPECT_TRUE(ReadStamp(Text("GetWebSealImg", {"sig1"})).gif.ok);
  EXPECT_EQ(1, Verify("sig1", form_));
}

// Records of `oesqx webseal create` and of the server call, made with the
// same key, verify in the page; one made without a key does not.
TEST_F(WebSealPage, RecordsOfTheToolAndTheServerCall) {
  ASSERT_NO_FATAL_FAILURE(OpenPage());
  TempDir dir;
  WriteFile(dir.File("seal.v6"), seal_);
  WriteFile(dir.File("form.txt"), std::string("invoice=42&total=99.50"));
  // On this page's key, with its PIN.
  const CommandRun tool =
      Tool("webseal create '" + dir.File("tool.txt") + "' --seal '" + dir.File("seal.v6") +
           "' --name tool --position p --user u --form '" + dir.File("form.txt") + "' --pin " + kUserPin);
  ASSERT_EQ(0, tool.exit_code) << tool.out;
  const Bytes tool_record = ReadFile(dir.File("tool.txt"));
  EXPECT_NE("", Field(std::string(tool_record.begin(), tool_record.end()), "signRes:")) << tool.out;

  const std::string server_record = ServerWebSeal("server", form_, dir.File("seal.v6"), true);
  const std::string unsigned_record = ServerWebSeal("unsigned", form_, dir.File("seal.v6"), false);
  ASSERT_NE("", server_record);
  EXPECT_EQ("", Field(unsigned_record, "signRes:"));

  EXPECT_EQ("3", Open(std::string(tool_record.begin(), tool_record.end()) + server_record + unsigned_record));
  struct Case {
    const char* name;
    int result;
  } cases[] = {{"tool", 1}, {"server", 1}, {"unsigned", 0}};
  for (const Case& c : cases) {
    EXPECT_FALSE(Text("GetWebSealImg", {c.name}).empty()) << c.name;  // loaded first, as pages do
    EXPECT_EQ(c.result, Verify(c.name, form_)) << c.name;
    EXPECT_EQ(0, Verify(c.name, changed_form_)) << c.name;
  }
}

// Records a page could write itself: without a signature over the form
// data by the key of the certificate they carry, none verifies.
TEST_F(WebSealPage, VerificationNeedsTheDigestAndTheSignature) {
  ASSERT_NO_FATAL_FAILURE(OpenPage());
  const std::string genuine = Create(form_, seal_b64_);
  const std::string other = Create(changed_form_, seal_b64_);
  ASSERT_FALSE(genuine.empty());
  ASSERT_FALSE(other.empty());
  const std::string sha1_changed = Base64(Sha1("invoice=42&total=9.50"));
  struct Case {
    const char* what;
    std::string record;
    std::string form;
    int result;
  } cases[] = {
      {"genuine", genuine, form_, 1},
      {"changed form data", genuine, changed_form_, 0},
      {"no form data", genuine, "", 0},
      {"no signature", WithField(genuine, "signRes:", ""), form_, 0},
      {"signature field removed", WithField(genuine, "signRes:", std::nullopt), form_, 0},
      {"signature of another form", WithField(genuine, "signRes:", Field(other, "signRes:")), form_, 0},
      {"digest of the changed form", WithField(genuine, "oriData_sha1:", sha1_changed), changed_form_, 0},
      {"another key's certificate", WithField(genuine, "cert_content:", Base64(MakeCert("Mallory"))), form_, 0},
      {"no certificate", WithField(genuine, "cert_content:", std::nullopt), form_, 0},
      {"27-character digest", WithField(genuine, "oriData_sha1:", Field(genuine, "oriData_sha1:").substr(0, 27)),
       form_, 0},
      {"no digest", WithField(genuine, "oriData_sha1:", std::nullopt), form_, 0},
      {"RSA sign mode on an SM2 key", WithField(genuine, "signMode:", "1"), form_, 0},
      {"unknown sign mode", WithField(genuine, "signMode:", "7"), form_, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "v" + std::to_string(++n);
    Open(WithField(c.record, "seal_name:", name));
    // Shown first, without form data, as a page does.
    EXPECT_FALSE(Text("GetWebSealImg", {name}).empty()) << c.what;
    EXPECT_EQ(c.result, Verify(name, c.form)) << c.what;
    EXPECT_EQ(c.result, Verify(name, c.form)) << c.what << " (again)";
  }
}

// Stored (binary) records carry no signature the component can check:
// the digest alone decides, and the log says the signature was not checked.
TEST_F(WebSealPage, StoredRecordsAreJudgedOnTheirDigest) {
  ASSERT_NO_FATAL_FAILURE(OpenPage());
  Record digest;
  digest.seal_data = seal_;
  digest.form_digest = Sha1("invoice=42&total=99.50");
  Record fields = digest;  // field entries: the digest covers something else
  fields.field_entries = 2;
  const Bytes store = StoreBytes({{"digest", "a", ControlData(RecordBytes(digest), 3, 2)},
                                  {"fields", "b", ControlData(RecordBytes(fields), 3, 2)}});
  EXPECT_EQ("2", Open(Base64(store)));
  EXPECT_EQ(1, Verify("digest", form_));
  EXPECT_NE(std::string::npos, Log().find("WebSeal sign not checked: stored record"));
  EXPECT_EQ(0, Verify("digest", changed_form_));
  EXPECT_EQ(0, Verify("fields", form_));
}

// A control that does not decode keeps failing: never verified, never
// readable, whatever was asked before.
TEST_F(WebSealPage, ControlsThatFailToDecodeStayFailed) {
  ASSERT_NO_FATAL_FAILURE(OpenPage());
  Record bad_version;
  bad_version.seal_data = seal_;
  const Bytes store = StoreBytes({{"old", "a", ControlData(RecordBytes(bad_version), 3, 0, 2)}});
  TextBlock strokes;
  strokes.seal_name = "pen";
  strokes.extra = "hw_data:50,30,AAAA;";
  EXPECT_EQ("1", Open(Base64(store)));
  EXPECT_EQ("2", Open(TextBlockString(strokes)));
  struct Case {
    const char* name;
    int code;
  } cases[] = {{"old", -1}, {"pen", -100}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.code, Verify(c.name, form_)) << c.name;
    for (const char* method : {"GetWebSealTagName", "GetWebSealTagPos", "GetWebSealInfo", "GetWebSealCert",
                               "GetWebSealImg"}) {
      EXPECT_EQ("", Text(method, {c.name})) << c.name << " " << method;
    }
    EXPECT_EQ(c.code, Verify(c.name, form_)) << c.name << " (again)";
  }
}

TEST_F(WebSealPage, SeveralControlsAndTheirOrder) {
  ASSERT_NO_FATAL_FAILURE(OpenPage());
  std::string text;
  for (const char* name : {"a", "b", "c"}) {
    TextBlock b;
    b.seal_name = name;
    b.seal_position = std::string("pos-") + name;
    b.seal_data = seal_;
    text += TextBlockString(b) + "\n<p>between</p>\n";
  }
  EXPECT_EQ("3", Open(text));
  struct Case {
    const char* current;
    const char* next;
  } cases[] = {{"", "a"}, {"a", "b"}, {"b", "c"}, {"c", ""}, {"x", ""}};
  for (const Case& c : cases) EXPECT_EQ(c.next, Text("GetNextWebSeal", {c.current})) << c.current;
  EXPECT_EQ("pos-b", Text("GetWebSealTagName", {"b"}));
  EXPECT_EQ("pos-a", Text("GetWebSealTagName", {""}));  // the first

  // The same record again: a second control with a generated name.
  EXPECT_EQ("4", Open(TextBlockString(TextBlock{})));
  const std::string generated = Text("GetNextWebSeal", {"c"});
  EXPECT_EQ(0u, generated.rfind("WSign", 0)) << generated;
  EXPECT_EQ("5", Open(WithField(TextBlockString(TextBlock{}), "seal_name:", "a")));
  const std::string second = Text("GetNextWebSeal", {generated});
  EXPECT_EQ(0u, second.rfind("WSign", 0)) << second;
  EXPECT_NE(generated, second);

  // Store data that fails its checks adds nothing.
  Bytes store = StoreBytes({{"d", "p", ControlData(RecordBytes(Record{}), 1, 0)}});
  store[60] ^= 1;
  EXPECT_EQ("-120", Open(Base64(store)));
  EXPECT_EQ("", Text("GetNextWebSeal", {second}));
  EXPECT_EQ(0, Number("FreeWebSealObj", {}));
  EXPECT_EQ("", Text("GetNextWebSeal", {""}));
}

// The seal password opens protected seal data; a wrong one shows nothing.
TEST_F(WebSealPage, SealPassword) {
  ASSERT_NO_FATAL_FAILURE(OpenPage());
  TextBlock b;
  b.seal_name = "locked";
  b.seal_data = srv::MakeProtectedSeal(40, 40, "pw6");
  struct Case {
    const char* password;
    bool shown;
  } cases[] = {{"wrong", false}, {"", false}, {"pw6", true}};
  for (const Case& c : cases) {
    EXPECT_EQ("1", Open(TextBlockString(b), c.password));
    EXPECT_EQ(c.shown, ReadStamp(Text("GetWebSealImg", {"locked"})).gif.ok) << c.password;
    EXPECT_EQ(0, Number("FreeWebSealObj", {}));
  }
}

// Handwriting: the canvas size of the record, at the record's scale.
TEST_F(WebSealPage, HandwritingControls) {
  ASSERT_NO_FATAL_FAILURE(OpenPage());
  const Bytes strokes = StrokeBytes(0, 0, 101, 50, {{0x0000FF, {{4, 10, 25}, {4, 90, 25}}}});
  TextBlock text;
  text.seal_name = "pen-text";
  text.x = 5;
  text.y = 6;
  text.extra = "hw_data:101,50," + Base64(strokes) + ";";
  Record binary;
  binary.flags = kHandwriting | kStrokes;
  binary.has_position = true;
  binary.x = 10;
  binary.y = 20;
  binary.has_scale = true;
  binary.scale = 150;
  ByteWriter w(&binary.seal_data);
  w.PutU16(101);
  w.PutU16(50);
  w.PutBytes(strokes.data(), strokes.size());
  EXPECT_EQ("1", Open(TextBlockString(text)));
  EXPECT_EQ("2", Open(Base64(StoreBytes({{"pen-binary", "p", ControlData(RecordBytes(binary), 7, 0)}}))));
  struct Case {
    const char* name;
    const char* pos_before;
    const char* pos_after;
  } cases[] = {
      {"pen-text", "5,6,101,50", "5,6,101,50"},
      // The binary record's canvas size is read with its picture; 150%.
      {"pen-binary", "10,20,0,0", "10,20,152,75"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.pos_before, Text("GetWebSealTagPos", {c.name})) << c.name;
    const StampPicture p = ReadStamp(Text("GetWebSealImg", {c.name}));
    ASSERT_TRUE(p.gif.ok) << c.name;
    EXPECT_EQ(101, p.gif.width) << c.name;
    EXPECT_EQ(50, p.gif.height) << c.name;
    // The red stroke across the middle.
    const GifColorType& mid = p.gif.colors[p.gif.indices[25 * 101 + 50]];
    EXPECT_GT(mid.Red, 150) << c.name;
    EXPECT_LT(mid.Green, 130) << c.name;
    EXPECT_EQ(c.pos_after, Text("GetWebSealTagPos", {c.name})) << c.name;
  }
}

// Values that would not read back from the record are refused before the
// key is touched: no PIN dialog, no signature.
TEST_F(WebSealPage, CreateRefusesWhatWouldNotReadBack) {
  ASSERT_NO_FATAL_FAILURE(OpenPage());
  const std::string longest(63, 'n');
  struct Case {
    const char* what;
    json args;
  } cases[] = {
      {"empty name", {"", "p", form_, 1, 2, "u", seal_b64_}},
      {"empty position", {"n", "", form_, 1, 2, "u", seal_b64_}},
      {"empty user", {"n", "p", form_, 1, 2, "", seal_b64_}},
      {"name with a field", {"a;seal_data:QUJD", "p", form_, 1, 2, "u", seal_b64_}},
      {"position ending the record", {"n", "p;::WebSignDataEnd", form_, 1, 2, "u", seal_b64_}},
      {"user with a line break", {"n", "p", form_, 1, 2, "u\r\nx", seal_b64_}},
      {"name with DEL", {"n\x7f", "p", form_, 1, 2, "u", seal_b64_}},
      {"64-byte name", {longest + "n", "p", form_, 1, 2, "u", seal_b64_}},
      {"64-byte position", {"n", longest + "p", form_, 1, 2, "u", seal_b64_}},
      {"seal data with a field", {"n", "p", form_, 1, 2, "u", seal_b64_ + ";seal_name:x"}},
      {"seal data over 32768 characters", {"n", "p", form_, 1, 2, "u", std::string(40000, 'A')}},
      {"number where text belongs", {"n", "p", form_, 1, 2, 3, seal_b64_}},
      {"text where a number belongs", {"n", "p", form_, "1", 2, "u", seal_b64_}},
      {"six arguments", {"n", "p", form_, 1, 2, "u"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ("", Text("CreateWebSeal", c.args)) << c.what;
  }
  EXPECT_EQ(0u, PinRequests());
  // 63 bytes is the longest that reads back.
  const std::string record = Create(form_, seal_b64_, longest, longest, longest);
  EXPECT_EQ(longest, Field(record, "seal_name:"));
  EXPECT_EQ("1", Open(record));
  EXPECT_EQ(longest, Text("GetNextWebSeal", {""}));
  EXPECT_EQ(longest, Text("GetWebSealTagName", {longest}));
}

// A page from another origin, or none, gets the empty text; the key is not
// asked for anything. The reading methods are open to every page.
TEST_F(WebSealPage, CreateNeedsAnAllowedOrigin) {
  ASSERT_NO_FATAL_FAILURE(OpenPage());
  for (const json& origin : {json("https://evil.example"), json(nullptr)}) {
    SetOrigin(origin);
    EXPECT_EQ("", Create(form_, seal_b64_)) << origin.dump();
  }
  EXPECT_EQ(0u, PinRequests());
  EXPECT_NE(std::string::npos, Log().find("origin refused: https://evil.example"));
  TextBlock b;
  b.seal_name = "open";
  b.seal_data = seal_;
  EXPECT_EQ("1", Open(TextBlockString(b)));
  EXPECT_FALSE(Text("GetWebSealImg", {"open"}).empty());
  EXPECT_EQ(0, Number("FreeWebSealObj", {}));
}

// No signature, no record: a key that refuses to sign gives the empty text.
TEST_F(WebSealPage, CreateNeedsTheKeyToSign) {
  FailOnDemand fail("SKF_ECCSignData=1+");
  ASSERT_NO_FATAL_FAILURE(OpenPage());
  EXPECT_EQ("", Create(form_, seal_b64_));
  EXPECT_EQ(1u, PinRequests());  // it got as far as the login
}

}  // namespace
}  // namespace oesqx::test
