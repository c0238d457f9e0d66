"""Writes the benchmark documents into OUTDIR.

  small.pdf      the four-page sample (text, shapes, colour)
  text200.pdf    200 Letter pages of running text
  images20mb.pdf 8 Letter pages, each one 1000 x 900 RGB image (about 20 MB),
                 stored raw and FlateDecode in turn

usage: make_docs.py OUTDIR
"""
import os
import random
import sys
import zlib

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "fixtures"))
sys.path.insert(0, os.path.join(here, "..", "samples"))
from pdfgen import build, document, stream  # noqa: E402
import make_sample  # noqa: E402

WORDS = ("the page image archive viewer engine renders every point into one pixel of a "
         "picture while the reader turns pages quickly through long reports and manuals").split()


def text200():
    rng = random.Random(200)
    pages = []
    for n in range(200):
        c = "BT /F1 16 Tf 54 740 Td (Chapter %d) Tj ET\n" % (n + 1)
        c += "BT /F1 10 Tf 13 TL 54 710 Td\n"
        for _ in range(48):
            c += "(%s) '\n" % " ".join(rng.choice(WORDS) for _ in range(14))
        c += "ET\nBT /F1 9 Tf 290 30 Td (%d) Tj ET\n" % (n + 1)
        pages.append((612, 792, c))
    return document(pages)


def images20mb():
    rng = random.Random(20)
    width, height, count = 1000, 900, 8
    objects = ["<< /Type /Catalog /Pages 2 0 R >>", None]
    kids = []
    for n in range(count):
        # A colour gradient with noise in it: photographs compress about as badly.
        row = bytearray()
        pixels = bytearray()
        noise = rng.randbytes(width * height * 3)
        for y in range(height):
            row = bytearray(width * 3)
            for x in range(width):
                row[3 * x] = (x * 255 // width + n * 30) & 0xFF
                row[3 * x + 1] = y * 255 // height
                row[3 * x + 2] = ((x + y) * 128 // width) & 0xFF
            base = y * width * 3
            for i in range(0, width * 3):
                row[i] ^= noise[base + i] & 0x3F
            pixels += row
        flate = n % 2 == 1
        data = zlib.compress(bytes(pixels), 6) if flate else bytes(pixels)
        page, contents, image = len(objects) + 1, len(objects) + 2, len(objects) + 3
        kids.append("%d 0 R" % page)
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R "
                       "/Resources << /XObject << /Im1 %d 0 R >> /Font << /F1 << /Type /Font /Subtype /Type1 "
                       "/BaseFont /Helvetica >> >> >> >>" % (contents, image))
        objects.append(stream("q 540 0 0 486 36 250 cm /Im1 Do Q\n"
                              "BT /F1 14 Tf 36 200 Td (Image %d of %d, %s) Tj ET\n"
                              % (n + 1, count, "FlateDecode" if flate else "raw")))
        objects.append(stream(data, "/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB "
                                    "/BitsPerComponent 8 %s" % (width, height, "/Filter /FlateDecode " if flate else "")))
    objects[1] = "<< /Type /Pages /Kids [%s] /Count %d >>" % (" ".join(kids), count)
    return build(objects)


def main(outdir):
    os.makedirs(outdir, exist_ok=True)
    for name, make in (("small.pdf", make_sample.sample), ("text200.pdf", text200), ("images20mb.pdf", images20mb)):
        target = os.path.join(outdir, name)
        if not os.path.exists(target):
            with open(target, "wb") as f:
                f.write(make())
        print("%-16s %6.1f MB" % (name, os.path.getsize(target) / 1048576))


if __name__ == "__main__":
    main(sys.argv[1])
