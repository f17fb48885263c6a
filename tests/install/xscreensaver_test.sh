#!/bin/sh
# The screensaver as a user sets it up, with Debian's xscreensaver under an
# Xvfb of its own:
#   setup     vortelle-saver-setup makes or extends ~/.xscreensaver as the
#             README says, once;
#   settings  xscreensaver-settings reads each settings file without a
#             warning, shows its program and runs a preview that draws;
#   daemon    xscreensaver runs the line the set-up added and stops it,
#             its log saying the hack "exited normally with SIGTERM".
#   xscreensaver_test.sh setup|settings|daemon BUILD_DIR SOURCE_DIR
set -eu
part=$1
build=$(cd "$2" && pwd)
source=$(cd "$3" && pwd)
setup=$build/dist/vortelle-saver-setup
work=$(mktemp -d)
chmod 755 "$work"  # the plain user that runs xscreensaver reads its home here
pids=""
cleanup() {
  for pid in $pids; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIP: $*"; exit 77; }

# The Vortelle entries of a programs list: name and command.
entries() { awk -F'\t+' '/"Vortelle/ { sub(/^ +/, "", $1); print $1 " " $2 }' "$1"; }

if [ "$part" = setup ]; then
  export HOME=$work/home
  mkdir -p "$HOME"
  defaults=/etc/X11/app-defaults/XScreenSaver
  [ -r "$defaults" ] || skip "xscreensaver is not installed"
  # No ~/.xscreensaver: made from the defaults, ours first.
  out=$("$setup") || fail "set-up ended with status $?"
  case $out in *"made $HOME/.xscreensaver"*) ;; *) fail "set-up said: $out" ;; esac
  made=$HOME/.xscreensaver
  [ "$(grep -c 'Vortelle' "$made")" -ge 3 ] || fail "no Vortelle lines in $made"
  stock=$(awk '/^[*]programs:/,/[^\\]$/' "$defaults" | grep -c 'root')
  [ "$(grep -c -- '--root' "$made")" -eq $((stock + 3)) ] ||
    fail "the default programs are not all in $made"
  # The lines the README shows are the lines it adds.
  readme=$(awk '/^1\. Run `vortelle-saver-setup`/ { on = 1; next }
                on && /^       "Vortelle/ { sub(/^ +/, ""); gsub(/ +/, " "); print }
                on && /^2\./ { exit }' "$source/README.md")
  added=$(entries "$made" | sed 's/ *\\n\\$//; s/[[:space:]][[:space:]]*/ /g')
  [ -n "$readme" ] && [ "$readme" = "$added" ] ||
    fail "README shows
$readme
but the set-up added
$added"
  # Again: nothing changes.
  cp "$made" "$work/before"
  out=$("$setup")
  case $out in *"nothing changed"*) ;; *) fail "second set-up said: $out" ;; esac
  cmp -s "$made" "$work/before" || fail "a second set-up changed the file"
  # A file of the user's own: only the missing lines join its list, above
  # its first entry; every other line stays as it was.
  printf '%s\n' '# mine' 'timeout:	0:05:00' 'programs:	qix -root	\n\' \
    '  - "Old"  /usr/games/vortmix --root M  \n\' '	deco --root \n' '' 'lock:	False' > "$made"
  chmod 600 "$made"
  cp "$made" "$work/before"
  out=$("$setup")
  case $out in *"added"*vort*vortherc*) ;; *) fail "set-up said: $out" ;; esac
  [ "$(stat -c %a "$made")" = 600 ] || fail "the file's permissions changed"
  changes=$(diff "$work/before" "$made" | grep '^[<>]' || true)
  expected='< programs:	qix -root	\n\
> programs:								      \
>   "Vortelle patterns"		vort --root --args 2A		    \n\
>   "Vortelle Hercules sweep"	vortherc --root --machine hercules	    \n\
> 				qix -root	\n\'
  [ "$changes" = "$expected" ] || fail "set-up changed more than the list:
$changes"
  "$setup" | grep -q "nothing changed" || fail "not idempotent on the user's file"
  # Errors: an unknown option, no defaults to start from.
  "$setup" --frobnicate 2>/dev/null && fail "an unknown option was taken"
  rm "$made"
  err=$(XSCREENSAVER_APP_DEFAULTS=$work/none "$setup" 2>&1 >/dev/null) && fail "made a file from nothing"
  case $err in "vortelle-saver-setup: "*"is xscreensaver installed?") ;; *) fail "said: $err" ;; esac
  [ ! -e "$made" ] || fail "a file was left behind"
  echo "PASS"
  exit 0
fi

command -v Xvfb >/dev/null || skip "Xvfb is not installed"
command -v xscreensaver >/dev/null || skip "xscreensaver is not installed"
mkfifo "$work/fd"
Xvfb -displayfd 4 -screen 0 1280x1024x24 -nolisten tcp -noreset 4>"$work/fd" >/dev/null 2>&1 &
pids="$pids $!"
read -r number < "$work/fd"
export DISPLAY=":$number"
path=$build/vort:$build/vortmix:$build/vortherc:/usr/bin:/bin

