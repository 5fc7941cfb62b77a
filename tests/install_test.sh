#!/usr/bin/env bash
# Installs the build below a staging root as a packager would (DESTDIR and a
# prefix of its own), moves the tree elsewhere, and then uses it only from
# there: the library's links and sonames, each public header alone as C, the
# README's C example built with pkg-config and its Python example, the
# reference servers' table, the manual page, and the tool's demo and XTM
# stand-in with the drivers the installation brings.
# Usage: install_test.sh CMAKE BUILD_DIR SOURCE_DIR
set -euo pipefail
cmake="$1" build="$2" source="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() {
  echo "install test: $*" >&2
  exit 1
}

DESTDIR="$work/stage" "$cmake" --install "$build" --prefix /opt/oesqx >"$work/install.log"
[[ -x "$work/stage/opt/oesqx/bin/oesqx" ]] || fail "DESTDIR and --prefix not honoured"
# The browser bridge's session start-up names the tool where it was installed.
unit="$work/stage/opt/oesqx/lib/systemd/user/oesqx-bridge.service"
grep -qx 'ExecStart=/opt/oesqx/bin/oesqx bridge' "$unit" || fail "bridge unit: $(cat "$unit" 2>&1)"
[[ "$(readlink -f "$work/stage/opt/oesqx/lib/systemd/user/graphical-session.target.wants/oesqx-bridge.service")" == "$unit" ]] ||
  fail "the bridge unit is not wanted by the graphical session"
grep -qx 'Exec=/opt/oesqx/bin/oesqx bridge' "$work/stage/opt/oesqx/etc/xdg/autostart/oesqx-bridge.desktop" ||
  fail "no autostart entry for the bridge"
# Nothing may depend on the prefix it was installed for.
mv "$work/stage/opt/oesqx" "$work/moved"
prefix="$work/moved"
pc="$(find "$prefix" -name oesqx.pc)"
[[ -n "$pc" ]] || fail "no oesqx.pc"
libdir="$(dirname "$(dirname "$pc")")"
export PKG_CONFIG_PATH="$libdir/pkgconfig" LD_LIBRARY_PATH="$libdir"
export OESQX_PATH_ROOT="$work/root" PYTHONDONTWRITEBYTECODE=1
# No dialog may wait for a person here: without a display one fails instead.
unset DISPLAY
mkdir -p "$OESQX_PATH_ROOT/tmp"

# Libraries: file, soname and the links readers, browsers and -loesqx use.
soname() { readelf -d "$1" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p'; }
[[ "$(soname "$libdir/liboesqx.so")" == liboesqx.so.2 ]] || fail "liboesqx soname"
[[ "$(readlink "$libdir/liboesqx.so.2")" == liboesqx.so.2.* ]] || fail "liboesqx.so.2 link"
[[ "$(readlink -f "$prefix/lib/mozilla/plugins/liboesqx.so")" == "$(readlink -f "$libdir/liboesqx.so")" ]] ||
  fail "the browsers' plug-in link does not reach the library"
[[ "$(soname "$prefix/lib/libqxdlgcb.so")" == libqxdlgcb.so.1 ]] || fail "libqxdlgcb in lib/"
for driver in libsoftskf.so libxtm_standin.so; do
  [[ -f "$libdir/oesqx/$driver" ]] || fail "no $driver in $libdir/oesqx"
done
# No installed binary may still look for libraries in the build tree.
while IFS= read -r -d '' elf; do
  if readelf -d "$elf" 2>/dev/null | grep -E 'R(UN)?PATH' | grep -qF "$build"; then
    fail "$elf keeps a search path into the build tree"
  fi
done < <(find "$prefix" -type f \( -name '*.so*' -o -path '*/bin/*' \) -print0)

# The interface headers, and every installed header compiling alone as C
# with pkg-config's flags (so nothing they include was left out).
for header in oes/oes_api.h webseal/srv_seal_util.h plugin/plugin_api.h keys/keys.h; do
  [[ -f "$prefix/include/oesqx/$header" ]] || fail "$header not installed"
done
read -r -a cflags <<<"$(pkg-config --cflags oesqx)"
while IFS= read -r header; do
  printf '#include "%s"\n' "$header" | cc -fsyntax-only -Wall -Werror "${cflags[@]}" -x c - ||
    fail "$header does not compile alone"
done < <(cd "$prefix/include/oesqx" && find . -name '*.h' | sed 's|^\./||' | sort)

# The README's examples against the installed library only.
example() { sed -n "/<!-- install-example-$1 -->/,/^\`\`\`\$/p" "$source/README.md" | sed '1,2d;$d'; }
example c >"$work/sm3sum.c"
example python >"$work/sm3sum.py"
[[ -s "$work/sm3sum.c" && -s "$work/sm3sum.py" ]] || fail "README examples not found"
read -r -a link_flags <<<"$(pkg-config --cflags --libs oesqx)"
cc -Wall -Werror "$work/sm3sum.c" "${link_flags[@]}" -o "$work/sm3sum"
[[ "$(ldd "$work/sm3sum" | sed -n 's/.*liboesqx.so.2 => \([^ ]*\).*/\1/p')" == "$libdir/liboesqx.so.2" ]] ||
  fail "the C example does not load the installed library"
printf 'oesqx install test document\n' >"$work/doc.txt"
expected="$(openssl dgst -sm3 -r "$work/doc.txt" | cut -d' ' -f1)"
out="$("$work/sm3sum" "$work/doc.txt")"
grep -q '^provider QX ' <<<"$out" || fail "C example: $out"
grep -qx "$expected  $work/doc.txt" <<<"$out" || fail "C example digest: $out (expected $expected)"
out="$(python3 "$work/sm3sum.py" "$work/doc.txt")"
[[ "$out" == "$expected $work/doc.txt" ]] || fail "Python example: $out (expected $expected)"

# The reference servers read the transport table installed beside them.
table="$(cd "$prefix/share/oesqx/sealserver" &&
  python3 -c 'import envelope; envelope.load_table(); print(envelope.DEFAULT_TABLE)')"
[[ "$table" == "$prefix/share/oesqx/sealserver/transport_table.txt" ]] || fail "server table: $table"

# The manual page comes from the tool's own help, once the tool has one.
if "$prefix/bin/oesqx" --version >/dev/null 2>&1; then
  zcat "$prefix/share/man/man1/oesqx.1.gz" | grep -q '^\.TH OESQX' || fail "no manual page"
else
  echo "install test: the tool has no --version yet; manual page not expected"
fi

# The tool's demo and its XTM stand-in, with nothing but the installed tree.
cd "$work"
"$prefix/bin/oesqx" demo "$work/demo" >"$work/demo.log" 2>&1 || {
  tail -20 "$work/demo.log"
  fail "demo failed"
}
"$prefix/bin/oesqx" key create "$work/xtm" --xtm --name "Installed Holder" >/dev/null
out="$(OESQX_SOFTKEY_DIR="$work/no-key" OESQX_XTM_DIR="$work/xtm" "$prefix/bin/oesqx" key user)"
grep -q '^user: Installed Holder$' <<<"$out" || fail "XTM stand-in: $out"
echo "install test: ok"
