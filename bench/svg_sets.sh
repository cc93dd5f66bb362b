#!/usr/bin/env bash
# SVG icon masters to the windows set by two builds of mefa-pix-convert
# (BEFORE_DIR, BUILD_DIR; each size drawn by librsvg at that size), beside
# librsvg's own `rsvg-convert` drawing the same nine sizes, one process
# each, without making an icon; timed by hyperfine in one run, for a master
# that declares 1024 x 1024 and the same drawing declaring 256 x 256. Then
# how far our 16 and 32 entries are from rsvg-convert's drawing at that
# size: root mean square and largest difference of premultiplied RGBA, 0-255.
# Usage: bench/svg_sets.sh BEFORE_DIR [BUILD_DIR] [FOLDER]
set -euo pipefail
before=$(cd "$1" && pwd)/mefa-pix-convert
build=$(cd "${2:-build}" && pwd)
after="$build/mefa-pix-convert"
base=${3:-/dev/shm}
work=$(mktemp -d "$base/mefa-svg-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
here=$(cd "$(dirname "$0")" && pwd)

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
  for side in 256 96 64 48 40 32 24 20 16; do
    echo "rsvg-convert -w $side -h $side $svg"
  done >"$work/rsvg$declared.sh"
  hyperfine -N --warmup 2 --runs "${RUNS:-15}" --export-json "$work/h$declared.json" \
    -n before -n after -n "rsvg-convert, nine sizes" \
    "$before --sizes windows $svg" \
    "$after --sizes windows $svg" \
    "sh $work/rsvg$declared.sh" | grep -v '^ *$'
  python3 - "$work/h$declared.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))['results']
print(f'ratios (mean): after / before {r[1]["mean"] / r[0]["mean"]:.2f}, '
      f'after / rsvg-convert nine sizes {r[1]["mean"] / r[2]["mean"]:.2f}')
PY
done

# The references: rsvg-convert at 16 and 32, and at the declared size, which
# our own scaler then reduces (the blur of reducing alone).
for declared in 1024 256; do
  svg="$work/master$declared.svg"
  "$after" --sizes windows "$svg" >/dev/null
  for side in 16 32 "$declared"; do
    rsvg-convert -w "$side" -h "$side" -o "$work/rsvg$declared-$side.png" "$svg"
  done
  "$after" --sizes windows "$work/rsvg$declared-$declared.png" >/dev/null
done
PYTHONPATH="$here" python3 - "$work" <<'PY'
import sys
from svg_pixels import entry, distance, png_file
work = sys.argv[1]
print('distance from rsvg-convert drawing at that size (premultiplied RGBA, 0-255; RMS / largest)')
print('  "reduced": rsvg-convert at the declared size, reduced by our own scaler')
for declared in (1024, 256):
    for side in (16, 32):
        ref = png_file(f'{work}/rsvg{declared}-{side}.png', side)
        ours = distance(entry(f'{work}/master{declared}.ico', side), ref)
        reduced = distance(entry(f'{work}/rsvg{declared}-{declared}.ico', side), ref)
        print(f'  declared {declared:4}, {side:2}: ours {ours[0]:6.2f} / {ours[1]:3}   '
              f'reduced {reduced[0]:6.2f} / {reduced[1]:3}')
PY
