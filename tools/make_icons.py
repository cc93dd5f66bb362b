#!/usr/bin/env python3
"""Draws the Mefa-Pix application icon and writes it as PNG files, one per
drawn size. The build makes the program's icon set from them with our own
converter (the sizes drawn here taken as they are, the others scaled).

Only the standard library: the picture is a handful of shapes sampled on a
grid per pixel, so the edges come out smooth at every size.

    python3 tools/make_icons.py [output folder]   (default: resources/icons)
"""

import math
import os
import struct
import sys
import zlib

SIZES = (16, 32, 48, 64, 128, 256)


def rounded_rect(left, top, right, bottom, radius):
    def inside(x, y):
        if x < left or x > right or y < top or y > bottom:
            return False
        dx = max(left + radius - x, x - (right - radius), 0.0)
        dy = max(top + radius - y, y - (bottom - radius), 0.0)
        return dx * dx + dy * dy <= radius * radius
    return inside


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def polygon(points):
    def inside(x, y):
        result = False
        j = len(points) - 1
        for i, (xi, yi) in enumerate(points):
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                result = not result
            j = i
        return result
    return inside


def both(a, b):
    return lambda x, y: a(x, y) and b(x, y)


def mix(c0, c1, t):
    return tuple(round(a + (b - a) * t) for a, b in zip(c0, c1))


TILE_TOP = (74, 144, 226)
TILE_BOTTOM = (28, 74, 140)
TILE_EDGE = (20, 52, 102)

tile_outer = rounded_rect(0.05, 0.05, 0.95, 0.95, 0.19)
tile_inner = rounded_rect(0.075, 0.075, 0.925, 0.925, 0.17)
card = rounded_rect(0.15, 0.17, 0.73, 0.67, 0.05)
picture_area = rounded_rect(0.20, 0.22, 0.68, 0.62, 0.015)
sun = circle(0.55, 0.33, 0.055)
hills = both(picture_area, polygon([(0.18, 0.64), (0.34, 0.40), (0.45, 0.53),
                                    (0.54, 0.44), (0.70, 0.64)]))
badge_edge = rounded_rect(0.52, 0.52, 0.89, 0.89, 0.08)
badge = rounded_rect(0.545, 0.545, 0.865, 0.865, 0.06)
cells = [rounded_rect(x, y, x + 0.1, y + 0.1, 0.015)
         for x in (0.595, 0.715) for y in (0.595, 0.715)]


def colour_at(x, y):
    """Colour (r, g, b, a) of the icon at a point of the unit square."""
    if not tile_outer(x, y):
        return (0, 0, 0, 0)
    colour = TILE_EDGE
    if tile_inner(x, y):
        colour = mix(TILE_TOP, TILE_BOTTOM, (y - 0.075) / 0.85)
    if card(x, y):
        colour = (250, 250, 252)
        if picture_area(x, y):
            colour = mix((150, 205, 250), (214, 236, 255), (y - 0.22) / 0.4)
            if sun(x, y):
                colour = (255, 204, 51)
            if hills(x, y):
                colour = mix((88, 178, 84), (48, 132, 62), (y - 0.40) / 0.24)
    if badge_edge(x, y):
        colour = (255, 255, 255)
        if badge(x, y):
            colour = (242, 140, 40)
            if any(cell(x, y) for cell in cells):
                colour = (255, 255, 255)
    return colour + (255,)


def render(size):
    """Rows of RGBA bytes, top row first, with straight (not premultiplied) alpha."""
    samples = 4 if size <= 64 else 3
    step = 1.0 / (size * samples)
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            r = g = b = a = 0
            for sy in range(samples):
                y = (py * samples + sy + 0.5) * step
                for sx in range(samples):
                    x = (px * samples + sx + 0.5) * step
                    cr, cg, cb, ca = colour_at(x, y)
                    r += cr * ca
                    g += cg * ca
                    b += cb * ca
                    a += ca
            if a == 0:
                row += bytes(4)
            else:
                row += bytes((round(r / a), round(g / a), round(b / a), round(a / samples ** 2)))
        rows.append(bytes(row))
    return rows


def png_bytes(rows, size):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + row for row in rows)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "resources", "icons")
    os.makedirs(out, exist_ok=True)
    for size in SIZES:
        rows = render(size)
        with open(os.path.join(out, "mefa-pix-%d.png" % size), "wb") as f:
            f.write(png_bytes(rows, size))


if __name__ == "__main__":
    main()
