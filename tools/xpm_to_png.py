#!/usr/bin/env python3
"""Turns the window icons (XPM, one character a pixel) into PNG files for the
desktop's icon theme. Pure Python, no imaging library needed.

Usage: python3 tools/xpm_to_png.py INPUT.xpm OUTPUT.png
"""
import re
import struct
import sys
import zlib


def read_xpm(path):
    rows = re.findall(r'"([^"]*)"', open(path, encoding='ascii').read())
    width, height, ncolors, cpp = (int(v) for v in rows[0].split()[:4])
    colours = {}
    for line in rows[1:1 + ncolors]:
        key, fields = line[:cpp], line[cpp:].split()
        value = fields[fields.index("c") + 1]
        colours[key] = None if value.lower() == 'none' else tuple(int(value[i:i + 2], 16) for i in (1, 3, 5))
    pixels = []
    for row in rows[1 + ncolors:1 + ncolors + height]:
        pixels.append([colours[row[x * cpp:(x + 1) * cpp]] for x in range(width)])
    return width, height, pixels


def write_png(path, width, height, pixels):
    """Pixels are (r, g, b) or (r, g, b, a) tuples, or None for transparent."""
    raw = b''
    for row in pixels:
        raw += b'\x00' + b''.join(bytes((0, 0, 0, 0)) if p is None else bytes(p if len(p) == 4 else p + (255,))
                                   for p in row)

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)

    header = struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0)
    with open(path, 'wb') as out:
        out.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


if __name__ == '__main__':
    write_png(sys.argv[2], *read_xpm(sys.argv[1]))
