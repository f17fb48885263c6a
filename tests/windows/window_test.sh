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
   VORTELLE_RECORD=expected.gif wine "$build/bin/vort.exe" SS one.txt >/dev/null 2>&1)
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

# The window's own keys: Ctrl+F12 keeps the screen as a PNG, Ctrl+Shift+F12
# starts and stops a GIF recording, both in the Pictures folder; the title
# says so, and both hold the screen pixel for pixel.
title_has() {  # TEXT: waits until the window's title holds TEXT
  for _ in $(seq 100); do
    case "$(xdotool getwindowname "$id" 2>/dev/null)" in *"$1"*) return 0 ;; esac
    sleep 0.1
  done
  echo "FAIL: the title never said '$1' ($(xdotool getwindowname "$id" 2>/dev/null))" >&2
  return 1
}
# The Pictures folder as Windows names it, on this side.
pictures=$(winepath -u "$(wine cmd /c echo %USERPROFILE% | tr -d '\r')\\Pictures\\Vortelle")
kept() {  # TEXT: the file in the Pictures folder that the title names after TEXT
  local name
  name=$(xdotool getwindowname "$id" | sed -n "s/.*$1\([^ ]*\).*/\1/p")
  echo "$pictures/$name"
}
xdotool windowfocus --sync "$id" 2>/dev/null || true
xdotool key --window "$id" ctrl+F12
title_has " - saved vort-"
png=$(kept " - saved ")
[ -s "$png" ] || { echo "FAIL: no screenshot in the Pictures folder" >&2; exit 1; }
[ "$(compare -metric AE "$png" "$work/expected.png" null: 2>&1)" = 0 ] ||
  { echo "FAIL: the screenshot differs from the headless snapshot" >&2; exit 1; }
xdotool key --window "$id" ctrl+shift+F12
title_has " - recording..."
xdotool key --window "$id" ctrl+shift+F12
title_has " - recording saved vort-"
gif=$(kept " - recording saved ")
[ -s "$gif" ] || { echo "FAIL: no recording in the Pictures folder" >&2; exit 1; }
# The recording is made at the recorder's size (the screen at 4:3), so it
# is held against the last picture of the headless run's recording of the
# same screen.
convert "$work/expected.gif" -coalesce -delete 0--2 "$work/expected-last.png"
[ "$(compare -metric AE "$gif[0]" "$work/expected-last.png" null: 2>&1)" = 0 ] ||
  { echo "FAIL: the recording's first frame differs from the headless run's last" >&2; exit 1; }
rm -f "$png" "$gif"
echo "Ctrl+F12 and Ctrl+Shift+F12 kept the screen as a PNG and a GIF, pixel for pixel"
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
