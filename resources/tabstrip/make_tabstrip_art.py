#!/usr/bin/env python3
"""Draws the tab strip's artwork and writes it as PNG files beside this script.

Only the standard library is used, so the pictures can be made again anywhere:
    python3 resources/tabstrip/make_tabstrip_art.py

Masks are grey-level pictures: black is opaque, white transparent.
Each file is named after the number the program looks the picture up by.
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

THICKNESS = 22      # height of a tab (tabBackground)
END = 9             # width of a tab's end pieces; also the overlap of neighbours
SEPARATOR = 3       # depth of the strip's base line band
BUTTON = 13         # close box and more-tabs button

BORDER = 0x7F
FACE_TOP = 0xF4
FACE_BOTTOM = 0xD4


def write_png(name, width, height, pixels, grey):
    """pixels: rows of ints (grey) or of (r, g, b) tuples."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for p in row:
            if grey:
                raw.append(p)
            else:
                raw.extend(p)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 0 if grey else 2, 0, 0, 0)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    with open(os.path.join(HERE, name + ".png"), "wb") as f:
        f.write(png)


def clamp(v, lo=0.0, hi=1.0):
    return max(lo, min(hi, v))


def grey_of(coverage):
    """Opacity 0..1 to a mask's grey level (black opaque)."""
    return int(round(255 * (1.0 - clamp(coverage))))


def edge(row):
    """Where the tab's left side crosses a row, counted from the end piece's left."""
    if row >= 2:
        return 6.0 * (THICKNESS - 1 - row) / (THICKNESS - 3)
    return {0: 8.6, 1: 7.0}[row]


def coverage(col, start):
    """How much of pixel col lies right of start."""
    return clamp(col + 1 - start)


def face_grey(row):
    if row == 0:
        return BORDER
    if row == 1:
        return 0xFF
    t = (row - 2) / (THICKNESS - 3)
    return int(round(FACE_TOP + (FACE_BOTTOM - FACE_TOP) * t))


def left_mask():
    return [[grey_of(coverage(c, edge(r))) for c in range(END)] for r in range(THICKNESS)]


def left_outline_mask():
    rows = []
    for r in range(THICKNESS):
        e = edge(r)
        rows.append([grey_of(coverage(c, e) - coverage(c, e + 1.3)) for c in range(END)])
    return rows


def left_outline():
    return [[(BORDER, BORDER, BORDER)] * END for _ in range(THICKNESS)]


def mirror(rows):
    return [list(reversed(r)) for r in rows]


def flip(rows):
    return list(reversed(rows))


def rotate_cw(rows):
    h = len(rows)
    w = len(rows[0])
    return [[rows[h - 1 - x][y] for x in range(h)] for y in range(w)]


def rotate_ccw(rows):
    h = len(rows)
    w = len(rows[0])
    return [[rows[x][w - 1 - y] for x in range(h)] for y in range(w)]


def save(number, rows, grey=True):
    write_png(str(number), len(rows[0]), len(rows), rows, grey)


def rgb(v):
    return (v, v, v)


def button_art(glyph):
    """A glyph on a disc: the artwork and its masks for normal, hover and pressed."""
    c = (BUTTON - 1) / 2.0
    disc = [[clamp(c + 0.5 - math.hypot(x - c, y - c) + 0.5) for x in range(BUTTON)] for y in range(BUTTON)]
    mark = [[glyph(x, y) for x in range(BUTTON)] for y in range(BUTTON)]
    data = []
    for y in range(BUTTON):
        row = []
        for x in range(BUTTON):
            g = 0xFF
            g = g + (0xA8 - g) * disc[y][x]
            g = g + (0x3C - g) * mark[y][x]
            row.append(rgb(int(round(g))))
        data.append(row)
    normal = [[grey_of(0.55 * mark[y][x]) for x in range(BUTTON)] for y in range(BUTTON)]
    over = [[grey_of(mark[y][x]) for x in range(BUTTON)] for y in range(BUTTON)]
    pressed = [[grey_of(max(disc[y][x], mark[y][x])) for x in range(BUTTON)] for y in range(BUTTON)]
    return data, normal, over, pressed


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def stroke(segments, width):
    def glyph(x, y):
        d = min(segment_distance(x, y, *s) for s in segments)
        return clamp(width / 2.0 + 0.5 - d)
    return glyph


def main():
    lm = left_mask()
    rm = mirror(lm)
    lom = left_outline_mask()
    rom = mirror(lom)
    outline = left_outline()

    # close box: a cross
    close = button_art(stroke([(3.5, 3.5, 8.5, 8.5), (3.5, 8.5, 8.5, 3.5)], 1.6))
    for number, rows in zip((6024, 6025, 6027, 6026), close):
        save(number, rows, grey=(number != 6024))

    save(6028, lm)
    save(6029, rotate_cw(lm))
    save(6030, flip(lm))
    save(6031, rotate_ccw(lm))
    save(6032, outline, grey=False)
    save(6033, lom)
    save(6034, flip(lom))
    save(6035, flip(outline), grey=False)

    # more-tabs button: a double chevron pointing along the strip
    more = button_art(stroke([(3, 3.5, 6, 6), (3, 8.5, 6, 6), (6.5, 3.5, 9.5, 6), (6.5, 8.5, 9.5, 6)], 1.4))
    for number, rows in zip((6036, 6037, 6039, 6038), more):
        save(number, rows, grey=(number != 6036))

    save(6040, rm)
    save(6041, rotate_cw(rm))
    save(6042, flip(rm))
    save(6043, rotate_ccw(rm))
    save(6044, mirror(outline), grey=False)
    save(6045, rom)
    save(6046, flip(rom))
    save(6047, flip(mirror(outline)), grey=False)

    background = [[rgb(face_grey(r))] * 4 for r in range(THICKNESS)]
    save(6048, background, grey=False)
    save(6049, flip(background), grey=False)

    # the strip's base line: a border line next to the tabs, face colour towards the page
    band = [[rgb(BORDER)] * 4] + [[rgb(FACE_BOTTOM)] * 4 for _ in range(SEPARATOR - 1)]
    save(6050, band, grey=False)
    save(6051, rotate_cw(band), grey=False)   # east: line on the right of the band, next to the tabs
    save(6052, flip(band), grey=False)
    save(6053, rotate_ccw(band), grey=False)    # west: line on the left of the band

    # under the front tab the base line gives way to the face colour
    joined = [[rgb(FACE_BOTTOM)] * 4 for _ in range(SEPARATOR)]
    save(6054, joined, grey=False)
    save(6055, rotate_cw(joined), grey=False)
    save(6056, flip(joined), grey=False)
    save(6057, rotate_ccw(joined), grey=False)


if __name__ == "__main__":
    main()
