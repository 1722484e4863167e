#!/usr/bin/env bash
# Installs the built program under another prefix into a temporary DESTDIR, checks the
# launcher entry and the file kinds, then starts the installed program once the way its
# launcher entry does and quits it as the desktop would.
set -euo pipefail
build=$1
work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR="$work/root" cmake --install "$build" --prefix /opt/oculora-check >/dev/null
root="$work/root/opt/oculora-check"
[ -x "$root/bin/oculora" ] || fail "no program"
plugin=$(find "$root" -name libweftkit.so -path '*/oculora/*' | head -n1)
[ -n "$plugin" ] || fail "no plug-in"
[ -d "$root/share/oculora/WebCams" ] || fail "no standard cams tree"
entry="$root/share/applications/oculora.desktop"
[ -f "$entry" ] || fail "no launcher entry"
[ -f "$root/share/icons/hicolor/scalable/apps/oculora.svg" ] || fail "no scalable icon"
[ -f "$root/share/icons/hicolor/48x48/apps/oculora.png" ] || fail "no 48x48 icon"
[ -f "$root/share/mime/packages/oculora.xml" ] || fail "no file kinds"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$entry" || fail "launcher entry invalid"
fi
if command -v xmllint >/dev/null; then
  xmllint --noout "$root/share/mime/packages/oculora.xml" || fail "file kinds not well-formed"
fi
if command -v update-mime-database >/dev/null; then
  cp -r "$root/share/mime" "$work/mime"
  update-mime-database "$work/mime" 2>"$work/mime.err" || fail "file kinds refused: $(cat "$work/mime.err")"
  grep -q '\*.mov' "$work/mime/globs" || fail "movies not declared"
fi

# Start it as the launcher entry says, from another folder, with a fresh home.
exec_line=$(sed -n 's/^Exec=//p' "$entry")
[ "$exec_line" = "oculora" ] || fail "unexpected Exec line: $exec_line"
before=$(cd "$root" && find . | sort)
mkdir -p "$work/home" "$work/run"
chmod 700 "$work/run"
platform=offscreen
[ -n "${DISPLAY:-}" ] && platform=xcb
(cd "$work" && exec env HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
   XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM="$platform" PATH="$root/bin:$PATH" \
   "$exec_line" >"$work/out" 2>"$work/err") &
pid=$!
for _ in $(seq 1 50); do
  [ -f "$work/home/.config/Oculora/recent.txt" ] || [ -d "$work/home/.config/Oculora/Temporary" ] && break
  sleep 0.1
done
sleep 2
kill -0 "$pid" 2>/dev/null || { cat "$work/err" >&2; fail "the installed program did not stay up"; }
kill -TERM "$pid"
rc=0
wait "$pid" || rc=$?
pid=
[ "$rc" -eq 0 ] || { cat "$work/err" >&2; fail "quit with status $rc"; }
if grep -q "Weftkit is not available" "$work/err"; then
  cat "$work/err" >&2
  fail "the installed program did not find its plug-in"
fi
[ -d "$work/home/.config/Oculora" ] || fail "no settings folder made"
[ -f "$work/home/.config/Oculora/Oculora Prefs." ] || fail "preferences not written at quit"
after=$(cd "$root" && find . | sort)
[ "$before" = "$after" ] || fail "the program wrote beside itself"
echo "installed program started and quit cleanly"
