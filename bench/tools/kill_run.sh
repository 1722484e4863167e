#!/bin/bash
# Kills the program with SIGKILL at random moments while 20 torn-off windows refresh
# every second from the loopback server, under an X server of its own and a throwaway
# HOME, and checks after each kill that every tear file is whole (18 lines) and that
# only the killed run's download folder is left; then quits a last run cleanly and
# checks that nothing is left at all.
#
#   kill_run.sh <program> [rounds]
set -u
program=$1 rounds=${2:-6}
here=$(cd "$(dirname "$0")" && pwd)
home=$(mktemp -d /tmp/oculora-kill.XXXXXX)
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share \
       XDG_CACHE_HOME=$home/.cache XDG_RUNTIME_DIR=$home/run TMPDIR=$home/tmp
mkdir -p "$XDG_RUNTIME_DIR" "$TMPDIR" "$home/Documents/Oculora User Cams" && chmod 700 "$XDG_RUNTIME_DIR"
folder=$XDG_CONFIG_HOME/Oculora
tear=$folder/TearOff\ WebCams
mkdir -p "$tear"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
python3 "$here/../../tests/fixtures/hostileserver.py" "$port" >/dev/null 2>&1 &
serverPid=$!
display=:$(( 90 + RANDOM % 100 ))
Xvfb "$display" -screen 0 1600x1000x24 >/dev/null 2>&1 &
xPid=$!
trap 'kill $serverPid $xPid 2>/dev/null; rm -rf "$home"' EXIT
export DISPLAY=$display QT_QPA_PLATFORM=xcb
printf 'ServerAddress\nhttp://127.0.0.1:%s\n' "$port" >"$folder/Oculora Prefs."
for i in $(seq 0 19); do
    printf '%s\n' "cam $i" "http://127.0.0.1:$port/ok.jpg?$i" 8 UserID "" \
        "$(( 10 + (i % 8) * 198 )),$(( 30 + (i / 8) * 140 )),180,100" 1 Floating:false 0 0,0 \
        "" "" "" "" 100 1 0 0 >"$tear/cam $i"
done
sleep 1
status=0
for round in $(seq "$rounds"); do
    "$program" >/dev/null 2>&1 &
    pid=$!
    sleep "$(python3 -c 'import random; print(round(random.uniform(2, 6), 2))')"
    kill -9 $pid
    wait $pid 2>/dev/null
    for file in "$tear"/*; do
        lines=$(wc -l <"$file")
        [ "$lines" -eq 18 ] || { echo "round $round: $file has $lines lines"; status=1; }
    done
    left=$(ls -A "$TMPDIR" | wc -l)
    echo "round $round: $(ls "$tear" | wc -l) tear files, $left download folder(s) left, \"Temporary\" holds $(ls -A "$folder/Temporary" | wc -l)"
    [ "$left" -le 1 ] || status=1
done
"$program" >/dev/null 2>&1 &
pid=$!
sleep 4
kill -TERM $pid
wait $pid
echo "clean quit: exit $?, download folders left $(ls -A "$TMPDIR" | wc -l), \"Temporary\" holds $(ls -A "$folder/Temporary" | wc -l)"
[ -z "$(ls -A "$TMPDIR")" ] || status=1
exit $status
