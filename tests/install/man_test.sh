#!/bin/sh
# Every manual page formats without a warning; every desktop entry is valid.
#   man_test.sh MAN_DIR DESKTOP_DIR
set -eu
command -v man >/dev/null || { echo "SKIP: man is not installed (apt-get install man-db groff)"; exit 77; }
command -v desktop-file-validate >/dev/null ||
  { echo "SKIP: desktop-file-validate is not installed (apt-get install desktop-file-utils)"; exit 77; }
status=0
for page in "$1"/*.6; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then
    echo "FAIL: $page: $warnings"
    status=1
  fi
done
for entry in "$2"/*.desktop; do
  desktop-file-validate "$entry" || status=1
done
exit $status
