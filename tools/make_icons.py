#!/usr/bin/env python3
"""Draws the two window icons as 16-colour XPM images (32 x 32 and 16 x 16),
and from the same stopwatch drawing the program's desktop icons: PNG images
at 16 to 256 pixels with smooth edges, and a scalable SVG image.

The main window's icon is a stopwatch face; the All Objectives window's icon
is a white ruled sheet with light cyan rules and a red margin line. The XPM
files are also C++ sources: src/windows/icons.cpp includes them.

Run from anywhere: python3 tools/make_icons.py
"""
import math
import os

from xpm_to_png import write_png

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

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..')
OUT_DIR = os.path.join(ROOT, 'src', 'windows', 'icons')
# The program's icon for the desktop's icon theme, at every size menus and docks ask for.
DESKTOP_DIR = os.path.join(ROOT, 'data', 'icons')
DESKTOP_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)


def near_segment(px, py, ax, ay, bx, by, half_width):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy)) <= half_width


# The stopwatch is one list of shapes on a 32-unit grid, painted in order, each
# over the ones before. `unit` is the grid units per pixel of the image drawn:
# small images get thicker lines and rings so that each stays a pixel wide.
# Shapes: ('rect', colour, x0, y0, x1, y1), ('disc', colour, cx, cy, r),
# ('stroke', colour, ax, ay, bx, by, half_width); a shape may carry a clip:
# ('outside', cx, cy, r) or ('inside', cx, cy, r).
CENTRE = (16.0, 18.5)


def stopwatch_shapes(unit):
    cx, cy = CENTRE
    line = max(0.75, 0.55 * unit)
    outline = 12.4 if unit <= 1.0 else 13.0
    bezel = outline - max(1.0, 0.9 * unit)
    face = bezel - max(1.5, 0.8 * unit)
    button = max(1.0, unit * 0.8)
    on_face = ('inside', cx, cy, face)
    shapes = [
        # the crown: a stem, and a button on it
        ('rect', '.', 14.0, 3.5, 18.0, 6.5, None),
        ('rect', '+', 15.0, 3.5, 17.0, 6.5, None),
        ('rect', '.', 12.0, 0.5, 20.0, 3.5, None),
        ('rect', '@', 13.0, 1.5, 19.0, 2.5, None),
        # the side button at the upper right, beside the case
        ('stroke', '.', 23.5, 8.5, 26.0, 6.0, 1.3 * button, ('outside', cx, cy, 11.0)),
        ('stroke', '+', 23.5, 8.5, 26.0, 6.0, 0.7 * button, ('outside', cx, cy, 12.5)),
        # the case: a black outline around a grey bezel around the white face
        ('disc', '.', cx, cy, outline, None),
        ('disc', '@', cx, cy, bezel, None),
        ('disc', 'w', cx, cy, face, None),
    ]
    for hour in range(12):
        a = math.radians(hour * 30)
        inner = 7.5 if hour % 3 == 0 else 8.8
        shapes.append(('stroke', '.' if hour % 3 == 0 else '+',
                       cx + inner * math.sin(a), cy - inner * math.cos(a),
                       cx + 9.6 * math.sin(a), cy - 9.6 * math.cos(a), line, on_face))
    # the minute hand (black, to twelve), the red sweep hand and the hub
    a = math.radians(125)
    shapes += [
        ('stroke', '.', cx, cy, cx, cy - 6.0, line, on_face),
        ('stroke', 'r', cx, cy, cx + 8.5 * math.sin(a), cy - 8.5 * math.cos(a), line, on_face),
        ('disc', 'm', cx, cy, max(1.2, 0.8 * unit), on_face),
    ]
    return shapes


def covers(shape, px, py):
    kind, clip = shape[0], shape[-1]
    if clip is not None:
        side, cx, cy, r = clip
        d = math.hypot(px - cx, py - cy)
        if (side == 'outside' and d <= r) or (side == 'inside' and d > r):
            return False
    if kind == 'rect':
        x0, y0, x1, y1 = shape[2:6]
        return x0 <= px <= x1 and y0 <= py <= y1
    if kind == 'disc':
        cx, cy, r = shape[2:5]
        return math.hypot(px - cx, py - cy) <= r
    return near_segment(px, py, *shape[2:7])


