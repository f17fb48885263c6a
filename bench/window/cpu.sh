#!/usr/bin/env bash
# The window's processor cost under Xvfb, beside an xscreensaver hack on the
# same display: a text screen with a blinking cursor (vortread's menu), a
# graphics screen waiting for a key (vort 2S VORT640.PCX) and vort 2A drawing
# at the default speed. Each runs for DURATION seconds (default 20); the
# figure is the share of one core its process used (user + system time over
# wall time). With perf and root, also the frames presented per second.
#
#   bench/window/cpu.sh [BUILD_DIR]        (default: build)
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
duration=${DURATION:-20}
hack=${HACK:-/usr/libexec/xscreensaver/popsquares}
sdl=$(ldconfig -p | awk '/libSDL2-2.0.so.0 /{print $NF; exit}')

command -v Xvfb >/dev/null || { echo "cpu.sh: Xvfb is needed (apt-get install xvfb)" >&2; exit 1; }

exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 1920x1080x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
read -r -u "$fd" number
export DISPLAY=":$number"
unset WAYLAND_DISPLAY

# Ticks of processor time of `pid` (user + system).
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)

probe=""
if [ "$(id -u)" -eq 0 ] && command -v perf >/dev/null && [ -n "$sdl" ]; then
  perf probe -q -x "$sdl" --add SDL_UpdateWindowSurfaceRects 2>/dev/null || true
  probe=$(perf probe -l 2>/dev/null | awk '/SDL_UpdateWindowSurfaceRects/{print $1; exit}')
fi

# measure NAME COMMAND...: starts it in the package folder, lets it settle
# for a second, then reports its share of a core over `duration` seconds.
measure() {
  local name=$1
  shift
  (cd "$top/package" && exec "$@" >/dev/null 2>&1) &
  local pid=$!
  sleep 1
  local frames=""
  if [ -n "$probe" ] && [[ "$name" != hack* ]]; then
    perf stat -x, -e "$probe" -p "$pid" -o /tmp/vortelle-cpu-$$.perf -- sleep "$duration" &
  fi
  local t0 w0 t1 w1
  t0=$(ticks "$pid")
  w0=$(date +%s%N)
  sleep "$duration"
  t1=$(ticks "$pid")
  w1=$(date +%s%N)
  sleep 0.2
  if [ -n "$probe" ] && [ -f /tmp/vortelle-cpu-$$.perf ]; then
    frames=$(awk -F, -v d="$duration" '$3 ~ /SDL_Update/ {printf "  %.1f frames/s", $1 / d}' \
             /tmp/vortelle-cpu-$$.perf)
    rm -f /tmp/vortelle-cpu-$$.perf
  fi
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  awk -v t=$((t1 - t0)) -v hz="$hz" -v w=$((w1 - w0)) -v n="$name" -v f="$frames" \
    'BEGIN {printf "%-34s %6.2f %% of a core%s\n", n, 100 * t / hz / (w / 1e9), f}'
}

echo "window cost on Xvfb $DISPLAY, ${duration} s each, load: $(cut -d' ' -f1-3 /proc/loadavg)"
export VORTELLE_DISPLAY=window
measure "text, blinking cursor (vortread)" "$build/vortread/vortread"
measure "graphics waiting (vort 2S VORT640)" "$build/vort/vort" 2S VORT640.PCX
measure "vort 2A drawing" "$build/vort/vort" 2A
if [ -x "$hack" ]; then
  measure "hack $(basename "$hack") -root" "$hack" -root
fi
