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

# hyperfine runs one command's runs, then the other's; on a busy machine the
# load drifts between them. Here each run of one is paired with a run of the
# other right beside it (the order alternating), and the pairs compared.
python3 - "$before" "$after" "$work/p.png" "${RUNS:-300}" <<'PY'
import os, statistics, sys, time
before, after, png, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
null = os.open(os.devnull, os.O_WRONLY)
def once(argv):
    start = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=[(os.POSIX_SPAWN_DUP2, null, 1)])
    os.waitpid(pid, 0)
    return time.perf_counter() - start
for what, tail in (('--version', ['--version']), ('256 x 256 PNG', [png])):
    pairs = []
    for i in range(runs + 20):
        first, second = (before, after) if i % 2 == 0 else (after, before)
        a, b = once([first] + tail), once([second] + tail)
        if i >= 20: pairs.append((a, b) if i % 2 == 0 else (b, a))
    old = [p[0] * 1e3 for p in pairs]; new = [p[1] * 1e3 for p in pairs]
    ratios = sorted(n / o for o, n in zip(old, new))
    q = lambda v, f: v[int(f * (len(v) - 1))]
    print(f'{what:14} paired x{runs}: before median {statistics.median(old):.2f} ms (min {min(old):.2f}), '
          f'after median {statistics.median(new):.2f} ms (min {min(new):.2f}); '
          f'after/before per pair: median {statistics.median(ratios):.3f}, quartiles {q(ratios, .25):.3f}-{q(ratios, .75):.3f}')
PY
for program in "$before" "$after"; do
  printf '%s: %s shared objects for a PNG, %s for --version\n' "$program" \
    "$(LD_DEBUG=files "$program" "$work/p.png" 2>&1 | grep -c 'file=.*\[0\];  needed by' || true)" \
    "$(LD_DEBUG=files "$program" --version 2>&1 | grep -c 'file=.*\[0\];  needed by' || true)"
done
