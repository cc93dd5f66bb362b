#!/usr/bin/env bash
# What drawing an SVG costs in two builds (BEFORE_DIR, BUILD_DIR), each with
# its module (and drawing program) beside it, in one hyperfine run each:
# a trivial 16 x 16 drawing at one size (the fixed cost of one drawing),
# an ordinary icon master to the windows set, and twenty small drawings in
# one batch with -j 1 (the fixed cost per drawing, start-up shared).
# Usage: bench/svg_drawing_cost.sh BEFORE_DIR [BUILD_DIR] [FOLDER]
set -euo pipefail
before=$(cd "$1" && pwd)/mefa-pix-convert
after=$(cd "${2:-build}" && pwd)/mefa-pix-convert
base=${3:-/dev/shm}
work=$(mktemp -d "$base/mefa-svg-cost.XXXXXX")
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import sys
out = sys.argv[1]
head = '<svg xmlns="http://www.w3.org/2000/svg" width="{0}" height="{0}">'
open(f'{out}/trivial.svg', 'w').write(head.format(16) + '<circle cx="8" cy="8" r="6" fill="#2060c0"/></svg>')
shapes = ''.join(f'<circle cx="{(i*37)%1024}" cy="{(i*91)%1024}" r="{8+i%40}" fill="url(#g{i%4})" stroke="#234" stroke-width="2"/>' for i in range(300))
grads = ''.join(f'<linearGradient id="g{i}"><stop offset="0" stop-color="#{i*3:x}48"/><stop offset="1" stop-color="#f{i:x}0"/></linearGradient>' for i in range(4))
open(f'{out}/ordinary.svg', 'w').write(head.format(1024) + f'<defs>{grads}</defs>{shapes}</svg>')
for i in range(20):
    open(f'{out}/small{i:02}.svg', 'w').write(head.format(16) + f'<rect x="{i%8}" width="8" height="8" fill="#{i*12:02x}8040"/></svg>')
PY
smalls=$(printf "$work/small%02d.svg " $(seq 0 19))
runs=${RUNS:-40}
hyperfine -N --warmup 3 --runs "$runs" "$before --sizes 16 $work/trivial.svg" "$after --sizes 16 $work/trivial.svg" | grep -v '^ *$'
hyperfine -N --warmup 3 --runs "$runs" "$before --sizes windows $work/ordinary.svg" "$after --sizes windows $work/ordinary.svg" | grep -v '^ *$'
hyperfine -N --warmup 1 --runs "$((runs / 4 + 1))" "$before -j 1 --sizes 16 $smalls" "$after -j 1 --sizes 16 $smalls" | grep -v '^ *$'

# Processor time, the drawing program and its drawing processes included
# (they outlive the converter by a moment, so they are waited for here as
# orphans): the batch of twenty against one trivial drawing, per drawing.
python3 - "$before" "$after" "$work" "$runs" <<'PY'
import ctypes, os, resource, statistics, sys
before, after, work, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
ctypes.CDLL(None).prctl(36, 1, 0, 0, 0)  # PR_SET_CHILD_SUBREAPER: orphans come back here
null = os.open(os.devnull, os.O_WRONLY)
smalls = [f'{work}/small{i:02}.svg' for i in range(20)]
def cpu(argv):
    start = resource.getrusage(resource.RUSAGE_CHILDREN)
    os.waitpid(os.posix_spawn(argv[0], argv, os.environ, file_actions=[(os.POSIX_SPAWN_DUP2, null, 1)]), 0)
    while True:
        try:
            os.wait()
        except ChildProcessError:
            break
    end = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (end.ru_utime + end.ru_stime - start.ru_utime - start.ru_stime) * 1e3
for name, program in (('before', before), ('after', after)):
    one = [cpu([program, '--sizes', '16', f'{work}/trivial.svg']) for _ in range(runs)]
    batch = [cpu([program, '-j', '1', '--sizes', '16'] + smalls) for _ in range(max(runs // 4, 3))]
    per = (statistics.median(batch) - statistics.median(one)) / 19
    print(f'{name:7} processor time: one drawing {statistics.median(one):.1f} ms, twenty {statistics.median(batch):.1f} ms, '
          f'each further drawing {per:.2f} ms')
PY
