/*
 * Runs a headless browser as a child process and talks to it in the DevTools protocol over two
 * pipes, which the child sees as descriptors 3 and 4. Chromium::Start spawns it and checks that it
 * answers. Send writes a NUL-terminated JSON command and reads messages until the reply with the
 * same id comes, queuing any events it passes on the way. WaitEvent and DropEvents work on that
 * queue, so an event that arrives during some other command is not lost. BrowserPage opens one
 * tab, attaches a flattened session to it and routes its commands through the shared Chromium with
 * that session id. Failures come back as JSON objects with an "error" member, not as exceptions.
 */
#include "browser/chromium.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

// Passed to posix_spawnp so the browser inherits the test's own environment.
extern char** environ;

namespace oesqx::test {
namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

// Turns a deadline into a poll timeout; 250 ms left gives 250, and a deadline already passed gives
// 0, so poll only checks for data and returns at once.
int MillisLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// A descriptor moved above the ones the browser takes (3 and 4).
int Above(int fd) {
  // Takes the lowest free descriptor from 10 up, with close-on-exec set. This way the adddup2
  // actions in Start cannot overwrite a pipe end that happened to sit on 3 or 4, and only the
  // dup2'd copies reach the browser.
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
  ::close(fd);
  return moved;
}

}  // namespace

