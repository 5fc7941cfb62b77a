#!/usr/bin/env bash
# Builds the unit tests with AddressSanitizer and UndefinedBehaviorSanitizer
# (gcc) into build-asan/ and runs them under a private Xvfb server, like
# tools/test.sh. Any undefined behaviour aborts its test; leaks are reported
# except those of the desktop libraries listed in tools/sanitize/lsan.supp.
# Extra arguments go to ctest (e.g. -R Seal).
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/compiler_cache.sh

cmake -S . -B build-asan "${OESQX_LAUNCHER[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOESQX_BENCH=OFF \
  -DCMAKE_C_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build build-asan -j"$(nproc)"

export ASAN_OPTIONS="detect_leaks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/tools/sanitize/lsan.supp:print_suppressions=0"
ctest_args=(--test-dir build-asan --output-on-failure -j"$(nproc)" --timeout 600 "$@")
if [[ -z "${DISPLAY:-}" ]] && command -v xvfb-run >/dev/null; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest "${ctest_args[@]}"
fi
exec ctest "${ctest_args[@]}"
