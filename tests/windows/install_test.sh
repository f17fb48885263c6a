#!/usr/bin/env bash
# The Windows installer under Wine: a silent install puts the programs in
# Program Files, the screensavers in the system folder and the Start menu
# entries in place, and they run from there; a silent uninstall leaves the
# files and the registry as they were before.
#
#   tests/windows/install_test.sh INSTALLER.exe
set -euo pipefail

installer=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
export WINEDEBUG=${WINEDEBUG:--all}
prefix=${WINEPREFIX:?the Wine prefix to install into}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# What is there: the files of the Windows drive (not the temporary ones)
# and the registry of the machine and of the user.
snapshot() {  # FILE
  wineserver -w
  (cd "$prefix/drive_c" && find . -path ./users/*/Temp -prune -o -path ./windows/temp -prune \
     -o -print | LC_ALL=C sort) > "$1.files"
  env -u DISPLAY wine reg export 'HKLM\Software' "$work/hklm.reg" /y >/dev/null 2>&1
  env -u DISPLAY wine reg export 'HKCU\Software' "$work/hkcu.reg" /y >/dev/null 2>&1
  wineserver -w
  # Wine keeps its own times in the registry; those lines change by themselves.
  cat "$work/hklm.reg" "$work/hkcu.reg" | iconv -f UTF-16LE -t UTF-8 | tr -d '\r' |
    grep -v -i -E '^"(InstallTime|LastCheck|.*Time.*)"=|^\[.*\] [0-9]+$' > "$1.registry"
  [ "$(wc -l < "$1.registry")" -gt 100 ] || { echo "FAIL: the registry could not be read" >&2; exit 1; }
}

snapshot "$work/before"
env -u DISPLAY wine "$installer" /S
wineserver -w
installed="$prefix/drive_c/Program Files/Vortelle"
for file in vort.exe vortmix.exe vortherc.exe vortread.exe Uninstall.exe default8x16.psf.gz \
            package/vortelle.doc; do
  [ -f "$installed/$file" ] || { echo "FAIL: $file not installed" >&2; exit 1; }
done
for file in "windows/system32/Vortelle.scr" "windows/system32/Vortelle Show.scr" \
            "ProgramData/Microsoft/Windows/Start Menu/Programs/Vortelle/Vortelle Patterns.lnk"; do
  [ -f "$prefix/drive_c/$file" ] || { echo "FAIL: $file not installed" >&2; exit 1; }
done
# The installed program finds its package and font from any folder.
out=$(cd "$work" && env -u DISPLAY VORTELLE_DISPLAY=headless VORTELLE_SCRIPT='1 snap shot.png; 2 off' \
        wine "$installed/vortread.exe" 2>&1 || true)
[ -s "$work/shot.png" ] || { echo "FAIL: the installed vortread showed nothing: $out" >&2; exit 1; }
echo "installed: $(cd "$installed" && find . -type f | wc -l) files in Program Files/Vortelle"

env -u DISPLAY wine "$installed/Uninstall.exe" /S
wineserver -w
snapshot "$work/after"
if ! diff "$work/before.files" "$work/after.files" >&2; then
  echo "FAIL: the uninstaller left files behind or took some away" >&2
  exit 1
fi
if ! diff "$work/before.registry" "$work/after.registry" >&2; then
  echo "FAIL: the uninstaller left the registry changed" >&2
  exit 1
fi
echo "uninstalled: the drive and the registry are as before"