bool Chromium::Start(std::string* error) {
  int commands[2], replies[2];
  if (::pipe(commands) != 0 || ::pipe(replies) != 0) {
    *error = "pipe";
    return false;
  }
  for (int* fd : {&commands[0], &commands[1], &replies[0], &replies[1]}) *fd = Above(*fd);
  std::vector<std::string> args = {
      "chromium", "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
      "--disable-background-networking", "--disable-component-update", "--disable-sync",
      "--remote-debugging-pipe", "--user-data-dir=" + profile_.File("profile"), "about:blank"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string log = profile_.File("chromium.log");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child reads commands on 3 and writes replies on 4, the descriptors that
  // --remote-debugging-pipe uses.
  posix_spawn_file_actions_adddup2(&actions, commands[0], 3);
  posix_spawn_file_actions_adddup2(&actions, replies[1], 4);
  // Standard input is empty, and standard output and error both go to chromium.log, the file Log
  // reads for failure reports.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  // posix_spawnp looks the program up on PATH; on success pid_ holds the child.
  const int rc = ::posix_spawnp(&pid_, "chromium", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(commands[0]);
  ::close(replies[1]);
  // Kept even when spawning failed, so the destructor closes them.
  to_browser_ = commands[1];
  from_browser_ = replies[0];
  if (rc != 0) {
    // Marks that there is no child, so the destructor neither sends Browser.close nor waits.
    pid_ = -1;
    *error = "chromium could not be started (is the Debian package chromium installed?)";
    return false;
  }
  // A first round trip proves the pipes work; start-up can be slow, hence the 60-second bound.
  const json version = Send("Browser.getVersion", json::object(), "", std::chrono::seconds(60));
  if (version.contains("error")) {
    *error = "chromium did not answer: " + version.dump() + "\n" + Log();
    return false;
  }
  return true;
}

Chromium::~Chromium() {
  if (pid_ > 0) {
    // Sent before the descriptors are closed, since Send needs to_browser_; a reply that never
    // comes only costs the 10-second bound.
    Send("Browser.close", json::object(), "", std::chrono::seconds(10));
    WaitOrKill(pid_, std::chrono::seconds(10));
  }
  if (to_browser_ >= 0) ::close(to_browser_);
  if (from_browser_ >= 0) ::close(from_browser_);
}

std::string Chromium::Log() const {
  // If the log cannot be opened, nothing is copied and the result is empty.
  std::ifstream in(profile_.File("chromium.log"));
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool Chromium::ReadMessage(Clock::time_point deadline, json* out) {
  // Bytes left over from earlier reads stay in buffer_, so a read that brought several messages
  // yields them one per call before the pipe is polled again; a buffer holding A\0B gives A now
  // and keeps B.
  for (;;) {
    const size_t end = buffer_.find('\0');
    if (end != std::string::npos) {
      *out = json::parse(buffer_.substr(0, end), nullptr, false);
      buffer_.erase(0, end + 1);
      return !out->is_discarded();
    }
    pollfd p{from_browser_, POLLIN, 0};
    // A timeout (0) or a poll error (-1) ends the wait.
    if (::poll(&p, 1, MillisLeft(deadline)) <= 0) return false;
    char chunk[65536];
    const ssize_t n = ::read(from_browser_, chunk, sizeof chunk);
    // A read of 0 means the browser closed its end.
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<size_t>(n));
  }
}

json Chromium::Send(const std::string& method, const json& params, const std::string& session,
                    std::chrono::milliseconds wait) {
  if (to_browser_ < 0) return json{{"error", "no browser"}};
  // Ids start at 1, so the -1 default used for messages without an id below never matches.
  const int id = next_id_++;
  json command = {{"id", id}, {"method", method}, {"params", params}};
  if (!session.empty()) command["sessionId"] = session;
  // The pipe protocol frames each message with a NUL byte.
  const std::string text = command.dump() + '\0';
  if (::write(to_browser_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
    return json{{"error", "cannot write to the browser"}};
  const Clock::time_point deadline = Clock::now() + wait;
  json message;
  while (ReadMessage(deadline, &message)) {
    if (message.value("id", -1) == id) {
      if (message.contains("error")) return json{{"error", message["error"]}};
      return message.value("result", json::object());
    }
    // Events seen while waiting are queued for WaitEvent. Replies to other ids, such as late
    // answers to commands that already timed out, are dropped.
    if (message.contains("method")) events_.push_back(std::move(message));
  }
  return json{{"error", method + ": no answer in time"}};
}

bool Chromium::WaitEvent(const std::string& method, const std::string& session, std::chrono::milliseconds wait) {
  // Events without a sessionId are browser-level and match only an empty session.
  auto matches = [&](const json& e) { return e.value("method", "") == method && e.value("sessionId", "") == session; };
  // Queued events are searched oldest first, and the one taken is removed, so each event satisfies
  // at most one wait.
  for (auto it = events_.begin(); it != events_.end(); ++it) {
    if (matches(*it)) {
      events_.erase(it);
      return true;
    }
  }
  const Clock::time_point deadline = Clock::now() + wait;
  json message;
  while (ReadMessage(deadline, &message)) {
    if (matches(message)) return true;
    // Other events are queued; replies that arrive here are dropped.
    if (message.contains("method")) events_.push_back(std::move(message));
  }
  return false;
}

void Chromium::DropEvents(const std::string& session) {
  // erase returns the next element, so the iterator advances by hand only when nothing was erased.
  for (auto it = events_.begin(); it != events_.end();)
    it = it->value("sessionId", "") == session ? events_.erase(it) : it + 1;
}

BrowserPage::BrowserPage(Chromium& browser, int width, int height) : browser_(browser) {
  // When creation fails, the reply has no targetId, so target_ stays empty and the destructor
  // sends nothing.
  target_ = browser_.Send("Target.createTarget", {{"url", "about:blank"}}).value("targetId", "");
  // With flatten, commands for the tab travel over the same pipe tagged with this sessionId, which
  // is how Send reaches it.
  session_ = browser_.Send("Target.attachToTarget", {{"targetId", target_}, {"flatten", true}}).value("sessionId", "");
  // Page events such as Page.loadEventFired, which Navigate waits for, are sent only after
  // Page.enable.
  browser_.Send("Page.enable", json::object(), session_);
  browser_.Send("Emulation.setDeviceMetricsOverride",
                {{"width", width}, {"height", height}, {"deviceScaleFactor", 1}, {"mobile", false}}, session_);
}

BrowserPage::~BrowserPage() {
  if (!target_.empty()) browser_.Send("Target.closeTarget", {{"targetId", target_}});
}

bool BrowserPage::Navigate(const std::string& url) {
  // Earlier events of this tab are dropped first; otherwise WaitEvent could return at once on a
  // stale load event.
  browser_.DropEvents(session_);
  const json result = browser_.Send("Page.navigate", {{"url", url}}, session_);
  // A page that fails to load is reported through errorText in an otherwise successful reply.
  if (result.contains("error") || result.contains("errorText")) return false;
  return browser_.WaitEvent("Page.loadEventFired", session_, std::chrono::seconds(60));
}

json BrowserPage::Evaluate(const std::string& expression) {
  const json result = browser_.Send(
      "Runtime.evaluate", {{"expression", expression}, {"awaitPromise", true}, {"returnByValue", true}}, session_);
  // Protocol errors are folded into the same {"exception": ...} shape as script exceptions, as
  // dumped text.
  if (result.contains("error")) return json{{"exception", result["error"].dump()}};
  if (result.contains("exceptionDetails")) {
    const json& details = result["exceptionDetails"];
    return json{{"exception", details.contains("exception") ? details["exception"].value("description", "")
                                                             : details.value("text", "")}};
  }
  // A result with no value, such as undefined, becomes JSON null.
  return result["result"].value("value", json());
}

bool BrowserPage::WaitFor(const std::string& condition, std::chrono::milliseconds wait) {
  // The deadline is checked only between evaluations; one Evaluate can itself take up to Send's 60
  // seconds.
  const Clock::time_point deadline = Clock::now() + wait;
  while (Clock::now() < deadline) {
    // Boolean() makes any truthy value count. An exception gives an object, which is not true, so
    // polling goes on.
    if (Evaluate("Boolean(" + condition + ")") == json(true)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

Bytes BrowserPage::Screenshot() {
  const json shot = browser_.Send("Page.captureScreenshot", {{"format", "png"}}, session_);
  return ToBytes(Unbase64(shot.value("data", "")));
}

}  // namespace oesqx::test
