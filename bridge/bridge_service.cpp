#include "bridge/bridge_service.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include <httplib.h>

#include "bridge/page_objects.h"
#include "bridge/replies.h"
#include "bridge/request_gate.h"
#include "bridge/request_reader.h"
#include "bridge/script_text.h"
#include "common/debuglog.h"
#include "plugin/method_table.h"
#include "plugin/properties.h"
#include "plugin/script_names.h"

namespace oesqx::bridge {
namespace {

using httplib::Request;
using httplib::Response;

constexpr char kJson[] = "application/json";

// Collects every value of a repeated header, not only the first, so the admission and CORS checks
// see all of them.
HeaderValues Values(const Request& req, const char* name) {
  HeaderValues values;
  const auto range = req.headers.equal_range(name);
  for (auto it = range.first; it != range.second; ++it) values.push_back(it->second);
  return values;
}

void AddHeaders(Response& res, const std::vector<std::pair<std::string, std::string>>& headers) {
  for (const auto& [name, value] : headers) res.set_header(name, value);
}

// A reply to an admitted request, readable by the allowed page.
void Answer(const Request& req, Response& res, int status, const std::string& body) {
  // Admitted requests get CORS headers for their Origin and are never cached, since replies carry
  // page-object state.
  res.status = status;
  AddHeaders(res, CorsHeaders(Values(req, "Origin")));
  res.set_header("Cache-Control", "no-store");
  res.set_content(body, kJson);
}

// A refusal at the door, before the body (if any) is read: no CORS
// headers.
void Refuse(Response& res, const std::string& why) {
  // The Vary header set here is what the error handler uses to tell a refusal apart and keep CORS
  // headers off it.
  res.status = 403;
  res.set_header("Vary", "Origin");
  res.set_content(ErrorReply(why), kJson);
}

// A declared body over the bound (or a length that is not a number).
bool BodyTooLarge(const Request& req) {
  // A missing Content-Length is fine here because Gate answers any Transfer-Encoding request with
  // 411 first, so such a request has no body.
  if (!req.has_header("Content-Length")) return false;
  const std::string text = req.get_header_value("Content-Length");
  // Nineteen digits still fit the conversion.
  if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos) return true;
  // Nineteen digits are at most 10^19 - 1, below the 64-bit maximum of about 1.8 * 10^19, so
  // stoull cannot overflow. For example, "67108865" is one byte over 64 << 20 = 67108864 and is
  // refused.
  return std::stoull(text) > kMaxBodyBytes;
}

// The texts of errors the HTTP layer found before a handler ran.
std::string StatusText(int status) {
  // Maps the status that the library already set to the text of the JSON error body; any other
  // status keeps its number in the text.
  switch (status) {
    case 400: return "malformed request";
    case 404: return "no such path";
    case 405: return "method not allowed";
    case 413: return "request body over 64 MiB";
    case 414: return "request line too long";
    default: return "request failed (" + std::to_string(status) + ")";
  }
}

bool Ipv6LoopbackUsable() {
  // Binding ::1 with port 0 (an ephemeral port) only tests whether the IPv6 loopback exists; the
  // socket is closed right away.
  const int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in6 addr{};
  addr.sin6_family = AF_INET6;
  addr.sin6_addr = in6addr_loopback;
  const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

// The listening socket of a server that was bound but is not wanted: the
// library closes it only when stopping a running server.
void Abandon(std::unique_ptr<httplib::Server> server) {
  if (!server) return;
  // listen_after_bind must be running before stop() has any effect, hence the busy wait. The
  // lambda captures `server` by reference, which is valid because join() comes before this
  // function returns.
  std::thread run([&server] { server->listen_after_bind(); });
  while (!server->is_running()) std::this_thread::yield();
  server->stop();
  run.join();
}

}  // namespace

struct BridgeService::Impl {
  // The page-object table takes its capacity and idle time from the options, so tests can shrink
  // both.
  explicit Impl(BridgeOptions o)
      : options(o), objects(o.max_page_objects, o.idle_timeout) {}

  std::unique_ptr<httplib::Server> MakeServer();
  httplib::Server::HandlerResponse Gate(const Request& req, Response& res);
  void Connect(const Request& req, Response& res);
  void Call(const Request& req, Response& res);
  void Get(const Request& req, Response& res);
  void Set(const Request& req, Response& res);
  void Close(const Request& req, Response& res);
  bool Read(Operation operation, const Request& req, Response& res, BridgeRequest* out);
  std::shared_ptr<PageObject> Object(const Request& req, Response& res, const BridgeRequest& r);
  bool Bind(std::string* error);
  void Reap();

