// Drives the plug-in host (tools/plughost) from a test: one host process
// with liboesqx.so loaded, commands in and answers out as JSON lines. Every
// fixed path of the host points below `root`.
#ifndef OESQX_TESTS_PLUGIN_HOST_H
#define OESQX_TESTS_PLUGIN_HOST_H

#include <sys/types.h>

#include <string>

#include <nlohmann/json.hpp>

namespace oesqx::test {

using nlohmann::json;

class PluginHost {
 public:
  explicit PluginHost(const std::string& root);
  ~PluginHost();
  PluginHost(const PluginHost&) = delete;
  PluginHost& operator=(const PluginHost&) = delete;

  // The host's first line: {"ready": true, ...} or {"error": ...}.
  const json& greeting() const { return greeting_; }
  bool ready() const { return greeting_.value("ready", false); }

  // Sends one command and returns its answer ({"error": ...} when the host
  // gave none within the time limit).
  json Send(const json& command);
  // Initialises the plug-in with a full table and makes instance 0 with a
  // window of width x height and its script object.
  bool StartPage(int width = 200, int height = 150);

 private:
  json ReadLine();

  pid_t pid_ = -1;
  int to_host_ = -1;
  int from_host_ = -1;
  std::string pending_;
  json greeting_;
};

// True when an X display is there for the host's windows.
bool HaveDisplay();

}  // namespace oesqx::test

#endif
