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
python3 - "$build/mefa-pix-svg.so" "$work" <<'PY'
import ctypes, struct, sys, zlib, math
module_path, work = sys.argv[1], sys.argv[2]
lib = ctypes.CDLL(module_path)
class Module(ctypes.Structure):
    _fields_ = [('abi', ctypes.c_uint32), ('size', ctypes.c_uint32),
                ('open', ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_char_p, ctypes.c_size_t, ctypes.c_char_p,
                                          ctypes.POINTER(ctypes.c_void_p), ctypes.POINTER(ctypes.c_double),
                                          ctypes.POINTER(ctypes.c_double), ctypes.c_char_p, ctypes.c_size_t)),
                ('render', ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_int, ctypes.c_double, ctypes.c_double,
                                            ctypes.c_double, ctypes.c_double, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_size_t)),
                ('close', ctypes.CFUNCTYPE(None, ctypes.c_void_p))]
lib.mefa_svg_module_v1.restype = ctypes.POINTER(Module)
m = lib.mefa_svg_module_v1().contents

def native(path, side):
    data = open(path, 'rb').read()
    doc, w, h = ctypes.c_void_p(), ctypes.c_double(), ctypes.c_double()
    msg = ctypes.create_string_buffer(256)
    assert m.open(data, len(data), path.encode(), ctypes.byref(doc), ctypes.byref(w), ctypes.byref(h), msg, 256) == 0, msg.value
    pixels = ctypes.create_string_buffer(side * side * 4)
    assert m.render(doc, side, 0, 0, side, side, pixels, msg, 256) == 0
    m.close(doc)
    raw = pixels.raw  # premultiplied BGRA
    return [(raw[i+2], raw[i+1], raw[i], raw[i+3]) for i in range(0, len(raw), 4)]

def png_pixels(data):
    pos, idat, width = 8, b'', 0
    while pos < len(data):
        n, kind = struct.unpack('>I4s', data[pos:pos+8])
        body = data[pos+8:pos+8+n]
        if kind == b'IHDR':
            width, height, depth, colour = struct.unpack('>IIBB', body[:10])
            assert depth == 8 and colour == 6, 'only 8-bit RGBA entries'
        elif kind == b'IDAT':
            idat += body
        pos += 12 + n
    raw, rows, stride, prev = zlib.decompress(idat), [], width * 4, bytearray(width * 4)
    for y in range(height):
        f, line = raw[y*(stride+1)], bytearray(raw[y*(stride+1)+1:(y+1)*(stride+1)])
        for x in range(stride):
            a = line[x-4] if x >= 4 else 0
            b, c = prev[x], prev[x-4] if x >= 4 else 0
            if f == 1: line[x] = (line[x] + a) & 255
            elif f == 2: line[x] = (line[x] + b) & 255
            elif f == 3: line[x] = (line[x] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c; pa, pb, pc = abs(p-a), abs(p-b), abs(p-c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line)); prev = line
    return [tuple(row[i:i+4]) for row in rows for i in range(0, stride, 4)]

