#!/usr/bin/env python3
"""Draws the toolbar, About and splash bitmaps as 16-colour BMP files.

Run by hand when a picture changes: python3 draw_bitmaps.py <folder>.
Pictures are ASCII art; each character is one pixel of the palette below.
"""
import struct
import sys

PALETTE = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
           (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
           (255, 0, 255), (0, 255, 255), (255, 255, 255)]
CH = {'k': 0, 'm': 1, 'G': 2, 'o': 3, 'n': 4, 'p': 5, 'c': 6, '.': 7, 'g': 8, 'r': 9, 'l': 10, 'y': 11,
      'b': 12, 'f': 13, 'a': 14, 'w': 15}
BG, GREY, WHITE = 7, 8, 15


class Canvas:
    def __init__(self, w, h, fill=BG):
        self.w, self.h = w, h
        self.px = [[fill] * w for _ in range(h)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def art(self, x0, y0, rows):
        for y, row in enumerate(rows):
            for x, ch in enumerate(row):
                if ch != ' ':
                    self.set(x0 + x, y0 + y, CH[ch])

    def rect(self, x0, y0, x1, y1, c):
        for y in range(y0, y1):
            for x in range(x0, x1):
                self.set(x, y, c)

    def line(self, x0, y0, x1, y1, c):
        dx, dy = abs(x1 - x0), -abs(y1 - y0)
        sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
        err = dx + dy
        while True:
            self.set(x0, y0, c)
            if x0 == x1 and y0 == y1:
                return
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x0 += sx
            if e2 <= dx:
                err += dx
                y0 += sy

    def ellipse(self, cx, cy, rx, ry, c, fill=None):
        for y in range(cy - ry, cy + ry + 1):
            for x in range(cx - rx, cx + rx + 1):
                d = ((x - cx) / (rx + 0.5)) ** 2 + ((y - cy) / (ry + 0.5)) ** 2
                if d <= 1.0:
                    inner = ((x - cx) / max(rx - 0.5, 0.1)) ** 2 + ((y - cy) / max(ry - 0.5, 0.1)) ** 2
                    if inner > 1.0:
                        self.set(x, y, c)
                    elif fill is not None:
                        self.set(x, y, fill)

    def save(self, path):
        row = ((self.w + 1) // 2 + 3) & ~3
        data = bytearray()
        for y in range(self.h - 1, -1, -1):
            line = bytearray(row)
            for x in range(self.w):
                v = self.px[y][x]
                line[x // 2] |= v << 4 if x % 2 == 0 else v
            data += line
        pal = b''.join(bytes((b, g, r, 0)) for r, g, b in PALETTE)
        off = 14 + 40 + len(pal)
        head = struct.pack('<2sIHHI', b'BM', off + len(data), 0, 0, off)
        info = struct.pack('<IiiHHIIiiII', 40, self.w, self.h, 1, 4, 0, len(data), 2835, 2835, 16, 0)
        with open(path, 'wb') as f:
            f.write(head + info + pal + data)


def strip(icons, size, rows=2, height=None):
    """Enabled icons in row 0, their grey embossed forms in row 1."""
    c = Canvas(size * len(icons) if height is None else height[0], height[1] if height else size * rows)
    for i, icon in enumerate(icons):
        c.art(i * size, 0, icon)
        for y, r in enumerate(icon):
            for x, ch in enumerate(r):
                if ch not in ' .':
                    c.set(i * size + x + 1, size + y + 1, WHITE)
        for y, r in enumerate(icon):
            for x, ch in enumerate(r):
                if ch not in ' .':
                    c.set(i * size + x, size + y, GREY)
    return c


def face(size, rounded):
    c = Canvas(size * 2, size)
    for down in (0, 1):
        x0 = down * size
        c.rect(x0, 0, x0 + size, size, BG)
        hi, lo = (GREY, WHITE) if down else (WHITE, GREY)
        c.rect(x0, 0, x0 + size, 1, 0)
        c.rect(x0, size - 1, x0 + size, size, 0)
        c.rect(x0, 0, x0 + 1, size, 0)
        c.rect(x0 + size - 1, 0, x0 + size, size, 0)
        c.rect(x0 + 1, 1, x0 + size - 1, 2, hi)
        c.rect(x0 + 1, 1, x0 + 2, size - 1, hi)
        c.rect(x0 + 1, size - 2, x0 + size - 1, size - 1, lo)
        c.rect(x0 + size - 2, 1, x0 + size - 1, size - 1, lo)
        if not down:
            c.rect(x0 + 2, size - 3, x0 + size - 2, size - 2, GREY)
            c.rect(x0 + size - 3, 2, x0 + size - 2, size - 2, GREY)
        if rounded:
            for (cx, cy) in ((0, 0), (size - 1, 0), (0, size - 1), (size - 1, size - 1)):
                for dx, dy in ((0, 0), (1 if cx == 0 else -1, 0), (0, 1 if cy == 0 else -1)):
                    c.set(x0 + cx + dx, cy + dy, BG)
                c.set(x0 + cx + (1 if cx == 0 else -1), cy + (1 if cy == 0 else -1), 0)
    return c


NEW = ["  kkkkkkkk      ", "  kwwwwwwkk     ", "  kwwwwwwkwk    ", "  kwwwwwwkkkk   ",
       "  kwwwwwwwwwk   ", "  kwwwwwwwwwk   ", "  kwwwwwwwwwk   ", "  kwwwwwwwwwk   ",
       "  kwwwwwwwwwk   ", "  kwwwwwwwwwk   ", "  kwwwwwwwwwk   ", "  kwwwwwwwwwk   ",
       "  kwwwwwwwwwk   ", "  kkkkkkkkkkk   ", "                ", "                "]
OPEN = ["                ", "          kkk   ", "         k   k k", "              kk",
        " kkk        kkkk", "kyayk           ", "kayaykkkkkkk    ", "kyayayayayak    ",
        "kayayakkkkkkkkkk", "kyayakoooooooook", "kayakoooooooook ", "kyakoooooooook  ",
        "kakoooooooook   ", "kkkkkkkkkkkk    ", "                ", "                "]
SAVE = [" kkkkkkkkkkkkkk ", " kbkwwwwwwwwkbk ", " kbkwwwwwwwwkbk ", " kbkwwwwwwwwkbk ",
        " kbkwwwwwwwwkbk ", " kbkkkkkkkkkkbk ", " kbbbbbbbbbbbbk ", " kbbkkkkkkkkbbk ",
        " kbbkkkkkkwwkbk ", " kbbkkkkkkwwkbk ", " kbbkkkkkkwwkbk ", " kbbkkkkkkkkkbk ",
        "  kkkkkkkkkkkkk ", "                ", "                ", "                "]
DIST = ["                ", "       kk       ", "       kbk      ", "      kkbk      ",
        "      kbbk      ", "     kkbbkk     ", "     kbbbbk     ", "     kbbbbkk    ",
        "    kkbbbbbk    ", "    kbbbbbbk    ", "   kkbbbbbbkk   ", "  kkbbbbbbbbkk  ",
        " kkbbbbbbbbbbkk ", " kkkkkkkkkkkkkk ", "                ", "                "]
FITYX = ["                ", " k              ", " k          r   ", " k       r      ",
         " k    r     r   ", " k       r      ", " k   r   r      ", " k      r       ",
         " k  r r         ", " k     r        ", " k r            ", " k  r           ",
         " k              ", " kkkkkkkkkkkkkk ", "                ", "                "]
FITMODEL = ["                ", " k           bb ", " k         bb   ", " k      r bb    ",
            " k       bb r   ", " k     bb       ", " k   rbb  r     ", " k   bb         ",
            " k  bbr         ", " k bb   r       ", " kbb r          ", " k              ",
            " k              ", " kkkkkkkkkkkkkk ", "                ", "                "]
NONLIN = ["                ", " k        bbbbb ", " k      bb  r   ", " k     b  r     ",
          " k    b r       ", " k   rb         ", " k    b         ", " k   b r        ",
          " k   b          ", " k  b r         ", " kbbb           ", " k r            ",
          " k              ", " kkkkkkkkkkkkkk ", "                ", "                "]
CORR = ["                ", " kkkkkkkkkkkkk  ", " kbbbkr rkg g k ", " kbbbk r kgg  k ",
        " kbbbkr rkg g k ", " kkkkkkkkkkkkk  ", " kr r kbbbkrr k ", " k r  kbbbk  rk ",
        " kr r kbbbkr  k ", " kkkkkkkkkkkkk  ", " kg g kr  rkbbbk", " k gg k rr kbbbk",
        " kg g kr  rkbbbk", " kkkkkkkkkkkkk  ", "                ", "                "]
CLUSTER = ["                ", "                ", "      kkkkkk    ", "      k    k    ",
           "   kkkkk   k    ", "   k   k   k    ", "   k   k kkkkk  ", " kkkk  k k   k  ",
           " k  k  k k   k  ", " k  k  k k  kkk ", " k  k  k k  k k ", " r  r  b G  y y ",
           " r  r  b G  y y ", "                ", "                ", "                "]
SURV = ["                ", " kbbbbb         ", " k    b         ", " k    bbbb      ",
        " k       b      ", " k       bbb    ", " k         b    ", " k         bbb  ",
        " k           b  ", " k           bbb", " k              ", " k              ",
        " k              ", " kkkkkkkkkkkkkk ", "                ", "                "]
BARPIE = ["                ", "         kkk    ", "        krrkk   ", "  kk   krrrkyk  ",
          "  kbk  krrrkyk  ", "  kbk  krrrrkk  ", "  kbk   kkkkk   ", "  kbkkk         ",
          "  kbkbk  kk     ", "  kbkbk  kGk    ", "  kbkbk  kGk    ", "  kbkbkkkkGk    ",
          "  kbkbkbkkGk    ", " kkkkkkkkkkkkkk ", "                ", "                "]
OVERLAY = ["                ", " k              ", " k         rr   ", " k   rr   r  r  ",
           " k  r  r r    r ", " k r    r       ", " kr            ", " k    bb        ",
           " k   b  b    bb ", " k  b    b  b   ", " k b      bb    ", " kb             ",
           " k              ", " kkkkkkkkkkkkkk ", "                ", "                "]
SPIN = ["                ", "       k        ", "       k        ", "       k   r    ",
        "       k  r  r  ", "       k r      ", "   r   k     r  ", "       k        ",
        "      k kk    r ", "  r  k    kk    ", "    k   r   kk  ", "   k          k ",
        "  k             ", "                ", "                ", "                "]
PARETO = ["                ", " k              ", " k r            ", " kkbkr          ",
          " kkbk rr        ", " kkbkkk  rr     ", " kkbkbk    rr   ", " kkbkbk       r ",
          " kkbkbkkk       ", " kkbkbkbk       ", " kkbkbkbkkk     ", " kkbkbkbkbkkk   ",
          " kkbkbkbkbkbkkk ", " kkkkkkkkkkkkkkk", "                ", "                "]
CONTROL = ["                ", " k              ", " krrrrrrrrrrrrr ", " k              ",
           " k      b       ", " k  b  bkb   b  ", " k bkb b  b bkb ", " kgggggggggggggg",
           " kb   bb   bkb  ", " k     b    b   ", " k              ", " krrrrrrrrrrrrr ",
           " k              ", " kkkkkkkkkkkkkk ", "                ", "                "]
CONTOUR = ["                ", "   bbbbbbbbb    ", "  b         bb  ", " b   GGGGG    b ",
           " b  G     GG  b ", "b  G  rrr   G  b", "b  G r   r  G  b", "b  G  rrr  G   b",
           " b  G     G   b ", " b   GGGGG   b  ", "  bb        b   ", "    bbbbbbbb    ",
           "                ", "                ", "                ", "                "]
TERNARY = ["                ", "       kk       ", "       kk       ", "      k  k      ",
           "      k  k      ", "     k r  k     ", "     k    k     ", "    k  r   k    ",
           "    k   r  k    ", "   k  r     k   ", "   k     r  k   ", "  k  r       k  ",
           "  k           k ", " kkkkkkkkkkkkkk ", "                ", "                "]

POINTER = ["k           ", "kk          ", "kwk         ", "kwwk        ", "kwwwk       ", "kwwwwk      ",
           "kwwwwwk     ", "kwwkkkk     ", "kwk kwk     ", "kk  kwk     ", "k    kwk    ", "     kk     "]
HAND = ["    kk      ", "   kwwkk    ", "   kwwkwkk  ", " kkkwwkwkwk ", "kwwkwwkwkwk ", "kwwkwwwwwwk ",
        " kwwwwwwwwk ", "  kwwwwwwwk ", "  kwwwwwwk  ", "   kwwwwwk  ", "    kwwwk   ", "    kkkkk   "]
HELP = ["   kkkkk    ", "  kk   kk   ", " kk     kk  ", " kk     kk  ", "       kk   ", "      kk    ",
        "     kk     ", "     kk     ", "            ", "     kk     ", "     kk     ", "            "]
BRUSH = ["         kk ", "        kbbk", "       kbbk ", "      kbbk  ", "     kbbk   ", "    kbbk    ",
         "   kkkk     ", "  koook     ", " kooook     ", " kook       ", "kook        ", "kk          "]
CROSS = ["     k      ", "     k      ", "     k      ", "     k      ", "            ", "kkkk   kkkk ",
         "            ", "     k      ", "     k      ", "     k      ", "     k      ", "            "]
SCISSORS = ["k         k ", " k       k  ", "  k     k   ", "   k   k    ", "    k k     ", "     k      ",
            "    k k     ", "  kkk kkk   ", " k  k k  k  ", " k  k k  k  ", " k  k k  k  ", "  kk   kk   "]
LASSO = ["   kkkkk    ", " kk     kk  ", "k         k ", "k         k ", "k         k ", " kk     kk  ",
         "   kkkkk    ", "    k       ", "    k       ", "   k        ", "    kk      ", "      k     "]
MAGNIFY = ["  kkkk      ", " k    k     ", "k  aa  k    ", "k a    k    ", "k      k    ", "k      k    ",
           " k    k     ", "  kkkkkk    ", "      kkk   ", "       kkk  ", "        kkk ", "         kk "]
ANNOTATE = ["kkkkkkkkkkk ", "kwwwwwwwwwk ", "kwwwkkwwwwk ", "kwwkwwkwwwk ", "kwwkkkkwwwk ", "kwwkwwkwwwk ",
            "kwwkwwkwwwk ", "kwwwwwwwwwk ", "kkkkwwkkkkk ", "   kwk      ", "   kk       ", "   k        "]
TOOLS = [POINTER, HAND, HELP, BRUSH, CROSS, SCISSORS, LASSO, MAGNIFY, ANNOTATE]

# The figure: a round blue fellow with feet, in seven poses (stand, crouch,
# deeper crouch, rise, leap, tuck, dive).
def figure(pose):
    c = Canvas(32, 32)
    b = CH['b']
    body = {1: (16, 14, 8, 9), 2: (16, 16, 9, 8), 3: (16, 18, 10, 7), 4: (16, 12, 7, 10), 5: (16, 12, 7, 10),
            6: (16, 14, 8, 8), 7: (16, 16, 8, 9)}[pose]
    cx, cy, rx, ry = body
    c.ellipse(cx, cy, rx, ry, b, b)
    c.set(cx - 3, cy - 3, WHITE); c.set(cx + 2, cy - 3, WHITE)
    c.set(cx - 3, cy - 2, 0); c.set(cx + 2, cy - 2, 0)
    for x in range(cx - 2, cx + 3):
        c.set(x, cy + 3, 0)
    if pose in (1, 2, 3):
        c.rect(cx - 7, cy + ry + 1, cx - 1, cy + ry + 3, b); c.rect(cx + 2, cy + ry + 1, cx + 8, cy + ry + 3, b)
    elif pose in (4, 5):
        c.line(cx - 3, cy + ry, cx - 6, 31, b); c.line(cx + 3, cy + ry, cx + 6, 31, b)
        c.line(cx - rx, cy, cx - rx - 4, cy - 8, b); c.line(cx + rx, cy, cx + rx + 4, cy - 8, b)
    elif pose == 6:
        c.rect(cx - 5, cy + ry + 1, cx + 6, cy + ry + 3, b)
    else:
        c.line(cx - rx, cy - 2, cx - rx - 3, cy - 10, b); c.line(cx + rx, cy - 2, cx + rx + 3, cy - 10, b)
    return c


FONT = {  # 5 x 7 capitals for the title
    'Q': ["01110", "10001", "10001", "10001", "10101", "10010", "01101"],
    'O': ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    'B': ["11110", "10001", "10001", "11110", "10001", "10001", "11110"],
}


def title():
    c = Canvas(182, 80)
    c.rect(0, 0, 182, 80, BG)
    scale = 8
    x = 18
    for ch in "QOB":
        for gy, row in enumerate(FONT[ch]):
            for gx, bit in enumerate(row):
                if bit == '1':
                    c.rect(x + gx * scale + 3, 12 + gy * 9 + 3, x + gx * scale + scale + 3, 12 + gy * 9 + 12, GREY)
                    c.rect(x + gx * scale, 12 + gy * 9, x + gx * scale + scale, 12 + gy * 9 + 9, CH['n'])
        x += 6 * scale - 2
    for i, col in enumerate(('r', 'y', 'G', 'b')):
        c.rect(18 + i * 36, 76, 18 + i * 36 + 34, 78, CH[col])
    return c


def balloon():
    c = Canvas(260, 50)
    inside = lambda x, y: ((x - 130) / 127.0) ** 2 + ((y - 21) / 20.0) ** 2 <= 1.0 or (
        36 <= y <= 48 and 30 + (y - 36) * 0 <= x and x <= 60 - (y - 36) * 2 and x >= 60 - (y - 36) * 2 - (48 - y) * 2)
    for y in range(50):
        for x in range(260):
            if inside(x, y):
                edge = any(not inside(x + dx, y + dy) for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
                c.set(x, y, 0 if edge else WHITE)
    return c


def main(out):
    strip([NEW, OPEN], 16, height=(32, 16)).save(f"{out}/FILEBUT.bmp")
    s = Canvas(16, 32)
    s.art(0, 0, SAVE)
    e = strip([SAVE], 16)
    s.px[16:] = e.px[16:]
    s.save(f"{out}/SAVEAS.bmp")
    strip([DIST, FITYX, FITMODEL, NONLIN, CORR, CLUSTER, SURV], 16).save(f"{out}/ANALZBUT.bmp")
    strip([BARPIE, OVERLAY, SPIN, PARETO, CONTROL, CONTOUR, TERNARY], 16).save(f"{out}/GRAPHBUT.bmp")
    for name, w in (("TMTOOLS", 148), ("SMTOOLS", 110)):
        t = strip(TOOLS, 12, height=(w, 32))
        t.save(f"{out}/{name}.bmp")
    face(24, False).save(f"{out}/PLAINBT1.bmp")
    face(24, True).save(f"{out}/ROUNDBTN.bmp")
    face(16, False).save(f"{out}/PLAINBT2.bmp")
    for pose in range(1, 8):
        figure(pose).save(f"{out}/SPLASH{pose}.bmp")
    title().save(f"{out}/QTITLE.bmp")
    balloon().save(f"{out}/WBALLOON.bmp")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else ".")
