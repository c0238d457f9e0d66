"""usage: samples/make_sample.py OUT.pdf

Writes the sample document into OUT.pdf (replacing a file of that name): four
Letter pages of text, shapes and colour. The build makes build/bin/sample.pdf
with it.
  -h, --help   this text
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fixtures"))
from pdfgen import document  # noqa: E402

W, H = 612, 792


def text(x, y, size, line, rgb=(0, 0, 0)):
    line = line.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")
    return "BT %.3f %.3f %.3f rg /F1 %d Tf %d %d Td (%s) Tj ET\n" % (*rgb, size, x, y, line)


def circle(cx, cy, r):
    k = 0.5523 * r  # control distance for a quarter circle
    return ("%.2f %.2f m %.2f %.2f %.2f %.2f %.2f %.2f c %.2f %.2f %.2f %.2f %.2f %.2f c "
            "%.2f %.2f %.2f %.2f %.2f %.2f c %.2f %.2f %.2f %.2f %.2f %.2f c h\n" % (
                cx + r, cy,
                cx + r, cy + k, cx + k, cy + r, cx, cy + r,
                cx - k, cy + r, cx - r, cy + k, cx - r, cy,
                cx - r, cy - k, cx - k, cy - r, cx, cy - r,
                cx + k, cy - r, cx + r, cy - k, cx + r, cy))


PARAGRAPH = [
    "This document shows how a PDF becomes an archive of page images.",
    "Each page is rendered by the engine into a 24-bit picture and",
    "handed to the viewer as one BMP file: sample000.bmp for the first",
    "page, sample001.bmp for the second, and so on.",
    "",
    "At the default setting one point of the page becomes one pixel,",
    "so a Letter page of 612 by 792 points gives 612 by 792 pixels.",
]


def page_text():
    c = "0.10 0.25 0.55 rg 0 %d %d 90 re f\n" % (H - 90, W)
    c += text(54, H - 60, 28, "morvane sample", (1, 1, 1))
    c += text(54, H - 130, 16, "1. Text")
    y = H - 165
    for line in PARAGRAPH:
        c += text(54, y, 12, line)
        y -= 18
    for i, size in enumerate((8, 10, 14, 20, 28)):
        c += text(54, 420 - i * 45, size, "Helvetica at %d points: The quick brown fox" % size)
    c += text(54, 60, 10, "page 1 of 4", (0.4, 0.4, 0.4))
    return c


def page_shapes():
    c = text(54, H - 70, 16, "2. Shapes")
    c += "4 w 0.8 0.1 0.1 RG 0.95 0.75 0.2 rg 72 520 180 120 re B\n"
    c += "0.1 0.5 0.2 rg " + circle(420, 580, 80) + "f\n"
    c += "3 w 0 0 0.6 RG 0.6 0.8 1 rg 100 300 m 250 460 l 330 300 l h B\n"
    c += "1 w 0 0 0 RG\n"
    for i in range(12):
        a = i * math.pi / 6
        c += "%.2f %.2f m %.2f %.2f l S\n" % (440, 360, 440 + 90 * math.cos(a), 360 + 90 * math.sin(a))
    c += "6 w 1 J 0.5 0 0.5 RG 72 180 m 200 260 300 100 540 200 c S\n"
    c += text(54, 60, 10, "page 2 of 4", (0.4, 0.4, 0.4))
    return c


def page_colour():
    c = text(54, H - 70, 16, "3. Colour")
    steps = 24
    width = (W - 108) / steps
    for row, channel in enumerate(("red", "green", "blue", "grey")):
        y = H - 170 - row * 110
        c += text(54, y + 80, 11, channel)
        for i in range(steps):
            v = i / (steps - 1)
            rgb = {"red": (v, 0, 0), "green": (0, v, 0), "blue": (0, 0, v), "grey": (v, v, v)}[channel]
            c += "%.3f %.3f %.3f rg %.2f %d %.2f 70 re f\n" % (*rgb, 54 + i * width, y, width + 0.5)
    for i in range(36):  # a hue wheel of wedges
        a0, a1 = i * math.pi / 18, (i + 1) * math.pi / 18
        h = i / 36 * 6
        x = 1 - abs(h % 2 - 1)
        rgb = [(1, x, 0), (x, 1, 0), (0, 1, x), (0, x, 1), (x, 0, 1), (1, 0, x)][int(h) % 6]
        c += "%.3f %.3f %.3f rg 306 150 m %.2f %.2f l %.2f %.2f l h f\n" % (
            *rgb, 306 + 90 * math.cos(a0), 150 + 90 * math.sin(a0), 306 + 90 * math.cos(a1), 150 + 90 * math.sin(a1))
    c += text(54, 40, 10, "page 3 of 4", (0.4, 0.4, 0.4))
    return c


def page_chart():
    c = text(54, H - 70, 16, "4. A table and a chart")
    rows = [("Quarter", "Pages", "Images"), ("Q1", "1,204", "1,204"), ("Q2", "1,877", "1,877"),
            ("Q3", "2,450", "2,450"), ("Q4", "3,112", "3,112")]
    y = H - 120
    for r, row in enumerate(rows):
        if r % 2 == 0:
            c += "0.92 0.92 0.96 rg 54 %d 300 22 re f\n" % (y - 6)
        for k, cell in enumerate(row):
            c += text(64 + k * 100, y, 12, cell)
        y -= 22
    c += "0.5 w 0 0 0 RG 54 %d 300 110 re S\n" % (y + 16)
    values = [1204, 1877, 2450, 3112]
    colours = [(0.85, 0.3, 0.2), (0.95, 0.6, 0.1), (0.3, 0.6, 0.3), (0.2, 0.4, 0.8)]
    c += "1 w 0 0 0 RG 90 120 m 90 420 l S 90 120 m 540 120 l S\n"
    for i, (v, rgb) in enumerate(zip(values, colours)):
        h = v / 3112 * 280
        c += "%.2f %.2f %.2f rg %d 120 70 %.2f re f\n" % (*rgb, 120 + i * 105, h)
        c += text(135 + i * 105, 100, 11, "Q%d" % (i + 1))
    c += text(54, 60, 10, "page 4 of 4", (0.4, 0.4, 0.4))
    return c


def sample():
    return document([(W, H, page_text()), (W, H, page_shapes()), (W, H, page_colour()), (W, H, page_chart())])


def command_line(args):
    """The one file to write; a mistake on the command line exits 2."""
    if any(a in ("-h", "--help") for a in args):
        print(__doc__.strip())
        sys.exit(0)
    for a in args:
        if a.startswith("-"):
            sys.stderr.write("make_sample: unknown option %s (see samples/make_sample.py --help)\n" % a)
            sys.exit(2)
    if len(args) != 1:
        sys.stderr.write("make_sample: give one OUT.pdf (see samples/make_sample.py --help)\n")
        sys.exit(2)
    return args[0]


if __name__ == "__main__":
    with open(command_line(sys.argv[1:]), "wb") as f:
        f.write(sample())
