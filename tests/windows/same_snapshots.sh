#!/usr/bin/env bash
# The Windows build, run under Wine, leaves the same files as the POSIX
# build, byte for byte: snapshots of every kind, logs, captures,
# recordings, the final text and the exit status of the same headless runs.
#
#   tests/windows/same_snapshots.sh POSIX_BUILD WINDOWS_BUILD   (KEEP=1 keeps the runs)
set -euo pipefail

posix=$(cd "$1" && pwd)
windows=$(cd "$2" && pwd)
wine=${WINE:-wine}
export WINEDEBUG=${WINEDEBUG:--all}
work=$(mktemp -d)
if [ -n "${KEEP:-}" ]; then echo "runs kept in $work" >&2; else trap 'rm -rf "$work"' EXIT; fi

# name | program | arguments | machine | script (snapshots named by the
# run) | settings of the run's own
runs=(
  "sweep|vort|2A|svga|2 snap a.pgm; 2 snap a.png; 2 snap a.json; 6 snap b.png; 6.5 off"
  "low|vort|0A|vga|3 snap a.pgm; 3 snap a.json; 3.5 off"
  "usage|vort||svga|1 snap a.txt; 1 snap a.json; 1 snap a.png; 2 off"
  "capture|vort|2P|svga|0.1 key c Esc; 4 off"
  "list|vort|SS vortlist.txt|svga|3 snap a.png; 3.5 off"
  "show|vortmix|/A|vga|2 snap a.png; 9 snap b.png; 20 snap c.png; 21 off"
  "report|vortmix|REPORT|ega|2 snap a.txt; 3 off"
  "lines|vortmix|/L|ega|4 snap a.pgm; 4.5 off"
  "blocks|vortmix|M|cga|3 snap a.json; 3 snap a.png; 3.5 off"
  "hercules|vortherc||hercules|3 snap a.pgm; 3 snap a.png; 3.5 off"
  "reader|vortread||svga|1 key PgDn; 2 snap a.txt; 2 snap a.png; 2.5 key F2; 3 snap b.json; 4 off"
  "gif|vortmix|/A|vga|25 off|VORTELLE_RECORD=show.gif"
  "webp|vort|2A|svga|4 off|VORTELLE_RECORD=sweep.webp VORTELLE_RECORD_SIZE=320x240"
)

run() {  # DIR PROGRAM ARGS MACHINE SCRIPT SETTINGS EXECUTABLE...: one run in DIR, its output beside its files
  local dir=$1 program=$2 args=$3 machine=$4 script=$5 settings=$6
  shift 6
  mkdir -p "$dir"
  # shellcheck disable=SC2086
  (cd "$dir" && env -u DISPLAY VORTELLE_DISPLAY=headless VORTELLE_MACHINE="$machine" \
     VORTELLE_SCRIPT="$script" VORTELLE_LOG=run.log VORTELLE_SPEED=1500000 $settings \
     "$@" $args > stdout 2> stderr; echo $? > status) || true
}

failed=0
compared=0
for entry in "${runs[@]}"; do
  IFS='|' read -r name program args machine script settings <<< "$entry"
  run "$work/posix/$name" "$program" "$args" "$machine" "$script" "$settings" \
      "$posix/$program/$program"
  run "$work/windows/$name" "$program" "$args" "$machine" "$script" "$settings" \
      "$wine" "$windows/bin/$program.exe"
  files=$(cd "$work/posix/$name" && ls)
  if [ "$files" != "$(cd "$work/windows/$name" && ls)" ]; then
    echo "FAIL $name: the runs left different files" >&2
    diff <(cd "$work/posix/$name" && ls) <(cd "$work/windows/$name" && ls) >&2 || true
    failed=1
    continue
  fi
  for file in $files; do
    [ "$file" = stderr ] && continue  # Wine may add its own lines
    compared=$((compared + 1))
    if ! cmp -s "$work/posix/$name/$file" "$work/windows/$name/$file"; then
      echo "FAIL $name: $file differs" >&2
      failed=1
    fi
  done
  # A run that showed nothing would prove nothing: a snapshot, a capture
  # or a final text.
  if [ "$(ls "$work/posix/$name" | wc -l)" -le 4 ] && [ ! -s "$work/posix/$name/stdout" ]; then
    echo "FAIL $name: nothing to compare" >&2
    failed=1
  fi
done
echo "$compared files compared over ${#runs[@]} runs"
exit $failed
