#!/usr/bin/env python3
"""Draws the two window icons as 16-colour XPM images (32 x 32 and 16 x 16).

The main window's icon is a stopwatch face; the All Objectives window's icon
is a white ruled sheet with light cyan rules and a red margin line. The XPM
files are also C++ sources: src/windows/icons.cpp includes them.

Run from anywhere: python3 tools/make_icons.py
"""
import math
import os

# The 16 colours of the classic palette; ' ' is transparent.
PALETTE = {
    ' ': 'None',
    '.': '#000000',  # black
    '+': '#808080',  # dark grey
    '@': '#C0C0C0',  # light grey
    'w': '#FFFFFF',  # white
    'r': '#FF0000',  # red
    'm': '#800000',  # dark red
    'c': '#00FFFF',  # light cyan
    't': '#008080',  # dark cyan
}

OUT_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'src', 'windows', 'icons')


def near_segment(px, py, ax, ay, bx, by, half_width):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy)) <= half_width


def stopwatch(size):
    """Sampled on a 32-unit grid, so both sizes share one drawing."""
    unit = 32.0 / size
    cx, cy = 16.0, 18.5
    line = max(0.75, 0.55 * unit)
    # the case: a black outline around a grey bezel around the white face,
    # each ring at least one pixel wide
    outline = 12.4 if size >= 32 else 13.0
    bezel = outline - max(1.0, 0.9 * unit)
    face = bezel - max(1.5, 0.8 * unit)
    rows = []
    for y in range(size):
        row = ''
        for x in range(size):
            px, py = (x + 0.5) * unit, (y + 0.5) * unit
            d = math.hypot(px - cx, py - cy)
            ch = ' '
            # crown: a button on a short stem above the case
            if 12.0 <= px <= 20.0 and 0.5 <= py <= 3.5:
                ch = '.' if (px < 13.0 or px > 19.0 or py < 1.5 or py > 2.5) else '@'
            elif 14.0 <= px <= 18.0 and 3.5 < py <= 6.5:
                ch = '.' if (px < 15.0 or px > 17.0) else '+'
            # side button at the upper right
            if near_segment(px, py, 23.5, 8.5, 26.0, 6.0, 1.3 * max(1.0, unit * 0.8)):
                ch = '.' if d > 11.0 else ch
                if near_segment(px, py, 23.5, 8.5, 26.0, 6.0, 0.7 * max(1.0, unit * 0.8)) and d > 12.5:
                    ch = '+'
            if d <= outline:
                ch = '.'
            if d <= bezel:
                ch = '@'
            if d <= face:
                ch = 'w'
                for hour in range(12):
                    a = math.radians(hour * 30)
                    inner = 7.5 if hour % 3 == 0 else 8.8
                    if near_segment(px, py, cx + inner * math.sin(a), cy - inner * math.cos(a),
                                    cx + 9.6 * math.sin(a), cy - 9.6 * math.cos(a), line):
                        ch = '.' if hour % 3 == 0 else '+'
                # minute hand (black, to twelve) and the red sweep hand
                if near_segment(px, py, cx, cy, cx, cy - 6.0, line):
                    ch = '.'
                a = math.radians(125)
                if near_segment(px, py, cx, cy, cx + 8.5 * math.sin(a), cy - 8.5 * math.cos(a), line):
                    ch = 'r'
                if d <= max(1.2, 0.8 * unit):
                    ch = 'm'
            row += ch
        rows.append(row)
    return rows


def ruled_sheet(size):
    if size == 32:
        left, top, right, bottom = 4, 1, 26, 29
        rules = range(7, 28, 3)
        margin = 8
        fold = 5
    else:
        left, top, right, bottom = 2, 0, 13, 14
        rules = range(4, 14, 2)
        margin = 4
        fold = 3
    rows = []
    for y in range(size):
        row = ''
        for x in range(size):
            ch = ' '
            if left <= x <= right and top <= y <= bottom:
                corner = (x - (right - fold)) + (top + fold - y)  # > fold: cut off by the fold
                if corner > fold:
                    ch = ' '
                elif corner == fold or x in (left, right) or y in (top, bottom):
                    ch = '.'
                elif x > right - fold and y < top + fold and corner >= 0:
                    ch = '@'  # the folded corner
                elif x == margin:
                    ch = 'r'
                elif y in rules:
                    ch = 'c'
                else:
                    ch = 'w'
            # a shadow to the right and below
            elif (x == right + 1 and top + fold < y <= bottom + 1) or (y == bottom + 1 and left < x <= right + 1):
                ch = '+'
            row += ch
        rows.append(row)
    return rows


def write_xpm(name, rows):
    used = sorted({ch for row in rows for ch in row})
    lines = ['/* XPM */', f'static const char *const {name}_xpm[] = {{',
             f'"{len(rows[0])} {len(rows)} {len(used)} 1",']
    lines += [f'"{ch} c {PALETTE[ch]}",' for ch in used]
    lines += [f'"{row}",' for row in rows]
    lines[-1] = lines[-1].rstrip(',')
    lines.append('};')
    with open(os.path.join(OUT_DIR, name + '.xpm'), 'w', encoding='ascii') as out:
        out.write('\n'.join(lines) + '\n')


def main():
    os.makedirs(OUT_DIR, exist_ok=True)
    for size in (32, 16):
        write_xpm(f'stopwatch_{size}', stopwatch(size))
        write_xpm(f'ruled_sheet_{size}', ruled_sheet(size))


if __name__ == '__main__':
    main()
