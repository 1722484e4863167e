#!/usr/bin/env bash
# Runs fuzz targets of a fuzz build tree for a while each, a few at once, niced, and
# prints per target the runs, the coverage and the reports. New inputs go to a
# working folder, never into corpus/. The targets' scratch files go to a tmpfs where
# there is one: targets that write files run several times faster there. A single
# allocation of 512 MB or more is a finding: nothing the program reads may ask for that.
# The picture readers have a timeout of a few seconds: every decode is bounded by what
# the picture can show, and the largest an input can make takes about a second under
# the sanitizers (most of it the first touch of its memory), a few per input.
#   fuzz/run.sh <build-fuzz> <seconds> <parallel> [target...]
set -uo pipefail
build=$1; seconds=$2; parallel=$3; shift 3
here=$(cd "$(dirname "$0")" && pwd)
work=${FUZZ_WORK:-/tmp/oculora-fuzz}
# UndefinedBehaviorSanitizer only prints a report and goes on unless told to stop: a
# report must end the run and leave its input, as any other finding does.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  TMPDIR=$(mktemp -d /dev/shm/oculora-fuzz-XXXXXX)
  export TMPDIR
  trap 'rm -rf "$TMPDIR"' EXIT
fi
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$here"/fuzz_*.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi

one() {
  local name=$1 short=${1#fuzz_}
  local dir=$work/$short
  mkdir -p "$dir/corpus" "$dir/artifacts"
  local len=8192 timeout=25
  case $short in smtpreplies) len=40000 ;; weftkitimagefile|pager) len=65536 ;; esac
  case $short in jpegread|weftkitimagefile) timeout=10 ;; esac
  nice -n 10 "$build/fuzz/$name" -max_total_time="$seconds" -timeout=$timeout -rss_limit_mb=3072 -malloc_limit_mb=512 -max_len=$len \
    -print_final_stats=1 -artifact_prefix="$dir/artifacts/" "$dir/corpus" "$here/corpus/$short" \
    > "$dir/log" 2>&1
  local runs cov
  runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$dir/log" | grep -o '[0-9]*$')
  cov=$(grep -E '^#[0-9]+' "$dir/log" | tail -n1 | grep -o 'cov: [0-9]*' | grep -o '[0-9]*')
  local reports
  reports=$(find "$dir/artifacts" -type f \( -name "crash-*" -o -name "leak-*" -o -name "timeout-*" -o -name "oom-*" \) | wc -l)
  echo "$short runs=${runs:-?} cov=${cov:-?} reports=$reports"
}
export -f one
export build seconds here work
printf '%s\n' "${targets[@]}" | xargs -P "$parallel" -I{} bash -c 'one {}'
