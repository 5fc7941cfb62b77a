// The README's page example runs as written: its script, under node, calls
// the plug-in in the test browser with the software key. It lists the
// seal, stamps a digest, shows the stamp and verifies it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "oes_fixtures.h"
#include "plugin_page.h"

// Runs the README's page example script under node against the plug-in in the test browser, with
// the software key. PageExampleScript cuts the script out of README.md. The test wraps it between
// kPrelude, which turns each element method into a JSON line on standard output and blocks for the
// answer on standard input, and kEpilogue, which reports the script's results. RunNode spawns node
// on two pipes and relays every call to the plug-in through Call until node reports its outcome,
// stops, or falls silent.
extern char** environ;

namespace oesqx::test {
namespace {

// The script of the README's page example.
std::string PageExampleScript() {
  const Bytes readme = ReadFile(std::string(OESQX_TEST_DATA) + "/../../README.md");
  const std::string text(readme.begin(), readme.end());
  const size_t marker = text.find("<!-- page-example -->");
  const size_t begin = text.find("<script>\n", marker);
  const size_t end = text.find("</script>", begin);
  if (marker == std::string::npos || begin == std::string::npos || end == std::string::npos) return std::string();
  // The offset 9 is the length of "<script>\n", so the script starts on the line after the tag; an
  // empty result means a marker or tag was not found.
  return text.substr(begin + 9, end - begin - 9);
}

// A page for node: every method of the element is a synchronous call
// written to standard output as {"call", "args"}, answered on standard
// input with the method's result; the script's outcome comes last as
// {"done"}.
constexpr char kPrelude[] = R"JS(
const fs = require("fs");
let pending = "";
function answer() {
  const buffer = Buffer.alloc(65536);
  while (!pending.includes("\n")) {
    const n = fs.readSync(0, buffer, 0, buffer.length, null);
    if (n === 0) throw new Error("no answer");
    pending += buffer.toString("utf8", 0, n);
  }
  const line = pending.slice(0, pending.indexOf("\n"));
  pending = pending.slice(line.length + 1);
  return JSON.parse(line).value;
}
const element = new Proxy({}, {
  get: (_, name) => (...args) => {
    fs.writeSync(1, JSON.stringify({ call: name, args }) + "\n");
    return answer();
  },
});
const elements = { seal: element, stamp: {} };
const document = { getElementById: (id) => elements[id] };
)JS";

// Reads seals, stamp and code, so the README script must declare them at top level; picture is
// whatever the script put into the stamp element's src.
constexpr char kEpilogue[] = R"JS(
fs.writeSync(1, JSON.stringify({ done: { seals, stamp, code, picture: elements.stamp.src } }) + "\n");
)JS";

class PageExample : public PluginPage {
 protected:
  // Runs `script` under node, answering its calls through the plug-in;
  // returns its "done" record (or an "error").
  json RunNode(const std::string& script) {
    const std::string file = files_.File("page.js");
    WriteFile(file, script);
    int to_node[2], from_node[2];
    // O_CLOEXEC keeps the pipe ends out of node; dup2 gives node its copies on 0 and 1 without
    // that flag.
    if (pipe2(to_node, O_CLOEXEC) != 0 || pipe2(from_node, O_CLOEXEC) != 0) return {{"error", "pipe"}};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_node[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_node[1], 1);
    const std::string errors = files_.File("node.err");
    // Node's errors go to a file that is read back only when the outcome is an error.
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string node = "node";
    char* argv[] = {node.data(), const_cast<char*>(file.c_str()), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "node", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // Closing the parent's copies of node's ends lets read see end of file once node exits.
    close(to_node[0]);
    close(from_node[1]);
    json outcome = {{"error", "node ended without a result"}};
    std::string pending;
    while (spawned == 0) {
      const size_t newline = pending.find('\n');
      if (newline == std::string::npos) {
        pollfd p{from_node[0], POLLIN, 0};
        char buffer[65536];
        // Waits at most 60000 ms; a timeout, read error or end of file leaves the loop with the
        // default error outcome.
        const ssize_t n = poll(&p, 1, 60000) > 0 ? read(from_node[0], buffer, sizeof buffer) : -1;
        if (n <= 0) break;
        pending.append(buffer, static_cast<size_t>(n));
        continue;
      }
      // Parsing without exceptions gives a discarded value for a line that is not JSON, which ends
      // the run as an error.
      const json message = json::parse(pending.substr(0, newline), nullptr, false);
      pending.erase(0, newline + 1);
      if (message.is_discarded() || message.contains("done")) {
        outcome = message.is_discarded() ? json{{"error", "not JSON"}} : message["done"];
        break;
      }
      // Only the value goes back, since the prelude's answer() returns just the parsed line's
      // value.
      const json reply = {{"value", Call(message["call"].get<std::string>(), message["args"].get<std::vector<json>>())["value"]}};
      const std::string line = reply.dump() + "\n";
      if (write(to_node[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) break;
    }
    close(to_node[1]);
    close(from_node[0]);
    if (spawned == 0) {
      // Node may still be blocked on input; it is stopped and reaped so no process outlives the
      // call.
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    if (outcome.contains("error")) {
      const Bytes err = ReadFile(errors);
      outcome["stderr"] = std::string(err.begin(), err.end());
    }
    return outcome;
  }
};

TEST_F(PageExample, ListsStampsAndVerifies) {
  if (std::system("node --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "node is not installed";
  const std::string script = PageExampleScript();
  ASSERT_NE("", script) << "README.md: the page example is missing";
  V6SealSpec spec;
  spec.id = "S-1";
  spec.name = "Contracts";
  PutSealOnKey(V6Seal(spec));
  // The seal goes on the key before OpenPage because the host takes the key as it starts.
  OpenPage();

  // The digest, 32 bytes of 0x5A in Base64, is defined as a global ahead of the README script that
  // uses it.
  const std::string page = std::string(kPrelude) + "const documentDigestBase64 = \"" + Base64(Bytes(32, 0x5A)) +
                           "\";\n" + script + kEpilogue;
  const json done = RunNode(page);
  ASSERT_FALSE(done.contains("error")) << done.dump();
  EXPECT_EQ(json::parse(R"([{"id": "S-1", "name": "Contracts"}])"), done["seals"]);
  EXPECT_NE("", done["stamp"]);
  EXPECT_EQ(0, done["code"]);
  EXPECT_EQ(0u, done["picture"].get<std::string>().find("data:image/gif;base64,R0lG"));  // "GIF"
  ExpectNoLeakedTexts();
}

}  // namespace
}  // namespace oesqx::test
