// NormalHttpLink and reply unpacking: markers, server messages, the encoded
// envelope and its number check.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "test_support.h"
#include "common/settings.h"
#include "dialog_script.h"
#include "net/envelope.h"
#include "net/http_link.h"
#include "net_peer.h"

namespace oesqx::test {
namespace {

// Error text passed to NormalHttpLink by default; the dialog tests expect it shown as a type-2
// message whenever neither data nor a server message comes back.
constexpr char kErr[] = "获取印章列表出错";

// Copies s with its terminating NUL into a malloc block and hands that block to MallocOwned, the
// form in which UnpackReply takes a reply.
MallocOwned<char> Owned(const std::string& s) {
  char* p = static_cast<char*>(std::malloc(s.size() + 1));
  std::memcpy(p, s.c_str(), s.size() + 1);
  return MallocOwned<char>(p);
}

// The server side of the envelope, for scripted peers.
std::string SealReply(const std::string& reply, unsigned number) {
  // The reply number, two dashes, then Base64 of the reply; the whole inner part is substituted,
  // so the digits change while "--" survives, since the table leaves "-" alone.
  std::string inner = std::to_string(number) + "--" + Base64(reply);
  net::TransportSubstitute(inner.data(), inner.size());
  return "ENCRET=" + inner;
}

// Opens an enveloped request body: its number and decoded form.
bool OpenRequest(std::string body, unsigned* number, std::string* form) {
  // Only bodies beginning with "ENCPAR=" are enveloped; substitution restarts at offset 7, just
  // past that prefix, because a second pass restores the text.
  if (body.rfind("ENCPAR=", 0) != 0) return false;
  net::TransportSubstitute(body.data() + 7, body.size() - 7);
  // The number runs up to "||" and the Base64 form follows it; without the bars the body is no
  // envelope.
  const size_t bars = body.find("||");
  if (bars == std::string::npos) return false;
  *number = static_cast<unsigned>(std::stoul(body.substr(7, bars - 7)));
  *form = Unbase64(body.substr(bars + 2));
  return true;
}

// A copy of an UnpackedReply that outlives the owned buffer: data holds the bytes from data_begin
// to data_end and is filled only for kData.
struct Unpacked {
  net::UnpackedReply::Kind kind;
  std::string data;
  std::string message;
};
// The defaults describe a plain request with number 0 and UTF-8 replies; the number matters only
// when encoded is true, as EncodedReplies shows.
Unpacked Unpack(const std::string& reply, bool encoded = false, unsigned n = 0, bool utf8 = true) {
  net::UnpackedReply r = net::UnpackReply(Owned(reply), reply.size(), encoded, n, utf8);
  return {r.kind, r.kind == net::UnpackedReply::kData ? std::string(r.data_begin, r.data_end) : "", r.message};
}

TEST(LinkReply, Markers) {
  struct Case {
    const char* name;
    std::string reply;
    net::UnpackedReply::Kind kind;
    std::string data_or_message;
  };
  using K = net::UnpackedReply;
  // Status 0 yields data from after "DataBegin::0::" up to "::DataEnd", keeping any inner "::" and
  // ignoring text around the markers; a non-zero status yields a server message of up to 511
  // bytes, while an empty or 512-byte message gives kNoData.
  const Case cases[] = {
      {"data", "DataBegin::0::ABC::DataEnd", K::kData, "ABC"},
      {"empty data", "DataBegin::0::::DataEnd", K::kData, ""},
      {"two leading line breaks", "\r\n\r\nDataBegin::0::ABC::DataEnd", K::kData, "ABC"},
      {"status record inside", "x DataBegin::0::a;1::QQ==::DataEnd tail", K::kData, "a;1::QQ=="},
      {"server message", "DataBegin::5::服务器忙::DataEnd", K::kServerMessage, "服务器忙"},
      {"no markers", "<html>not found</html>", K::kNoData, ""},
      {"no end marker", "DataBegin::0::ABC", K::kNoData, ""},
      {"marker at the very end", "DataBegin::0", K::kNoData, ""},
      {"empty message", "DataBegin::5::::DataEnd", K::kNoData, ""},
      {"message too long", "DataBegin::5::" + std::string(512, 'm') + "::DataEnd", K::kNoData, ""},
      {"longest message", "DataBegin::5::" + std::string(511, 'm') + "::DataEnd", K::kServerMessage,
       std::string(511, 'm')},
  };
  for (const Case& c : cases) {
    const Unpacked u = Unpack(c.reply);
    EXPECT_EQ(u.kind, c.kind) << c.name;
    // Data is compared for kData cases and the message otherwise, so every kNoData case expects an
    // empty message.
    EXPECT_EQ(u.kind == K::kData ? u.data : u.message, c.data_or_message) << c.name;
  }
}

TEST(LinkReply, MessageInTheLocalCodePage) {
  // The last argument false marks the reply as not UTF-8: the message bytes are in the local code
  // page and must come back converted to the UTF-8 text compared below.
  const Unpacked u = Unpack("DataBegin::7::\xC4\xE3\xBA\xC3::DataEnd", false, 0, false);
  EXPECT_EQ(u.kind, net::UnpackedReply::kServerMessage);
  EXPECT_EQ(u.message, "你好");
}

TEST(LinkReply, EncodedReplies) {
  using K = net::UnpackedReply;
  const std::string inner = "DataBegin::0::ABC::DataEnd";
  struct Case {
    const char* name;
    std::string reply;
    bool encoded_request;
    K::Kind kind;
  };
  // Request number 1000 calls for reply number ReplyNumber(1000) = 1271, so 1272 is rejected, but
  // only for an encoded request; a reply lacking "--" or a number is rejected, and an envelope
  // whose Base64 part is empty gives kEmptyDecoded.
  const Case cases[] = {
      {"number matches", SealReply(inner, 1271), true, K::kData},
      {"number one off", SealReply(inner, 1272), true, K::kRejected},
      {"plain request takes any number", SealReply(inner, 1272), false, K::kData},
      {"leading line breaks", "\r\n" + SealReply(inner, 1271), true, K::kData},
      {"no dashes", "ENCRET=" + std::string("1271"), true, K::kRejected},
      {"no number", "ENCRET=--QUJD", true, K::kRejected},
      {"decodes to nothing", SealReply("", 1271), true, K::kEmptyDecoded},
  };
  for (const Case& c : cases) {
    // Every case claims request number 1000; encoded_request alone decides whether the reply
    // number is checked.
    const Unpacked u = Unpack(c.reply, c.encoded_request, 1000);
    EXPECT_EQ(u.kind, c.kind) << c.name;
    if (c.kind == K::kData) {
      EXPECT_EQ(u.data, "ABC") << c.name;
    }
  }
}

TEST(LinkEnvelope, NumberAndSubstitution) {
  EXPECT_EQ(net::EnvelopeNumber(0), 222u);
  // The same expected form gives, for 0, (0 + 10) / 3 + 219 = 3 + 219 = 222; for the largest input
  // it starts from 0x3FFFFFFF, so adding 10 stays far inside the unsigned range.
  EXPECT_EQ(net::EnvelopeNumber(0xFFFFFFFFu), (0x3FFFFFFFu + 10) / 3 + 219);
  EXPECT_EQ(net::ReplyNumber(1000), 1271u);
  // 7 equals the length of "A=1&B=2"; 1000 is the number OpenRequest must read back.
  const std::string env = net::BuildEnvelope("A=1&B=2", 7, 1000);
  unsigned n = 0;
  std::string form;
  ASSERT_TRUE(OpenRequest(env, &n, &form));
  EXPECT_EQ(n, 1000u);
  EXPECT_EQ(form, "A=1&B=2");
  EXPECT_EQ(env.find("1000"), std::string::npos);  // the number travels substituted
  // The table pairs characters: every letter and digit changes, and a second
  // pass restores it.
  std::string all = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz+/=-|";
  std::string once = all;
  net::TransportSubstitute(once.data(), once.size());
  // The first 62 characters are the digits and letters; the last five must pass unchanged.
  for (size_t i = 0; i < 62; ++i) EXPECT_NE(once[i], all[i]) << i;
  EXPECT_EQ(once.substr(62), "+/=-|");
  net::TransportSubstitute(once.data(), once.size());
  EXPECT_EQ(once, all);
}

// root_ is declared before dialogs_ because dialogs_ is built from it; settings_ restores
// g_blEncTransParam and g_blUtf8Mode, which the tests below change.
class Link : public ::testing::Test {
 protected:
  PathRoot root_;
  ScopedDialogScript dialogs_{root_};
  LinkSettings settings_;

