"""Pixels for the SVG benchmark: a drawing saved as PNG, an icon's entries,
and the distance between them (premultiplied RGBA)."""
import math, struct, zlib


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
        return premultiplied(straight)
    raise SystemExit(f'no {side} entry in {path}')

def premultiplied(straight):
    return [(r*a//255 if a < 255 else r, g*a//255 if a < 255 else g, b*a//255 if a < 255 else b, a) for r, g, b, a in straight]

def png_file(path, side):
    pixels = png_pixels(open(path, 'rb').read())
    assert len(pixels) == side * side, f'{path} is not {side} x {side}'
    return premultiplied(pixels)

def distance(a, b):
    d = [abs(x - y) for p, q in zip(a, b) for x, y in zip(p, q)]
    return math.sqrt(sum(v*v for v in d) / len(d)), max(d)
