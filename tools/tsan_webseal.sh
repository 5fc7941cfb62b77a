#!/usr/bin/env bash
# Builds the library objects and the web seal thread test with
# ThreadSanitizer into build-tsan/ and runs that test. Races reported inside
# the debug log are suppressed (tools/tsan_webseal.supp) until its writers
# are serialised.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$SECONDS
source tools/compiler_cache.sh
flags="-fsanitize=thread -g -O1"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOESQX_BENCH=OFF \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread \
  "${OESQX_LAUNCHER[@]}" >/dev/null
cmake --build build-tsan -j"$(nproc)" --target srv_threads_test >/dev/null
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/tmp"
OESQX_PATH_ROOT="$root" \
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tools/tsan_webseal.supp" \
  build-tsan/bin/srv_threads_test
echo "tsan webseal: ok in $((SECONDS - start)) s"
