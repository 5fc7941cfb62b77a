// The browser bridge as raw HTTP sees it: which requests get in (Host,
// Origin, bodies), what the replies carry, that clients which stall do not
// stop the others, and how page objects live and go. The service runs in
// this process on a free port; plugin.ini lies below a private path root.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/bridge_service.h"
#include "bridge/replies.h"
#include "bridge/request_reader.h"
#include "bridge_support.h"
#include "common/compress.h"
#include "plugin/origin_gate.h"
#include "softkey_fixture.h"
#include "test_support.h"

namespace oesqx::test {
namespace {

using nlohmann::json;

// Both allowed origins go into plugin.ini in SetUp; kRefused is never listed, so it stands for any
// other page.
constexpr char kAllowed[] = "http://allowed.example";
constexpr char kOtherAllowed[] = "http://127.0.0.1:8080";
constexpr char kRefused[] = "http://evil.example";

// Each test gets its own service on a port the system picks, reading a plugin.ini written under
// root_.
class BridgeHttpTest : public ::testing::Test {
 protected:
  void SetUp() override { StartWith("AllowedOrigins = " + std::string(kAllowed) + ", " + kOtherAllowed); }

  // Stops any running service, rewrites plugin.ini with the one line, resets the allowed-origin
  // state after writing so the new service starts from that file, then starts on port 0 and reads
  // back the port it got; a failed start ends the test with the service's error.
  void StartWith(const std::string& ini_line, bridge::BridgeOptions options = {}) {
    if (service_) service_->Stop();
    WritePluginIni(root_, {ini_line});
    plugin::ResetAllowedOriginsForTest();
    options.port = 0;
    service_ = std::make_unique<bridge::BridgeService>(options);
    std::string error;
    ASSERT_TRUE(service_->Start(&error)) << error;
    port_ = service_->port();
  }

  // The service is destroyed first; the origin state is then reset so the next test's StartWith
  // sees nothing of this one's.
  void TearDown() override {
    service_.reset();
    plugin::ResetAllowedOriginsForTest();
  }

  std::string Host() const { return HostLine(port_); }

  // Origin is sent only when not empty, so Post(path, "", body) is a request with no Origin at
  // all.
  HttpAnswer Post(const std::string& path, const std::string& origin, const std::string& body) {
    std::vector<std::string> headers = {Host(), "Content-Type: application/json"};
    if (!origin.empty()) headers.push_back("Origin: " + origin);
    return RawExchange(port_, RawRequest("POST", path, headers, body));
  }

  // A new page object of `origin`; "" when refused.
  std::string Connect(const std::string& origin = kAllowed) {
    // Any refusal, such as 403, comes back as an empty id.
    const HttpAnswer a = Post("/connect", origin, "{}");
    if (a.status != 200) return std::string();
    return json::parse(a.body).value("object", "");
  }

  json Call(const std::string& object, const std::string& method, const json& args,
            const std::string& origin = kAllowed) {
    // A non-200 reply fails the check but lets the test go on, returning a null JSON value.
    const HttpAnswer a = Post("/call", origin, json{{"object", object}, {"method", method}, {"args", args}}.dump());
    EXPECT_EQ(200, a.status) << a.body;
    return a.status == 200 ? json::parse(a.body) : json();
  }

  json Get(const std::string& object, const std::string& name) {
    // The status is not checked here: the body of a refusal is parsed as well.
    return json::parse(Post("/get", kAllowed, json{{"object", object}, {"name", name}}.dump()).body);
  }

  bool Set(const std::string& object, const std::string& name, const json& value) {
    const HttpAnswer a = Post("/set", kAllowed, json{{"object", object}, {"name", name}, {"value", value}}.dump());
    // Reads result from the reply, false when it is absent.
    return json::parse(a.body).value("result", false);
  }

