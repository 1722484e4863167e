#!/usr/bin/env python3
"""Draws the program's fixed pictures and writes them as PNG files named by number.

Run it from anywhere: python3 resources/pictures/make_pictures.py
The outputs are committed and compiled into the program's Qt resource file.

Conventions the program relies on:
- masks are grey pictures: black opaque, white transparent;
- "transparent" pictures are drawn on white, which the program leaves out;
- double-width pictures hold the image in the left half and its mask in the right half.
The tab strip's pieces (6024 to 6057) are drawn with the tab strip, in resources/tabstrip.
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SS = 4  # supersampling for smooth edges


class Canvas:
    def __init__(self, w, h, bg=(255, 255, 255, 255)):
        self.w, self.h = w, h
        self.px = [list(bg) for _ in range(w * h)]

    def blend(self, x, y, color, cover):
        if not (0 <= x < self.w and 0 <= y < self.h) or cover <= 0:
            return
        r, g, b = color[:3]
        a = (color[3] if len(color) > 3 else 255) / 255.0 * min(cover, 1.0)
        p = self.px[y * self.w + x]
        da = p[3] / 255.0
        oa = a + da * (1 - a)
        if oa <= 0:
            return
        for i, c in enumerate((r, g, b)):
            p[i] = round((c * a + p[i] * da * (1 - a)) / oa)
        p[3] = round(oa * 255)

    def shape(self, inside, color):
        """Fills every pixel by the share of its subsamples for which inside(x, y) holds."""
        for y in range(self.h):
            for x in range(self.w):
                n = 0
                for sy in range(SS):
                    for sx in range(SS):
                        if inside(x + (sx + 0.5) / SS, y + (sy + 0.5) / SS):
                            n += 1
                if n:
                    self.blend(x, y, color, n / (SS * SS))

    def rect(self, x0, y0, x1, y1, color):
        self.shape(lambda x, y: x0 <= x < x1 and y0 <= y < y1, color)

    def round_rect(self, x0, y0, x1, y1, r, color):
        def inside(x, y):
            if not (x0 <= x < x1 and y0 <= y < y1):
                return False
            cx = min(max(x, x0 + r), x1 - r)
            cy = min(max(y, y0 + r), y1 - r)
            return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
        self.shape(inside, color)

    def ellipse(self, cx, cy, rx, ry, color):
        self.shape(lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1, color)

    def ring(self, cx, cy, r0, r1, color):
        self.shape(lambda x, y: r0 * r0 <= (x - cx) ** 2 + (y - cy) ** 2 <= r1 * r1, color)

    def polygon(self, pts, color):
        def inside(x, y):
            c = False
            j = len(pts) - 1
            for i in range(len(pts)):
                xi, yi = pts[i]
                xj, yj = pts[j]
                if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                    c = not c
                j = i
            return c
        self.shape(inside, color)

    def line(self, ax, ay, bx, by, width, color):
        def inside(x, y):
            dx, dy = bx - ax, by - ay
            ln = dx * dx + dy * dy
            t = 0 if ln == 0 else max(0, min(1, ((x - ax) * dx + (y - ay) * dy) / ln))
            px, py = ax + t * dx, ay + t * dy
            return (x - px) ** 2 + (y - py) ** 2 <= (width / 2) ** 2
        self.shape(inside, color)

    def mask(self):
        """A grey picture of the covered pixels: black opaque, white transparent."""
        m = Canvas(self.w, self.h)
        for i, p in enumerate(self.px):
            v = 255 - p[3]
            m.px[i] = [v, v, v, 255]
        return m

    def flattened(self, bg=(255, 255, 255)):
        out = Canvas(self.w, self.h, (*bg, 255))
        for i, p in enumerate(self.px):
            out.blend(i % self.w, i // self.w, p, 1)
        return out

    def side_by_side(self, other):
        out = Canvas(self.w + other.w, self.h)
        for y in range(self.h):
            for x in range(self.w):
                out.px[y * out.w + x] = list(self.px[y * self.w + x])
            for x in range(other.w):
                out.px[y * out.w + self.w + x] = list(other.px[y * other.w + x])
        return out

    def png(self, alpha):
        rows = b""
        for y in range(self.h):
            rows += b"\0"
            for x in range(self.w):
                p = self.px[y * self.w + x]
                rows += bytes(p if alpha else p[:3])

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        head = struct.pack(">IIBBBBB", self.w, self.h, 8, 6 if alpha else 2, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) + chunk(b"IDAT", zlib.compress(rows, 9))
                + chunk(b"IEND", b""))


def clear(w, h):
    return Canvas(w, h, (0, 0, 0, 0))


BLUE = (46, 104, 184)
DARK = (40, 44, 52)
GREY = (120, 126, 136)
LIGHT = (214, 220, 228)
RED = (200, 40, 36)
GREEN = (52, 168, 72)


def webcam(c, cx, cy, s, body=BLUE):
    """A ball webcam on a small stand, s = overall height."""
    c.ellipse(cx, cy + s * 0.42, s * 0.30, s * 0.08, DARK)
    c.rect(cx - s * 0.05, cy + s * 0.2, cx + s * 0.05, cy + s * 0.42, DARK)
    c.ellipse(cx, cy - s * 0.05, s * 0.36, s * 0.36, body)
    c.ellipse(cx, cy - s * 0.05, s * 0.2, s * 0.2, (250, 250, 252))
    c.ellipse(cx, cy - s * 0.05, s * 0.13, s * 0.13, DARK)
    c.ellipse(cx - s * 0.04, cy - s * 0.1, s * 0.04, s * 0.04, (255, 255, 255))


def person(c, cx, cy, s, color):
    c.ellipse(cx, cy - s * 0.18, s * 0.17, s * 0.17, color)
    c.shape(lambda x, y: y >= cy + s * 0.02 and ((x - cx) / (s * 0.33)) ** 2 + ((y - (cy + s * 0.42)) / (s * 0.4)) ** 2 <= 1, color)


def movie_camera(c, s, color):
    c.round_rect(s * 0.08, s * 0.36, s * 0.66, s * 0.82, s * 0.06, color)
    c.polygon([(s * 0.66, s * 0.52), (s * 0.94, s * 0.38), (s * 0.94, s * 0.80), (s * 0.66, s * 0.66)], color)
    c.ellipse(s * 0.24, s * 0.22, s * 0.14, s * 0.14, color)
    c.ellipse(s * 0.50, s * 0.22, s * 0.14, s * 0.14, color)
    c.ellipse(s * 0.24, s * 0.22, s * 0.05, s * 0.05, (255, 255, 255))
    c.ellipse(s * 0.50, s * 0.22, s * 0.05, s * 0.05, (255, 255, 255))


def pictures():
    out = {}

    # 6003 qt: movie support, 32x32 on white (white is left out).
    c = Canvas(32, 32)
    movie_camera(c, 32, (70, 76, 88))
    c.ellipse(24, 24, 7, 7, BLUE)
    c.polygon([(21.5, 20.5), (28.5, 24), (21.5, 27.5)], (255, 255, 255))
    out[6003] = (c, False)

    # 6004 icononuevo: the about box artwork, 135x126 on white.
    c = Canvas(135, 126)
    c.ellipse(67.5, 112, 42, 8, (200, 204, 210))
    webcam(c, 67.5, 60, 118)
    c.ring(67.5, 53, 44, 46, (30, 76, 140))
    out[6004] = (c, False)

    # 6005/6006 mincam and its mask; 6007/6008 miniuser and its mask: library tab icons.
    c = clear(16, 16)
    webcam(c, 8, 8, 16)
    out[6005] = (c.flattened(), False)
    out[6006] = (c.mask(), False)
    c = clear(16, 16)
    c.round_rect(0.5, 3, 15.5, 14.5, 1.5, (226, 176, 64))
    c.rect(0.5, 2, 7, 5, (226, 176, 64))
    person(c, 8, 9, 9, (90, 60, 20))
    out[6007] = (c.flattened(), False)
    out[6008] = (c.mask(), False)

    # 6009 ctlTCPSocket: "Connection" page, a globe; 6010 Windowsmall: "Windows" page.
    c = clear(32, 32)
    c.ellipse(16, 16, 14, 14, BLUE)
    for r in (5.5, 10):
        c.shape(lambda x, y, r=r: abs(((x - 16) / r) ** 2 + ((y - 16) / 14) ** 2 - 1) < 0.12, (220, 232, 248))
    c.rect(2, 15.3, 30, 16.7, (220, 232, 248))
    c.shape(lambda x, y: abs((x - 16) ** 2 + (y + 6) ** 2 - 22 * 22) < 30 and (x - 16) ** 2 + (y - 16) ** 2 < 13.5 ** 2, (220, 232, 248))
    c.shape(lambda x, y: abs((x - 16) ** 2 + (y - 38) ** 2 - 22 * 22) < 30 and (x - 16) ** 2 + (y - 16) ** 2 < 13.5 ** 2, (220, 232, 248))
    out[6009] = (c.flattened().side_by_side(c.mask()), False)
    c = clear(32, 32)
    for dx, dy, col in ((0, 0, (150, 160, 176)), (7, 7, BLUE)):
        c.round_rect(2 + dx, 3 + dy, 23 + dx, 22 + dy, 2, col)
        c.rect(4 + dx, 8 + dy, 21 + dx, 20 + dy, (250, 250, 252))
    out[6010] = (c.flattened().side_by_side(c.mask()), False)

    # 6011 SeparatorSmall: the splitter's grip, three dots, 8x8 image + mask.
    c = clear(8, 8)
    for y in (1.5, 4, 6.5):
        c.ellipse(4, y, 1.2, 1.2, GREY)
    out[6011] = (c.flattened().side_by_side(c.mask()), False)

    # 6012/6013 minipref: "General" page, a switch panel.
    c = clear(32, 32)
    c.round_rect(3, 3, 29, 29, 4, (150, 160, 176))
    for i, on in enumerate((True, False, True)):
        y = 9 + i * 7
        c.round_rect(7, y - 2.5, 25, y + 2.5, 2.5, GREEN if on else (230, 232, 236))
        c.ellipse(21 if on else 11, y, 2.2, 2.2, (255, 255, 255))
    out[6012] = (c.flattened(), False)
    out[6013] = (c.mask(), False)

    # 6014-6016: the checker's select-all, select-none and invert buttons, 16x16 + mask.
    def boxes(states):
        c = clear(16, 16)
        for i, on in enumerate(states):
            x0, y0 = (1 + (i % 2) * 8, 1 + (i // 2) * 8)
            c.rect(x0, y0, x0 + 6, y0 + 6, DARK)
            c.rect(x0 + 1, y0 + 1, x0 + 5, y0 + 5, (255, 255, 255))
            if on:
                c.line(x0 + 1.5, y0 + 3, x0 + 2.7, y0 + 4.5, 1.2, BLUE)
                c.line(x0 + 2.7, y0 + 4.5, x0 + 5, y0 + 1.3, 1.2, BLUE)
        return c.flattened().side_by_side(c.mask())
    out[6014] = (boxes((True, True, True, True)), False)
    out[6015] = (boxes((False, False, False, False)), False)
    out[6016] = (boxes((True, False, False, True)), False)

    # 6017/6018: the recording lamp, dark and lit, 12x12 with their own transparency.
    c = clear(12, 12)
    c.ellipse(6, 6, 5, 5, (92, 30, 28))
    c.ellipse(5, 5, 1.5, 1.5, (140, 70, 66))
    out[6017] = (c, True)
    c = clear(12, 12)
    c.ellipse(6, 6, 5.6, 5.6, (255, 120, 100, 110))
    c.ellipse(6, 6, 5, 5, (236, 32, 24))
    c.ellipse(4.8, 4.8, 1.6, 1.6, (255, 200, 190))
    out[6018] = (c, True)

    # 6020/6021: Windows-menu icon of a shown and of a hidden torn-off window.
    c = clear(16, 16)
    webcam(c, 8, 8, 15)
    out[6020] = (c, True)
    c = clear(16, 16)
    webcam(c, 8, 8, 15, body=(176, 180, 188))
    for i, p in enumerate(c.px):
        p[3] = p[3] * 6 // 10
    out[6021] = (c, True)

    # 6022/6023 green: the mark of a new entry in the NewCams menu.
    c = clear(12, 12)
    c.ellipse(6, 6, 4.5, 4.5, GREEN)
    c.ellipse(5, 5, 1.5, 1.5, (170, 230, 180))
    out[6022] = (c.flattened(), False)
    out[6023] = (c.mask(), False)

    return out


def main():
    for number, (canvas, alpha) in sorted(pictures().items()):
        with open(os.path.join(HERE, "%d.png" % number), "wb") as f:
            f.write(canvas.png(alpha))


if __name__ == "__main__":
    main()
