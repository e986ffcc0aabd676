#!/usr/bin/python3
"""Writes encoded data made by independent encoders, with the bytes they encode.

Usage: make_filter_fixtures.py OUTDIR

For every case NAME it writes NAME.dict (the stream dictionary that names the filter
and its parameters), NAME.bin (the encoded bytes) and NAME.expected (the decoded
bytes). Encoders: Python's zlib, Pillow's PNG writer, libtiff's tiffcp (LZW and Deflate
with the horizontal predictor), Pillow's PackBits TIFF writer and base64.a85encode.
"""
import base64
import io
import os
import random
import struct
import subprocess
import sys
import tempfile
import zlib

from PIL import Image

OUT = sys.argv[1]
os.makedirs(OUT, exist_ok=True)
rng = random.Random(1234)


def write(name, dict_text, encoded, expected):
    with open(os.path.join(OUT, name + ".dict"), "w") as f:
        f.write(dict_text)
    with open(os.path.join(OUT, name + ".bin"), "wb") as f:
        f.write(encoded)
    with open(os.path.join(OUT, name + ".expected"), "wb") as f:
        f.write(expected)


def sample_data(n):
    """Text-like data with repeats and a stretch of noise, so every block kind shows."""
    words = [b"stream", b"endobj", b"0 0 R", b"/Type", b"\x00\x01\x02", b"BT ET", b"q Q"]
    out = bytearray()
    while len(out) < n:
        if rng.random() < 0.05:
            out += bytes(rng.getrandbits(8) for _ in range(rng.randint(1, 300)))
        else:
            out += rng.choice(words) + b" "
    return bytes(out[:n])


# Flate: levels and strategies, flushes between blocks, trailer cut off.
data = sample_data(200000)
for level in (0, 1, 6, 9):
    for strategy in (zlib.Z_DEFAULT_STRATEGY, zlib.Z_FILTERED, zlib.Z_HUFFMAN_ONLY,
                     zlib.Z_RLE, zlib.Z_FIXED):
        c = zlib.compressobj(level, zlib.DEFLATED, 15, 9, strategy)
        write("flate_l%d_s%d" % (level, strategy), "<< /Filter /FlateDecode >>",
              c.compress(data) + c.flush(), data)
c = zlib.compressobj(6)
parts = [c.compress(data[:50000]), c.flush(zlib.Z_SYNC_FLUSH), c.compress(data[50000:120000]),
         c.flush(zlib.Z_FULL_FLUSH), c.compress(data[120000:]), c.flush()]
write("flate_flushes", "<< /Filter /FlateDecode >>", b"".join(parts), data)
small_window = zlib.compressobj(9, zlib.DEFLATED, 9)
write("flate_window9", "<< /Filter /Fl >>", small_window.compress(data) + small_window.flush(), data)
write("flate_no_adler", "<< /Filter /FlateDecode >>", zlib.compress(data, 9)[:-4], data)
write("flate_empty", "<< /Filter /FlateDecode >>", zlib.compress(b""), b"")


# PNG predictors: IDAT is Flate data with a filter tag per row (Predictor 15).
def png_case(name, image, colors, bits, raw):
    buf = io.BytesIO()
    image.save(buf, format="PNG", optimize=False)
    png = buf.getvalue()
    pos, idat = 8, b""
    while pos < len(png):
        length, kind = struct.unpack(">I4s", png[pos:pos + 8])
        if kind == b"IDAT":
            idat += png[pos + 8:pos + 8 + length]
        pos += 12 + length
    write(name, "<< /Filter /FlateDecode /DecodeParms << /Predictor 15 /Columns %d /Colors %d "
          "/BitsPerComponent %d >> >>" % (image.size[0], colors, bits), idat, raw)


