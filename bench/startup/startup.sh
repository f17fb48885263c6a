#!/bin/sh
# Start-up of every program as a whole process, headless, against `true`
# measured in the same hyperfine run, in two parts reported apart:
#   - start-up to the first screen: the run ends at its first service
#     point (script "0 off");
#   - the first second of drawing: a run to "1 off" less the run to
#     "0 off", the processor time that one virtual second costs.
# Prints medians with the fastest and slowest runs, and the load average.
#
#   bench/startup/startup.sh [BUILD_DIR]     (default: build)
set -eu
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
command -v hyperfine >/dev/null || { echo "hyperfine is not installed" >&2; exit 1; }
json=$(mktemp)
trap 'rm -f "$json" "$json".* ' EXIT
cd "$top/package"
export VORTELLE_DISPLAY=headless
# Each program as a person starts it to watch it draw.
set -- "$build/vort/vort 2A" "$build/vortmix/vortmix /A" \
  "$build/vortherc/vortherc --machine hercules" "$build/vortread/vortread"
for script in "0 off" "1 off"; do
  # Every program must end well with a screen made (its snapshot written)
  # before it is timed.
  for command in "$@"; do
    rm -f "$json.png"
    # shellcheck disable=SC2086 # the command's words
    VORTELLE_SCRIPT="$script" VORTELLE_SNAPSHOT="$json.png" $command \
      </dev/null >/dev/null 2>&1 || { echo "$command did not end well ($script)" >&2; exit 1; }
    [ -s "$json.png" ] || { echo "$command made no screen ($script)" >&2; exit 1; }
  done
  rm -f "$json.png"
  out="$json.$(echo "$script" | cut -c1)"
  # (hyperfine's notes on outliers go to /dev/null with its table: the
  # spread is printed below.)
  VORTELLE_SCRIPT="$script" hyperfine -N --warmup 30 --runs 300 --export-json "$out" true \
    "$@" >/dev/null 2>&1
done
/usr/bin/python3 - "$json.0" "$json.1" <<'PY'
import json, os, sys
first = json.load(open(sys.argv[1]))["results"]
second = json.load(open(sys.argv[2]))["results"]
print("load average %s" % open("/proc/loadavg").read().split()[0])
base = first[0]
print("start-up to the first screen (\"0 off\"), headless, whole process (ratios to true)")
for r in first:
    words = r["command"].split()
    name = " ".join([os.path.basename(words[0])] + words[1:])
    print("  %-28s median %6.2f ms (%4.1fx)   fastest %6.2f ms, slowest %6.2f ms" % (
        name, r["median"] * 1e3, r["median"] / base["median"], r["min"] * 1e3, r["max"] * 1e3))
print("the first virtual second of drawing (\"1 off\" less \"0 off\", medians; share of the"
      " real second it shows)")
for a, b in zip(first[1:], second[1:]):
    words = a["command"].split()
    name = " ".join([os.path.basename(words[0])] + words[1:])
    cost = b["median"] - a["median"]
    print("  %-28s %6.2f ms (%5.2f %%); to \"1 off\" median %6.2f ms" % (
        name, cost * 1e3, cost * 100, b["median"] * 1e3))
PY