  // Declared before service_, so it is destroyed after it and plugin.ini stays in place while the
  // service runs.
  PathRoot root_;
  std::unique_ptr<bridge::BridgeService> service_;
  int port_ = 0;
};

TEST_F(BridgeHttpTest, OnlyRequestsNamingTheBridgeAsHostGetIn) {
  const std::string p = std::to_string(port_);
  struct Case {
    std::vector<std::string> hosts;
    bool admitted;
  } cases[] = {
      {{"Host: 127.0.0.1:" + p}, true},
      {{"Host: localhost:" + p}, true},
      {{"Host: LocalHost:" + p}, true},
      {{"Host: [::1]:" + p}, true},
      {{"Host: evil.example:" + p}, false},  // a rebound name
      {{"Host: 127.0.0.1.evil.example:" + p}, false},
      {{"Host: 127.0.0.1:" + std::to_string(port_ + 1)}, false},
      {{"Host: 127.0.0.1"}, false},
      {{"Host: 127.0.0.1:" + p + "0"}, false},
      {{}, false},
      {{"Host: 127.0.0.1:" + p, "Host: evil.example:" + p}, false},
  };
  for (const Case& c : cases) {
    const std::string label = c.hosts.empty() ? "(no Host)" : c.hosts.back();
    HttpAnswer script = RawExchange(port_, RawRequest("GET", "/oesqx.js", c.hosts));
    std::vector<std::string> headers = c.hosts;
    headers.push_back(std::string("Origin: ") + kAllowed);
    // The same Host lines plus an allowed Origin, so only Host decides between 200 and 403.
    HttpAnswer connect = RawExchange(port_, RawRequest("POST", "/connect", headers, "{}"));
    if (c.admitted) {
      EXPECT_EQ(200, script.status) << label;
      EXPECT_EQ(200, connect.status) << label;
    } else {
      EXPECT_EQ(403, script.status) << label;
      EXPECT_EQ(403, connect.status) << label;
      // A refused connect makes no object and grants no CORS access.
      EXPECT_EQ(std::string::npos, connect.body.find("\"object\"")) << label;
      EXPECT_FALSE(connect.Has("access-control-allow-origin")) << label;
    }
  }
}

// Origins must match an allowed entry exactly: other case, a trailing slash, the text null, an
// empty value or a second Origin header all give 403 for connect and preflight.
TEST_F(BridgeHttpTest, EveryRequestButTheScriptNeedsAnAllowedOrigin) {
  struct Case {
    std::vector<std::string> origins;
    bool admitted;
  } cases[] = {
      {{std::string("Origin: ") + kAllowed}, true},
      {{std::string("Origin: ") + kOtherAllowed}, true},
      {{}, false},
      {{std::string("Origin: ") + kRefused}, false},
      {{"Origin: null"}, false},
      {{"Origin: "}, false},
      {{std::string("Origin: ") + kAllowed + "/"}, false},
      {{"Origin: HTTP://ALLOWED.EXAMPLE"}, false},
      {{std::string("Origin: ") + kAllowed, std::string("Origin: ") + kRefused}, false},
  };
  for (const Case& c : cases) {
    const std::string label = c.origins.empty() ? "(no Origin)" : c.origins.back();
    std::vector<std::string> headers = {Host()};
    headers.insert(headers.end(), c.origins.begin(), c.origins.end());
    const HttpAnswer connect = RawExchange(port_, RawRequest("POST", "/connect", headers, "{}"));
    std::vector<std::string> preflight_headers = headers;
    preflight_headers.push_back("Access-Control-Request-Method: POST");
    const HttpAnswer preflight = RawExchange(port_, RawRequest("OPTIONS", "/call", preflight_headers));
    const HttpAnswer script = RawExchange(port_, RawRequest("GET", "/oesqx.js", headers));
    // The script itself is for every page; only an allowed one may read it
    // through CORS.
    EXPECT_EQ(200, script.status) << label;
    EXPECT_NE(std::string::npos, script.body.find("window.Oesqx")) << label;
    EXPECT_EQ("text/javascript; charset=utf-8", script.Header("content-type"));
    if (c.admitted) {
      // substr(8) drops the 8 characters of "Origin: ", leaving the origin the replies must echo.
      const std::string origin = c.origins.front().substr(8);
      EXPECT_EQ(200, connect.status) << label;
      EXPECT_EQ(origin, connect.Header("access-control-allow-origin")) << label;
      EXPECT_EQ(204, preflight.status) << label;
      EXPECT_EQ(origin, preflight.Header("access-control-allow-origin")) << label;
      EXPECT_EQ(origin, script.Header("access-control-allow-origin")) << label;
    } else {
      EXPECT_EQ(403, connect.status) << label;
      EXPECT_EQ(403, preflight.status) << label;
      EXPECT_FALSE(connect.Has("access-control-allow-origin")) << label;
      EXPECT_FALSE(preflight.Has("access-control-allow-origin")) << label;
      EXPECT_FALSE(script.Has("access-control-allow-origin")) << label;
    }
  }
}

// With AllowedOrigins = * even kRefused gets in; the reply names that origin, not *, and Vary:
// Origin marks it as depending on the Origin header.
TEST_F(BridgeHttpTest, CorsNamesTheOriginEvenWhenEveryOriginIsAllowed) {
  StartWith("AllowedOrigins = *");
  const HttpAnswer a = Post("/connect", kRefused, "{}");
  EXPECT_EQ(200, a.status);
  EXPECT_EQ(kRefused, a.Header("access-control-allow-origin"));
  EXPECT_EQ("Origin", a.Header("vary"));
  // Without the item no page gets in.
  StartWith("ServAddr = 192.0.2.1");
  // A plugin.ini with only ServAddr has no AllowedOrigins, and then even kAllowed is refused.
  EXPECT_EQ(403, Post("/connect", kAllowed, "{}").status);
}

// The preflight grants the asked method, header and private-network access, and lets browsers keep
// the answer for 600 seconds.
TEST_F(BridgeHttpTest, PreflightGrantsPostAndThePrivateNetwork) {
  const HttpAnswer a = RawExchange(
      port_, RawRequest("OPTIONS", "/call",
                        {Host(), std::string("Origin: ") + kAllowed, "Access-Control-Request-Method: POST",
                         "Access-Control-Request-Headers: content-type",
                         "Access-Control-Request-Private-Network: true"}));
  EXPECT_EQ(204, a.status);
  EXPECT_EQ("POST", a.Header("access-control-allow-methods"));
  EXPECT_EQ("Content-Type", a.Header("access-control-allow-headers"));
  EXPECT_EQ("true", a.Header("access-control-allow-private-network"));
  EXPECT_EQ("600", a.Header("access-control-max-age"));
  // A preflight under a foreign Host is refused like any other request.
  const HttpAnswer rebound = RawExchange(
      port_, RawRequest("OPTIONS", "/call",
                        {"Host: evil.example:" + std::to_string(port_), std::string("Origin: ") + kAllowed,
                         "Access-Control-Request-Method: POST"}));
  EXPECT_EQ(403, rebound.status);
  EXPECT_FALSE(rebound.Has("access-control-allow-origin"));
}

TEST_F(BridgeHttpTest, ServesIpv6LoopbackToo) {
  // Skipped, not failed, where the service reports no IPv6 loopback.
  if (!service_->serves_ipv6()) GTEST_SKIP() << "no IPv6 loopback on this system";
  const HttpAnswer a = RawExchange(port_, RawRequest("GET", "/oesqx.js", {"Host: [::1]:" + std::to_string(port_)}),
                                   std::chrono::seconds(5), true);
  EXPECT_EQ(200, a.status);
}

// Nothing runs for a page that is refused, even with a valid object id,
// and an object answers only to the origin that made it.
TEST_F(BridgeHttpTest, RefusedRequestsTouchNothing) {
  // The object is made by kAllowed; the call would write the decoded bytes to target if it ran.
  TempDir dir;
  const std::string target = dir.File("written.bin");
  const std::string object = Connect();
  ASSERT_FALSE(object.empty());
  const std::string body =
      json{{"object", object}, {"method", "DecodeBase64ToFile"}, {"args", {"QUJD", target}}}.dump();
  // A refused page, a rebound name, and a second allowed page.
  EXPECT_EQ(403, Post("/call", kRefused, body).status);
  EXPECT_EQ(403, RawExchange(port_, RawRequest("POST", "/call",
                                                {"Host: evil.example:" + std::to_string(port_),
                                                 std::string("Origin: ") + kAllowed},
                                                body))
                     .status);
  // Another allowed origin gets 404, the same answer as for an unknown id, for call, close and get
  // alike.
  EXPECT_EQ(404, Post("/call", kOtherAllowed, body).status);
  EXPECT_EQ(404, Post("/close", kOtherAllowed, json{{"object", object}}.dump()).status);
  EXPECT_EQ(404, Post("/get", kOtherAllowed, json{{"object", object}, {"name", "SealCode"}}.dump()).status);
  // No file at target shows that none of the calls ran.
  EXPECT_FALSE(std::ifstream(target).good());
  // The owner still has its object.
  EXPECT_TRUE(Set(object, "SealCode", "A-1"));
}

// A refused request's body is never read as a request of its own: the
// refusal ends the connection.
TEST_F(BridgeHttpTest, ARefusedBodyIsNotReadAsARequest) {
  const std::string object = Connect();
  // A whole, valid /set request sent as the body of a refused one; if the server read it as the
  // next request, SealCode would become smuggled.
  const std::string smuggled =
      RawRequest("POST", "/set", {Host(), std::string("Origin: ") + kAllowed},
                 json{{"object", object}, {"name", "SealCode"}, {"value", "smuggled"}}.dump());
  for (const char* method : {"POST", "OPTIONS", "GET"}) {
    const HttpAnswer a = RawExchange(
        port_, RawRequest(method, "/call", {Host(), std::string("Origin: ") + kRefused}, smuggled));
    EXPECT_EQ(403, a.status) << method;
    EXPECT_TRUE(a.closed) << method;
    // A second status line in the body would mean a second reply.
    EXPECT_EQ(std::string::npos, a.body.find("HTTP/1.1")) << method;  // one reply only
  }
  // SealCode keeps its empty start value, so the smuggled request never ran.
  EXPECT_EQ("", Get(object, "SealCode")["value"]);
}

TEST_F(BridgeHttpTest, BadBodiesAndRequestsGetA4xxAndServiceGoesOn) {
  const std::string object = Connect();
  const std::string origin = std::string("Origin: ") + kAllowed;
  // Each case is sent as raw bytes and must get its status, a JSON error body and a closed
  // connection. 67108865 is 64 MiB plus one byte; the binary case states its length, 14, so the
  // zero byte inside is kept.
  struct Case {
    const char* label;
    std::string raw;
    int status;
  } cases[] = {
      {"over 64 MiB declared",
       "POST /call HTTP/1.1\r\n" + Host() + "\r\n" + origin + "\r\nContent-Length: 67108865\r\n\r\n{", 413},
      {"length not a number", "POST /call HTTP/1.1\r\n" + Host() + "\r\n" + origin + "\r\nContent-Length: 1x\r\n\r\n{",
       413},
      {"length past 64 bits",
       "POST /call HTTP/1.1\r\n" + Host() + "\r\n" + origin + "\r\nContent-Length: 99999999999999999999\r\n\r\n{", 413},
      {"chunked", "POST /call HTTP/1.1\r\n" + Host() + "\r\n" + origin +
                      "\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n",
       411},
      {"no request line", "GARBAGE\r\n\r\n", 400},
      {"binary", std::string("\x16\x03\x01\x00\x05hello\r\n\r\n", 14), 400},
      {"not JSON", RawRequest("POST", "/call", {Host(), origin}, "{bad"), 400},
      {"not an object", RawRequest("POST", "/call", {Host(), origin}, "[1]"), 400},
      {"nested too deeply",
       RawRequest("POST", "/call", {Host(), origin},
                  R"({"object":")" + object + R"(","method":"EncodeBase64","args":[[[[1]]]]})"),
       400},
      {"no such object", RawRequest("POST", "/call", {Host(), origin}, R"({"object":"00","method":"EncodeBase64"})"),
       404},
      {"no such method",
       RawRequest("POST", "/call", {Host(), origin}, R"({"object":")" + object + R"(","method":"Format"})"), 404},
      {"no such path", RawRequest("POST", "/run", {Host(), origin}, "{}"), 404},
      {"GET of an operation", RawRequest("GET", "/connect", {Host(), origin}), 404},
  };
  for (const Case& c : cases) {
    const HttpAnswer a = RawExchange(port_, c.raw);
    EXPECT_EQ(c.status, a.status) << c.label << ": " << a.body;
    EXPECT_TRUE(a.closed) << c.label;
    EXPECT_NE(std::string::npos, a.body.find("\"error\"")) << c.label;
  }
  // A new connect still works after all the bad requests.
  EXPECT_FALSE(Connect().empty());
}

// Clients that connect and stall hold a worker each until their time-out;
// the other workers go on serving meanwhile.
TEST_F(BridgeHttpTest, StalledClientsDoNotStopOthers) {
  std::vector<int> stalled;
  // Ten connections that never finish: even ones send a request line and Host but no end of
  // headers, odd ones send nothing.
  for (int i = 0; i < 10; ++i) {
    const int fd = ConnectLoopback(port_);
    ASSERT_GE(fd, 0);
    const std::string partial = i % 2 == 0 ? "POST /connect HTTP/1.1\r\n" + Host() + "\r\n" : std::string();
    ::send(fd, partial.data(), partial.size(), MSG_NOSIGNAL);
    stalled.push_back(fd);
  }
  // A new client must be connected and served within 3 seconds while all ten still stall.
  const auto start = std::chrono::steady_clock::now();
  const std::string object = Connect();
  EXPECT_FALSE(object.empty());
  EXPECT_EQ("QUJD", Call(object, "EncodeBase64", {"ABC"}).value("result", "?"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  for (int fd : stalled) ::close(fd);
}

// Ids are 32 characters and differ per connect; properties belong to one object and are coerced on
// set: SealCode keeps 15 of 20 characters, SealType 300 reads back as 44 (300 minus 256),
// SealWidth 7.99996 as 8, SealType refuses text and VerifyMode takes only a bool.
TEST_F(BridgeHttpTest, EachConnectMakesAnObjectWithItsOwnProperties) {
  const std::string a = Connect(), b = Connect();
  ASSERT_FALSE(a.empty());
  ASSERT_NE(a, b);
  EXPECT_EQ(32u, a.size());
  EXPECT_TRUE(Set(a, "SealCode", "12345678901234567890"));
  // Property names match in any case: sealcode sets SealCode.
  EXPECT_TRUE(Set(b, "sealcode", "B"));
  EXPECT_TRUE(Set(a, "SealType", 300));
  EXPECT_TRUE(Set(a, "SealWidth", 7.99996));
  EXPECT_FALSE(Set(a, "SealType", "7"));
  EXPECT_FALSE(Set(a, "VerifyMode", 1));
  EXPECT_TRUE(Set(a, "VerifyMode", true));
  EXPECT_FALSE(Set(a, "NoSuchProperty", 1));
  EXPECT_EQ("123456789012345", Get(a, "SealCode")["value"]);
  EXPECT_EQ("B", Get(b, "SealCode")["value"]);
  EXPECT_EQ(44, Get(a, "SealType")["value"]);
  EXPECT_EQ(8, Get(a, "SealWidth")["value"]);
  EXPECT_EQ(true, Get(a, "VerifyMode")["value"]);
  // b never had SealType set, so it reads 0.
  EXPECT_EQ(0, Get(b, "SealType")["value"]);
  // A failed read is a script error, as in the plug-in.
  EXPECT_TRUE(Get(a, "EncBmp").contains("error"));
  EXPECT_TRUE(Get(a, "NoSuchProperty").contains("error"));
  // An absent value is script's undefined: no property takes it.
  const HttpAnswer undefined = Post("/set", kAllowed, json{{"object", a}, {"name", "SealCode"}}.dump());
  // A set without value is refused with result false.
  EXPECT_EQ(false, json::parse(undefined.body)["result"]);

  // After close the id answers 404 for get and for a second close, while b is untouched.
  EXPECT_EQ(200, Post("/close", kAllowed, json{{"object", a}}.dump()).status);
  EXPECT_EQ(404, Post("/get", kAllowed, json{{"object", a}, {"name", "SealCode"}}.dump()).status);
  EXPECT_EQ(404, Post("/close", kAllowed, json{{"object", a}}.dump()).status);
  EXPECT_EQ("B", Get(b, "SealCode")["value"]);
}

// A failure inside a method comes back as an error field; an argument of the wrong type is no
// error but an empty text result.
TEST_F(BridgeHttpTest, ScriptErrorsAndVoidResultsKeepTheirShape) {
  const std::string object = Connect();
  // Reported as a method, but invoking it is a script error.
  EXPECT_TRUE(Call(object, "GetSignInfo", json::array()).contains("error"));
  // Names are matched without regard to case, as in the plug-in.
  EXPECT_EQ("QUJD", Call(object, "encodebase64", {"ABC"}).value("result", "?"));
  // Argument checks are the method table's: a number for a text.
  EXPECT_EQ("", Call(object, "EncodeBase64", {7}).value("result", "?"));
}

// Page objects left open are released after the idle time, and their
// temporary picture with them; so are all of them when the service stops.
TEST_F(BridgeHttpTest, IdleAndStoppedObjectsReleaseTheirPictures) {
  // An idle time of 400 ms, well under the 1200 ms the loop below waits.
  bridge::BridgeOptions options;
  options.idle_timeout = std::chrono::milliseconds(400);
  StartWith(std::string("AllowedOrigins = ") + kAllowed, options);
  TempDir dir;
  const std::string picture = dir.File("sample.bmp");
  // The tool writes a sample bitmap, which is then encoded to text, the form EncBmp takes.
  ASSERT_EQ(0, RunTool("seal sample '" + picture + "' 40").exit_code);
  const Bytes bmp = ReadFile(picture);
  char* text = nullptr;
  const int n = EncodeDataToStr(bmp.data(), static_cast<int>(bmp.size()), &text);
  ASSERT_GT(n, 0);
  const std::string enc(text, static_cast<size_t>(n));
  std::free(text);

  // Both objects get the same picture; each keeps its own temporary file, named by ImagePath.
  const std::string idle = Connect(), busy = Connect();
  ASSERT_TRUE(Set(idle, "EncBmp", enc));
  ASSERT_TRUE(Set(busy, "EncBmp", enc));
  const std::string idle_file = Get(idle, "ImagePath")["value"];
  const std::string busy_file = Get(busy, "ImagePath")["value"];
  struct stat st;
  ASSERT_EQ(0, ::stat(idle_file.c_str(), &st));
  // Eight polls 150 ms apart, 1200 ms in all, keep busy in use while idle sees no request for
  // three times its idle time.
  for (int i = 0; i < 8; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(busy_file, Get(busy, "ImagePath")["value"]);
  }
  // idle is gone and so is its file; busy and its file remain.
  EXPECT_EQ(404, Post("/get", kAllowed, json{{"object", idle}, {"name", "ImagePath"}}.dump()).status);
  EXPECT_NE(0, ::stat(idle_file.c_str(), &st));
  EXPECT_EQ(0, ::stat(busy_file.c_str(), &st));
  // Stopping the service releases the objects still open and their files.
  service_->Stop();
  EXPECT_NE(0, ::stat(busy_file.c_str(), &st));
}

// Numbers within 32 bits with no fraction become kInt, 3.0 and 1e2 included; 2147483648, 1.5 and
// -0.0 become kDouble; arrays and objects are kObject; text keeps its zero byte; the unknown key
// more is ignored.
TEST(BridgeRequestReader, ReadsScriptValuesAsBrowsersPassThem) {
  bridge::BridgeRequest r;
  std::string error;
  ASSERT_TRUE(bridge::ReadRequest(
      bridge::Operation::kCall,
      R"({"object":"ab","method":"M","args":["t\u0000x",1,-2147483648,2147483648,1.5,3.0,1e2,-0.0,true,null,[1],{}],"more":1})",
      &r, &error))
      << error;
  using T = plugin::ScriptValue::Type;
  const std::vector<T> types = {T::kText, T::kInt,    T::kInt,  T::kDouble, T::kDouble, T::kInt,
                                T::kInt,  T::kDouble, T::kBool, T::kNull,   T::kObject, T::kObject};
  ASSERT_EQ(types.size(), r.args.size());
  for (size_t i = 0; i < types.size(); ++i) EXPECT_EQ(types[i], r.args[i].type) << i;
  EXPECT_EQ(std::string("t\0x", 3), r.args[0].text);
  EXPECT_EQ(INT32_MIN, r.args[2].integer);
  EXPECT_EQ(3, r.args[5].integer);
  EXPECT_EQ(100, r.args[6].integer);

  // A set without value gives kVoid, the script's undefined.
  ASSERT_TRUE(bridge::ReadRequest(bridge::Operation::kSet, R"({"object":"ab","name":"SealCode"})", &r, &error));
  EXPECT_EQ(T::kVoid, r.value.type);
  // A connect body may be whitespace only.
  ASSERT_TRUE(bridge::ReadRequest(bridge::Operation::kConnect, " \r\n", &r, &error));
}

// Each body is refused with an error text: bad JSON, a non-object, wrong types, missing keys, a
// 65-character method name, an empty object id, too deep an argument, and a lone surrogate escape.
TEST(BridgeRequestReader, RefusesBodiesItCannotUse) {
  const std::string long_name(65, 'a');
  struct Case {
    bridge::Operation operation;
    std::string body;
  } cases[] = {
      {bridge::Operation::kCall, ""},
      {bridge::Operation::kCall, "{"},
      {bridge::Operation::kCall, "[]"},
      {bridge::Operation::kCall, R"({"object":1,"method":"M"})"},
      {bridge::Operation::kCall, R"({"object":"ab"})"},
      {bridge::Operation::kCall, R"({"object":"ab","method":"M","args":"x"})"},
      {bridge::Operation::kCall, R"({"object":"ab","method":")" + long_name + "\"}"},
      {bridge::Operation::kCall, R"({"object":"","method":"M"})"},
      {bridge::Operation::kCall, R"({"object":"ab","method":"M","args":[{"a":[[1]]}]})"},
      {bridge::Operation::kGet, R"({"object":"ab"})"},
      {bridge::Operation::kSet, R"({"object":"ab","value":1})"},
      {bridge::Operation::kClose, "{}"},
      {bridge::Operation::kConnect, "1"},
      {bridge::Operation::kGet, R"({"object":"ab","name":"\ud800"})"},
  };
  for (const Case& c : cases) {
    bridge::BridgeRequest r;
    std::string error;
    EXPECT_FALSE(bridge::ReadRequest(c.operation, c.body, &r, &error)) << c.body;
    EXPECT_FALSE(error.empty()) << c.body;
  }
}

// An invalid byte in a text result becomes U+FFFD (EF BF BD); a void result is an empty object and
// a script error names the method.
TEST(BridgeReplies, TextsThatAreNotUtf8AreReplaced) {
  EXPECT_EQ("a\xEF\xBF\xBD" "b",
            json::parse(bridge::CallReply("M", plugin::MethodResult::Text("a\xff" "b")))["result"]);
  EXPECT_EQ(R"({"result":-121})", bridge::CallReply("M", plugin::MethodResult::Number(-121)));
  EXPECT_EQ("{}", bridge::CallReply("M", plugin::MethodResult::Void()));
  EXPECT_EQ(R"({"error":"M: script error"})", bridge::CallReply("M", plugin::MethodResult::ScriptError()));
}

// The command as a user runs it: the address line once it serves, a clean
// exit on SIGTERM and SIGINT with the port released, no listening beyond
// loopback, and a clear failure for a port in use.
TEST(BridgeCommand, ServesUntilSignalledAndListensOnLoopbackOnly) {
  // Under each of SIGTERM and SIGINT the process serves, exits with 0 and frees its port. Address
  // options exit with 2 and a message, as does port 70000, above the TCP range; a port already
  // held exits with 1.
  PathRoot root;
  for (const int signal : {SIGTERM, SIGINT}) {
    BridgeProcess bridge;
    ASSERT_NE(0, bridge.port()) << bridge.output();
    const int port = bridge.port();
    EXPECT_EQ(200, RawExchange(port, RawRequest("GET", "/oesqx.js", {HostLine(port)})).status);
    EXPECT_EQ(0, bridge.Stop(signal)) << bridge.output();
    EXPECT_NE(std::string::npos, bridge.output().find("every page is refused")) << bridge.output();
    EXPECT_EQ(-1, ConnectLoopback(port));
  }
  for (const char* option : {"--host", "--bind", "--address", "--listen"}) {
    const CommandRun run = RunTool(std::string("bridge ") + option + " 0.0.0.0");
    EXPECT_EQ(2, run.exit_code) << option;
    EXPECT_NE(std::string::npos,
              run.out.find("oesqx: bridge: it takes no address: the bridge listens on 127.0.0.1 and ::1 only"))
        << run.out;
  }
  EXPECT_EQ(2, RunTool("bridge --port 70000").exit_code);
  BridgeProcess first;
  ASSERT_NE(0, first.port());
  const CommandRun busy = RunTool("bridge --port " + std::to_string(first.port()));
  EXPECT_EQ(1, busy.exit_code);
  EXPECT_NE(std::string::npos, busy.out.find("in use")) << busy.out;
}

}  // namespace
}  // namespace oesqx::test
