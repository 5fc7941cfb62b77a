// Every request against the reference seal server and publishing server
// (tools/sealserver), plain and in the encoded envelope, and the form limits.
#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "test_support.h"
#include "common/config.h"
#include "common/settings.h"
#include "dialog_script.h"
#include "net/requests.h"
#include "net/status_record.h"
#include "net_peer.h"

namespace oesqx::test {
namespace {

// The seal bytes include control bytes and 0xFF 0xFE, so comparing the Base64-decoded download
// with this string shows the binary content survives the round trip byte for byte.
const std::string kSealData = "SEAL-DATA\x01\x02\x03 with bytes \xFF\xFE and more";
// S1 is registered under this serial number and S2 under this DN, while S9 names another key; so
// one identity matches by either field and excludes S9.
const net::KeyIdentity kHolder{"0A1B2C", "CN=Zhang San,O=Test", "Zhang San", "Test CA"};

// The bool parameter picks the plain form (false) or the encoded envelope (true), so every TEST_P
// runs once for each.
class SealServers : public ::testing::TestWithParam<bool> {
 protected:
  // The servers and seal files are created once for the whole suite and shared by both parameter
  // runs, so later tests see seals and changes left by earlier ones.
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    WriteFile(dir_->File("seal.bin"), kSealData);
    WriteFile(dir_->File("seal2.bin"), std::string("second seal"));
    servers_ = new ReferenceServers(dir_->path());
    EXPECT_TRUE(servers_->AddSeal("S1", "财务专用章", dir_->File("seal.bin"), "0A1B2C"));
    EXPECT_TRUE(servers_->AddSeal("S2", "Contracts", dir_->File("seal2.bin"), "CN=Zhang San,O=Test"));
    EXPECT_TRUE(servers_->AddSeal("S9", "Other", dir_->File("seal2.bin"), "FFFF"));
  }
  // The servers are deleted before the directory that holds their seal files.
  static void TearDownTestSuite() {
    delete servers_;
    delete dir_;
  }
  // The parameter is copied into the global g_blEncTransParam before each test, and the requests
  // in that test go out in the envelope it names.
  void SetUp() override {
    ASSERT_TRUE(servers_->running());
    g_blEncTransParam = GetParam() ? 1 : 0;
  }

