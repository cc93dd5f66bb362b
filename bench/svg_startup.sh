#!/usr/bin/env bash
# Start-up with the SVG module in place: a 256 x 256 PNG converted and
# --version, by a build from before the module (BEFORE_DIR) and the current
# one (BUILD_DIR), paired in one hyperfine run each; then the shared
# objects each maps, counted by the dynamic loader.
# Usage: bench/svg_startup.sh BEFORE_DIR [BUILD_DIR] [FOLDER]
set -euo pipefail
before=$(cd "$1" && pwd)/mefa-pix-convert
after=$(cd "${2:-build}" && pwd)/mefa-pix-convert
base=${3:-/dev/shm}
work=$(mktemp -d "$base/mefa-svg-start.XXXXXX")
trap 'rm -rf "$work"' EXIT

python3 - "$work/p.png" <<'PY'
import struct, sys, zlib
side = 256
rows = b''.join(b'\0' + bytes(v for x in range(side) for v in (x, y, (x ^ y) & 255, 255)) for y in range(side))
chunk = lambda k, b: struct.pack('>I', len(b)) + k + b + struct.pack('>I', zlib.crc32(k + b))
open(sys.argv[1], 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', side, side, 8, 6, 0, 0, 0)) +
                              chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b''))
PY

hyperfine -N --warmup 20 --runs "${RUNS:-300}" "$before --version" "$after --version" | grep -v '^ *$'
hyperfine -N --warmup 20 --runs "${RUNS:-300}" "$before $work/p.png" "$after $work/p.png" | grep -v '^ *$'
for program in "$before" "$after"; do
  printf '%s: %s shared objects for a PNG, %s for --version\n' "$program" \
    "$(LD_DEBUG=files "$program" "$work/p.png" 2>&1 | grep -c 'file=.*\[0\];  needed by' || true)" \
    "$(LD_DEBUG=files "$program" --version 2>&1 | grep -c 'file=.*\[0\];  needed by' || true)"
done