def colour_at(shapes, px, py):
    ch = ' '
    for shape in shapes:
        if covers(shape, px, py):
            ch = shape[1]
    return ch


def stopwatch(size):
    """One palette character a pixel, sampled at each pixel's centre."""
    unit = 32.0 / size
    shapes = stopwatch_shapes(unit)
    return [''.join(colour_at(shapes, (x + 0.5) * unit, (y + 0.5) * unit) for x in range(size))
            for y in range(size)]


def stopwatch_rgba(size, samples=4):
    """Rows of (r, g, b, a) with smooth edges: each pixel averages samples x samples points."""
    unit = 32.0 / size
    shapes = stopwatch_shapes(unit)
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            total = [0, 0, 0, 0]
            for sy in range(samples):
                for sx in range(samples):
                    ch = colour_at(shapes, (x + (sx + 0.5) / samples) * unit, (y + (sy + 0.5) / samples) * unit)
                    if ch == ' ':
                        continue
                    rgb = PALETTE[ch]
                    for i in range(3):
                        total[i] += int(rgb[1 + 2 * i:3 + 2 * i], 16)
                    total[3] += 1
            n = total[3]
            row.append((0, 0, 0, 0) if n == 0 else
                       (round(total[0] / n), round(total[1] / n), round(total[2] / n), round(255 * n / samples ** 2)))
        rows.append(row)
    return rows


def stopwatch_svg():
    """The same shapes as a scalable image, at the large-size line widths."""
    shapes = stopwatch_shapes(1.0)
    clips, body = {}, []
    for shape in shapes:
        kind, colour, clip = shape[0], PALETTE[shape[1]], shape[-1]
        attrs = ''
        if clip is not None:
            if clip not in clips:
                clips[clip] = f'c{len(clips)}'
            attrs = f' clip-path="url(#{clips[clip]})"'
        if kind == 'rect':
            x0, y0, x1, y1 = shape[2:6]
            body.append(f'<rect x="{x0:g}" y="{y0:g}" width="{x1 - x0:g}" height="{y1 - y0:g}" fill="{colour}"{attrs}/>')
        elif kind == 'disc':
            cx, cy, r = shape[2:5]
            body.append(f'<circle cx="{cx:g}" cy="{cy:g}" r="{r:g}" fill="{colour}"{attrs}/>')
        else:
            ax, ay, bx, by, half = shape[2:7]
            body.append(f'<line x1="{ax:.3f}" y1="{ay:.3f}" x2="{bx:.3f}" y2="{by:.3f}" stroke="{colour}" '
                        f'stroke-width="{2 * half:g}" stroke-linecap="round"{attrs}/>')
    defs = []
    for (side, cx, cy, r), name in clips.items():
        if side == 'inside':
            defs.append(f'<clipPath id="{name}"><circle cx="{cx:g}" cy="{cy:g}" r="{r:g}"/></clipPath>')
        else:  # the whole image less the disc
            defs.append(f'<clipPath id="{name}"><path clip-rule="evenodd" d="M0 0H32V32H0Z '
                        f'M{cx - r:g} {cy:g}a{r:g} {r:g} 0 1 0 {2 * r:g} 0a{r:g} {r:g} 0 1 0 {-2 * r:g} 0Z"/></clipPath>')
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">\n'
            '<title>Orvane</title>\n<defs>' + ''.join(defs) + '</defs>\n' + '\n'.join(body) + '\n</svg>\n')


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
    os.makedirs(DESKTOP_DIR, exist_ok=True)
    for size in DESKTOP_SIZES:
        write_png(os.path.join(DESKTOP_DIR, f'orvane-{size}.png'), size, size, stopwatch_rgba(size))
    with open(os.path.join(DESKTOP_DIR, 'orvane.svg'), 'w', encoding='ascii') as out:
        out.write(stopwatch_svg())


if __name__ == '__main__':
    main()
