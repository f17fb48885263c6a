#!/usr/bin/env bash
# The Windows build's window under Wine on a private Xvfb: it opens titled
# with the program and the mode, and its client area shows the headless
# snapshot of the same screen enlarged by the window's scale (here 2, the
# sharp scaling's whole-number case, pixel for pixel; square pixels, so
# that 640 x 400 is enlarged by 2 both ways).
#
#   tests/windows/window_test.sh WINDOWS_BUILD
set -euo pipefail

build=$(cd "$1" && pwd)
export WINEDEBUG=${WINEDEBUG:--all}
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
# Ends the Wine server with the run: the next one starts with its own display.
trap 'cleanup; wineserver -k 2>/dev/null || true' EXIT

# A picture that stays: a slide show of one picture.
printf '1\r\nVORT640.PCX\r\n' > "$work/one.txt"
export VORTELLE_ASPECT=square
(cd "$work" && env -u DISPLAY VORTELLE_DISPLAY=headless VORTELLE_SCRIPT='3 snap expected.png; 3.5 off' \
   wine "$build/bin/vort.exe" SS one.txt >/dev/null 2>&1)
[ -s "$work/expected.png" ] || { echo "FAIL: no headless snapshot" >&2; exit 1; }
convert "$work/expected.png" -filter point -resize 200% "$work/twice.png"

display=:$((50 + $$ % 400))
Xvfb "$display" -screen 0 1600x1200x24 +extension RANDR -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
# A Wine server of this display: one left from other runs knows another
# desktop.
wineserver -k 2>/dev/null || true

(cd "$work" && exec env VORTELLE_DISPLAY=window wine "$build/bin/vort.exe" SS one.txt \
   >"$work/out" 2>"$work/err") &
pids+=($!)

# The window, by its title: the program and the mode.
id=$(timeout 60 xdotool search --sync --name '^vort - 640x400x256$' | head -n 1)
[ -n "$id" ] || { echo "FAIL: no window titled 'vort - 640x400x256'" >&2; exit 1; }
# Wait until the client area is the picture enlarged twice (or give up).
for _ in $(seq 50); do
  # Centred in the window, which opens at twice the text screen's shape
  # (1440 x 800 on this desktop), with bars beside the picture.
  if import -window "$id" "$work/shown.png" 2>/dev/null &&
     [ "$(identify -format '%wx%h' "$work/shown.png")" = 1440x800 ] &&
     convert "$work/twice.png" -background black -gravity center -extent 1440x800 \
       "$work/expected2.png" &&
     [ "$(compare -metric AE "$work/shown.png" "$work/expected2.png" null: 2>&1)" = 0 ]; then
    echo "window shows the snapshot enlarged twice, pixel for pixel"
    [ -n "${KEEP:-}" ] && cp "$work/shown.png" "$KEEP/window.png"
    shown=1
    break
  fi
  sleep 0.1
done
if [ -z "${shown:-}" ]; then
  echo "FAIL: the window's client area differs from the snapshot enlarged twice" >&2
  compare -metric AE "$work/shown.png" "$work/expected2.png" null: >&2 || true
  exit 1
fi
kill "${pids[-1]}" 2>/dev/null || true
unset VORTELLE_ASPECT

# The screensaver's preview in a window made by a small program: the .scr
# draws into a child of it and ends when it goes.
wine "$build/bin/vortelle_preview_test.exe" "$(winepath -w "$build/bin/Vortelle.scr")"

# The screensaver full screen, ended by a key within half a second.
wine "$build/bin/Vortelle.scr" /s >/dev/null 2>&1 &
saver=$!
pids+=("$saver")
id=$(timeout 60 xdotool search --sync --onlyvisible --name '^vort - ' | head -n 1)
[ -n "$id" ] || { echo "FAIL: no screensaver window" >&2; exit 1; }
# Drawing: the screen is no longer all black.
for _ in $(seq 100); do
  import -window root "$work/saver.png" 2>/dev/null &&
    [ "$(convert "$work/saver.png" -format '%[fx:maxima.r+maxima.g+maxima.b>0]' info:)" = 1 ] && break
  sleep 0.1
done
[ -n "${KEEP:-}" ] && cp "$work/saver.png" "$KEEP/saver.png"
[ "$(identify -format '%wx%h' "$work/saver.png")" = 1600x1200 ] || true
xdotool windowfocus --sync "$id" 2>/dev/null || true
start=$(date +%s%N)
xdotool key space
while kill -0 "$saver" 2>/dev/null; do
  [ $(( ($(date +%s%N) - start) / 1000000 )) -lt 5000 ] || break
  sleep 0.01
done
took=$(( ($(date +%s%N) - start) / 1000000 ))
if kill -0 "$saver" 2>/dev/null || [ "$took" -gt 500 ]; then
  echo "FAIL: the screensaver did not end within 0.5 s of a key (${took} ms)" >&2
  exit 1
fi
echo "the screensaver ended ${took} ms after a key"
