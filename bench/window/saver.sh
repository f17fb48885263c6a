#!/usr/bin/env bash
# The screensaver's processor cost beside xscreensaver's own hacks, on a
# 1920 x 1080 Xvfb root window: each program draws on the root for DURATION
# seconds (default 20), one after another in the same run, and its figure
# is the processor time of its process and of the X server together (a
# stock hack draws inside the server, so the client's time alone would be
# unfair to both sides), counted in nanoseconds from /proc/PID/schedstat.
# Before it is counted, each must be seen drawing: the root changes.
#
#   bench/window/saver.sh [BUILD_DIR]        (default: build)
#
# Prints each figure as a share of one core and as a ratio to popsquares;
# the bounds it checks: vort --root 2A <= 1.5x popsquares, 5A <= 2.5x.
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
duration=${DURATION:-20}
hacks=/usr/libexec/xscreensaver

command -v Xvfb >/dev/null || { echo "saver.sh: Xvfb is needed (apt-get install xvfb)" >&2; exit 1; }
command -v import >/dev/null || { echo "saver.sh: import is needed (apt-get install imagemagick)" >&2; exit 1; }
[ -x "$hacks/popsquares" ] || { echo "saver.sh: xscreensaver's hacks are needed (apt-get install xscreensaver-data)" >&2; exit 1; }
line_hack=$hacks/qix
[ -x "$line_hack" ] || line_hack=$hacks/deco

fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 4 -screen 0 1920x1080x24 -nolisten tcp -noreset 4>"$fifo" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; rm -f "$fifo"' EXIT
read -r number < "$fifo"
export DISPLAY=":$number"
unset WAYLAND_DISPLAY XSCREENSAVER_WINDOW

# Nanoseconds on a processor of `pid` so far.
cpu_ns() { awk '{print $1}' "/proc/$1/schedstat"; }
root_sum() { import -window root rgb:- 2>/dev/null | md5sum | cut -d' ' -f1; }

# measure NAME COMMAND...: prints NAME and the share of a core it and the
# X server took while it drew for `duration` seconds.
measure() {
  local name=$1
  shift
  (cd "$top/package" && exec "$@" >/dev/null 2>&1) &
  local pid=$!
  sleep 1
  local tries=0
  while [ "$(root_sum)" = "$blank" ]; do
    tries=$((tries + 1))
    if [ $tries -ge 50 ]; then
      echo "saver.sh: $name did not draw" >&2
      exit 1
    fi
    sleep 0.1
  done
  local c0 x0 w0 c1 x1 w1
  c0=$(cpu_ns "$pid"); x0=$(cpu_ns "$xvfb"); w0=$(date +%s%N)
  sleep "$duration"
  c1=$(cpu_ns "$pid"); x1=$(cpu_ns "$xvfb"); w1=$(date +%s%N)
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  # Clear the root for the next one.
  xsetroot -solid black 2>/dev/null || true
  awk -v c=$((c1 - c0)) -v x=$((x1 - x0)) -v w=$((w1 - w0)) -v n="$name" \
    'BEGIN {printf "%s\t%.3f\t%.3f\t%.3f\n", n, 100 * c / w, 100 * x / w, 100 * (c + x) / w}'
}

xsetroot -solid black
blank=$(root_sum)
echo "screensaver cost on a 1920x1080 Xvfb root, ${duration} s each, load: $(cut -d' ' -f1-3 /proc/loadavg)"
results=$(
  measure "popsquares -root" "$hacks/popsquares" -root
  measure "$(basename "$line_hack") -root" "$line_hack" -root
  measure "vort --root 2A" "$build/vort/vort" --root 2A
  measure "vort --root 5A" "$build/vort/vort" --root 5A
  measure "vort --root 2S (waiting)" "$build/vort/vort" --root 2S VORT640.PCX
)
base=$(printf '%s\n' "$results" | awk -F'\t' 'NR == 1 {print $4}')
printf '%s\n' "$results" | awk -F'\t' -v base="$base" '
  BEGIN { printf "%-28s %8s %8s %8s %8s\n", "", "client", "X server", "total", "ratio" }
  { printf "%-28s %7.2f%% %7.2f%% %7.2f%% %7.2fx\n", $1, $2, $3, $4, $4 / base }
  $1 == "vort --root 2A" && $4 / base > 1.5 { bad = bad "  vort --root 2A above 1.5x popsquares\n" }
  $1 == "vort --root 5A" && $4 / base > 2.5 { bad = bad "  vort --root 5A above 2.5x popsquares\n" }
  END { if (bad != "") { printf "over the bounds:\n%s", bad; exit 1 } }'
