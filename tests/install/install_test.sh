#!/bin/sh
# The install tree: `cmake --install` into a temporary prefix, then the
# installed programs run from another folder find their package files.
#   install_test.sh BUILD_DIR VERSION
set -eu
build=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/prefix" >/dev/null
prefix=$work/prefix
for f in bin/vort bin/vortmix bin/vortherc bin/vortread \
         share/vortelle/vortelle.doc share/vortelle/lumirun.scr share/vortelle/vortlist.txt \
         share/man/man6/vort.6.gz share/man/man6/vortread.6.gz \
         share/applications/vortelle-vort.desktop \
         share/icons/hicolor/16x16/apps/vortelle.png share/icons/hicolor/256x256/apps/vortelle.png \
         share/doc/vortelle/copyright share/doc/vortelle/changelog.gz \
         bin/vortelle-saver-setup share/man/man6/vortelle-saver-setup.6.gz \
         share/xscreensaver/config/vort.xml share/xscreensaver/config/vortherc.xml; do
  [ -f "$prefix/$f" ] || fail "$f not installed"
done

# A build with the window display installs its module where the programs
# look for it: asked for a window with no display server, an installed
# program fails to reach the server, not to find the module.
if [ -n "$(find "$build" -path "$build/_CPack_Packages" -prune -o -name 'vortelle-window.so' -print)" ]; then
  err=$(env -u DISPLAY -u WAYLAND_DISPLAY VORTELLE_DISPLAY=window "$prefix/bin/vort" 2A 2>&1 >/dev/null) &&
    fail "a window run without a display server succeeded"
  case $err in
    *"has no window display"*) fail "the installed window module is not found: $err" ;;
  esac
fi

# --help: short lines, pointing to the program's manual page.
for prog in vort vortmix vortherc vortread; do
  help=$("$prefix/bin/$prog" --help) || fail "$prog --help ended with status $?"
  long=$(printf '%s\n' "$help" | awk 'length($0) > 79')
  [ -z "$long" ] || fail "$prog --help has lines over 79 columns: $long"
  case $help in *"man 6 $prog"*) ;; *) fail "$prog --help names no manual page" ;; esac
done

out=$("$prefix/bin/vortread" --version)
[ "$out" = "vortread $version" ] || fail "vortread --version said '$out'"

# From an empty folder, with no VORTELLE_* setting, the installed manual is
# shown, and what the programs write stays in that folder.
mkdir "$work/home"
cd "$work/home"
unset VORTELLE_APPEND VORTELLE_MACHINE VORTELLE_PRINTER VORTELLE_LIMIT VORTELLE_SNAPSHOT \
      VORTELLE_LOG VORTELLE_RECORD VORTELLE_CLOCK VORTELLE_SPEED 2>/dev/null || true
VORTELLE_DISPLAY=headless VORTELLE_SCRIPT='1 key F2; 3 snap page.txt; 4 key Esc; 5 key Esc' \
  "$prefix/bin/vortread" >/dev/null || fail "vortread ended with status $?"
grep -q "VORTELLE - THE USER'S MANUAL" page.txt || fail "the manual was not shown: $(cat page.txt)"

# A moved install still finds its files (they are looked up beside bin/).
mv "$prefix" "$work/moved"
VORTELLE_DISPLAY=headless VORTELLE_SCRIPT='1 key F2; 3 snap moved.txt; 4 key Esc; 5 key Esc' \
  "$work/moved/bin/vortread" >/dev/null || fail "moved vortread ended with status $?"
grep -q "VORTELLE - THE USER'S MANUAL" moved.txt || fail "the moved install lost its manual"
[ "$(ls)" = "moved.txt
page.txt" ] || fail "unexpected files in the current folder: $(ls)"
echo "install tree ok"
