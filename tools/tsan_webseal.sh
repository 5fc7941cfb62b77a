#!/usr/bin/env bash
# Builds the library objects, the software key and the thread tests (web
# seal slots and web seals signed with one key from many threads; OES
# verification and the remembered seal from many threads) with
# ThreadSanitizer into build-tsan/ and runs them.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$SECONDS
source tools/compiler_cache.sh
flags="-fsanitize=thread -g -O1"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOESQX_BENCH=OFF \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread \
  "${OESQX_LAUNCHER[@]}" >/dev/null
tests=(srv_threads_test oes_threads_test)
cmake --build build-tsan -j"$(nproc)" --target "${tests[@]}" >/dev/null
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/tmp"
for test in "${tests[@]}"; do
  OESQX_PATH_ROOT="$root" \
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tools/tsan_webseal.supp" \
    "build-tsan/bin/$test"
done
echo "tsan threads: ok in $((SECONDS - start)) s"
