// OES_GetSealList and OES_GetSeal: seals from a key's seal container (an
// in-process SKF driver) and from a seal server (a scripted peer and the
// reference server).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "test_support.h"
#include "common/malloc_ptr.h"
#include "common/settings.h"
#include "dialog_script.h"
#include "key_fake_skf.h"
#include "key_test_support.h"
#include "softkey_fixture.h"
#include "net_peer.h"
#include "oes/oes_api.h"
#include "oes/oes_settings.h"
#include "seal/seal_operator.h"
#include "seal_fixtures.h"

namespace oesqx::test {
namespace {

// Identifier and name of one seal placed in the generated seal data.
struct SealSpec {
  std::string id, name;
};

// Seal data holding one small seal for each identifier and name given.
Bytes SealFile(const std::vector<SealSpec>& seals) {
  // Every seal uses the same 1×1, 24-bit picture; each creation must return a seal, or the test
  // fails there.
  CSealOperator op;
  QxImage picture = PictureFromRows(1, 1, 24, Bytes{0x10, 0x20, 0x30, 0});
  for (const SealSpec& s : seals) {
    EXPECT_NE(op.CreateNewSeal(SEAL_KIND_OFFICIAL, s.id.c_str(), s.name.c_str(), "", "QX", 0, 0, 0, 24,
                               &picture, false, false, 0, 0, 0),
              nullptr);
  }
  MallocOut out;
  // SaveData hands back a buffer in out.p and its size. A size of zero or less yields empty bytes,
  // which PutSeals rejects.
  const int n = op.SaveData(&out.p, 0);
  return n > 0 ? Bytes(out.p, out.p + n) : Bytes();
}

// Asks for the seal list with the given buffer capacity. A capacity of zero or less still
// allocates one byte, so the buffer pointer is never null.
std::string List(int* result, int capacity = 65536) {
  std::vector<unsigned char> buf(capacity > 0 ? capacity : 1);
  int len = capacity;
  *result = OES_GetSealList(buf.data(), &len);
  // On success (0) or an empty container (8197) the buffer content is returned; on any other code
  // the reported length is returned as text, so tests can check what the call wrote back.
  if (*result != 0 && *result != 8197) return "len=" + std::to_string(len);
  return std::string(reinterpret_cast<char*>(buf.data()), len);
}

class OesSealList : public ::testing::Test {
 protected:
  // Each test starts with one fake key device whose certificate names the holder "Holder", no seal
  // server address and no switches set.
  void SetUp() override {
    ResetKeys();
    InstallFakeSkf(0);
    AddFakeDevice({MakeCert("Holder", "", "Org")});
    g_cSealServAddr[0] = '\0';
    g_nOESSetFlag = 0;
    g_blReadSealServInf = 1;  // no configuration file is read
  }
  void TearDown() override {
    ResetKeys();
    g_cSealServAddr[0] = '\0';
    g_nOESSetFlag = 0;
  }
  // The key must be opened and the PIN "123456" stored before the seal data can be written to the
  // "QXSeal" file. The write must report the whole size.
  void PutSeals(const std::vector<SealSpec>& seals) {
    const Bytes file = SealFile(seals);
    ASSERT_FALSE(file.empty());
    ASSERT_EQ(InitCardInforamtion(), 0);
    keys::StorePin("123456", keys::kPinMaxLogin);
    ASSERT_EQ(SKFCertWriteData("QXSeal", 30000, file.data(), static_cast<int>(file.size())),
              static_cast<int>(file.size()));
  }
  // Fetches one seal by identifier. On failure only a one-byte placeholder comes back, so callers
  // judge by *result.
  Bytes GetSeal(const char* id, int id_len, int* result, int capacity = 65536) {
    std::vector<unsigned char> buf(capacity > 0 ? capacity : 1);
    int len = capacity;
    *result = OES_GetSeal(reinterpret_cast<unsigned char*>(const_cast<char*>(id)), id_len, buf.data(), &len);
    if (*result != 0) return Bytes(1, static_cast<uint8_t>(len >> 12));
    return Bytes(buf.begin(), buf.begin() + len);
  }
  // Returns an identifier only when the data holds exactly one seal. The second GetSealData call,
  // continuing from the first record, must find nothing; so OES_GetSeal has to hand out one seal,
  // not the whole container.
  static std::string FirstSealId(const Bytes& data) {
    CSealOperator op;
    if (op.LoadData(data.data(), static_cast<int>(data.size())) <= 0) return "(unreadable)";
    const SEAL_DATA_V6* r = op.GetSealData(0, nullptr);
    return r != nullptr && op.GetSealData(0, const_cast<SEAL_DATA_V6*>(r)) == nullptr ? r->cSealID : "(not one seal)";
  }

