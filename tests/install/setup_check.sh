#!/usr/bin/env bash
# Runs setup.sh as a new user would, with the build tools standing in: the main command
# builds what the program needs to start (the program, its plug-in and the plug-in's
# session program) and starts it; the test command builds everything and runs ctest.
set -euo pipefail
source_dir=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cp "$source_dir/setup.sh" "$work/"
mkdir -p "$work/bin" "$work/build/src/main"
log="$work/log"
for tool in cmake ctest xvfb-run; do
  printf '#!/bin/sh\necho "%s $*" >>"%s"\n' "$tool" "$log" >"$work/bin/$tool"
done
# Every package is there already.
printf '#!/bin/sh\nprintf "install ok installed"\n' >"$work/bin/dpkg-query"
printf '#!/bin/sh\necho "oculora $*" >>"%s"\n' "$log" >"$work/build/src/main/oculora"
chmod +x "$work/bin/"* "$work/build/src/main/oculora"

built() { grep '^cmake --build' "$log" || true; }

: >"$log"
(cd "$work" && PATH="$work/bin:$PATH" ./setup.sh run) || fail "setup.sh run failed"
run=$(built)
[ "$(echo "$run" | wc -l)" -eq 1 ] || fail "setup.sh run built more than once: $run"
targets=$(echo "$run" | sed -n 's/.*--target //p' | tr ' ' '\n' | sort | tr '\n' ' ')
[ "$targets" = "oculora weftkit weftkit-session " ] || fail "setup.sh run builds '$targets', not the program's own targets: $run"
grep -q '^oculora' "$log" || fail "setup.sh run did not start the program"
# The targets it names are the build's.
known=$(ninja -C "$build" -t targets all)
for target in oculora weftkit weftkit-session; do
  grep -q "^$target: " <<<"$known" || fail "the build has no target $target"
done

: >"$log"
(cd "$work" && PATH="$work/bin:$PATH" ./setup.sh test) || fail "setup.sh test failed"
case "$(built)" in
  *--target*) fail "setup.sh test builds only some targets: $(built)" ;;
  '') fail "setup.sh test built nothing" ;;
esac
grep -q 'ctest' "$log" || fail "setup.sh test ran no ctest"
echo "setup.sh builds the program's targets for run and everything for test"
