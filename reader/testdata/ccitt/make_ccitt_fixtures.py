#!/usr/bin/python3
"""Writes bi-level images coded by libtiff's fax encoders, with their pixels.

Usage: make_ccitt_fixtures.py OUTDIR

For every case NAME it writes NAME.dict (the stream dictionary a PDF would carry for the
data: the filter and its DecodeParms), NAME.bin (the coded strip, read back through the
StripOffsets and StripByteCounts tags) and NAME.expected (the rows a decoder gives: 1 bit
per pixel, most significant first, each row padded to a byte with black bits).
Encoders: Pillow's TIFF writer ("group4", "group3", "tiff_ccitt") and tiffcp
(g3:1d, g3:2d with and without fill bits, g4). The "_pdf" cases go through a PDF
instead: tiff2pdf writes the image object with its DecodeParms, and the rows expected
are what mutool decodes from it.
"""
import atexit
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

from PIL import Image, ImageDraw, ImageFont, TiffImagePlugin

OUT = sys.argv[1]
os.makedirs(OUT, exist_ok=True)
TMP = tempfile.mkdtemp()
atexit.register(shutil.rmtree, TMP, True)
rng = random.Random(2026)
TiffImagePlugin.STRIP_SIZE = 1 << 30  # one strip per image: a PDF image is one coded block


def image_from_runs(width, rows):
    """rows: lists of run lengths, alternating white and black, white first."""
    im = Image.new("1", (width, len(rows)), 0)
    px = im.load()
    for y, runs in enumerate(rows):
        x, white = 0, True
        for run in runs:
            for i in range(x, min(x + run, width)):
                px[i, y] = 255 if white else 0
            x += run
            white = not white
    return im


def random_runs(width, height, lengths):
    rows = []
    for _ in range(height):
        runs, total = [], 0
        while total < width:
            run = lengths()
            runs.append(run)
            total += run
        rows.append(runs)
    return image_from_runs(width, rows)


def text_page():
    """A page of text at 200 dpi with a few specks, as a scanner gives."""
    im = Image.new("L", (1700, 700), 255)
    draw = ImageDraw.Draw(im)
    font = ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", 28)
    words = ("facsimile transmission of the signed contract page two of seven received "
             "pursuant to the agreement dated fourteenth December").split()
    y = 40
    while y < 640:
        line = " ".join(rng.choice(words) for _ in range(14))
        draw.text((80, y), line, font=font, fill=0)
        y += 44
    draw.rectangle((60, 20, 1640, 680), outline=0, width=3)
    for _ in range(300):
        x, y = rng.randrange(1700), rng.randrange(700)
        draw.point((x, y), fill=0)
    return im.point(lambda v: 255 if v > 128 else 0).convert("1", dither=Image.NONE)


