#!/usr/bin/env bash
# Makes web seal data with the oesqx tool (sample picture, seal, web seal
# without a key, conversion) and runs the README's C and Python examples on it.
# Usage: srv_examples.sh TOOL C_EXAMPLE LIBRARY
set -euo pipefail
tool="$1" c_example="$2" library="$3"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
"$tool" seal sample pic.bmp 120 >/dev/null
"$tool" seal from-picture pic.bmp seal.v6 --id S-1 --name "合同专用章" --scale 80 >/dev/null
printf 'form fields' >form.bin
"$tool" webseal create stamp.txt --seal seal.v6 --name s1 --position sig1 --user alice \
  --form form.bin --x 10 --y 20 --unsigned
"$tool" webseal convert stamp.txt s1 --out again.txt
grep -q '^WebSignDataBegin::.*seal_name:s1;seal_position:sig1;::WebSignDataEnd;$' again.txt
cat stamp.txt again.txt >two.txt  # the same name twice: the second gets a new one

out="$("$c_example" two.txt)"
echo "$out"
[[ "$(grep -c 'characters of Base64 GIF' <<<"$out")" == 2 ]]
grep -q '^s1 at 10,20,96,96:' <<<"$out"

python="$(sed -n '/<!-- srv-example-python -->/,/^```$/p' "$here/../README.md" | sed '1,2d;$d')"
# A sanitizer build of the library needs its runtime loaded first in the
# interpreter (and the interpreter's own allocations are not ours to check).
# (ldd's output is taken whole: with pipefail, "grep -q" quitting early
# could fail the pipe and skip the preload.)
preload=""
if [[ "$(ldd "$library")" == *libasan* ]]; then
  preload="$(gcc -print-file-name=libasan.so)"
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
fi
out="$(LD_PRELOAD="$preload" OESQX_LIB="$library" python3 -c "$python" two.txt)"
echo "$out"
[[ "$(grep -c 'bytes of GIF' <<<"$out")" == 2 ]]
echo "examples: ok"
