#!/usr/bin/env bash
# Builds the Debian package from an existing build/ (cpack -G DEB), shows its
# control data, checks it with lintian (any error fails), and runs the
# packaged tool's demo from the package unpacked in a scratch folder.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$SECONDS

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

deb="$(cd build && cpack -G DEB 2>"$work/cpack.log" | tee -a "$work/cpack.log" |
  sed -n 's/^CPack: - package: \(.*\.deb\) generated\.$/\1/p' || true)"
[[ -f "$deb" ]] || {
  cat "$work/cpack.log"
  echo "package: cpack made no .deb" >&2
  exit 1
}
dpkg-deb -I "$deb"
checked=0
report="$(lintian --fail-on error "$deb" 2>&1)" || checked=$?
# (lintian warns when run as root; that note is not about the package.)
grep -v '^running with root privileges' <<<"$report" || true
if ((checked != 0)); then
  echo "package: lintian found errors" >&2
  exit 1
fi

dpkg-deb -x "$deb" "$work/pkg"
(cd "$work" && OESQX_PATH_ROOT="$work/root" "$work/pkg/usr/bin/oesqx" demo "$work/demo" >"$work/demo.log" 2>&1) || {
  tail -20 "$work/demo.log"
  echo "package: the packaged tool's demo failed" >&2
  exit 1
}
echo "package: $(basename "$deb") ok in $((SECONDS - start)) s"
