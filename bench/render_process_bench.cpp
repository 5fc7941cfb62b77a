// Whole processes on a 4000 x 4000 seal picture: `oesqx seal render` (load
// the seal, error diffusion onto the standard palette, GIF) beside
// ImageMagick remapping the same picture onto that palette with
// Floyd-Steinberg diffusion. Wall time of each process, with its CPU time
// and peak memory as counters. bench/render_processes.sh runs the same pair
// under hyperfine. Skipped when ImageMagick's convert is missing.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bench/bench_fixtures.h"

extern char** environ;

namespace {

constexpr char kConvert[] = "/usr/bin/convert";

struct Child {
  bool ok = false;
  double seconds = 0, cpu_seconds = 0;
  long peak_kib = 0;
};

// Runs `argv` with its output sent to /dev/null and waits for it.
Child Run(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  Child c;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return c;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return c;
  c.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  c.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                  static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  c.peak_kib = usage.ru_maxrss;
  c.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return c;
}

// The picture as a BMP, the seal made of it and the palette as a PNG, made
// once with the tools themselves.
struct Inputs {
  std::string dir = oesqx::bench::ScratchDir("render");
  bool ok = Run({OESQX_TOOL_FILE, "seal", "sample", dir + "/s.bmp", "4000"}).ok &&
            Run({OESQX_TOOL_FILE, "seal", "make", dir + "/s.bmp", dir + "/s.seal", "--id", "1",
                 "--name", "bench"})
                .ok &&
            Run({OESQX_GIF_RENDER_FILE, "--palette", dir + "/palette.png"}).ok;
};

const Inputs& TheInputs() {
  static const Inputs inputs;
  return inputs;
}

void Measure(benchmark::State& state, const std::vector<std::string>& argv) {
  if (!TheInputs().ok) {
    state.SkipWithError("inputs not made");
    return;
  }
  double cpu = 0;
  long peak = 0;
  for (auto _ : state) {
    const Child c = Run(argv);
    if (!c.ok) {
      state.SkipWithError((argv[0] + " failed").c_str());
      return;
    }
    state.SetIterationTime(c.seconds);
    cpu += c.cpu_seconds;
    peak = std::max(peak, c.peak_kib);
  }
  state.counters["cpu_ms"] = benchmark::Counter(cpu * 1e3 / static_cast<double>(state.iterations()));
  state.counters["peak_MiB"] = benchmark::Counter(static_cast<double>(peak) / 1024.0);
}

void Ours_SealRender4000Process(benchmark::State& state) {
  const std::string& dir = TheInputs().dir;
  Measure(state, {OESQX_TOOL_FILE, "seal", "render", dir + "/s.seal", dir + "/ours.gif"});
}

void Peer_SealRender4000Process(benchmark::State& state) {
  if (::access(kConvert, X_OK) != 0) {
    state.SkipWithError("ImageMagick's convert is not installed");
    return;
  }
  const std::string& dir = TheInputs().dir;
  Measure(state, {kConvert, dir + "/s.bmp", "-dither", "FloydSteinberg", "-remap",
                  dir + "/palette.png", dir + "/im.gif"});
}

BENCHMARK(Ours_SealRender4000Process)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Peer_SealRender4000Process)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