  PathRoot root_;
  ScopedDialogScript dialogs_{root_};
};

TEST_F(OesSealList, ListsTheKeysSeals) {
  PutSeals({{"S1", "A"}, {"S2", "B"}});
  int result = -1;
  // Each identifier and each name is followed by a zero byte: 2 + 1 + 1 + 1 for each seal, 10
  // bytes in all.
  EXPECT_EQ(List(&result), std::string("S1\0A\0S2\0B\0", 10));
  EXPECT_EQ(result, 0);

  int len = 0;
  EXPECT_EQ(OES_GetSealList(nullptr, &len), 0);
  // A null buffer gets a fixed 8192 back, not the size of the list.
  EXPECT_EQ(len, 8192);
  // The 10-byte list does not fit 10 bytes: the call reports 11 needed and answers 8194.
  EXPECT_EQ(List(&result, 10), "len=11");
  EXPECT_EQ(result, 8194);
  // A null length pointer is refused with 8193.
  EXPECT_EQ(OES_GetSealList(nullptr, nullptr), 8193);
}

TEST_F(OesSealList, ManySealsAreAllListed) {
  std::vector<SealSpec> seals;
  // Seventy entries of about 68 bytes each come to well over 4096 bytes. Finding the last one
  // shows the list is not cut at 4096.
  for (int i = 0; i < 70; ++i) seals.push_back({"SEAL-" + std::to_string(i), std::string(60, 'N')});
  PutSeals(seals);
  int result = -1;
  const std::string list = List(&result);
  EXPECT_EQ(result, 0);
  EXPECT_GT(list.size(), 4096u);
  EXPECT_NE(list.find(std::string("SEAL-69\0", 8)), std::string::npos);
}

TEST_F(OesSealList, GetsOneSeal) {
  PutSeals({{"S1", "A"}, {"S2", "B"}});
  int result = -1;
  EXPECT_EQ(FirstSealId(GetSeal("S2", 0, &result)), "S2");
  EXPECT_EQ(result, 0);
  // An empty or null identifier selects the first seal in the container.
  EXPECT_EQ(FirstSealId(GetSeal("", 0, &result)), "S1");
  EXPECT_EQ(FirstSealId(GetSeal(nullptr, 0, &result)), "S1");
  // A stated length bounds the identifier (no terminator needed).
  EXPECT_EQ(FirstSealId(GetSeal("S2XYZ", 2, &result)), "S2");
  // An identifier not in the container gives 8192.
  GetSeal("S3", 0, &result);
  EXPECT_EQ(result, 8192);

  int len = 0;
  EXPECT_EQ(OES_GetSeal(nullptr, 0, nullptr, &len), 0);
  // A null buffer gets a fixed 65535 back for the seal.
  EXPECT_EQ(len, 65535);
  const Bytes whole = GetSeal("S1", 0, &result);
  std::vector<unsigned char> small(10);
  len = 10;
  EXPECT_EQ(OES_GetSeal(reinterpret_cast<unsigned char*>(const_cast<char*>("S1")), 0, small.data(), &len), 8194);
  // A buffer too small gives 8194, with a required length of the seal's size plus 4096.
  EXPECT_EQ(len, static_cast<int>(whole.size()) + 4096);
  EXPECT_EQ(OES_GetSeal(nullptr, 0, small.data(), nullptr), 8193);
}

TEST_F(OesSealList, MissingKeyOrContainer) {
  int result = -1;
  // The device is present but holds no seal data: 8197 and an empty list.
  EXPECT_EQ(List(&result), "");
  EXPECT_EQ(result, 8197);
  GetSeal("", 0, &result);
  EXPECT_EQ(result, 8197);

  // With no device at all, both calls give 8193 and leave the length as it was (65536).
  Fake().devices.clear();
  ResetKeys();
  InstallFakeSkf(0);
  EXPECT_EQ(List(&result), "len=65536");
  EXPECT_EQ(result, 8193);
  GetSeal("", 0, &result);
  EXPECT_EQ(result, 8193);
}

TEST_F(OesSealList, ServerListAndSeal) {
  const Bytes seal = SealFile({{"S3", "C"}});
  // The server's list reply, between its DataBegin and DataEnd markers. From it the list yields
  // only "S3" and "C".
  std::string list_reply = "DataBegin::0::S3 x\r\nCV*+" + std::string(257, 'L') + "V*+::DataEnd";
  // One peer plays the seal server for both calls: requests for the GetCurSeal path get the Base64
  // seal, every other request gets the list.
  ScriptedPeer peer([&](int fd, const std::string& request, const std::atomic<bool>&) {
    const bool wants_seal = request.find("/GetCurSeal") != std::string::npos;
    const std::string b64 = Base64(seal);
    ScriptedPeer::Send(fd, HttpReply(wants_seal ? "DataBegin::0::" + b64 + "::DataEnd" : list_reply));
  });
  std::snprintf(g_cSealServAddr, sizeof(g_cSealServAddr), "%s", peer.Url().c_str());
  int result = -1;
  EXPECT_EQ(List(&result), std::string("S3\0C\0", 5));
  EXPECT_EQ(result, 0);
  EXPECT_EQ(FirstSealId(GetSeal("S3", 0, &result)), "S3");
  const std::vector<std::string> requests = peer.Requests();
  ASSERT_EQ(requests.size(), 2u);
  // The list request names the key holder from the fake certificate; the seal request carries the
  // identifier as S_ID.
  EXPECT_NE(requests[0].find("KEY_NAME=Holder"), std::string::npos);
  EXPECT_NE(requests[1].find("S_ID=S3&"), std::string::npos);

  // Switched off: the key is asked even with an address configured.
  g_nOESSetFlag |= oes::kSealServerOff;
  // With the server switched off the key answers, and it has no container (8197). The peer's
  // request count stays at two.
  EXPECT_EQ(List(&result), "");
  EXPECT_EQ(result, 8197);
  EXPECT_EQ(peer.Requests().size(), 2u);
}

TEST_F(OesSealList, ShortServerSealAndFailedExchange) {
  ScriptedPeer peer(ScriptedPeer::Reply(HttpReply("DataBegin::0::MDEyMzQ1Njc4OQ==::DataEnd")));
  std::snprintf(g_cSealServAddr, sizeof(g_cSealServAddr), "%s", peer.Url().c_str());
  int result = -1;
  GetSeal("S3", 0, &result);
  // The server's decoded data is too short to be a seal, so the fetch fails with the same code as
  // an unknown identifier.
  EXPECT_EQ(result, 8192);  // ten bytes are no seal

  ScriptedPeer refusing(ScriptedPeer::Reply(HttpReply("no markers")));
  std::snprintf(g_cSealServAddr, sizeof(g_cSealServAddr), "%s", refusing.Url().c_str());
  dialogs_.Clear();
  // A reply without the data markers makes the list fail with 16 and show one error dialog of kind
  // 2.
  List(&result);
  EXPECT_EQ(result, 16);
  EXPECT_EQ(dialogs_.Messages(), (std::vector<ShownMessage>{{2, "获取印章列表出错"}}));
}

TEST_F(OesSealList, ReferenceServerHandsOutRegisteredSeals) {
  // The reference servers keep their data in a temporary directory. The seal is registered under
  // the serial of the opened key's certificate, so it is handed to this holder.
  TempDir db;
  ReferenceServers servers(db.path());
  ASSERT_TRUE(servers.running());
  const Bytes seal = SealFile({{"REF1", "Ref"}});
  WriteFile(db.File("seal.bin"), seal);
  ASSERT_EQ(InitCardInforamtion(), 0);
  char name[256], serial[256], issuer[256], dn[256];
  ASSERT_EQ(CertGetUser(nullptr, name, serial, issuer, dn), 0);
  ASSERT_TRUE(servers.AddSeal("REF1", "Ref", db.File("seal.bin"), serial));
  std::snprintf(g_cSealServAddr, sizeof(g_cSealServAddr), "%s", servers.SealUrl().c_str());
  int result = -1;
  EXPECT_EQ(List(&result), std::string("REF1\0Ref\0", 9));
  // The server returns the registered seal byte for byte.
  EXPECT_EQ(GetSeal("REF1", 0, &result), seal);
  EXPECT_EQ(result, 0);
}

}  // namespace
}  // namespace oesqx::test

