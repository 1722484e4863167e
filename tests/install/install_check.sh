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
[ -x "$(dirname "$plugin")/weftkit-session" ] || fail "no scanner session program beside the plug-in"
check="$(dirname "$plugin")/oculora-moviecheck"
[ -x "$check" ] || fail "no movie support check program beside the plug-in"
# Its yes is kept for every user of the install, so that no first start waits for it.
if "$check"; then
  [ -s "$(dirname "$plugin")/movie support" ] || fail "the install kept no movie support answer"
fi
[ -d "$root/share/oculora/WebCams" ] || fail "no standard cams tree"
entry="$root/share/applications/oculora.desktop"
[ -f "$entry" ] || fail "no launcher entry"
[ -f "$root/share/icons/hicolor/scalable/apps/oculora.svg" ] || fail "no scalable icon"
[ -f "$root/share/icons/hicolor/48x48/apps/oculora.png" ] || fail "no 48x48 icon"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$entry" || fail "launcher entry invalid"
fi

# Whatever the install adds to the MIME database must leave the types of other programs'
# files as they were: build the system's database with and without it and look names up
# in both.
if command -v update-mime-database >/dev/null && [ -d /usr/share/mime/packages ]; then
  for db in without with; do
    mkdir -p "$work/mime-$db/packages"
    cp /usr/share/mime/packages/*.xml "$work/mime-$db/packages/"
  done
  if [ -d "$root/share/mime/packages" ]; then
    cp "$root"/share/mime/packages/* "$work/mime-with/packages/" 2>/dev/null || true
  fi
  for db in without with; do
    update-mime-database "$work/mime-$db" 2>"$work/mime-$db.err" &
  done
  for db in without with; do
    wait -n || fail "MIME database refused: $(cat "$work"/mime-*.err)"
  done
  # The glob look-up of the shared MIME database, in both: the name as it is first, then
  # in lower case against the patterns not marked case-sensitive; the highest weight
  # wins, then the longest pattern. Prints the names typed differently.
  python=$(command -v /usr/bin/python3 || command -v python3)
  changed=$("$python" - "$work/mime-without/globs2" "$work/mime-with/globs2" \
    README readme.txt hello.c hello.h A.class x.jpg x.jpeg x.gif x.mov notes.txt info.nfo read.1st "Harbour Cam" <<'PY'
import fnmatch, sys

def load(path):
    globs = []
    with open(path, encoding="utf-8") as table:
        for line in table:
            fields = line.rstrip("\n").split(":")
            if line.startswith("#") or len(fields) < 3 or fields[2] == "__NOGLOBS__":
                continue
            globs.append((int(fields[0]), fields[1], fields[2], len(fields) > 3 and "cs" in fields[3].split(",")))
    return globs

def lookup(globs, name):
    found = [(w, len(p), m) for w, m, p, cs in globs if fnmatch.fnmatchcase(name, p)]
    if not found:
        found = [(w, len(p), m) for w, m, p, cs in globs if not cs and fnmatch.fnmatchcase(name.lower(), p.lower())]
    best = max(((w, n) for w, n, _ in found), default=None)
    return ",".join(sorted({m for w, n, m in found if (w, n) == best})) or "(none)"

without, with_ours = load(sys.argv[1]), load(sys.argv[2])
if lookup(without, "README") != "text/x-readme":
    print("README is not typed text/x-readme even without the install: the look-up is wrong")
for name in sys.argv[3:]:
    before, after = lookup(without, name), lookup(with_ours, name)
    if before != after:
        print(f'"{name}" from {before} to {after}')
PY
  ) || fail "the MIME look-up failed"
  [ -z "$changed" ] || fail "installing changes the types of other files: $changed"
  # The launcher entry names only types the database knows.
  for type in $(sed -n 's/^MimeType=//p' "$entry" | tr ';' ' '); do
    grep -qx "$type" "$work/mime-with/types" || fail "the launcher entry names the unknown type $type"
  done
fi

# Start it as the launcher entry says, from another folder, with a fresh home.
# It names the program by its path under the prefix; here that is inside the DESTDIR.
exec_line=$(sed -n 's/^Exec=//p' "$entry")
[ "$exec_line" = "/opt/oculora-check/bin/oculora" ] || fail "unexpected Exec line: $exec_line"
# A file in the installed cams tree named as the program names its temporary files: the
# install's, which a user's start leaves alone.
marked="$root/share/oculora/WebCams/.Harbour.oculora-temp-Ab12Cd"
echo "the install's own" >"$marked"
before=$(cd "$root" && find . | sort)
mkdir -p "$work/home" "$work/run"
chmod 700 "$work/run"
platform=offscreen
[ -n "${DISPLAY:-}" ] && platform=xcb
(cd "$work" && exec env HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
   XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM="$platform" \
   "$work/root$exec_line" >"$work/out" 2>"$work/err") &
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
[ "$before" = "$after" ] || fail "the program wrote or deleted beside itself: $(diff <(echo "$before") <(echo "$after") || true)"

# The install lists all it made: removing each file its manifest names (under the
# prefix, without DESTDIR) leaves none.
manifest="$build/install_manifest.txt"
[ -f "$manifest" ] || fail "no install manifest"
while IFS= read -r file || [ -n "$file" ]; do
  case "$file" in /opt/oculora-check/*) rm -f -- "$work/root$file" ;; esac
done <"$manifest"
rm -f "$marked"
left=$(find "$root" ! -type d)
[ -z "$left" ] || fail "the install manifest does not list: $left"
echo "installed program started and quit cleanly"
