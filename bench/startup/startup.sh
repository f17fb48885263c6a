#!/bin/sh
# Start-up of every program as a whole process, headless, to its first
# screen and out again, against `true` measured in the same hyperfine run.
# Prints each program's median and fastest run and their ratios to true's.
#
#   bench/startup/startup.sh [BUILD_DIR]     (default: build)
set -eu
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
command -v hyperfine >/dev/null || { echo "hyperfine is not installed" >&2; exit 1; }
json=$(mktemp)
trap 'rm -f "$json" "$json.png"' EXIT
cd "$top/package"
export VORTELLE_DISPLAY=headless VORTELLE_SCRIPT="1 off"
# Every program must end well with a screen made (its snapshot written)
# before it is timed.
for program in vort vortmix vortherc vortread; do
  rm -f "$json.png"
  VORTELLE_SNAPSHOT="$json.png" "$build/$program/$program" </dev/null >/dev/null 2>&1 ||
    { echo "$program did not end well" >&2; exit 1; }
  [ -s "$json.png" ] || { echo "$program made no screen" >&2; exit 1; }
done
rm -f "$json.png"
hyperfine -N --warmup 30 --runs 300 --export-json "$json" true \
  "$build/vort/vort" "$build/vortmix/vortmix" "$build/vortherc/vortherc" \
  "$build/vortread/vortread" >/dev/null
/usr/bin/python3 - "$json" <<'PY'
import json, os, sys
results = json.load(open(sys.argv[1]))["results"]
base = results[0]
print("whole process to the first screen, headless (ratios to true)")
for r in results:
    name = os.path.basename(r["command"].split()[0])
    print("  %-9s median %6.2f ms (%4.1fx)   fastest %6.2f ms (%4.1fx)" % (
        name, r["median"] * 1e3, r["median"] / base["median"],
        r["min"] * 1e3, r["min"] / base["min"]))
PY