def gradient(mode, w, h):
    im = Image.new(mode, (w, h))
    px = im.load()
    for y in range(h):
        for x in range(w):
            if mode == "RGB":
                px[x, y] = ((x * 7 + y) % 256, (y * 5) % 256, rng.getrandbits(8) if x % 9 == 0 else x % 256)
            elif mode == "RGBA":
                px[x, y] = (x % 256, y % 256, (x * y) % 256, 255 - x % 200)
            elif mode == "L":
                px[x, y] = (x * y + rng.getrandbits(3)) % 256
            elif mode == "I;16":
                px[x, y] = (x * 611 + y * 97 + rng.getrandbits(6)) % 65536
            elif mode == "1":
                px[x, y] = 255 if ((x // 3 + y) % 3 == 0 or rng.random() < 0.1) else 0
    return im


im = gradient("RGB", 67, 41)
png_case("png_rgb8", im, 3, 8, im.tobytes())
im = gradient("RGBA", 33, 29)
png_case("png_rgba8", im, 4, 8, im.tobytes())
im = gradient("L", 101, 17)
png_case("png_gray8", im, 1, 8, im.tobytes())
im = gradient("I;16", 45, 23)
png_case("png_gray16", im, 1, 16, im.tobytes("raw", "I;16B"))
im = gradient("1", 77, 19)
png_case("png_gray1", im, 1, 1, im.tobytes())


# TIFF: LZW and Deflate with the horizontal predictor, one strip, through tiffcp.
def tiff_strip(path):
    with Image.open(path) as t:
        offsets = t.tag_v2[273]
        counts = t.tag_v2[279]
    with open(path, "rb") as f:
        blob = f.read()
    return b"".join(blob[o:o + n] for o, n in zip(offsets, counts))


def tiff_case(name, image, colors, bits, raw, compression, big_endian):
    with tempfile.TemporaryDirectory() as tmp:
        src, dst = os.path.join(tmp, "in.tif"), os.path.join(tmp, "out.tif")
        image.save(src, format="TIFF")
        args = ["tiffcp", "-c", compression, "-r", "100000"]
        if big_endian:
            args.append("-B")
        subprocess.run(args + [src, dst], check=True)
        strip = tiff_strip(dst)
    if compression.startswith("lzw"):
        filt = "/LZWDecode"
    else:
        filt = "/FlateDecode"
    write(name, "<< /Filter %s /DecodeParms << /Predictor 2 /Columns %d /Colors %d "
          "/BitsPerComponent %d >> >>" % (filt, image.size[0], colors, bits), strip, raw)


im = gradient("RGB", 150, 60)
tiff_case("tiff_lzw_rgb8", im, 3, 8, im.tobytes(), "lzw:2", False)
tiff_case("tiff_zip_rgb8", im, 3, 8, im.tobytes(), "zip:2", False)
im = gradient("L", 300, 90)
tiff_case("tiff_lzw_gray8", im, 1, 8, im.tobytes(), "lzw:2", False)
im = gradient("I;16", 120, 40)
tiff_case("tiff_lzw_gray16", im, 1, 16, im.tobytes("raw", "I;16B"), "lzw:2", True)
tiff_case("tiff_zip_gray16", im, 1, 16, im.tobytes("raw", "I;16B"), "zip:2", True)
# LZW without a predictor over a long text: the table fills and is cleared many times.
text = sample_data(120000)
im = Image.frombytes("L", (1000, 120), text)
tiff_case("tiff_lzw_plain", im, 1, 8, text, "lzw", False)
with open(os.path.join(OUT, "tiff_lzw_plain.dict"), "w") as f:
    f.write("<< /Filter /LZWDecode >>")

# RunLength: PackBits from Pillow's TIFF writer.
im = Image.frombytes("L", (500, 40), bytes(
    (b if i % 97 < 60 else (i // 13) % 256) for i, b in enumerate(sample_data(20000))))
buf = io.BytesIO()
im.save(buf, format="TIFF", compression="packbits")
with tempfile.NamedTemporaryFile(suffix=".tif", delete=False) as t:
    t.write(buf.getvalue())
write("runlength_packbits", "<< /Filter /RunLengthDecode >>", tiff_strip(t.name) + b"\x80",
      im.tobytes())
os.unlink(t.name)

# ASCII85: drop the leading "<~", keep "~>"; ASCIIHex from bytes.hex().
for n in (0, 1, 2, 3, 4, 5, 1000, 4099):
    blob = bytes(rng.getrandbits(8) for _ in range(n)) + b"\x00" * (n % 9)
    enc = base64.a85encode(blob, adobe=True, wrapcol=70)[2:]
    write("a85_%d" % n, "<< /Filter /ASCII85Decode >>", enc, blob)
    write("ahx_%d" % n, "<< /Filter /ASCIIHexDecode >>", (blob.hex().upper() + ">").encode(), blob)
# A chain: ASCII85 over Flate.
write("chain_a85_flate", "<< /Filter [/A85 /Fl] >>",
      base64.a85encode(zlib.compress(data[:30000]), adobe=True)[2:], data[:30000])
