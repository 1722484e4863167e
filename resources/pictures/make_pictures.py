#!/usr/bin/env python3
"""Draws the program's fixed pictures and writes them as PNG files named by number.

Run it from anywhere: python3 resources/pictures/make_pictures.py
The outputs are committed; the build decodes every PNG file here into the program
(oculora_pack_pictures), which finds each as ":/pictures/<file>".

Colour icons (cicn<number>.png) are drawn by colour_icons() with their own
transparency; the program looks a colour icon up by its number, so a new one needs
only its drawing here.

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


YELLOW = (236, 190, 60)
WHITE = (255, 255, 255)


def plus_badge(c, cx, cy, r=3.6):
    c.ellipse(cx, cy, r, r, GREEN)
    c.rect(cx - r * 0.6, cy - 0.7, cx + r * 0.6, cy + 0.7, WHITE)
    c.rect(cx - 0.7, cy - r * 0.6, cx + 0.7, cy + r * 0.6, WHITE)


def pencil(c, ax, ay, bx, by):
    c.line(ax, ay, bx, by, 3.0, (222, 150, 40))
    c.line(bx, by, bx + (bx - ax) * 0.18, by + (by - ay) * 0.18, 1.6, DARK)
    c.line(ax, ay, ax - (bx - ax) * 0.12, ay - (by - ay) * 0.12, 3.0, RED)


def arrow_head(c, tip_x, tip_y, dx, dy, size, color):
    """A filled triangle pointing along (dx, dy) with its tip at (tip_x, tip_y)."""
    ln = math.hypot(dx, dy)
    ux, uy = dx / ln, dy / ln
    bx, by = tip_x - ux * size, tip_y - uy * size
    px, py = -uy * size * 0.6, ux * size * 0.6
    c.polygon([(tip_x, tip_y), (bx + px, by + py), (bx - px, by - py)], color)


def folder(c, x0, y0, x1, y1, color=YELLOW):
    c.round_rect(x0, y0, x0 + (x1 - x0) * 0.45, y0 + 3, 1, color)
    c.round_rect(x0, y0 + 1.5, x1, y1, 1.2, color)
    c.rect(x0 + 0.8, y0 + 3.2, x1 - 0.8, y0 + 4, (250, 220, 130))


def colour_icons():
    out = {}

    # 128: a new webcam (the new-webcam button and the new-webcam dialog).
    c = clear(16, 16)
    webcam(c, 7, 8, 15)
    plus_badge(c, 12, 12)
    out[128] = c

    # 129: a webcam link file, the library lists' row icon.
    c = clear(16, 16)
    c.polygon([(2.5, 0.5), (10.5, 0.5), (13.5, 3.5), (13.5, 15.5), (2.5, 15.5)], GREY)
    c.polygon([(3.5, 1.5), (10, 1.5), (12.5, 4), (12.5, 14.5), (3.5, 14.5)], WHITE)
    webcam(c, 8, 9, 10)
    out[129] = c

    # 131: edit a webcam.
    c = clear(16, 16)
    webcam(c, 7, 8, 15)
    pencil(c, 14.5, 6.5, 8.5, 13.5)
    out[131] = c

    # 132: tear a webcam off into a window of its own.
    c = clear(16, 16)
    c.round_rect(0.5, 4.5, 10.5, 14.5, 1.2, (150, 160, 176))
    c.rect(1.5, 7, 9.5, 13.5, WHITE)
    c.round_rect(5.5, 1.5, 15.5, 11.5, 1.2, BLUE)
    c.rect(6.5, 4, 14.5, 10.5, (214, 230, 248))
    c.line(8, 9, 12.5, 4.8, 1.4, DARK)
    arrow_head(c, 14, 3.3, 1, -1, 4, DARK)
    out[132] = c

    # 134: the torn-off window's resize corner: grip lines for the black status strip.
    c = clear(16, 16)
    for k in (4, 8, 12):
        c.line(15, 15 - k, 15 - k, 15, 1.2, (200, 200, 200))
    out[134] = c

    # 135: the refresh-rate menu, two turning arrows.
    c = clear(16, 16)
    c.shape(lambda x, y: 4.2 ** 2 <= (x - 8) ** 2 + (y - 8) ** 2 <= 6.2 ** 2 and not (abs(y - 8) < 1.6 and x > 8)
            and not (abs(y - 8) < 1.6 and x < 8), GREEN)
    arrow_head(c, 13.2, 10.6, 0, 1, 4.2, GREEN)
    arrow_head(c, 2.8, 5.4, 0, -1, 4.2, GREEN)
    out[135] = c

    # 137: the site links of the picture address: a globe with a link arrow.
    c = clear(16, 16)
    c.ellipse(7.5, 8.5, 6.5, 6.5, BLUE)
    c.shape(lambda x, y: abs(((x - 7.5) / 2.8) ** 2 + ((y - 8.5) / 6.5) ** 2 - 1) < 0.25, (200, 222, 248))
    c.rect(1.5, 7.9, 13.5, 9.1, (200, 222, 248))
    c.line(9, 7, 14, 2, 1.6, DARK)
    arrow_head(c, 15.3, 0.7, 1, -1, 4.5, DARK)
    out[137] = c

    # 138: the movie file of a recording: a strip of film.
    c = clear(16, 16)
    c.round_rect(0.5, 2.5, 15.5, 13.5, 1, DARK)
    for x in (1.5, 4.5, 7.5, 10.5, 13.5):
        c.rect(x, 3.3, x + 1.2, 4.5, WHITE)
        c.rect(x, 11.5, x + 1.2, 12.7, WHITE)
    c.rect(2, 5.5, 7.5, 10.5, (90, 150, 220))
    c.rect(8.5, 5.5, 14, 10.5, (90, 150, 220))
    out[138] = c

    # 139: the compression of a movie, 14x14: two jaws pressing a block.
    c = clear(14, 14)
    c.rect(0.5, 0.5, 13.5, 3, DARK)
    c.rect(0.5, 11, 13.5, 13.5, DARK)
    c.rect(3, 4, 11, 10, (90, 150, 220))
    arrow_head(c, 7, 4.2, 0, 1, 3, YELLOW)
    arrow_head(c, 7, 9.8, 0, -1, 3, YELLOW)
    out[139] = c

    # 140: more pictures a movie second (the movie plays faster): two arrows forward.
    c = clear(24, 24)
    arrow_head(c, 12, 12, 1, 0, 10, GREEN)
    arrow_head(c, 21, 12, 1, 0, 10, GREEN)
    out[140] = c

    # 141: fewer pictures a movie second (the movie plays slower): one arrow back.
    c = clear(24, 24)
    arrow_head(c, 5, 12, -1, 0, 10, (200, 120, 40))
    c.rect(12, 9.5, 20, 14.5, (200, 120, 40))
    out[141] = c

    # 142: the floating window's recording light, 7x7.
    c = clear(7, 7)
    c.ellipse(3.5, 3.5, 3.2, 3.2, (220, 30, 30))
    out[142] = c

    # 143: set the webcam as the desktop picture: a monitor.
    c = clear(16, 16)
    c.round_rect(0.5, 1.5, 15.5, 12, 1.2, DARK)
    c.rect(1.8, 2.8, 14.2, 10.7, (90, 150, 220))
    c.polygon([(1.8, 10.7), (6, 6), (9, 9), (11, 7.5), (14.2, 10.7)], GREEN)
    c.ellipse(11.5, 5, 1.4, 1.4, YELLOW)
    c.rect(6.5, 12, 9.5, 14, DARK)
    c.round_rect(4, 14, 12, 15.5, 0.7, DARK)
    out[143] = c

    # 136: submit a new webcam to the maker: a webcam sending an arrow up and away.
    c = clear(16, 16)
    webcam(c, 6.5, 8.5, 14)
    c.line(10.5, 8.5, 13.2, 5.8, 1.6, GREEN)
    arrow_head(c, 15.5, 3.5, 1, -1, 5, GREEN)
    out[136] = c

    # 144: a monitor of the desktop-webcam dialogs, its number written beside it.
    c = clear(16, 16)
    c.round_rect(0.5, 1.5, 15.5, 12, 1.2, DARK)
    c.rect(1.8, 2.8, 14.2, 10.7, (90, 150, 220))
    c.polygon([(1.8, 2.8), (8, 2.8), (1.8, 8)], (130, 178, 232))
    c.rect(6.5, 12, 9.5, 14, DARK)
    c.round_rect(4, 14, 12, 15.5, 0.7, DARK)
    out[144] = c

    # 145: the info line's mark, 14x14.
    c = clear(14, 14)
    c.ellipse(7, 7, 6.5, 6.5, BLUE)
    c.ellipse(7, 3.8, 1.2, 1.2, WHITE)
    c.rect(6, 5.8, 8, 11, WHITE)
    out[145] = c

    # 147: a collapsed info text that goes on; 153: an expanded one folds up. 9x9.
    c = clear(9, 9)
    c.polygon([(0.5, 2), (8.5, 2), (4.5, 7.5)], GREY)
    out[147] = c
    c = clear(9, 9)
    c.polygon([(0.5, 7), (8.5, 7), (4.5, 1.5)], GREY)
    out[153] = c

    # 148: write to the webcam's owner: an envelope.
    c = clear(16, 16)
    c.round_rect(0.5, 3, 15.5, 13.5, 1, (150, 160, 176))
    c.rect(1.5, 4, 14.5, 12.5, WHITE)
    c.line(1.8, 4.5, 8, 9.2, 1.2, (150, 160, 176))
    c.line(14.2, 4.5, 8, 9.2, 1.2, (150, 160, 176))
    out[148] = c

    # 152: the torn-off window's contact button, 14x12: an envelope on the black strip.
    c = clear(14, 12)
    c.round_rect(0.5, 1.5, 13.5, 11, 1, (200, 200, 200))
    c.rect(1.4, 2.4, 12.6, 10.1, WHITE)
    c.line(1.8, 2.8, 7, 7, 1.1, (120, 130, 146))
    c.line(12.2, 2.8, 7, 7, 1.1, (120, 130, 146))
    out[152] = c

    # 154: a new search: a magnifier.
    c = clear(16, 16)
    c.ring(6.5, 6.5, 3.8, 5.6, DARK)
    c.ellipse(6.5, 6.5, 3.8, 3.8, (214, 230, 248))
    c.line(10.5, 10.5, 14.5, 14.5, 2.8, DARK)
    out[154] = c

    # 156: vote for this webcam: a star.
    c = clear(16, 16)
    pts = []
    for i in range(10):
        a = -math.pi / 2 + i * math.pi / 5
        r = 7.5 if i % 2 == 0 else 3.2
        pts.append((8 + r * math.cos(a), 8.4 + r * math.sin(a)))
    c.polygon(pts, YELLOW)
    out[156] = c

    # 157: make a clip of the picture: a small framed picture being dragged.
    c = clear(16, 16)
    c.round_rect(0.5, 2.5, 12.5, 12.5, 1, DARK)
    c.rect(1.7, 3.7, 11.3, 11.3, (90, 150, 220))
    c.polygon([(1.7, 11.3), (5, 7), (8, 9.5), (11.3, 6.5), (11.3, 11.3)], GREEN)
    c.polygon([(9, 8), (15.5, 12.5), (12.6, 13), (14.2, 15.6), (12.8, 16), (11.4, 13.6), (9.4, 15)], WHITE)
    c.polygon([(9.6, 9.2), (14.2, 12.3), (12, 12.6), (13.4, 15.1), (12.9, 15.3), (11.5, 12.9), (9.9, 14)], DARK)
    out[157] = c

    # 259: fit the picture to the view or show it whole: four corners pointing out.
    c = clear(16, 16)
    for sx, sy in ((-1, -1), (1, -1), (-1, 1), (1, 1)):
        tx, ty = 8 + sx * 7, 8 + sy * 7
        c.line(8 + sx * 1.5, 8 + sy * 1.5, tx - sx * 2, ty - sy * 2, 1.5, DARK)
        arrow_head(c, tx, ty, sx, sy, 4.5, DARK)
    out[259] = c

    # 300-303: how a desktop webcam covers its monitor, 32x26: tiled, centred, scaled
    # to fit, or filling it, each a small landscape on the monitor's screen.
    def landscape(c, x0, y0, x1, y1):
        c.rect(x0, y0, x1, y1, (90, 150, 220))
        w, h = x1 - x0, y1 - y0
        c.polygon([(x0, y1), (x0 + w * 0.35, y0 + h * 0.45), (x0 + w * 0.6, y0 + h * 0.7),
                   (x0 + w * 0.78, y0 + h * 0.55), (x1, y1)], GREEN)
        c.ellipse(x0 + w * 0.75, y0 + h * 0.28, max(w, h) * 0.09, max(w, h) * 0.09, YELLOW)

    def desk_monitor():
        c = clear(32, 26)
        c.round_rect(0.5, 0.5, 31.5, 22, 1.5, DARK)
        c.rect(2, 2, 30, 20.5, LIGHT)
        c.rect(13, 22, 19, 24.5, DARK)
        c.round_rect(9, 24.2, 23, 25.8, 0.7, DARK)
        return c

    c = desk_monitor()
    for ty in range(3):
        for tx in range(4):
            x0, y0 = 2 + tx * 7, 2 + ty * 6.2
            landscape(c, x0 + 0.3, y0 + 0.3, min(x0 + 6.7, 30), min(y0 + 5.9, 20.5))
    out[300] = c

    c = desk_monitor()
    landscape(c, 10.5, 7.5, 21.5, 15)
    out[301] = c

    c = desk_monitor()
    landscape(c, 5, 2, 27, 20.5)
    out[302] = c

    c = desk_monitor()
    landscape(c, 2, 2, 30, 20.5)
    out[303] = c

    # 400: the authentication prompt's header: a padlock.
    c = clear(16, 16)
    c.ring(8, 6, 3, 4.6, GREY)
    c.rect(3.4, 6, 4.9, 8, GREY)
    c.rect(11.1, 6, 12.6, 8, GREY)
    c.round_rect(2, 7.5, 14, 15.5, 1.5, YELLOW)
    c.ellipse(8, 10.8, 1.5, 1.5, DARK)
    c.rect(7.4, 11, 8.6, 13.6, DARK)
    out[400] = c

    # 401: a window state: two torn-off windows standing where they were saved.
    c = clear(16, 16)
    c.round_rect(0.5, 0.5, 10.5, 9.5, 1, DARK)
    c.rect(1.3, 2.6, 9.7, 8.7, (214, 230, 248))
    c.round_rect(5.5, 5.5, 15.5, 15.5, 1, BLUE)
    c.rect(6.3, 7.6, 14.7, 14.7, (214, 230, 248))
    c.polygon([(6.3, 14.7), (9, 11), (11, 13), (12.5, 11.5), (14.7, 14.7)], GREEN)
    out[401] = c

    # 402: show a webcam's place in the library: a folder with a pin in it.
    c = clear(16, 16)
    folder(c, 0.5, 4.5, 13.5, 15)
    c.line(10.5, 8, 10.5, 13.5, 1.3, DARK)
    c.ellipse(10.5, 5, 3.4, 3.4, RED)
    c.ellipse(9.4, 3.9, 1, 1, (255, 190, 180))
    out[402] = c

    # 403: the new-folder dialog's header: a folder with a plus.
    c = clear(16, 16)
    folder(c, 0.5, 2.5, 14, 13.5)
    plus_badge(c, 12, 12)
    out[403] = c

    return out


def main():
    for number, (canvas, alpha) in sorted(pictures().items()):
        with open(os.path.join(HERE, "%d.png" % number), "wb") as f:
            f.write(canvas.png(alpha))
    for number, canvas in sorted(colour_icons().items()):
        with open(os.path.join(HERE, "cicn%d.png" % number), "wb") as f:
            f.write(canvas.png(True))


if __name__ == "__main__":
    main()
