#!/usr/bin/env python3
"""Turns an X window dump (xwd, 24 or 32 bits per pixel, TrueColor) into a
PNG, with the Python standard library alone.
  xwd_to_png.py IN.xwd OUT.png"""
import struct
import sys
import zlib


def main(source, target):
    data = open(source, "rb").read()
    header = struct.unpack(">25I", data[:100])
    header_size, _version, _format, _depth, width, height = header[:6]
    byte_order = header[7]
    bits_per_pixel = header[11]
    bytes_per_line = header[12]
    red_mask, green_mask, blue_mask = header[14:17]
    colours = header[19]
    pixels = data[header_size + 12 * colours:]
    step = bits_per_pixel // 8
    endian = "<" if byte_order == 0 else ">"
    unit = {4: "I", 3: None}[step] if step in (3, 4) else None
    if unit is None:
        sys.exit("only 32-bit dumps are read")

    def channel(value, mask):
        shift = (mask & -mask).bit_length() - 1
        return (value & mask) >> shift

    rows = bytearray()
    for y in range(height):
        rows.append(0)
        line = pixels[y * bytes_per_line:y * bytes_per_line + width * step]
        for (value,) in struct.iter_unpack(endian + unit, line):
            rows += bytes((channel(value, red_mask), channel(value, green_mask), channel(value, blue_mask)))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")
    open(target, "wb").write(png)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
