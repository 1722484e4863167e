#!/usr/bin/env bash
# The installed launcher entry starts the program from any prefix: installed under each
# prefix of the table, its Exec line (unescaped and unquoted as a desktop reads it) names
# the installed program, found with a PATH that has none of the prefix in it.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
python=$(command -v /usr/bin/python3 || command -v python3)

# The program Exec names, as a desktop reads it: the value's escapes undone, then its
# first argument unquoted, "%%" read as "%".
exec_program() {
  "$python" - "$1" <<'PY'
import sys

value = None
with open(sys.argv[1], encoding="utf-8") as entry:
    group = None
    for line in entry.read().split("\n"):
        if line.startswith("["):
            group = line
        elif group == "[Desktop Entry]" and line.startswith("Exec="):
            value = line[len("Exec="):]
if value is None:
    sys.exit("no Exec line")
escapes = {"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}
text, i = "", 0
while i < len(value):
    if value[i] == "\\" and i + 1 < len(value) and value[i + 1] in escapes:
        text += escapes[value[i + 1]]
        i += 2
    else:
        text += value[i]
        i += 1
program, i = "", 0
if text.startswith('"'):
    i = 1
    while i < len(text) and text[i] != '"':
        if text[i] == "\\" and i + 1 < len(text) and text[i + 1] in '"`$\\':
            i += 1
        program += text[i]
        i += 1
    if i == len(text):
        sys.exit("unterminated quote in Exec")
else:
    program = text.split(" ")[0]
    if any(c in program for c in "\t\n\"'\\><~|&;$*?#()`"):
        sys.exit("reserved character outside quotes in Exec: " + program)
program = program.replace("%%", "%")
print(program)
PY
}

# A name per row, the prefix, and the DESTDIR (a staging root the Exec line never names).
rows=(
  "plain|$work/plain|"
  "with a space|$work/Program Files/oculora|"
  "with reserved characters|$work/it's \$HOME & \"more\" <*?> (100% \`odd\`); #1~|"
  "staged in a DESTDIR|/opt/oculora launcher|$work/root"
)
for row in "${rows[@]}"; do
  IFS='|' read -r name prefix destdir <<<"$row"
  DESTDIR="$destdir" cmake --install "$build" --prefix "$prefix" >/dev/null || fail "$name: install failed"
  entry="$destdir$prefix/share/applications/oculora.desktop"
  [ -f "$entry" ] || fail "$name: no launcher entry"
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$entry" || fail "$name: launcher entry invalid"
  fi
  program=$(exec_program "$entry") || fail "$name: Exec unreadable"
  # Found as a desktop whose PATH has none of the prefix in it finds it (in the staging
  # root, for a staged install).
  case "$program" in
    */*) found="$destdir$program" ;;
    *) found=$(PATH=/usr/bin:/bin command -v "$program" || true) ;;
  esac
  [ -n "$found" ] && [ -f "$found" ] && [ -x "$found" ] || fail "$name: Exec names $program, no program with PATH=/usr/bin:/bin"
  [ "$program" = "$prefix/bin/oculora" ] || fail "$name: Exec names $program, not the installed $prefix/bin/oculora"
  echo "ok: $name"
done
