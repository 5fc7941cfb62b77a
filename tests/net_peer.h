// Small HTTP peers for the seal server link tests, on 127.0.0.1.
//
// ScriptedPeer accepts connections on a thread of its own, reads each
// request (head and Content-Length body) and hands it to a handler that
// writes whatever reply, or misbehaviour, the test needs. Every wait is
// bounded, and the destructor stops the thread.
//
// Reply and Take turn what a link function hands out into a string;
// LinkSettings restores the link settings a test changes.
//
// ReferenceServers runs tools/sealserver (seal server and publishing server)
// on free ports with a database in a given folder, and stops it again.
#ifndef OESQX_TESTS_NET_PEER_H
#define OESQX_TESTS_NET_PEER_H

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/settings.h"

namespace oesqx::test {

class ScriptedPeer {
 public:
  // Called per connection with the request read so far; `stopping` turns
  // true when the peer is being destroyed (handlers that hold a connection
  // wait for it).
  using Handler = std::function<void(int fd, const std::string& request, const std::atomic<bool>& stopping)>;

  explicit ScriptedPeer(Handler handler);
  ~ScriptedPeer();
  ScriptedPeer(const ScriptedPeer&) = delete;
  ScriptedPeer& operator=(const ScriptedPeer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by path.
  std::string Url(const std::string& path = "") const;
  // The requests received so far, whole.
  std::vector<std::string> Requests() const;

  // Handlers: send `raw` as the whole response and close; accept and never
  // answer.
  static Handler Reply(std::string raw);
  static Handler Silent();
  // The body of an HTTP request (after its blank line).
  static std::string BodyOf(const std::string& request);
  // Writes all of text (best effort).
  static void Send(int fd, const std::string& text);

 private:
  void Run();

  Handler handler_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mu_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

// A reply with a Content-Length framed body.
std::string HttpReply(const std::string& body);

// What a link call returned: ok when it gave a reply block, data the bytes
// between its begin and end.
struct Reply {
  bool ok = false;
  std::string data;
};
// Frees `reply` after taking its data. begin and end are references so that
// they are read after the call that sets them has run, whatever the order
// the arguments are evaluated in.
Reply Take(char* reply, char*& begin, char*& end);

// Restores the encoded-envelope and UTF-8 settings on leaving the scope.
struct LinkSettings {
  unsigned char enc = g_blEncTransParam, utf8 = g_blUtf8Mode;
  ~LinkSettings() {
    g_blEncTransParam = enc;
    g_blUtf8Mode = utf8;
  }
};

class ReferenceServers {
 public:
  // Starts both servers with the database `folder`/seal.db; extra options
  // go to "serve" (e.g. "--ansi").
  explicit ReferenceServers(const std::string& folder, const std::string& options = "");
  ~ReferenceServers();
  ReferenceServers(const ReferenceServers&) = delete;
  ReferenceServers& operator=(const ReferenceServers&) = delete;

  bool running() const { return seal_port_ != 0; }
  int seal_port() const { return seal_port_; }
  const std::string& db() const { return db_; }
  std::string SealUrl() const;
  std::string PublishUrl() const;
  // Runs an admin command (add-seal, set-status, logs, offline-records) on
  // this database; returns its output, *ok telling whether it succeeded.
  std::string Admin(const std::string& args, bool* ok = nullptr) const;
  // Registers the seal file `file` as `id` for one key holder; true when
  // the admin command succeeded.
  bool AddSeal(const std::string& id, const std::string& name, const std::string& file,
               const std::string& holder) const;

 private:
  std::string db_;
  pid_t pid_ = -1;
  int seal_port_ = 0;
  int publish_port_ = 0;
};

}  // namespace oesqx::test

#endif
