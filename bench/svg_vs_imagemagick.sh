#!/usr/bin/env bash
# SVG icon masters to the windows set: mefa-pix-convert (each size drawn by
# librsvg at that size) against ImageMagick's convert (drawn at the declared
# size, then reduced), timed by hyperfine in one run, for a master that
# declares 1024 x 1024 and the same drawing declaring 256 x 256. Then how
# far each program's 16 and 32 entries are from librsvg's own drawing at
# that size (made through the module): root mean square and largest
# difference of premultiplied RGBA, 0-255.
# Usage: bench/svg_vs_imagemagick.sh [BUILD_DIR] [FOLDER]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
base=${2:-/dev/shm}
work=$(mktemp -d "$base/mefa-svg-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
ours="$build/mefa-pix-convert"
here=$(cd "$(dirname "$0")" && pwd)
magick=/usr/bin/convert
sizes=256,96,64,48,40,32,24,20,16

python3 - "$work" <<'PY'
import sys, math
out = sys.argv[1]
parts = ['<defs><linearGradient id="bg" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#3a7bd5"/>'
         '<stop offset="1" stop-color="#1c3f8a"/></linearGradient>'
         '<radialGradient id="glow"><stop offset="0" stop-color="#fff" stop-opacity="0.8"/>'
         '<stop offset="1" stop-color="#fff" stop-opacity="0"/></radialGradient></defs>',
         '<rect x="64" y="64" width="896" height="896" rx="160" fill="url(#bg)" stroke="#0d2250" stroke-width="24"/>',
         '<circle cx="512" cy="420" r="260" fill="url(#glow)"/>']
# A gear of many teeth, grid lines and small details: what blurs when reduced.
teeth = []
for i in range(96):
    a = 2 * math.pi * i / 96
    r = 300 if i % 2 else 340
    teeth.append(f'{"M" if i == 0 else "L"}{512 + r*math.cos(a):.2f} {512 + r*math.sin(a):.2f}')
parts.append(f'<path d="{" ".join(teeth)}Z" fill="#f2c230" stroke="#5a4000" stroke-width="16"/>')
for i in range(0, 1024, 64):
    parts.append(f'<path d="M{i} 96V928M96 {i}H928" stroke="#ffffff" stroke-opacity="0.25" stroke-width="8"/>')
for i in range(220):
    a = 2 * math.pi * i / 220
    x, y = 512 + 180 * math.cos(a), 512 + 180 * math.sin(a)
    parts.append(f'<path d="M{x:.2f} {y:.2f}l{12*math.cos(3*a):.2f} {12*math.sin(3*a):.2f}" stroke="#223" stroke-width="6" stroke-linecap="round"/>')
parts.append('<circle cx="512" cy="512" r="96" fill="#fff" stroke="#223" stroke-width="32"/>')
body = ''.join(parts)
for declared in (1024, 256):
    with open(f'{out}/master{declared}.svg', 'w') as f:
        f.write(f'<svg xmlns="http://www.w3.org/2000/svg" width="{declared}" height="{declared}" viewBox="0 0 1024 1024">{body}</svg>')
PY

for declared in 1024 256; do
  svg="$work/master$declared.svg"
  echo "== master declaring $declared x $declared ($(stat -c %s "$svg") bytes)"
  hyperfine -N --warmup 2 --runs ${RUNS:-15} --export-json "$work/h$declared.json" \
    "$ours --sizes windows $svg" \
    "$magick $svg -background none -define icon:auto-resize=$sizes $work/magick$declared.ico" | grep -v '^ *$'
  python3 - "$work/h$declared.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))['results']
print(f'ratio (ImageMagick / ours, mean): {r[1]["mean"] / r[0]["mean"]:.1f}x')
PY
done

# librsvg's own drawing through the module, and both programs' entries.
PYTHONPATH="$here" python3 - "$build/mefa-pix-svg.so" "$work" <<'PY'
import sys
from svg_pixels import load_module, native, entry, distance, write_png
load_module(sys.argv[1])
work = sys.argv[2]
# librsvg itself at the declared size, for the reducers to start from.
for declared in (1024, 256):
    write_png(f'{work}/rsvg{declared}.png', native(f'{work}/master{declared}.svg', declared), declared)
PY
for declared in 1024 256; do
  "$magick" "$work/rsvg$declared.png" -define icon:auto-resize=$sizes "$work/reduced$declared.ico"
done
PYTHONPATH="$here" python3 - "$build/mefa-pix-svg.so" "$work" <<'PY'
import sys
from svg_pixels import load_module, native, entry, distance, write_png
load_module(sys.argv[1])
work = sys.argv[2]
print('distance from librsvg drawing at that size (premultiplied RGBA, 0-255; RMS / largest)')
print('  "reduced": librsvg at the declared size, reduced by ImageMagick (the blur alone)')
for declared in (1024, 256):
    svg = f'{work}/master{declared}.svg'
    for side in (16, 32):
        ref = native(svg, side)
        row = [distance(entry(f'{work}/{name}{declared}.ico', side), ref) for name in ('master', 'magick', 'reduced')]
        print(f'  declared {declared:4}, {side:2}: ours {row[0][0]:6.2f} / {row[0][1]:3}   '
              f'ImageMagick {row[1][0]:6.2f} / {row[1][1]:3}   reduced {row[2][0]:6.2f} / {row[2][1]:3}')
PY