namespace oesqx::test {
namespace {

// The tool lists and fetches the seals of a software key as a reader would.
TEST(SealListCommand, ListAndGetFromTheSoftwareKey) {
  // The command-line tool reads seals from a software key holding one SM2 certificate.
  SoftKeyStore key;
  key.Add(SoftKeyStore::Sm2("Zhang San"));
  TempDir dir;
  const Bytes seal = SealFile({{"QX-1", "Contract"}, {"QX-2", "Finance"}});
  WriteFile(dir.File("seal"), seal);
  // The two-seal file is stored on the key first, which takes the PIN.
  ASSERT_EQ(RunTool("key put-seal '" + dir.File("seal") + "' --pin 123456").exit_code, 0);
  const CommandRun list = RunTool("seal list");
  EXPECT_EQ(list.exit_code, 0) << list.out;
  EXPECT_NE(list.out.find("QX-1"), std::string::npos);
  EXPECT_NE(list.out.find("Finance"), std::string::npos);
  EXPECT_EQ(RunTool("seal get QX-2 '" + dir.File("two") + "'").exit_code, 0);
  // The fetched file must load as seal data whose first seal is the one asked for.
  CSealOperator op;
  const Bytes two = ReadFile(dir.File("two"));
  ASSERT_GT(op.LoadData(two.data(), static_cast<int>(two.size())), 0);
  EXPECT_STREQ(op.GetSealData(0, nullptr)->cSealID, "QX-2");
  // An unknown identifier makes the tool exit with 1 and print the 8192 code in its message.
  const CommandRun missing = RunTool("seal get QX-9 '" + dir.File("nine") + "'");
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_NE(missing.out.find("no seal with that identifier (8192)"), std::string::npos);
}

}  // namespace
}  // namespace oesqx::test
