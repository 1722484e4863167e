#!/bin/bash
# Runs the program by hand against the loopback servers of the reliability pass, under
# an X server of its own and with a throwaway HOME, and samples its resident memory and
# open file descriptors.
#
#   reliability_run.sh soak    <program> <seconds> <outdir>
#       50 torn-off windows refreshing every second from a good server.
#   reliability_run.sh hostile <program> <seconds> <outdir> [browser-path]
#       20 torn-off windows, two on each hostile kind of tests/fixtures/hostileserver.py;
#       with a browser path (and <program> being bench's oculora_bench_driver) the
#       browser views that path of the hostile server too.
#
# Writes <outdir>/samples.txt ("seconds rss_kb fds cpu_ticks"), screenshots, and at the end
# lists what was left in "Temporary" and in the run's temporary download folder. Only 127.0.0.1 is ever contacted.
set -u
mode=$1 program=$2 seconds=$3 out=$4 browserPath=${5:-}
here=$(cd "$(dirname "$0")" && pwd)
server=$here/../../tests/fixtures/hostileserver.py
mkdir -p "$out"
home=$(mktemp -d /tmp/oculora-rel.XXXXXX)
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share \
       XDG_CACHE_HOME=$home/.cache XDG_RUNTIME_DIR=$home/run TMPDIR=$home/tmp
mkdir -p "$XDG_RUNTIME_DIR" "$TMPDIR" && chmod 700 "$XDG_RUNTIME_DIR"
tear="$XDG_CONFIG_HOME/Oculora/TearOff WebCams"
mkdir -p "$tear" "$home/Documents/Oculora User Cams"

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
python3 "$server" "$port" >"$out/server.log" 2>&1 &
serverPid=$!
trap 'kill $serverPid 2>/dev/null' EXIT
for _ in $(seq 50); do
    python3 -c "import socket; socket.create_connection(('127.0.0.1',$port),1)" 2>/dev/null && break
    sleep 0.2
done

# The maker's server is a setting: point it at the loopback server too (it answers 404s).
printf 'ServerAddress\nhttp://127.0.0.1:%s\n' "$port" >"$XDG_CONFIG_HOME/Oculora/Oculora Prefs."

# One tear file: 18 lines, the window at a place of a grid so all can be seen.
writeTear() { # name path index
    local col=$(( $3 % 8 )) row=$(( $3 / 8 ))
    printf '%s\n' "$1" "http://127.0.0.1:$port$2" 8 UserID "" \
        "$(( 10 + col * 198 )),$(( 30 + row * 140 )),180,100" 1 Floating:false 0 0,0 \
        "" "" "" "" 100 1 0 0 >"$tear/$1"
}
if [ "$mode" = soak ]; then
    for i in $(seq 0 49); do writeTear "soak $i" "/ok.jpg?$i" "$i"; done
else
    i=0
    for kind in noanswer slow endless hugeheaders auth garbage truncated.jpg big giant.jpg loop; do
        for copy in 1 2; do writeTear "$kind $copy" "/$kind?$copy" "$i"; i=$((i + 1)); done
    done
fi

display=:$(( 90 + RANDOM % 100 ))
Xvfb "$display" -screen 0 1600x1000x24 >/dev/null 2>&1 &
xPid=$!
trap 'kill $serverPid $xPid 2>/dev/null' EXIT
sleep 1
export DISPLAY=$display QT_QPA_PLATFORM=xcb
if [ -n "$browserPath" ]; then
    "$program" view "http://127.0.0.1:$port$browserPath" >"$out/program.log" 2>&1 &
else
    "$program" >"$out/program.log" 2>&1 &
fi
pid=$!

start=$(date +%s)
: >"$out/samples.txt"
shot=0
while kill -0 $pid 2>/dev/null; do
    now=$(( $(date +%s) - start ))
    [ $now -ge "$seconds" ] && break
    rss=$(awk '/VmRSS/ {print $2}' /proc/$pid/status 2>/dev/null)
    fds=$(ls /proc/$pid/fd 2>/dev/null | wc -l)
    cpu=$(awk '{print $14 + $15}' /proc/$pid/stat 2>/dev/null)
    echo "$now $rss $fds $cpu" >>"$out/samples.txt"
    if [ $now -ge $(( shot * seconds / 4 )) ] && [ $now -ge 5 ]; then
        import -display "$display" -window root "$out/shot-$shot.png" 2>/dev/null
        shot=$((shot + 1))
    fi
    sleep 5
done
import -display "$display" -window root "$out/shot-end.png" 2>/dev/null
kill -TERM $pid 2>/dev/null
for _ in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.2; done
if kill -0 $pid 2>/dev/null; then echo "did not quit on SIGTERM" >>"$out/samples.txt"; kill -9 $pid; fi
wait $pid; echo "exit $?" >>"$out/samples.txt"
echo "Temporary left:" >>"$out/samples.txt"
ls -la "$XDG_CONFIG_HOME/Oculora/Temporary" >>"$out/samples.txt" 2>&1
# Downloads go to a folder of the run's own in the system's temporary folder.
echo "Temporary download files left:" >>"$out/samples.txt"
find "$TMPDIR" -mindepth 1 >>"$out/samples.txt" 2>&1
ls "$tear" >"$out/tearfiles.txt"
rm -rf "$home"