  // Runs NormalHttpLink; the data part, or "<null>".
  std::string Run(const std::string& url, const char* body, const char* error_text = kErr) {
    char* begin = nullptr;
    char* end = nullptr;
    // Take reads begin and end only once NormalHttpLink has set them, then frees the reply;
    // "<null>" marks a null return, so a real empty data part still comes back as "".
    const Reply r = Take(NormalHttpLink(url.c_str(), body, begin, end, error_text), begin, end);
    return r.ok ? r.data : "<null>";
  }
};

TEST_F(Link, DataAndMessages) {
  struct Case {
    const char* name;
    std::string reply;
    bool utf8;
    const char* error_text;
    std::string result;
    std::vector<ShownMessage> shown;
  };
  // A server message is shown as a type-2 dialog carrying its own text, a reply without markers
  // shows the caller's error text, and with a null error_text nothing is shown at all.
  const std::vector<Case> cases = {
      {"data", "DataBegin::0::ABC::DataEnd", true, kErr, "ABC", {}},
      {"leading breaks", "\r\n\r\nDataBegin::0::ABC::DataEnd", true, kErr, "ABC", {}},
      {"utf-8 message", "DataBegin::5::证书未登记::DataEnd", true, kErr, "<null>", {{2, "证书未登记"}}},
      {"local code page message", "DataBegin::5::\xC4\xE3\xBA\xC3::DataEnd", false, kErr, "<null>", {{2, "你好"}}},
      {"no markers", "Not Found", true, kErr, "<null>", {{2, kErr}}},
      {"no error text", "DataBegin::5::busy::DataEnd", true, nullptr, "<null>", {}},
  };
  for (const Case& c : cases) {
    dialogs_.Clear();
    // Set for each case because the local code page case needs UTF-8 mode off; settings_ puts the
    // old value back afterwards.
    g_blUtf8Mode = c.utf8 ? 1 : 0;
    ScriptedPeer peer(ScriptedPeer::Reply(HttpReply(c.reply)));
    EXPECT_EQ(Run(peer.Url("/GetSealList"), "KEY_SN=1", c.error_text), c.result) << c.name;
    EXPECT_EQ(dialogs_.Messages(), c.shown) << c.name;
  }
}

TEST_F(Link, FailedExchangeShowsTheCallersText) {
  ScriptedPeer peer(ScriptedPeer::Reply("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"));
  EXPECT_EQ(Run(peer.Url(), "A=1"), "<null>");
  EXPECT_EQ(Run("https://127.0.0.1/", "A=1"), "<null>");
  // Both failures show the caller's text once each, and neither returns data.
  EXPECT_EQ(dialogs_.Messages(), (std::vector<ShownMessage>{{2, kErr}, {2, kErr}}));
}

// A peer that answers enveloped requests with the number n / 7 + 1129 + skew.
ScriptedPeer::Handler EnvelopePeer(int skew, std::string* seen_form) {
  // A body OpenRequest cannot open, such as a GET's empty one, gets the plain reply "plain";
  // otherwise the decoded form is echoed as data, sealed with n / 7 + 1129 + skew, e.g. n = 1000
  // and skew 0 give 142 + 1129 = 1271, which ReplyNumber(1000) expects.
  return [skew, seen_form](int fd, const std::string& request, const std::atomic<bool>&) {
    unsigned n = 0;
    std::string form;
    if (!OpenRequest(ScriptedPeer::BodyOf(request), &n, &form)) {
      ScriptedPeer::Send(fd, HttpReply("DataBegin::0::plain::DataEnd"));
      return;
    }
    *seen_form = form;
    ScriptedPeer::Send(fd, HttpReply(SealReply("DataBegin::0::" + form + "::DataEnd", n / 7 + 1129 + skew)));
  };
}

TEST_F(Link, EncodedExchange) {
  g_blEncTransParam = 1;
  std::string form;
  {
    ScriptedPeer peer(EnvelopePeer(0, &form));
    EXPECT_EQ(Run(peer.Url(), "KEY_SN=12&CLIENT_SYSTEM=4"), "KEY_SN=12&CLIENT_SYSTEM=4");
    EXPECT_EQ(form, "KEY_SN=12&CLIENT_SYSTEM=4");
    // An empty body goes as a plain GET even in this mode.
    EXPECT_EQ(Run(peer.Url(), ""), "plain");
    // Index 1 is the second request, the one with the empty body.
    EXPECT_EQ(peer.Requests().at(1).rfind("GET / HTTP/1.1\r\n", 0), 0u);
  }
  EXPECT_TRUE(dialogs_.Messages().empty());
  ScriptedPeer wrong(EnvelopePeer(1, &form));
  // Skew 1 puts the reply number one off, so the reply is rejected and the caller's error text is
  // shown.
  EXPECT_EQ(Run(wrong.Url(), "KEY_SN=12"), "<null>");
  EXPECT_EQ(dialogs_.Messages(), (std::vector<ShownMessage>{{2, kErr}}));
}

}  // namespace
}  // namespace oesqx::test
