"""Pixels for the SVG benchmark: librsvg's own drawing through our module,
an icon's entries, and the distance between them (premultiplied RGBA)."""
import ctypes, math, struct, zlib

_lib = None  # the module, kept loaded
m = None     # its table of functions


def load_module(module_path):
    global _lib, m
    _lib = ctypes.CDLL(module_path)
    class Module(ctypes.Structure):
        _fields_ = [('abi', ctypes.c_uint32), ('size', ctypes.c_uint32),
                    ('open', ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_char_p, ctypes.c_size_t, ctypes.c_char_p,
                                              ctypes.POINTER(ctypes.c_void_p), ctypes.POINTER(ctypes.c_double),
                                              ctypes.POINTER(ctypes.c_double), ctypes.c_char_p, ctypes.c_size_t)),
                    ('render', ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_int, ctypes.c_double, ctypes.c_double,
                                                ctypes.c_double, ctypes.c_double, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_size_t)),
                    ('close', ctypes.CFUNCTYPE(None, ctypes.c_void_p))]
    _lib.mefa_svg_module_v1.restype = ctypes.POINTER(Module)
    m = _lib.mefa_svg_module_v1().contents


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
