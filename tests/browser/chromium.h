// Headless Chromium driven through the DevTools protocol over
// --remote-debugging-pipe: one browser for a whole test run, pages opened
// as tabs of their own, script evaluated in them (promises awaited), and
// screenshots. Every wait is bounded.
#ifndef OESQX_TESTS_BROWSER_CHROMIUM_H
#define OESQX_TESTS_BROWSER_CHROMIUM_H

#include <sys/types.h>

#include <chrono>
#include <deque>
#include <string>

#include <nlohmann/json.hpp>

#include "test_support.h"

namespace oesqx::test {

class Chromium {
 public:
  Chromium() = default;
  // Closes the browser (killed when it does not go in time).
  ~Chromium();
  Chromium(const Chromium&) = delete;
  Chromium& operator=(const Chromium&) = delete;

  // Starts the browser with a fresh profile; false with the reason.
  bool Start(std::string* error);

  // Sends a protocol command (to a tab's session when `session` is given)
  // and waits for its answer: the "result" member, or an object with
  // "error" when the browser refused it or did not answer in time.
  nlohmann::json Send(const std::string& method, const nlohmann::json& params = nlohmann::json::object(),
                      const std::string& session = "",
                      std::chrono::milliseconds wait = std::chrono::seconds(60));
  // Waits for an event of a session (events that came earlier count).
  bool WaitEvent(const std::string& method, const std::string& session, std::chrono::milliseconds wait);

  // Forgets the events of a session seen so far.
  void DropEvents(const std::string& session);

  // The browser's own messages (its standard error), for failure reports.
  std::string Log() const;

 private:
  bool ReadMessage(std::chrono::steady_clock::time_point deadline, nlohmann::json* out);

  pid_t pid_ = -1;
  int to_browser_ = -1;
  int from_browser_ = -1;
  int next_id_ = 1;
  std::string buffer_;
  std::deque<nlohmann::json> events_;
  TempDir profile_;
};

// One tab.
class BrowserPage {
 public:
  BrowserPage(Chromium& browser, int width = 900, int height = 700);
  ~BrowserPage();
  BrowserPage(const BrowserPage&) = delete;
  BrowserPage& operator=(const BrowserPage&) = delete;

  // Loads `url` and waits for its load event; false when it did not load.
  bool Navigate(const std::string& url);
  // Evaluates `expression` (a promise is awaited) and gives its value as
  // JSON; a thrown exception gives {"exception": description}.
  nlohmann::json Evaluate(const std::string& expression);
  // Evaluates `condition` until it is true or `wait` passes.
  bool WaitFor(const std::string& condition, std::chrono::milliseconds wait = std::chrono::seconds(60));
  // A PNG of what the tab shows.
  Bytes Screenshot();

 private:
  Chromium& browser_;
  std::string target_;
  std::string session_;
};

}  // namespace oesqx::test

#endif
