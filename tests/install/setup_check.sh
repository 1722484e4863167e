#!/usr/bin/env bash
# Runs setup.sh as a new user would, with the build tools standing in: the main command
# builds what the program needs to start (the program, its plug-in and the plug-in's
# session program) and starts it; the test command builds everything and runs ctest, and
# run by root, runs it again as another user.
set -euo pipefail
source_dir=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cp "$source_dir/setup.sh" "$work/"
mkdir -p "$work/bin" "$work/build/src/main"
log="$work/log"
for tool in cmake ctest; do
  printf '#!/bin/sh\necho "%s $*" >>"%s"\n' "$tool" "$log" >"$work/bin/$tool"
done
# The tests' run, and the second pass, end as the case says.
printf '#!/bin/sh\necho "xvfb-run $*" >>"%s"\nexit "${ROOT_PASS:-0}"\n' "$log" >"$work/bin/xvfb-run"
mkdir -p "$work/tests"
printf '#!/bin/sh\necho "userpass" >>"%s"\nexit "${USER_PASS:-0}"\n' "$log" >"$work/tests/userpass.sh"
chmod +x "$work/tests/userpass.sh"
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

# Run by root, the tests run twice, the second time as another user, whatever the first
# gave; the command fails when either pass fails. Run by a user, they run once.
passes() { grep -E '^(xvfb-run .*ctest|userpass)' "$log" | sed 's/ .*//' | tr '\n' ' '; }
if [ "$(id -u)" -eq 0 ]; then
  [ "$(passes)" = "xvfb-run userpass " ] || fail "as root, setup.sh test ran: $(passes)"
else
  [ "$(passes)" = "xvfb-run " ] || fail "as a user, setup.sh test ran: $(passes)"
fi
cases=("1 0 1")
[ "$(id -u)" -ne 0 ] || cases+=("0 1 1")
for case in "${cases[@]}"; do
  read -r root_pass user_pass failed <<<"$case"
  : >"$log"
  status=0
  (cd "$work" && PATH="$work/bin:$PATH" ROOT_PASS=$root_pass USER_PASS=$user_pass ./setup.sh test >/dev/null) || status=$?
  if [ "$(id -u)" -eq 0 ]; then
    [ "$(passes)" = "xvfb-run userpass " ] || fail "as root, with passes ending $root_pass and $user_pass, setup.sh test ran: $(passes)"
    [ $((status != 0)) -eq "$failed" ] || fail "as root, with passes ending $root_pass and $user_pass, setup.sh test ended $status"
  else
    [ "$(passes)" = "xvfb-run " ] || fail "as a user, setup.sh test ran: $(passes)"
    [ $((status != 0)) -eq "$root_pass" ] || fail "as a user, with the tests ending $root_pass, setup.sh test ended $status"
  fi
done
echo "setup.sh builds the program's targets for run and everything for test, and tests as root and as a user"