# Runs a command as a plain user: xscreensaver refuses to run as root.
as_user() {
  if [ "$(id -u)" -eq 0 ]; then
    setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$HOME" PATH="$path" "$@"
  else
    env PATH="$path" "$@"
  fi
}
home() {
  export HOME=$work/home-$1
  mkdir -p "$HOME"
  [ "$(id -u)" -ne 0 ] || chown 65534:65534 "$HOME"
}
# Waits up to 20 s for a process of the plain user on this test's display
# whose command line begins with $1 (a regular expression); prints its pid.
wait_for() {
  uid=$(id -u)
  [ "$uid" -ne 0 ] || uid=65534
  tries=0
  while [ $tries -lt 200 ]; do
    for pid in $(pgrep -u "$uid" -f "^$1" 2>/dev/null); do
      if tr '\0' '\n' < "/proc/$pid/environ" 2>/dev/null | grep -qxE "DISPLAY=$DISPLAY(\.0)?"; then
        echo "$pid"
        return 0
      fi
    done
    tries=$((tries + 1))
    sleep 0.1
  done
  return 1
}

if [ "$part" = settings ]; then
  command -v xscreensaver-settings >/dev/null || skip "xscreensaver-settings is not installed"
  command -v import >/dev/null || skip "ImageMagick's import is not installed"
  # The dialog reads settings files only from xscreensaver's own folder:
  # ours join the stock ones there in a mount namespace of this test.
  [ "$(id -u)" -eq 0 ] && unshare -m true 2>/dev/null ||
    skip "needs root for a private mount of /usr/share/xscreensaver/config"
  mkdir -p "$work/config"
  cp /usr/share/xscreensaver/config/*.xml "$source"/dist/xscreensaver/*.xml "$work/config/"
  for line in "vort --root --args 5A --speed 3000000" "vortmix --root --args /L --machine cga" \
              "vortherc --root --machine hercules"; do
    program=${line%% *}
    home "$program"
    printf 'mode:\tone\nselected:\t0\nprograms:\t"Test" %s \\n\\\n\n' "$line" > "$HOME/.xscreensaver"
    [ "$(id -u)" -ne 0 ] || chown 65534:65534 "$HOME/.xscreensaver"
    unshare -m sh -c 'mount --bind "$1" /usr/share/xscreensaver/config && shift && exec "$@"' \
      sh "$work/config" setpriv --reuid=65534 --regid=65534 --clear-groups \
      env HOME="$HOME" PATH="$path" xscreensaver-settings > "$work/$program.err" 2>&1 &
    dialog=$!
    pids="$pids $dialog"
    # The preview: our line with the preview's window appended.
    pid=$(wait_for "$line --window-id 0x") || fail "$program: no preview ran: $(cat "$work/$program.err")"
    window=$(tr '\0' ' ' < "/proc/$pid/cmdline" | awk '{ print $NF }')
    colours=0
    tries=0
    while [ "$colours" -lt 2 ] && [ $tries -lt 100 ]; do
      colours=$(import -window "$window" -format '%k' info: 2>/dev/null || echo 0)
      tries=$((tries + 1))
      sleep 0.1
    done
    [ "$colours" -ge 2 ] || fail "$program: the preview drew nothing"
    # What the dialog said while it read the file and ran the preview (once
    # it is killed, the preview left behind says its window has gone).
    said=$(cat "$work/$program.err")
    kill "$dialog"
    wait "$dialog" 2>/dev/null || true
    [ -z "$said" ] || fail "$program: xscreensaver-settings said: $said"
  done
  echo "PASS"
  exit 0
fi

if [ "$part" = daemon ]; then
  home daemon
  "$setup" >/dev/null
  [ "$(id -u)" -ne 0 ] || chown 65534:65534 "$HOME/.xscreensaver"
  as_user xscreensaver --no-splash --log "$HOME/log" >"$work/daemon.out" 2>&1 &
  pids="$pids $!"
  tries=0
  until as_user xscreensaver-command -version >/dev/null 2>&1; do
    tries=$((tries + 1))
    [ $tries -lt 100 ] || fail "the daemon did not start: $(cat "$work/daemon.out" "$HOME/log")"
    sleep 0.1
  done
  # The first program of the list is the set-up's vort line.
  as_user xscreensaver-command -select 1 >/dev/null 2>&1
  pid=$(wait_for "vort --root --args 2A") || fail "the daemon ran no vort: $(cat "$HOME/log")"
  tr '\0' '\n' < "/proc/$pid/environ" | grep -q '^XSCREENSAVER_WINDOW=' ||
    fail "vort has no XSCREENSAVER_WINDOW"
  as_user xscreensaver-command -deactivate >/dev/null 2>&1
  tries=0
  until grep -q "pid $pid (vort) exited" "$HOME/log" 2>/dev/null; do
    tries=$((tries + 1))
    [ $tries -lt 100 ] || fail "vort was not stopped: $(cat "$HOME/log")"
    sleep 0.1
  done
  grep -q "pid $pid (vort) exited normally with SIGTERM" "$HOME/log" ||
    fail "the daemon's log says: $(grep 'vort' "$HOME/log")"
  if grep -q 'crashed\|abnormally' "$HOME/log"; then fail "$(cat "$HOME/log")"; fi
  echo "PASS"
  exit 0
fi
fail "unknown part $part"