def entry(path, side):
    data = open(path, 'rb').read()
    for i in range(struct.unpack('<H', data[4:6])[0]):
        w, h, _, _, planes, bits, size, offset = struct.unpack('<BBBBHHII', data[6+16*i:22+16*i])
        if (w or 256) != side: continue
        blob = data[offset:offset+size]
        if blob[:4] == b'\x89PNG': straight = png_pixels(blob)
        else:
            bpp = struct.unpack('<H', blob[14:16])[0]
            assert bpp == 32, f'{bpp}-bit entry'
            px = blob[40:40+side*side*4]
            straight = [(px[o+2], px[o+1], px[o], px[o+3]) for y in range(side) for o in [((side-1-y)*side + x)*4 for x in range(side)]]
        # premultiplied, as the reference
        return [(r*a//255 if a < 255 else r, g*a//255 if a < 255 else g, b*a//255 if a < 255 else b, a) for r, g, b, a in straight]
    raise SystemExit(f'no {side} entry in {path}')

def distance(a, b):
    d = [abs(x - y) for p, q in zip(a, b) for x, y in zip(p, q)]
    return math.sqrt(sum(v*v for v in d) / len(d)), max(d)

def write_png(path, pixels, side):
    # straight RGBA from premultiplied
    rows = b''
    for y in range(side):
        rows += b'\0'
        for r, g, b, a in pixels[y*side:(y+1)*side]:
            rows += bytes((min(255, (r*255 + a//2)//a), min(255, (g*255 + a//2)//a), min(255, (b*255 + a//2)//a), a) if a else (0, 0, 0, 0))
    chunk = lambda k, b: struct.pack('>I', len(b)) + k + b + struct.pack('>I', zlib.crc32(k + b))
    open(path, 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', side, side, 8, 6, 0, 0, 0)) +
                           chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b''))

# librsvg itself at the declared size, for the reducers to start from.
for declared in (1024, 256):
    write_png(f'{work}/rsvg{declared}.png', native(f'{work}/master{declared}.svg', declared), declared)
PY
for declared in 1024 256; do
  "$magick" "$work/rsvg$declared.png" -define icon:auto-resize=$sizes "$work/reduced$declared.ico"
done
python3 - "$build/mefa-pix-svg.so" "$work" <<'PY'
import ctypes, struct, sys, zlib, math
module_path, work = sys.argv[1], sys.argv[2]
lib = ctypes.CDLL(module_path)
class Module(ctypes.Structure):
    _fields_ = [('abi', ctypes.c_uint32), ('size', ctypes.c_uint32),
                ('open', ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_char_p, ctypes.c_size_t, ctypes.c_char_p,
                                          ctypes.POINTER(ctypes.c_void_p), ctypes.POINTER(ctypes.c_double),
                                          ctypes.POINTER(ctypes.c_double), ctypes.c_char_p, ctypes.c_size_t)),
                ('render', ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_int, ctypes.c_double, ctypes.c_double,
                                            ctypes.c_double, ctypes.c_double, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_size_t)),
                ('close', ctypes.CFUNCTYPE(None, ctypes.c_void_p))]
lib.mefa_svg_module_v1.restype = ctypes.POINTER(Module)
m = lib.mefa_svg_module_v1().contents

def native(path, side):
    data = open(path, 'rb').read()
    doc, w, h = ctypes.c_void_p(), ctypes.c_double(), ctypes.c_double()
    msg = ctypes.create_string_buffer(256)
    assert m.open(data, len(data), path.encode(), ctypes.byref(doc), ctypes.byref(w), ctypes.byref(h), msg, 256) == 0, msg.value
    pixels = ctypes.create_string_buffer(side * side * 4)
    assert m.render(doc, side, 0, 0, side, side, pixels, msg, 256) == 0
    m.close(doc)
    raw = pixels.raw  # premultiplied BGRA
    return [(raw[i+2], raw[i+1], raw[i], raw[i+3]) for i in range(0, len(raw), 4)]

def png_pixels(data):
    pos, idat, width = 8, b'', 0
    while pos < len(data):
        n, kind = struct.unpack('>I4s', data[pos:pos+8])
        body = data[pos+8:pos+8+n]
        if kind == b'IHDR':
            width, height, depth, colour = struct.unpack('>IIBB', body[:10])
            assert depth == 8 and colour == 6, 'only 8-bit RGBA entries'
        elif kind == b'IDAT':
            idat += body
        pos += 12 + n
    raw, rows, stride, prev = zlib.decompress(idat), [], width * 4, bytearray(width * 4)
    for y in range(height):
        f, line = raw[y*(stride+1)], bytearray(raw[y*(stride+1)+1:(y+1)*(stride+1)])
        for x in range(stride):
            a = line[x-4] if x >= 4 else 0
            b, c = prev[x], prev[x-4] if x >= 4 else 0
            if f == 1: line[x] = (line[x] + a) & 255
            elif f == 2: line[x] = (line[x] + b) & 255
            elif f == 3: line[x] = (line[x] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c; pa, pb, pc = abs(p-a), abs(p-b), abs(p-c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line)); prev = line
    return [tuple(row[i:i+4]) for row in rows for i in range(0, stride, 4)]

def entry(path, side):
    data = open(path, 'rb').read()
    for i in range(struct.unpack('<H', data[4:6])[0]):
        w, h, _, _, planes, bits, size, offset = struct.unpack('<BBBBHHII', data[6+16*i:22+16*i])
        if (w or 256) != side: continue
        blob = data[offset:offset+size]
        if blob[:4] == b'\x89PNG': straight = png_pixels(blob)
        else:
            bpp = struct.unpack('<H', blob[14:16])[0]
            assert bpp == 32, f'{bpp}-bit entry'
            px = blob[40:40+side*side*4]
            straight = [(px[o+2], px[o+1], px[o], px[o+3]) for y in range(side) for o in [((side-1-y)*side + x)*4 for x in range(side)]]
        # premultiplied, as the reference
        return [(r*a//255 if a < 255 else r, g*a//255 if a < 255 else g, b*a//255 if a < 255 else b, a) for r, g, b, a in straight]
    raise SystemExit(f'no {side} entry in {path}')

def distance(a, b):
    d = [abs(x - y) for p, q in zip(a, b) for x, y in zip(p, q)]
    return math.sqrt(sum(v*v for v in d) / len(d)), max(d)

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
