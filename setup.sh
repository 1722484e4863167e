#!/usr/bin/env bash
# Installs what is missing, builds Oculora, then starts it ("run") or runs every test ("test").
set -euo pipefail
cd "$(dirname "$0")"

mode=${1:-run}
case "$mode" in run|test|build) ;; *) echo "usage: $0 [run|test|build]" >&2; exit 2 ;; esac

packages=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev libgl-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev libx264-dev
  libcanberra-dev sound-theme-freedesktop
  libgtest-dev libgmock-dev libbenchmark-dev libcurl4-openssl-dev libx11-dev
  xvfb xauth xclip fonts-dejavu-core python3 python3-aiosmtpd openssl curl
  desktop-file-utils shared-mime-info libxml2-utils
  ffmpeg
  poppler-utils
  imagemagick
  libxcb1-dev
  libsane-dev libsane1 sane-utils qt6-image-formats-plugins
  libjpeg62-turbo-dev libfontconfig-dev zlib1g-dev
  dbus-daemon
  openbox icewm metacity
  at-spi2-core python3-pyatspi
  squid
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

build=build
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
case "$mode" in
  # What the program needs to start: itself, its plug-in and the plug-in's session
  # program; the tests, benchmarks and fuzz targets only for the test run.
  run) cmake --build "$build" --parallel "$(nproc)" --target oculora weftkit weftkit-session ;;
  *) cmake --build "$build" --parallel "$(nproc)" ;;
esac

case "$mode" in
  run)
    exec "$build/src/main/oculora" ;;
  test)
    # Tests run offscreen; the few that need a real X server find one here.
    run_tests() {
      cd "$build"
      if command -v xvfb-run >/dev/null; then
        xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure --parallel "$(nproc)"
      else
        ctest --output-on-failure --parallel "$(nproc)"
      fi
    }
    [ "$(id -u)" -eq 0 ] || { run_tests; exit; }
    # Root runs them all, then all again as a user without root's rights: a test that
    # needs root's rights skips there, and one that takes another road without them
    # takes it.
    echo "== Every test, as root"
    root_log=$(mktemp /tmp/oculora-rootpass.XXXXXX)
    trap 'rm -f "$root_log"' EXIT
    root_status=0
    (set -o pipefail; run_tests 2>&1 | tee "$root_log") || root_status=$?
    echo "== Every test again, as an unprivileged user"
    user_status=0
    tests/userpass.sh || user_status=$?
    [ "$user_status" -eq 0 ] || echo "The tests failed as an unprivileged user."
    if [ "$root_status" -ne 0 ]; then
      # A long log is often read from its end, where the second pass is: the first
      # pass's failures are said again there, each with the end of what it printed.
      echo "== What failed as root"
      # Each with what its checks said (a hang's last lines seldom show it), then its end.
      awk 'function flush() { if (head != "" && shown < 5) { print head
               for (i = 1; i <= said; i++) print saying[i]
               for (i = (n > 12 ? n - 11 : 1); i <= n; i++) print tail[i % 12]; shown++ }
             head = ""; n = 0; said = 0 }
           /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / { flush()
             if (!/(Passed|Skipped|Not Run) +[0-9.]+ sec *$/) head = $0; next }
           /^ *Start +[0-9]+: / || /^[0-9]+% tests passed/ { flush(); next }
           head != "" && /: Failure$/ { keep = 6 }
           head != "" && keep > 0 && said < 24 { saying[++said] = $0; keep-- }
           head != "" { tail[++n % 12] = $0 }
           END { flush() }' "$root_log"
      sed -n '/^The following tests FAILED:/,$p' "$root_log"
      echo "The tests failed as root."
    fi
    [ "$root_status" -eq 0 ] && [ "$user_status" -eq 0 ] ;;
esac
