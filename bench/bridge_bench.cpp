// The browser bridge's cost: a method called from a local HTTP client
// through the bridge (a new connection per request, as the bridge allows
// one request each), beside the same method called directly through the
// method table, as the plug-in calls it. The ratio (direct / bridge, below
// 1.0) is the share of a bridge call the method itself takes; calls/s is
// the rate, and "process CPU/call" the CPU time of the whole process (the
// bridge's workers included) per call, which a loaded machine disturbs
// less than the real time. Cases: EncodeBase64 of 1 KiB, GetSealImage of the sample seal.
// Needs OESQX_PATH_ROOT set to a scratch folder: the bridge reads its
// plugin.ini (written there) for the allowed origin.
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "bench/bench_fixtures.h"
#include "bridge/bridge_service.h"
#include "common/base64.h"
#include "plugin/method_table.h"
#include "plugin/origin_gate.h"

namespace {

using nlohmann::json;
using oesqx::plugin::ScriptArgs;
using oesqx::plugin::ScriptValue;

constexpr char kOrigin[] = "http://bench.example";

// The service on a free port with the bench page allowed, once; null (and
// a reason) when the scratch root is not set.
oesqx::bridge::BridgeService* Bridge(std::string* why) {
  static std::unique_ptr<oesqx::bridge::BridgeService> service;
  static std::string failure;
  static bool tried = false;
  if (!tried) {
    tried = true;
    const char* root = std::getenv("OESQX_PATH_ROOT");
    if (root == nullptr || root[0] == '\0') {
      failure = "set OESQX_PATH_ROOT to a scratch folder (the bridge reads plugin.ini below it)";
    } else {
      std::filesystem::create_directories(std::string(root) + "/tmp");
      std::ofstream(std::string(root) + "/tmp/plugin.ini") << "AllowedOrigins = " << kOrigin << "\n";
      std::filesystem::permissions(std::string(root) + "/tmp/plugin.ini", std::filesystem::perms(0600));
      oesqx::plugin::ResetAllowedOriginsForTest();
      oesqx::bridge::BridgeOptions options;
      options.port = 0;
      auto started = std::make_unique<oesqx::bridge::BridgeService>(options);
      if (started->Start(&failure)) service = std::move(started);
    }
  }
  *why = failure;
  return service.get();
}

struct BenchCase {
  const char* method;
  ScriptArgs args;
};

BenchCase EncodeCase() { return {"EncodeBase64", {ScriptValue::Text(std::string(1024, 'q'))}}; }

BenchCase SealImageCase() {
  const std::vector<uint8_t> seal = oesqx::bench::SampleSealFile();
  return {"GetSealImage", {ScriptValue::Text(oesqx::Base64Text(seal.data(), seal.size()))}};
}

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void Rate(benchmark::State& state, double cpu_start) {
  state.counters["calls/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["process CPU/call"] =
      benchmark::Counter(ProcessCpuSeconds() - cpu_start, benchmark::Counter::kAvgIterations);
}

void ThroughBridge(benchmark::State& state, const BenchCase& c) {
  std::string why;
  oesqx::bridge::BridgeService* bridge = Bridge(&why);
  if (bridge == nullptr) {
    state.SkipWithError(why.c_str());
    return;
  }
  httplib::Client client("127.0.0.1", bridge->port());
  const httplib::Headers headers = {{"Origin", kOrigin}};
  const auto connected = client.Post("/connect", headers, "{}", "application/json");
  if (!connected || connected->status != 200) {
    state.SkipWithError("connect failed");
    return;
  }
  json args = json::array();
  for (const ScriptValue& a : c.args) args.push_back(a.text);
  const std::string body =
      json{{"object", json::parse(connected->body)["object"]}, {"method", c.method}, {"args", args}}.dump();
  const double cpu_start = ProcessCpuSeconds();
  for (auto _ : state) {
    const auto reply = client.Post("/call", headers, body, "application/json");
    if (!reply || reply->status != 200 || reply->body.size() < 16) {
      state.SkipWithError("call failed");
      return;
    }
    benchmark::DoNotOptimize(reply->body.data());
  }
  Rate(state, cpu_start);
}

void Direct(benchmark::State& state, const BenchCase& c) {
  const oesqx::plugin::MethodSpec* method = oesqx::plugin::FindMethod(c.method);
  oesqx::plugin::ScriptState object;
  const double cpu_start = ProcessCpuSeconds();
  for (auto _ : state) {
    const oesqx::plugin::MethodResult r = oesqx::plugin::CallMethod(*method, object, std::string(kOrigin), c.args);
    if (r.text.size() < 16) {
      state.SkipWithError("method failed");
      return;
    }
    benchmark::DoNotOptimize(r.text.data());
  }
  Rate(state, cpu_start);
}

void Ours_BridgeEncodeBase64_1KiB(benchmark::State& state) { ThroughBridge(state, EncodeCase()); }
void Peer_BridgeEncodeBase64_1KiB(benchmark::State& state) { Direct(state, EncodeCase()); }
void Ours_BridgeGetSealImage(benchmark::State& state) { ThroughBridge(state, SealImageCase()); }
void Peer_BridgeGetSealImage(benchmark::State& state) { Direct(state, SealImageCase()); }

}  // namespace

// Real time: the bridge's work happens on its worker threads.
BENCHMARK(Ours_BridgeEncodeBase64_1KiB)->UseRealTime();
BENCHMARK(Peer_BridgeEncodeBase64_1KiB)->UseRealTime();
BENCHMARK(Ours_BridgeGetSealImage)->UseRealTime();
BENCHMARK(Peer_BridgeGetSealImage)->UseRealTime();
