#!/usr/bin/python3
"""Writes the seed corpus of fuzz/fuzz_ccitt.cpp into fuzz/corpus/fuzz_ccitt/.

Usage: make_ccitt_seeds.py REPOSITORY_ROOT
Each seed starts with the four parameter bytes the target reads (see the comment at the
top of fuzz/fuzz_ccitt.cpp), followed by a small image coded by libtiff's encoders
(Pillow's TIFF writer and tiffcp).
"""
import os
import random
import subprocess
import sys
import tempfile

from PIL import Image, ImageDraw, TiffImagePlugin

root = sys.argv[1]
out = os.path.join(root, "fuzz", "corpus", "fuzz_ccitt")
os.makedirs(out, exist_ok=True)
tmp = tempfile.mkdtemp()
rng = random.Random(11)
TiffImagePlugin.STRIP_SIZE = 1 << 30

K_INDEX = {-1: 0, 0: 1, 1: 2, 4: 3}


def params(k, columns, rows=0, eol=False, align=False, eob=True, black_is_1=True):
    flags = K_INDEX[k] | eol << 2 | align << 3 | eob << 4 | black_is_1 << 5
    value = columns + 3
    return bytes([flags, value >> 8, value & 0xFF, rows])


def image(width, height):
    im = Image.new("1", (width, height), 1)
    draw = ImageDraw.Draw(im)
    draw.text((2, 1), "Fax 42", fill=0)
    for _ in range(6):
        x, y = rng.randrange(width), rng.randrange(height)
        draw.rectangle((x, y, x + rng.randrange(1, 20), y + rng.randrange(1, 4)), fill=0)
    return im


def strip(path):
    t = Image.open(path)
    with open(path, "rb") as f:
        f.seek(t.tag_v2[273][0])
        return f.read(t.tag_v2[279][0])


def coded(im, how):
    path = os.path.join(tmp, how.replace(":", "_") + ".tif")
    if how in ("group4", "group3", "tiff_ccitt"):
        im.save(path, compression=how)
    else:
        source = os.path.join(tmp, "source.tif")
        im.save(source, compression="group4")
        subprocess.run(["tiffcp", "-c", how, source, path], check=True)
    return strip(path)


def put(name, data):
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)


im = image(121, 24)
w, h = im.size
put("g4", params(-1, w) + coded(im, "group4"))
put("g4-rows", params(-1, w, h, eob=False) + coded(im, "group4"))
put("g3-1d", params(0, w, h, eol=True, eob=False) + coded(im, "group3"))
put("g3-2d", params(4, w, eol=True) + coded(im, "g3:2d"))
put("g3-2d-fill", params(1, w, h, eol=True, align=True, eob=False) + coded(im, "g3:2d:fill"))
put("mh", params(0, w, h, align=True, eob=False) + coded(im, "tiff_ccitt"))
wide = image(1800, 3)
put("g4-wide", params(-1, 1800) + coded(wide, "group4"))