  static TempDir* dir_;
  static ReferenceServers* servers_;
  PathRoot root_;
  // It is declared after root_ because it is built from root_, and members are constructed in
  // declaration order; it records shown messages so tests can compare them.
  ScopedDialogScript dialogs_{root_};
  LinkSettings settings_;
  // These receive the reply span from each Post call and are handed to Take with it.
  char* begin_ = nullptr;
  char* end_ = nullptr;
};
TempDir* SealServers::dir_ = nullptr;
ReferenceServers* SealServers::servers_ = nullptr;

TEST_P(SealServers, ListsAndDownloadsSeals) {
  // The seal server's list holds each seal the holder owns as "id\r\nname" followed by "V*+".
  const std::string seal = servers_->SealUrl();
  // By serial number or by DN; "V*+" ends each record.
  Reply list = Take(net::PostGetSealList(seal.c_str(), kHolder, begin_, end_), begin_, end_);
  ASSERT_TRUE(list.ok);
  // S9 is missing because it belongs to another key.
  EXPECT_EQ(list.data, "S1\r\n财务专用章V*+S2\r\nContractsV*+");

  Reply one = Take(net::PostGetCurSeal(seal.c_str(), "S1", kHolder, begin_, end_), begin_, end_);
  ASSERT_TRUE(one.ok);
  // The download arrives Base64-encoded; decoding must give back exactly the file added as S1.
  EXPECT_EQ(Unbase64(one.data), kSealData);
  EXPECT_TRUE(dialogs_.Messages().empty());

  // A seal of another holder is refused with the server's message.
  EXPECT_FALSE(Take(net::PostGetCurSeal(seal.c_str(), "S9", kHolder, begin_, end_), begin_, end_).ok);
  // The refusal shows one message of type 2 carrying the server's own text.
  EXPECT_EQ(dialogs_.Messages(), (std::vector<ShownMessage>{{2, "未找到该印章"}}));
}

TEST_P(SealServers, ConfirmsStatusAndKeepsRecords) {
  const std::string pub = servers_->PublishUrl();
  unsigned char sha[20];
  // The SHA-1 of the S1 seal file is what the digest in the publishing server's status record is
  // matched against.
  SHA1(reinterpret_cast<const unsigned char*>(kSealData.data()), kSealData.size(), sha);
  const std::string token = GetParam() ? "0123456789ABCDEF0123456789abcdef" : "FEDCBA9876543210fedcba9876543210";

  const net::SignConfirmation sign{"S1", token.c_str(), "Q0VSVA==", nullptr, "", "", ""};
  Reply r = Take(net::PostConfirmSign(pub.c_str(), sign, begin_, end_), begin_, end_);
  ASSERT_TRUE(r.ok);
  net::StatusRecord record;
  // On a failed parse the raw reply is printed.
  ASSERT_TRUE(net::ParseStatusRecord(r.data.data(), r.data.data() + r.data.size(), &record)) << r.data;
  EXPECT_EQ(record.status, 1);
  // The server time in the record is 14 characters long.
  EXPECT_EQ(record.server_time.size(), 14u);
  // The final true makes the match require a digest.
  EXPECT_TRUE(net::StatusRecordMatches(record, sha, token.c_str(), true));

  bool ok = false;
  // S1 is revoked just for the verify call and set valid again before any assertion. A failed
  // ASSERT would otherwise leave it revoked on the shared server for every later test.
  servers_->Admin("set-status --id S1 --status revoked", &ok);
  ASSERT_TRUE(ok);
  const net::VerifyConfirmation verify{"S1", token.c_str(), "20261213101500Z", -120, "Q0VSVA==", nullptr, "A", "B", "C"};
  r = Take(net::PostConfirmVerify(pub.c_str(), verify, begin_, end_), begin_, end_);
  servers_->Admin("set-status --id S1 --status valid", &ok);
  ASSERT_TRUE(r.ok);
  ASSERT_TRUE(net::ParseStatusRecord(r.data.data(), r.data.data() + r.data.size(), &record)) << r.data;
  // A revoked seal reports status 2, and the match is asked with false, so no digest is required.
  EXPECT_EQ(record.status, 2);
  EXPECT_TRUE(net::StatusRecordMatches(record, sha, token.c_str(), false));

  // Stamping event, one offline record and an upload of two.
  const std::string doc = GetParam() ? "doc-enc" : "doc-plain";
  EXPECT_TRUE(Take(net::PostSealLog(servers_->SealUrl().c_str(), "S1", kHolder, doc.c_str(), begin_, end_),
                   begin_, end_).ok);
  std::tm t{};
  // tm_year counts from 1900 and tm_mon from zero; the CheckTm field in the expected string shows
  // the converted values.
  t.tm_year = 126, t.tm_mon = 11, t.tm_mday = 13, t.tm_hour = 9, t.tm_min = 5, t.tm_sec = 7;
  const std::string rec = net::FormatOfflineRecord("S1", doc.c_str(), 8196, t);
  EXPECT_EQ(rec, "Type:1;OESSealId:S1;OESTime:" + doc + ";OESCode:8196;CheckTm:20261213090507||");
  EXPECT_TRUE(Take(net::PostOffline(net::ServerRequest::kOfflineRecord, pub.c_str(), rec, begin_, end_), begin_,
                   end_).ok);
  // Two records are joined and uploaded in one request, so with the single record above the server
  // holds rec three times.
  EXPECT_TRUE(Take(net::PostOffline(net::ServerRequest::kOfflineUpload, pub.c_str(), rec + rec, begin_, end_),
                   begin_, end_).ok);
  EXPECT_TRUE(dialogs_.Messages().empty());

  const std::string logs = servers_->Admin("logs");
  // The seal server logs a stamping event as type=3 value=0 with the holder's serial and name.
  EXPECT_NE(logs.find("seal=S1 key_sn=0A1B2C name=Zhang San type=3 value=0 doc=" + doc), std::string::npos) << logs;
  // The code -120 given in the verify confirmation is logged together with the status the server
  // returned.
  EXPECT_NE(logs.find("verify seal=S1 code=-120 status=2"), std::string::npos) << logs;
  const std::string offline = servers_->Admin("offline-records");
  size_t count = 0;
  // The search restarts one character after each hit, so every occurrence of rec is counted.
  for (size_t at = offline.find(rec); at != std::string::npos; at = offline.find(rec, at + 1)) ++count;
  EXPECT_EQ(count, 3u) << offline;
}

TEST_P(SealServers, UnknownSealAtThePublishingServer) {
  const net::SignConfirmation sign{"NOPE", "T", "Q0VSVA==", nullptr, "", "", ""};
  // A seal the publishing server does not know is refused, and its message is shown as type 2.
  EXPECT_FALSE(Take(net::PostConfirmSign(servers_->PublishUrl().c_str(), sign, begin_, end_), begin_, end_).ok);
  EXPECT_EQ(dialogs_.Messages(), (std::vector<ShownMessage>{{2, "印章未在发布服务器登记"}}));
}

// Seal identifiers and document identifiers travel escaped: a seal whose
// identifier holds ";" and "|" is still downloaded, confirmed and logged
// under its own identifier.
TEST_P(SealServers, IdentifiersWithSeparatorsKeepTheirIdentity) {
  // The identifier differs per parameter so that each run adds a new seal to the shared servers
  // and AddSeal succeeds both times.
  const std::string id = GetParam() ? "S;|E" : "S;|P";
  ASSERT_TRUE(servers_->AddSeal(id, "Sep", dir_->File("seal2.bin"), "0A1B2C"));
  Reply one = Take(net::PostGetCurSeal(servers_->SealUrl().c_str(), id.c_str(), kHolder, begin_, end_), begin_, end_);
  ASSERT_TRUE(one.ok);
  EXPECT_EQ(Unbase64(one.data), "second seal");
  // The time "2026;1" and the field "A&B" also contain separators and must not break the form.
  const net::VerifyConfirmation verify{id.c_str(), "T", "2026;1", 0, nullptr, nullptr, "A&B", "C", "D"};
  Reply r = Take(net::PostConfirmVerify(servers_->PublishUrl().c_str(), verify, begin_, end_), begin_, end_);
  ASSERT_TRUE(r.ok);
  net::StatusRecord record;
  ASSERT_TRUE(net::ParseStatusRecord(r.data.data(), r.data.data() + r.data.size(), &record)) << r.data;
  EXPECT_EQ(record.status, 1);
  EXPECT_TRUE(Take(net::PostSealLog(servers_->SealUrl().c_str(), id.c_str(), kHolder, "doc=1&x", begin_, end_),
                   begin_, end_).ok);
  const std::string logs = servers_->Admin("logs");
  // "doc=" is the log's field name and "doc=1&x" is the identifier as the server decoded it,
  // unchanged.
  EXPECT_NE(logs.find("seal=" + id + " key_sn=0A1B2C name=Zhang San type=3 value=0 doc=doc=1&x"), std::string::npos)
      << logs;
}

// The names give test names ending in Encoded or Plain instead of 0 and 1.
INSTANTIATE_TEST_SUITE_P(Envelope, SealServers, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Encoded" : "Plain"; });

TEST(SealServerAnsi, TextsInTheLocalCodePage) {
  TempDir dir;
  WriteFile(dir.File("seal.bin"), kSealData);
  // The extra argument starts the servers sending texts in the local code page.
  ReferenceServers servers(dir.path(), "--ansi");
  ASSERT_TRUE(servers.running());
  ASSERT_TRUE(servers.AddSeal("S1", "合同章", dir.File("seal.bin"), "0A1B2C"));
  PathRoot root;
  ScopedDialogScript dialogs(root);
  LinkSettings settings;
  // Turning UTF-8 mode off makes the client expect local code page texts.
  g_blUtf8Mode = 0;
  char *begin = nullptr, *end = nullptr;
  // Names come as the server sends them; messages are converted to UTF-8.
  Reply list = Take(net::PostGetSealList(servers.SealUrl().c_str(), kHolder, begin, end), begin, end);
  // The seal name arrives as the server's bytes, without conversion.
  EXPECT_EQ(list.data, "S1\r\n\xBA\xCF\xCD\xAC\xD5\xC2V*+");
  EXPECT_FALSE(Take(net::PostGetCurSeal(servers.SealUrl().c_str(), "S7", kHolder, begin, end), begin, end).ok);
  // The refusal message still compares equal to the UTF-8 text, so messages are converted.
  EXPECT_EQ(dialogs.Messages(), (std::vector<ShownMessage>{{2, "未找到该印章"}}));
}

TEST(SealServerConfig, EncodedModeAndAddressFromPluginIni) {
  TempDir dir;
  ReferenceServers servers(dir.path());
  ASSERT_TRUE(servers.running());
  PathRoot root;
  ScopedDialogScript dialogs(root);
  LinkSettings settings;
  const std::string ini = root.path() + "/tmp/plugin.ini";
  // The ini uses CRLF line ends and spaces around one "=", which the reader has to accept.
  WriteFile(ini, "[server]\r\nServAddr = " + servers.SealUrl() + "\r\nENC_TRANSPARAM_MODE=1\r\n");
  ::chmod(ini.c_str(), 0600);
  // The address and the mode are saved and cleared first, so the values checked below can only
  // come from the ini.
  const std::string saved(g_cSealServAddr);
  g_cSealServAddr[0] = '\0';
  g_blEncTransParam = 0;
  // Cached configuration is dropped so ReadOESServAdd reads the new file.
  config::ResetForTest();
  ReadOESServAdd();
  EXPECT_EQ(std::string(g_cSealServAddr), servers.SealUrl());
  EXPECT_EQ(g_blEncTransParam, 1);
  char *begin = nullptr, *end = nullptr;
  // No seals for this holder: an empty list, which is a success.
  Reply list = Take(net::PostGetSealList(g_cSealServAddr, kHolder, begin, end), begin, end);
  EXPECT_TRUE(list.ok);
  EXPECT_EQ(list.data, "");
  // The saved address is restored and the cache reset again, so later tests do not see this ini.
  std::snprintf(g_cSealServAddr, sizeof(g_cSealServAddr), "%s", saved.c_str());
  config::ResetForTest();
}

TEST(SealServerForms, OutsideValuesAreEscapedAndNothingElse) {
  // Only ';', '|', '&', '=', CR, LF and '%' are percent-escaped; spaces and non-ASCII text go as
  // they are.
  const struct {
    const char* value;
    const char* sent;
  } cases[] = {
      {"S1", "S1"},
      {"中文 id", "中文 id"},
      {"a;b|c&d=e", "a%3Bb%7Cc%26d%3De"},
      {"line\r\nbreak", "line%0D%0Abreak"},
      {"100%", "100%25"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(net::EscapeOutsideValue(c.value), c.sent) << c.value;

  // In a form: the document's values are escaped; the key holder's DN and
  // the Base64 certificate go as they are.
  PathRoot root;
  ScopedDialogScript dialogs(root);
  // The scripted peer answers each request with this canned success reply and records the bodies
  // it received.
  ScriptedPeer peer(ScriptedPeer::Reply(HttpReply("DataBegin::0::OK::DataEnd")));
  char *begin = nullptr, *end = nullptr;
  EXPECT_TRUE(Take(net::PostSealLog(peer.Url().c_str(), "S&1", kHolder, "doc;id=2", begin, end), begin, end).ok);
  const net::SignConfirmation sign{"S=1", "T", "Q0VS+/VA==", nullptr, "secret&x", "2024|1", "10\n"};
  EXPECT_TRUE(Take(net::PostConfirmSign(peer.Url().c_str(), sign, begin, end), begin, end).ok);
  ASSERT_EQ(peer.Requests().size(), 2u);
  // The seal and document identifiers are escaped, while the DN keeps its raw '=' and ','.
  EXPECT_EQ(ScriptedPeer::BodyOf(peer.Requests()[0]),
            "SEAL_ID=S%261&KEY_SN=0A1B2C&KEY_DN=CN=Zhang San,O=Test&KEY_NAME=Zhang San&KEY_ISSUER=Test CA&"
            "LOG_TYPE=3&LOG_VALUE=0&DOC_ID=doc%3Bid%3D2&CLIENT_SYSTEM=4");
  // The certificate keeps its '+' and '/', while the classification fields are escaped.
  EXPECT_EQ(ScriptedPeer::BodyOf(peer.Requests()[1]),
            "OESSealId=S%3D1&OESToken=T&OESCert=Q0VS+/VA==&classification=secret%26x&classifiedTime=2024%7C1&"
            "classificationPeriod=10%0A");
}

TEST(SealServerForms, TooLongIsRefusedUnsent) {
  PathRoot root;
  ScopedDialogScript dialogs(root);
  ScriptedPeer peer(ScriptedPeer::Reply(HttpReply("DataBegin::0::OK::DataEnd")));
  char *begin = nullptr, *end = nullptr;
  // A DN of 4096 characters makes the form too long for the seal list request.
  const std::string long_dn(4096, 'D');
  const net::KeyIdentity holder{"1", long_dn.c_str(), "n", "i"};
  // The request is refused before sending: nullptr is returned, one message is shown, and the peer
  // records no request.
  EXPECT_EQ(net::PostGetSealList(peer.Url().c_str(), holder, begin, end), nullptr);
  EXPECT_EQ(dialogs.Messages(), (std::vector<ShownMessage>{{2, "获取印章列表出错"}}));
  EXPECT_TRUE(peer.Requests().empty());

  // The confirmations have room for certificates.
  const std::string cert(40000, 'C');
  // Two 40000-byte certificates exceed the room of a confirmation, while one fits.
  const net::SignConfirmation sign{"S1", "T", cert.c_str(), cert.c_str(), "", "", ""};
  EXPECT_EQ(net::PostConfirmSign(peer.Url().c_str(), sign, begin, end), nullptr);  // 80000 bytes: refused
  const net::SignConfirmation fits{"S1", "T", cert.c_str(), nullptr, "a", "b", "c"};
  Reply r = Take(net::PostConfirmSign(peer.Url().c_str(), fits, begin, end), begin, end);
  EXPECT_TRUE(r.ok);
  // The peer saw only the fitting request, so the oversized one was never sent.
  ASSERT_EQ(peer.Requests().size(), 1u);
  EXPECT_EQ(ScriptedPeer::BodyOf(peer.Requests()[0]),
            "OESSealId=S1&OESToken=T&OESCert=" + cert + "&classification=a&classifiedTime=b&classificationPeriod=c");
}

}  // namespace
}  // namespace oesqx::test
