#!/usr/bin/env bash
# Whole processes on a 4000x4000 seal picture: `oesqx seal render` (load the
# seal, 24-bit rows, error diffusion, GIF) beside ImageMagick remapping the
# same picture onto our standard palette with Floyd-Steinberg diffusion:
# wall time under hyperfine, then each one's peak memory. The benchmark case
# SealRender4000Process of oesqx_bench times the same pair.
# Usage: bench/render_processes.sh [BUILD_DIR]   (RUNS=N for N timed runs)
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export OESQX_PATH_ROOT="$work/root"
mkdir -p "$work/root/tmp"

"$build/bin/oesqx" seal sample "$work/s.bmp" 4000 >/dev/null
"$build/bin/oesqx" seal make "$work/s.bmp" "$work/s.seal" --id 1 --name bench >/dev/null
"$build/bin/qx_gif_render" --palette "$work/palette.png" >/dev/null

ours=("$build/bin/oesqx" seal render "$work/s.seal" "$work/ours.gif")
peer=(/usr/bin/convert "$work/s.bmp" -dither FloydSteinberg -remap "$work/palette.png" "$work/im.gif")
hyperfine --warmup 1 --runs "${RUNS:-10}" -n "oesqx seal render" "${ours[*]}" -n "ImageMagick convert" "${peer[*]}"

peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
echo "peak memory: oesqx seal render $(( $(peak "${ours[@]}") / 1024 )) MiB," \
     "ImageMagick convert $(( $(peak "${peer[@]}") / 1024 )) MiB"
