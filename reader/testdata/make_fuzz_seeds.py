#!/usr/bin/python3
"""Writes the seed corpora of the reader's fuzz targets into fuzz/corpus/<target>/.

Usage: make_fuzz_seeds.py REPOSITORY_ROOT
Filter seeds start with the 5 parameter bytes the targets read (predictor, columns,
colours, bits, early change); see reader/testing/fuzz_filter_input.h.
"""
import base64
import io
import os
import random
import struct
import sys
import zlib

from PIL import Image

root = sys.argv[1]
rng = random.Random(7)


def put(target, name, data):
    d = os.path.join(root, "fuzz", "corpus", target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def params(predictor_index, columns, colors, bits_index, early=1):
    return bytes([predictor_index, columns - 1, colors - 1, bits_index, early])


texts = [b"", b"a", b"hello hello hello", bytes(range(256)), b"q 1 0 0 1 0 0 cm BT /F1 12 Tf (x) Tj ET Q\n" * 8,
         bytes(rng.getrandbits(8) for _ in range(300))]

# Flate: levels, strategies, and PNG image data with predictors.
n = 0
for t in texts:
    for level in (0, 1, 9):
        put("fuzz_flate", "z%02d" % n, params(0, 1, 1, 3) + zlib.compress(t, level))
        n += 1
c = zlib.compressobj(6, zlib.DEFLATED, 15, 9, zlib.Z_FIXED)
put("fuzz_flate", "fixed", params(0, 1, 1, 3) + c.compress(texts[4]) + c.flush())
c = zlib.compressobj(6)
put("fuzz_flate", "flush", params(0, 1, 1, 3) + c.compress(texts[4]) + c.flush(zlib.Z_SYNC_FLUSH) +
    c.compress(texts[3]) + c.flush())
for mode, colors, bits_index, w in (("RGB", 3, 3, 9), ("L", 1, 3, 13), ("1", 1, 0, 20)):
    im = Image.new(mode, (w, 5))
    im.putdata([(x * 37) % 256 if mode != "RGB" else ((x * 3) % 256, x % 256, 7)
                for x in range(w * 5)])
    buf = io.BytesIO()
    im.save(buf, format="PNG")
    png, pos, idat = buf.getvalue(), 8, b""
    while pos < len(png):
        length, kind = struct.unpack(">I4s", png[pos:pos + 8])
        if kind == b"IDAT":
            idat += png[pos + 8:pos + 8 + length]
        pos += 12 + length
    put("fuzz_flate", "png_" + mode, params(7, w, colors, bits_index) + idat)
put("fuzz_flate", "tiff2", params(1, 4, 3, 3) + zlib.compress(bytes(range(60))))


# LZW with early change, as the TIFF and PDF writers make it.
def lzw(data, early=1):
    out, acc, nbits = bytearray(), 0, 0

    def emit(code, width):
        nonlocal acc, nbits
        acc = (acc << width) | code
        nbits += width
        while nbits >= 8:
            out.append((acc >> (nbits - 8)) & 0xFF)
            nbits -= 8

    table = {bytes([i]): i for i in range(256)}
    nxt, width = 258, 9
    emit(256, width)
    w = b""
    for ch in data:
        wc = w + bytes([ch])
        if wc in table:
            w = wc
            continue
        emit(table[w], width)
        table[wc] = nxt
        nxt += 1
        if nxt + early > (1 << width) and width < 12:
            width += 1
        if nxt >= 4094:
            emit(256, width)
            table = {bytes([i]): i for i in range(256)}
            nxt, width = 258, 9
        w = bytes([ch])
    if w:
        emit(table[w], width)
    emit(257, width)
    if nbits:
        emit(0, 8 - nbits)
    return bytes(out)


for i, t in enumerate(texts):
    put("fuzz_lzw", "lzw%02d" % i, params(0, 1, 1, 3, 1) + lzw(t))
put("fuzz_lzw", "lzw_early0", params(0, 1, 1, 3, 0) + lzw(texts[4] * 4, 0))
put("fuzz_lzw", "lzw_tiff2", params(1, 5, 3, 3, 1) + lzw(bytes(range(90))))
put("fuzz_lzw", "lzw_png", params(4, 4, 1, 3, 1) + lzw(b"\x02\x01\x01\x01\x01" * 6))

for i, t in enumerate(texts):
    put("fuzz_ascii85", "a85_%02d" % i, base64.a85encode(t, adobe=True, wrapcol=60)[2:])
    put("fuzz_asciihex", "ahx_%02d" % i, t.hex().encode() + b">")
put("fuzz_ascii85", "z", b"zz5l~>")
put("fuzz_asciihex", "odd", b"4 1\n4>")


def packbits(data):
    out, i = bytearray(), 0
    while i < len(data):
        run = 1
        while i + run < len(data) and run < 128 and data[i + run] == data[i]:
            run += 1
        if run > 1:
            out += bytes([257 - run, data[i]])
            i += run
        else:
            j = i
            while j < len(data) and j - i < 128 and (j + 1 >= len(data) or data[j + 1] != data[j]):
                j += 1
            j = max(j, i + 1)
            out += bytes([j - i - 1]) + data[i:j]
            i = j
    return bytes(out + b"\x80")


for i, t in enumerate(texts):
    put("fuzz_runlength", "rl%02d" % i, packbits(t + b"\x00" * 40))

objects = [
    b"1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj",
    b"<< /A [1 2.5 -3 (str\\)ing) <4142> /N#41me true false null] /B << /C 5 0 R >> >>",
    b"4 0 obj << /Length 5 >>\nstream\nhello\nendstream endobj",
    b"4 0 obj << /Length 1 0 R /Filter /AHx >>\nstream\n414243>\nendstream endobj",
    b"4 0 obj << /Length 3 /Filter [/AHx /RL] /DecodeParms [null null] >>\r\nstream\r\n"
    b"02616263>\nendstream",
    b"5 0 obj << /Length 40 /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 2 >> >>\n"
    b"stream\n" + zlib.compress(b"\x02\x01\x02\x02\x01\x01" * 3) + b"\nendstream",
    b"6 0 obj << /Length 99 /Filter 6 0 R >>\nstream\nabc\nendstream",
    b"q BI /W 2 /H 2 /BPC 8 /CS /G ID \x00\xff\x10\x20 EI Q BT (x) Tj ET",
    b"[[[[[[[[[[[[[[[[ 1 ]]]]]]]]]]]]]]]] % comment\n(a(b)c) <4 1> /#",
    b"xref\n0 1\n0000000000 65535 f \ntrailer << /Size 1 /Root 1 0 R >>\nstartxref\n0\n%%EOF",
]
for i, o in enumerate(objects):
    put("fuzz_parser", "obj%02d" % i, o)
