#!/usr/bin/python3
"""Writes the seed corpus of fuzz_jpx into fuzz/corpus/fuzz_jpx/: tiny pictures through
opj_compress with the coding options the decoder acts on, as JP2 files and bare
codestreams, and Pillow's JPEG 2000 output.

Usage: make_jpx_fuzz_seeds.py REPOSITORY_ROOT
"""
import io
import os
import subprocess
import sys
import tempfile

from PIL import Image

root = sys.argv[1]
out = os.path.join(root, "fuzz", "corpus", "fuzz_jpx")
os.makedirs(out, exist_ok=True)

SEEDS = {
    "gray.j2k": ("L", ["-n", "2"]),
    "gray97.j2k": ("L", ["-n", "2", "-I", "-r", "4"]),
    "rgb.jp2": ("RGB", ["-n", "2"]),
    "rgb97.jp2": ("RGB", ["-n", "2", "-I"]),
    "tiles.j2k": ("RGB", ["-n", "2", "-t", "8,8", "-d", "1,2", "-T", "1,1"]),
    "layers.j2k": ("L", ["-n", "2", "-r", "8,2,1", "-p", "RPCL", "-SOP", "-EPH"]),
    "cprl.j2k": ("RGB", ["-n", "2", "-r", "4,1", "-p", "CPRL", "-b", "4,4"]),
    "modes.j2k": ("L", ["-n", "2", "-M", "46", "-r", "4,1"]),
    "markers.j2k": ("L", ["-n", "2", "-TLM", "-PLT", "-TP", "R", "-C", "x"]),
    "sub.j2k": ("RGB", ["-n", "1", "-s", "2,1"]),
    # Edge tiles whose lowest level has no area, and deep irreversible data.
    "edge_tiles.j2k": ("RGB", ["-n", "3", "-t", "5,9"]),
    "deep97.j2k": ("I", ["-n", "2", "-I"]),
    # 16-bit samples declared as 12 bits: passes past the subbands' last bit-planes.
    "beyond_precision.j2k": ("I", ["-n", "2", "-F", "13,11,1,12,u"]),
}

with tempfile.TemporaryDirectory() as tmp:
    for name, (mode, options) in SEEDS.items():
        img = Image.new(mode, (13, 11))
        img.putdata([((x * 19 + y * 7) % 256) if mode == "L" else
                     ((x * 4999 + y * 1777) % 65536) if mode == "I" else
                     ((x * 19) % 256, (y * 23) % 256, (x * y * 5) % 256)
                     for y in range(11) for x in range(13)])
        if "-F" in options:
            # Raw big-endian samples, whatever the declared depth.
            src = os.path.join(tmp, "src.raw")
            open(src, "wb").write(b"".join(v.to_bytes(2, "big") for v in img.getdata()))
        else:
            src = os.path.join(tmp, "src." + ("ppm" if mode == "RGB" else "pgm"))
            img.save(src)
        subprocess.run(["opj_compress", "-i", src, "-o", os.path.join(out, name)] + options,
                       check=True, stdout=subprocess.DEVNULL)
    buf = io.BytesIO()
    Image.new("RGB", (9, 7), (200, 40, 90)).save(buf, "JPEG2000")
    open(os.path.join(out, "pillow.jp2"), "wb").write(buf.getvalue())
