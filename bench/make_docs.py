"""usage: bench/make_docs.py OUTDIR [--axes] [--no-large]

Writes the benchmark documents into OUTDIR (made if missing; a document
already there is kept, not written again) and prints each with its size.
bench/run.sh writes them into build/bench/.

  small.pdf      the four-page sample (text, shapes, colour)
  text200.pdf    200 Letter pages of running text
  images20mb.pdf 8 Letter pages, each one 1000 x 900 RGB image (about 20 MB),
                 stored raw and FlateDecode in turn
  scans8jpeg.pdf 8 Letter pages, each a JPEG scan of a page of text200.pdf at
                 150 dpi (1275 x 1650, DCTDecode), made with Ghostscript when
                 it is there (left out otherwise)

With --axes, also the documents of the two axes of the kept-open comparison:

  sizeNmb.pdf    N = 1, 20, 100, 300: Letter pages each covered by one raw
                 512 x 341 RGB image of noise (half a megabyte a page), as many
                 pages as make N MB; every page is the same
  textN.pdf      N = 10, 100, 1000, 10000: Letter pages of 24 lines of text

--no-large leaves out size100mb.pdf, size300mb.pdf and text10000.pdf.
  -h, --help   this text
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


def text_pages(count):
    # Lines drawn from a fixed pool: ten thousand pages are written in a second or two.
    rng = random.Random(count)
    pool = [" ".join(rng.choice(WORDS) for _ in range(14)) for _ in range(256)]
    pages = []
    for n in range(count):
        c = "BT /F1 16 Tf 54 740 Td (Section %d) Tj ET\nBT /F1 10 Tf 13 TL 54 710 Td\n" % (n + 1)
        c += "".join("(%s) '\n" % pool[(n * 7 + i) & 255] for i in range(24))
        c += "ET\nBT /F1 9 Tf 290 30 Td (%d) Tj ET\n" % (n + 1)
        pages.append((612, 792, c))
    return document(pages)


IMAGE_WIDTH, IMAGE_HEIGHT = 512, 341


def write_image_document(target, megabytes):
    """Streams the document to target: one raw image of noise on every page,
    as many pages as make about megabytes MB, without holding it in memory."""
    pixels = random.Random(512).randbytes(IMAGE_WIDTH * IMAGE_HEIGHT * 3)
    image = stream(pixels, "/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB "
                           "/BitsPerComponent 8 " % (IMAGE_WIDTH, IMAGE_HEIGHT))
    contents = stream(b"q 612 0 0 792 0 0 cm /Im1 Do Q\n")
    count = max(1, round(megabytes * 1048576 / (len(image) + 300)))
    offsets = []
    with open(target + ".part", "wb") as f:
        def put(body):
            offsets.append(f.tell())
            f.write(b"%d 0 obj\n" % len(offsets) + body + b"\nendobj\n")
        f.write(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
        put(b"<< /Type /Catalog /Pages 2 0 R >>")
        kids = b" ".join(b"%d 0 R" % (3 + 3 * n) for n in range(count))
        put(b"<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, count))
        for n in range(count):
            page = 3 + 3 * n
            put(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R "
                b"/Resources << /XObject << /Im1 %d 0 R >> >> >>" % (page + 1, page + 2))
            put(contents)
            put(image)
        xref = f.tell()
        f.write(b"xref\n0 %d\n0000000000 65535 f \n" % (len(offsets) + 1))
        f.write(b"".join(b"%010d 00000 n \n" % off for off in offsets))
        f.write(b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(offsets) + 1, xref))
    os.replace(target + ".part", target)


def jpeg_size(data):
    """Width and height from the first start-of-frame marker of a JPEG."""
    at = 2
    while at + 9 < len(data):
        if data[at] != 0xFF:
            raise ValueError("not a JPEG marker")
        marker, length = data[at + 1], int.from_bytes(data[at + 2:at + 4], "big")
        if marker in (0xC0, 0xC1, 0xC2):
            return int.from_bytes(data[at + 7:at + 9], "big"), int.from_bytes(data[at + 5:at + 7], "big")
        at += 2 + length
    raise ValueError("no start of frame")


def write_jpeg_scans(target, text_pdf):
    """8 pages of text_pdf rendered to JPEG by Ghostscript, each a page of its own; False without gs."""
    import shutil
    import subprocess
    import tempfile
    if not shutil.which("gs"):
        return False
    with tempfile.TemporaryDirectory() as scratch:
        subprocess.run(["gs", "-q", "-dBATCH", "-dNOPAUSE", "-sDEVICE=jpeg", "-r150", "-dJPEGQ=80",
                        "-dFirstPage=1", "-dLastPage=8", "-o", os.path.join(scratch, "p%02d.jpg"), text_pdf],
                       check=True)
        scans = [open(os.path.join(scratch, "p%02d.jpg" % (n + 1)), "rb").read() for n in range(8)]
    offsets = []
    with open(target + ".part", "wb") as f:
        def put(body):
            offsets.append(f.tell())
            f.write(b"%d 0 obj\n" % len(offsets) + body + b"\nendobj\n")
        f.write(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
        put(b"<< /Type /Catalog /Pages 2 0 R >>")
        kids = b" ".join(b"%d 0 R" % (3 + 3 * n) for n in range(len(scans)))
        put(b"<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, len(scans)))
        for n, jpeg in enumerate(scans):
            page = 3 + 3 * n
            width, height = jpeg_size(jpeg)
            put(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R "
                b"/Resources << /XObject << /Im1 %d 0 R >> >> >>" % (page + 1, page + 2))
            put(stream(b"q 612 0 0 792 0 0 cm /Im1 Do Q\n"))
            put(stream(jpeg, "/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB "
                             "/BitsPerComponent 8 /Filter /DCTDecode " % (width, height)))
        xref = f.tell()
        f.write(b"xref\n0 %d\n0000000000 65535 f \n" % (len(offsets) + 1))
        f.write(b"".join(b"%010d 00000 n \n" % off for off in offsets))
        f.write(b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(offsets) + 1, xref))
    os.replace(target + ".part", target)
    return True


SIZES = (1, 20, 100, 300)
PAGE_COUNTS = (10, 100, 1000, 10000)
LARGE = ("size100mb.pdf", "size300mb.pdf", "text10000.pdf")


def command_line(args):
    """OUTDIR and the options; a mistake on the command line exits 2."""
    if any(a in ("-h", "--help") for a in args):
        print(__doc__.strip())
        sys.exit(0)
    for a in args:
        if a.startswith("-") and a not in ("--axes", "--no-large"):
            sys.stderr.write("make_docs: unknown option %s (see bench/make_docs.py --help)\n" % a)
            sys.exit(2)
    folders = [a for a in args if not a.startswith("-")]
    if len(folders) != 1:
        sys.stderr.write("make_docs: give one OUTDIR (see bench/make_docs.py --help)\n")
        sys.exit(2)
    return args


def main(args):
    outdir = [a for a in args if not a.startswith("-")][0]
    os.makedirs(outdir, exist_ok=True)
    made = [("small.pdf", make_sample.sample), ("text200.pdf", text200), ("images20mb.pdf", images20mb)]
    if "--axes" in args:
        made += [("size%dmb.pdf" % n, None) for n in SIZES]
        made += [("text%d.pdf" % n, (lambda n=n: text_pages(n))) for n in PAGE_COUNTS]
    if "--no-large" in args:
        made = [m for m in made if m[0] not in LARGE]
    for name, make in made:
        target = os.path.join(outdir, name)
        if not os.path.exists(target):
            if make is None:
                write_image_document(target, int(name[4:-6]))
            else:
                with open(target + ".part", "wb") as f:
                    f.write(make())
                os.replace(target + ".part", target)
        print("%-16s %6.1f MB" % (name, os.path.getsize(target) / 1048576))
    scans = os.path.join(outdir, "scans8jpeg.pdf")
    if os.path.exists(scans) or write_jpeg_scans(scans, os.path.join(outdir, "text200.pdf")):
        print("%-16s %6.1f MB" % ("scans8jpeg.pdf", os.path.getsize(scans) / 1048576))


if __name__ == "__main__":
    main(command_line(sys.argv[1:]))