def dithered(width, height):
    """A gradient with noise, Floyd-Steinberg dithered: short runs everywhere."""
    im = Image.new("L", (width, height))
    im.putdata([min(255, max(0, (x * 255) // width + rng.randint(-40, 40)))
                for y in range(height) for x in range(width)])
    return im.convert("1")


def drifting_edges(width, height):
    """Edges that move by -3..3 pixels from row to row (every vertical mode), with an
    occasional jump (pass and horizontal modes)."""
    edges = sorted(rng.sample(range(4, width - 4), 12))
    rows = []
    for _ in range(height):
        if rng.random() < 0.1:
            edges[rng.randrange(len(edges))] = rng.randrange(1, width)
        edges = sorted(set(min(width - 1, max(1, e + rng.randint(-3, 3))) for e in edges))
        runs, last = [], 0
        for e in edges:
            runs.append(e - last)
            last = e
        runs.append(width - last)
        rows.append(runs)
    return image_from_runs(width, rows)


def expected_rows(im, black_is_1):
    """The rows a decoder gives for data whose white runs are the image's black pixels
    (see cases()): with BlackIs1 the bits of Pillow's "1" mode (white 1), else their
    inverse; either way padded with the decoder's black bits."""
    width, height = im.size
    raw = im.tobytes()
    stride = (width + 7) // 8
    pad = (0xFF >> (width % 8)) if width % 8 else 0
    out = bytearray()
    for y in range(height):
        row = bytearray(raw[y * stride:(y + 1) * stride])
        if not black_is_1:
            row = bytearray(b ^ 0xFF for b in row)
            row[-1] &= ~pad & 0xFF
        else:
            row[-1] |= pad
        out += row
    return bytes(out)


def strip(path):
    t = Image.open(path)
    offsets, counts = t.tag_v2[273], t.tag_v2[279]
    assert len(offsets) == 1, path
    assert t.tag_v2[262] == 1, "min-is-black expected: " + path
    with open(path, "rb") as f:
        f.seek(offsets[0])
        return f.read(counts[0])


def write(name, params, data, expected):
    with open(os.path.join(OUT, name + ".dict"), "w") as f:
        f.write("<< /Filter /CCITTFaxDecode /DecodeParms << %s >> >>" % params)
    with open(os.path.join(OUT, name + ".bin"), "wb") as f:
        f.write(data)
    with open(os.path.join(OUT, name + ".expected"), "wb") as f:
        f.write(expected)


def cases(name, im):
    width, height = im.size
    columns = "/Columns %d /BlackIs1 true" % width
    size = "%s /Rows %d" % (columns, height)
    base = os.path.join(TMP, name)
    # Pillow writes min-is-black and libtiff codes the zero bits, black there, as white
    # runs: a PDF carries such data with /BlackIs1 true, which gives the pixels back as
    # stored. One case per image reads them with /BlackIs1 false as well.
    coded = {}
    for compression in ("group4", "group3", "tiff_ccitt"):
        path = "%s_%s.tif" % (base, compression)
        im.save(path, compression=compression)
        coded[compression] = strip(path)
    for option in ("g3:1d", "g3:1d:fill", "g3:2d", "g3:2d:fill", "g4"):
        path = "%s_%s.tif" % (base, option.replace(":", "_"))
        subprocess.run(["tiffcp", "-c", option, "-r", str(height), base + "_group4.tif", path],
                       check=True)
        coded[option] = strip(path)
    assert coded["g4"] == coded["group4"], name  # both are libtiff's encoder

    pixels = expected_rows(im, True)
    inverted = expected_rows(im, False)
    # Group 4 ends with an end-of-block code; read up to it, or by Rows alone.
    write(name + "_g4", "/K -1 %s" % size, coded["group4"], pixels)
    write(name + "_g4_rows", "/K -1 %s /EndOfBlock false" % size,
          coded["group4"], pixels)
    write(name + "_g4_white_is_1", "/K -1 /Columns %d" % width, coded["group4"], inverted)
    # Group 3 from libtiff: an EOL before every row, no end-of-block code. A leading EOL
    # makes the decoder expect EOLs even when the parameters do not say so.
    write(name + "_g3_1d", "/K 0 %s /EndOfLine true /EndOfBlock false" % size,
          coded["group3"], pixels)
    write(name + "_g3_1d_noeol", "/K 0 " + columns, coded["g3:1d"], pixels)
    write(name + "_g3_1d_fill",
          "/K 0 %s /EndOfLine true /EncodedByteAlign true /EndOfBlock false" % size,
          coded["g3:1d:fill"], pixels)
    write(name + "_g3_2d", "/K 4 %s /EndOfLine true /EndOfBlock false" % size,
          coded["g3:2d"], pixels)
    write(name + "_g3_2d_eob", "/K 4 %s /EndOfLine true" % columns,
          coded["g3:2d"], pixels)
    write(name + "_g3_2d_fill",
          "/K 2 %s /EndOfLine true /EncodedByteAlign true /EndOfBlock false" % size,
          coded["g3:2d:fill"], pixels)
    # Modified Huffman (TIFF compression 2): no EOLs, every row starts on a byte.
    write(name + "_mh", "/K 0 %s /EncodedByteAlign true /EndOfBlock false" % size,
          coded["tiff_ccitt"], pixels)


def through_pdf(name):
    """The Group 4 TIFF of a case as an image XObject of tiff2pdf, decoded by mutool."""
    pdf = os.path.join(TMP, name + ".pdf")
    subprocess.run(["tiff2pdf", "-o", pdf, os.path.join(TMP, name + "_group4.tif")], check=True)
    objects = subprocess.run(["mutool", "show", "-g", pdf, "grep"], check=True,
                             capture_output=True, text=True).stdout
    line = next(l for l in objects.splitlines() if "/CCITTFaxDecode" in l)
    number = line.split()[0]
    parms = re.search(r"/DecodeParms<<(.*?)>>", line).group(1)
    show = ["mutool", "show", "-b"]
    coded = subprocess.run(show + ["-e", pdf, number], check=True, capture_output=True).stdout
    rows = bytearray(subprocess.run(show + [pdf, number], check=True, capture_output=True).stdout)
    # mutool pads rows with white; our rows are padded with black bits.
    width = int(re.search(r"/Columns (\d+)", parms).group(1))
    assert "/BlackIs1 true" in parms
    stride, pad = (width + 7) // 8, (0xFF >> (width % 8)) if width % 8 else 0
    for end in range(stride - 1, len(rows), stride):
        rows[end] |= pad
    write(name + "_pdf", parms, coded, bytes(rows))


cases("text", text_page())
cases("dither", dithered(517, 120))
cases("edges", drifting_edges(1003, 150))
# Runs of every length code: terminating codes only, make-up codes up to 1728, the
# extended make-up codes up to 2560, and runs that need several make-up codes.
cases("short_runs", random_runs(611, 60, lambda: rng.randint(0, 70)))
cases("long_runs", random_runs(7001, 40, lambda: rng.choice(
    [rng.randint(0, 63), rng.randint(64, 1791), rng.randint(1792, 2623),
     rng.randint(2624, 7001)])))
cases("solid", image_from_runs(9000, [[9000], [0, 9000], [4500, 4500], [0, 1, 8999],
                                      [8999, 1], [2560, 2560, 3880], [2561, 6439]]))
for width in (1, 5, 8, 13):
    cases("narrow%d" % width, random_runs(width, 20, lambda: rng.randint(0, 4)))
for name in ("text", "dither", "long_runs", "narrow13"):
    through_pdf(name)
