#!/bin/sh
# The Linux programs load Debian's shared picture libraries and C++ runtime
# rather than carrying copies, so Debian's security fixes reach them.
#   shared_libraries_test.sh PROGRAM...
set -eu
status=0
for program in "$@"; do
  needed=$(LC_ALL=C readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  for library in libjpeg.so.62 libspng.so.0 libgif.so.7 libz.so.1 libwebp.so.7 libwebpdemux.so.2 libstdc++.so.6; do
    if ! echo "$needed" | grep -qxF "$library"; then
      echo "FAIL: $(basename "$program") does not load $library (linked in?)" >&2
      status=1
    fi
  done
done
[ $status -eq 0 ] && echo "ok: $# programs load the shared libraries"
exit $status
