#!/usr/bin/python3
"""Makes the image loaders' fixtures with Pillow, cjpeg and tiffcp. Run from this folder."""
import random
import struct
import subprocess
import zlib

from PIL import Image, ImageDraw


def scene(mode, size=(48, 40)):
    rgb = Image.new("RGB", size, "white")
    d = ImageDraw.Draw(rgb)
    d.rectangle([4, 4, 20, 30], fill=(200, 30, 40))
    d.ellipse([18, 8, 44, 34], fill=(30, 90, 200))
    d.line([0, 39, 47, 0], fill=(20, 160, 60), width=3)
    return rgb.convert(mode) if mode != "RGB" else rgb


def noise(size, colors, seed=7):
    r = random.Random(seed)
    im = Image.new("P", size)
    im.putpalette([r.randrange(256) for _ in range(768)])
    im.putdata([r.randrange(colors) for _ in range(size[0] * size[1])])
    return im


def run(*args):
    subprocess.run(args, check=True)


# JPEG: gray, RGB, CMYK (Pillow writes Adobe's inverted CMYK), progressive, through cjpeg.
scene("L").save("gray.jpg", quality=95)
scene("RGB").save("rgb.jpg", quality=95, dpi=(150, 150))
scene("CMYK").save("cmyk.jpg", quality=95)
scene("RGB").save("progressive.jpg", quality=95, progressive=True)
scene("RGB").save("source.ppm")
run("cjpeg", "-quality", "95", "-outfile", "cjpeg.jpg", "source.ppm")
with open("cjpeg.jpg", "rb") as f:
    body = f.read()
with open("leading500.jpg", "wb") as f:
    f.write(b"x" * 500 + body)
with open("leading800.jpg", "wb") as f:
    f.write(b"x" * 800 + body)

# GIF: a palette, a transparent index, interlacing, and noise that drives the codes to 12
# bits with clear codes.
# The loader takes 8-bit LZW codes only: the palettes are padded to 256 entries and one
# pixel uses the last.


def full_palette(im):
    pal = im.getpalette()[:48]
    im.putpalette(pal + [128, 128, 128] * (256 - len(pal) // 3))
    im.putpixel((im.width - 1, 0), 255)
    return im


full_palette(scene("RGB").convert("P", palette=Image.ADAPTIVE, colors=16)).save("palette.gif", optimize=False, interlace=False)
t = full_palette(scene("RGB").convert("P", palette=Image.ADAPTIVE, colors=16))
t.save("transparent.gif", transparency=t.getpixel((0, 0)), optimize=False, interlace=False)
t.save("interlaced.gif", interlace=True, optimize=False)
noise((120, 100), 256).save("noise.gif", optimize=False, interlace=False)

# PNG: every bit depth of gray, RGB 8 and 16, palette with tRNS, alpha, interlacing, and
# data split into many IDAT chunks.
g = scene("L")
for bits in (1, 2, 4):
    levels = (1 << bits) - 1
    raw = bytearray()
    for y in range(g.height):
        row = [round(g.getpixel((x, y)) * levels / 255) for x in range(g.width)]
        acc, n, out = 0, 0, bytearray([0])
        for v in row:
            acc = (acc << bits) | v
            n += bits
            if n == 8:
                out.append(acc)
                acc, n = 0, 0
        if n:
            out.append(acc << (8 - n))
        raw += out
    ihdr = struct.pack(">IIBBBBB", g.width, g.height, bits, 0, 0, 0, 0)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    with open(f"gray{bits}.png", "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(bytes(raw)))
                + chunk(b"IEND", b""))
g.save("gray8.png", dpi=(72.009, 72.009))
g.convert("I;16").point(lambda v: v * 257).save("gray16.png")
scene("RGB").save("rgb8.png")
p = scene("RGB").convert("P", palette=Image.ADAPTIVE, colors=8)
p.save("palette_trns.png", transparency=bytes([255 if i else 0 for i in range(8)]))
rgba = scene("RGBA")
rgba.save("rgba.png")


def write_png(name, im, depth, interlace):
    """An RGB PNG written here: Pillow writes neither 16-bit RGB nor interlaced files."""
    w, h = im.size
    px = im.load()

    def sample(v):
        return struct.pack(">H", v * 257) if depth == 16 else bytes([v])

    def rows(x0, y0, dx, dy):
        out = bytearray()
        for y in range(y0, h, dy):
            xs = range(x0, w, dx)
            if not xs:
                continue
            out.append(0)
            for x in xs:
                for v in px[x, y]:
                    out += sample(v)
        return out
    passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
    raw = b"".join(rows(*p) for p in passes) if interlace else rows(0, 0, 1, 1)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    ihdr = struct.pack(">IIBBBBB", w, h, depth, 2, 0, 0, 1 if interlace else 0)
    with open(name, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(bytes(raw)))
                + chunk(b"IEND", b""))


write_png("rgb16.png", scene("RGB"), 16, False)
write_png("interlaced.png", scene("RGB"), 8, True)


def rechunk(src, dst, size):
    data = open(src, "rb").read()
    pos, head, idat, tail = 8, b"", b"", b""
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos:pos + 12 + n]
        if kind == b"IDAT":
            idat += data[pos + 8:pos + 8 + n]
        elif idat:
            tail += body
        else:
            head += body
        pos += 12 + n
    out = data[:8] + head
    for i in range(0, len(idat), size):
        piece = idat[i:i + size]
        out += struct.pack(">I", len(piece)) + b"IDAT" + piece + struct.pack(">I", zlib.crc32(b"IDAT" + piece))
    open(dst, "wb").write(out + tail)


rechunk("rgb8.png", "split.png", 100)

# TIFF: uncompressed strips, two pages, CCITT G3 and G4, LZW and Deflate with the
# horizontal predictor, PackBits, CMYK, a 1-bit mask, WhiteIsZero.
scene("RGB").save("plain.tif")
run("tiffcp", "-c", "none", "-r", "7", "plain.tif", "strips.tif")
run("tiffcp", "-c", "lzw:2", "-r", "16", "plain.tif", "lzw_pred.tif")
run("tiffcp", "-c", "zip:2", "plain.tif", "deflate_pred.tif")
scene("L").save("gray.tif")
run("tiffcp", "-c", "packbits", "-r", "10", "gray.tif", "packbits.tif")
scene("CMYK").save("cmyk.tif", compression="tiff_lzw")
scene("CMYK").save("cmyk_plain.tif")
bw = scene("L").point(lambda v: 255 if v > 140 else 0).convert("1")
bw.save("g4.tif", compression="group4")
bw.save("g3.tif", compression="group3")
bw.save("bw.tif")
run("tiffcp", "-c", "g4", "-r", "12", "bw.tif", "g4_strips.tif")
run("tiffcp", "-c", "g4", "-f", "lsb2msb", "bw.tif", "g4_lsb.tif")
run("tiffcp", "-c", "packbits", "bw.tif", "mask.tif")
scene("RGB").save("two_pages.tif", save_all=True, append_images=[scene("L")])
# WhiteIsZero data, Deflate-compressed (Pillow stores the samples inverted).
scene("L").save("whiteiszero.tif", compression="tiff_adobe_deflate", tiffinfo={262: 0})
palette = scene("RGB").convert("P", palette=Image.ADAPTIVE, colors=16)
palette.save("palette.tif", compression="tiff_lzw")
# A fax page's standard width, which needs no /Columns.
Image.new("1", (1728, 8), 1).save("fax1728.tif", compression="group4")