  const BridgeOptions options;
  // Zero until Bind succeeds. It is then the port actually bound, which Gate passes to Admit for
  // the Host check.
  int port = 0;
  PageObjects objects;
  // Method calls reach process-wide state (key session, web seals,
  // settings), whose callers come one at a time.
  std::mutex call_mutex;
  // The IPv4 server is pushed first and the IPv6 one second, so serves_ipv6 can test for a second
  // entry.
  std::vector<std::unique_ptr<httplib::Server>> servers;
  std::vector<std::thread> listeners;

  // Guards `stopping` only; reaper_wake wakes the reaper early when Stop sets it.
  std::mutex reaper_mutex;
  std::condition_variable reaper_wake;
  bool stopping = false;
  std::thread reaper;
};

std::unique_ptr<httplib::Server> BridgeService::Impl::MakeServer() {
  auto s = std::make_unique<httplib::Server>();
  // Keep-alive waiting uses the same bound as reads, so an idle client frees its worker after
  // kReadTimeout.
  s->set_read_timeout(kReadTimeout);
  s->set_write_timeout(kWriteTimeout);
  s->set_keep_alive_timeout(kReadTimeout.count());
  // With a count of one, each connection carries a single request (see kRequestsPerConnection).
  s->set_keep_alive_max_count(kRequestsPerConnection);
  s->set_payload_max_length(kMaxBodyBytes);
  s->set_tcp_nodelay(true);
  // Address reuse after a restart, but never a port shared with another
  // process (the library's default would allow that).
  s->set_socket_options([](socket_t sock) {
    const int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  // Each server gets its own pool, so a stalled client on one address cannot starve the other.
  s->new_task_queue = [] { return new httplib::ThreadPool(kWorkersPerAddress); };
  // Gate runs before routing on every request, including the script GET and preflights.
  s->set_pre_routing_handler([this](const Request& req, Response& res) { return Gate(req, res); });
  s->Get("/oesqx.js", [](const Request& req, Response& res) {
    AddHeaders(res, CorsHeaders(Values(req, "Origin")));
    res.set_header("Cache-Control", "no-cache");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Cross-Origin-Resource-Policy", "cross-origin");
    res.set_content(ScriptText(), "text/javascript; charset=utf-8");
  });
  const std::pair<const char*, void (Impl::*)(const Request&, Response&)> routes[] = {
      {"/connect", &Impl::Connect}, {"/call", &Impl::Call}, {"/get", &Impl::Get},
      {"/set", &Impl::Set},         {"/close", &Impl::Close},
  };
  for (const auto& [path, handler] : routes) {
    // `handler` is copied into the capture; the `routes` array ends when MakeServer returns, so a
    // reference to it would dangle.
    s->Post(path, [this, handler = handler](const Request& req, Response& res) { (this->*handler)(req, res); });
    s->Options(path, [](const Request& req, Response& res) {
      // Preflight answers carry no body; the extra headers depend on whether the browser asks for
      // private-network access.
      res.status = 204;
      AddHeaders(res, CorsHeaders(Values(req, "Origin")));
      AddHeaders(res, PreflightHeaders(req.get_header_value("Access-Control-Request-Private-Network") == "true"));
    });
  }
  s->set_error_handler([](const Request& req, Response& res) {
    // A body already set came from Gate or a handler and is left as it is; only bare library
    // errors such as 404 or 414 get a JSON text.
    if (!res.body.empty()) return;
    // Refuse sets Vary and gives no CORS headers; any other error is made readable by the page.
    if (!res.has_header("Vary")) AddHeaders(res, CorsHeaders(Values(req, "Origin")));
    res.set_content(ErrorReply(StatusText(res.status)), kJson);
  });
  s->set_exception_handler([](const Request& req, Response& res, std::exception_ptr) {
    dbg::Str("bridge: request failed");
    // The request's Origin still gets CORS headers, so the page's script can read the 500.
    Answer(req, res, 500, ErrorReply("internal failure"));
  });
  return s;
}

httplib::Server::HandlerResponse BridgeService::Impl::Gate(const Request& req, Response& res) {
  // Only the script fetch is admitted without an allowed Origin (the third argument is false for
  // it); every API path requires one.
  const bool script = (req.method == "GET" || req.method == "HEAD") && req.path == "/oesqx.js";
  switch (Admit(Values(req, "Host"), Values(req, "Origin"), !script, port)) {
    case Admission::kAdmitted:
      // Bodies are bounded by their declared length; browsers send no
      // others.
      if (req.has_header("Transfer-Encoding")) {
        Answer(req, res, 411, ErrorReply("a request body must declare its length"));
      } else if (BodyTooLarge(req)) {
        Answer(req, res, 413, ErrorReply("request body over 64 MiB"));
      } else {
        // Unhandled lets routing continue to the matching handler; every other branch ends at the
        // Handled below with the response already filled.
        return httplib::Server::HandlerResponse::Unhandled;
      }
      break;
    case Admission::kWrongHost: Refuse(res, "the Host header does not name this bridge"); break;
    case Admission::kOriginRefused:
      Refuse(res, "this page's origin is not allowed (AllowedOrigins in plugin.ini)");
      break;
  }
  return httplib::Server::HandlerResponse::Handled;
}

bool BridgeService::Impl::Read(Operation operation, const Request& req, Response& res, BridgeRequest* out) {
  std::string error;
  // Any parse or shape failure becomes a 400 whose text is the reader's own message.
  if (ReadRequest(operation, req.body, out, &error)) return true;
  Answer(req, res, 400, ErrorReply(error));
  return false;
}

std::shared_ptr<PageObject> BridgeService::Impl::Object(const Request& req, Response& res,
                                                       const BridgeRequest& r) {
  // A foreign origin and a missing id get the same 404, so a page cannot learn whether another
  // page's id exists.
  auto object = objects.Find(r.object, req.get_header_value("Origin"));
  if (!object) Answer(req, res, 404, ErrorReply("no such page object (closed, expired or of another page)"));
  return object;
}

void BridgeService::Impl::Connect(const Request& req, Response& res) {
  BridgeRequest r;
  // The body is read and checked even though connect only uses the Origin header.
  if (!Read(Operation::kConnect, req, res, &r)) return;
  const std::string id = objects.Create(req.get_header_value("Origin"));
  // Create returns "" at capacity, on a failed random id, or when the object could not be made;
  // all three answer 503.
  if (id.empty()) return Answer(req, res, 503, ErrorReply("too many page objects"));
  Answer(req, res, 200, ConnectReply(id));
}

void BridgeService::Impl::Call(const Request& req, Response& res) {
  BridgeRequest r;
  if (!Read(Operation::kCall, req, res, &r)) return;
  // The method is looked up before the object, so an unknown method gives 404 even when the id is
  // valid.
  const plugin::MethodSpec* method = plugin::FindMethod(r.name.c_str());
  if (method == nullptr) return Answer(req, res, 404, ErrorReply("no such method"));
  const auto object = Object(req, res, r);
  if (!object) return;
  plugin::MethodResult result;
  {
    // The process lock is always taken before the page lock, and Get and Set take only the page
    // lock, so no two requests wait on each other in reverse order.
    std::lock_guard<std::mutex> process(call_mutex);
    std::lock_guard<std::mutex> page(object->mutex);
    result = plugin::CallMethod(*method, object->state, req.get_header_value("Origin"), r.args);
  }
  // A script error inside the method still returns 200; CallReply turns it into an error body.
  Answer(req, res, 200, CallReply(method->name, result));
}

void BridgeService::Impl::Get(const Request& req, Response& res) {
  BridgeRequest r;
  if (!Read(Operation::kGet, req, res, &r)) return;
  const auto object = Object(req, res, r);
  if (!object) return;
  const plugin::Property property = plugin::FindProperty(r.name.c_str());
  plugin::ScriptValue value;
  bool ok = false;
  // An unknown property skips the lock and leaves ok false, which GetReply turns into an error
  // body with status 200.
  if (property != plugin::Property::kNone) {
    std::lock_guard<std::mutex> page(object->mutex);
    ok = plugin::GetProperty(object->state, property, &value);
  }
  Answer(req, res, 200, GetReply(r.name, ok, value));
}

void BridgeService::Impl::Set(const Request& req, Response& res) {
  BridgeRequest r;
  if (!Read(Operation::kSet, req, res, &r)) return;
  const auto object = Object(req, res, r);
  if (!object) return;
  const plugin::Property property = plugin::FindProperty(r.name.c_str());
  bool ok = false;
  if (property != plugin::Property::kNone) {
    std::lock_guard<std::mutex> page(object->mutex);
    // Set takes only the page lock, not call_mutex, so it can run while another object's method
    // call is in progress.
    ok = plugin::SetProperty(object->state, property, r.value);
  }
  Answer(req, res, 200, BoolReply(ok));
}

void BridgeService::Impl::Close(const Request& req, Response& res) {
  BridgeRequest r;
  if (!Read(Operation::kClose, req, res, &r)) return;
  if (!objects.Release(r.object, req.get_header_value("Origin")))
    return Answer(req, res, 404, ErrorReply("no such page object (closed, expired or of another page)"));
  Answer(req, res, 200, BoolReply(true));
}

bool BridgeService::Impl::Bind(std::string* error) {
  const bool ipv6 = Ipv6LoopbackUsable();
  // With port 0 the system picks a port for 127.0.0.1; ::1 may have it in
  // use, so a few picks are tried.
  const int attempts = options.port == 0 ? 20 : 1;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    auto v4 = MakeServer();
    int chosen = options.port;
    if (chosen == 0) chosen = v4->bind_to_any_port("127.0.0.1");
    else if (!v4->bind_to_port("127.0.0.1", chosen)) chosen = -1;
    if (chosen <= 0) {
      *error = "cannot listen on 127.0.0.1:" + std::to_string(options.port) + " (is the port in use?)";
      return false;
    }
    std::unique_ptr<httplib::Server> v6;
    if (ipv6) {
      v6 = MakeServer();
      if (!v6->bind_to_port("::1", chosen)) {
        // The IPv4 listener is already bound, so it must be closed through Abandon before the next
        // pick. The error text is kept in case this was the last try.
        Abandon(std::move(v4));
        v6.reset();  // not bound: nothing to close
        *error = "cannot listen on [::1]:" + std::to_string(chosen) + " (is the port in use?)";
        continue;
      }
    }
    port = chosen;
    servers.push_back(std::move(v4));
    if (v6) servers.push_back(std::move(v6));
    return true;
  }
  return false;
}

void BridgeService::Impl::Reap() {
  // A quarter of the idle time, held between 100 ms and 30 s. The default of 30 minutes gives 7.5
  // minutes, clamped to 30 s; an idle time of 200 ms gives 50 ms, raised to 100 ms.
  const auto interval = std::clamp<std::chrono::steady_clock::duration>(
      options.idle_timeout / 4, std::chrono::milliseconds(100), std::chrono::seconds(30));
  std::unique_lock<std::mutex> lock(reaper_mutex);
  while (!stopping) {
    reaper_wake.wait_for(lock, interval);
    if (stopping) break;
    // The reaper lock is released while objects are released, so Stop can set `stopping` without
    // waiting for that work to finish.
    lock.unlock();
    const size_t released = objects.ReleaseIdle();
    if (released > 0) dbg::Str(("bridge: released idle page objects: " + std::to_string(released)).c_str());
    lock.lock();
  }
}

BridgeService::BridgeService(BridgeOptions options) : impl_(std::make_unique<Impl>(options)) {}

BridgeService::~BridgeService() { Stop(); }

bool BridgeService::Start(std::string* error) {
  // A second Start on a running service is a no-op that returns true.
  if (!impl_->servers.empty()) return true;
  // A client that goes away while its reply is sent must not end the
  // process.
  ::signal(SIGPIPE, SIG_IGN);
  if (!impl_->Bind(error)) return false;
  for (auto& server : impl_->servers) {
    httplib::Server* s = server.get();
    // Listeners start only after both addresses are bound, so a failed Bind leaves no threads to
    // join.
    impl_->listeners.emplace_back([s] { s->listen_after_bind(); });
  }
  for (auto& server : impl_->servers) {
    while (!server->is_running()) std::this_thread::yield();
  }
  // `stopping` is reset so that a service stopped earlier can be started again with a fresh
  // reaper.
  impl_->stopping = false;
  impl_->reaper = std::thread([this] { impl_->Reap(); });
  dbg::Str(("bridge: listening on port " + std::to_string(impl_->port)).c_str());
  return true;
}

int BridgeService::port() const { return impl_->port; }

bool BridgeService::serves_ipv6() const { return impl_->servers.size() > 1; }

void BridgeService::Stop() {
  if (impl_->servers.empty()) return;
  // Servers are stopped and their listeners joined first, so no request can find a page object
  // while the objects are released below.
  for (auto& server : impl_->servers) server->stop();
  for (std::thread& t : impl_->listeners) t.join();
  impl_->listeners.clear();
  impl_->servers.clear();
  {
    std::lock_guard<std::mutex> lock(impl_->reaper_mutex);
    impl_->stopping = true;
  }
  impl_->reaper_wake.notify_all();
  if (impl_->reaper.joinable()) impl_->reaper.join();
  impl_->objects.ReleaseAll();
  dbg::Str("bridge: stopped");
}

}  // namespace oesqx::bridge
