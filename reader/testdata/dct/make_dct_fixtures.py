#!/usr/bin/python3
"""Writes the JPEG fixtures of reader_dct_test into OUTDIR.

Usage: make_dct_fixtures.py OUTDIR [SEEDDIR]

Every JPEG comes from an independent encoder (Pillow, cjpeg, jpegtran); where a case
needs a marker the encoders cannot write, the script edits their output and says how.
The expected samples come from djpeg (-dct int -nosmooth, which repeats subsampled samples
as we do) or, for CMYK, from Pillow.

OUTDIR/manifest lists one case a line:
  name param width height components max_diff mean_diff
param is the ColorTransform value to pass ("-" for none); components 0 means the image
must read as empty. name.jpg holds the data, name.expected the samples (when not empty).
OUTDIR/variants lists colour-transform cases, one a line:
  name param base base_param kind
whose output must be the output of base.jpg read with base_param (untransformed samples)
after the transform kind ("none", "ycc" or "ycck").

With SEEDDIR, a few small files are also written there as fuzz seeds (the first byte
chooses the ColorTransform parameter).
"""
import io
import os
import random
import subprocess
import sys

from PIL import Image, ImageDraw, ImageFilter

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
manifest = open(os.path.join(out, "manifest"), "w")
variants = open(os.path.join(out, "variants"), "w")


def picture(w, h, seed=1):
    """A deterministic picture with smooth areas, sharp edges and fine noise."""
    rng = random.Random(seed)
    r = Image.linear_gradient("L").resize((w, h))
    g = Image.radial_gradient("L").resize((w, h))
    b = Image.effect_noise((w, h), 60).filter(ImageFilter.GaussianBlur(1))
    im = Image.merge("RGB", (r, g, b))
    d = ImageDraw.Draw(im)
    for _ in range(6):
        x0, y0 = rng.randrange(w), rng.randrange(h)
        x1, y1 = x0 + rng.randrange(1, w // 2 + 2), y0 + rng.randrange(1, h // 2 + 2)
        colour = tuple(rng.randrange(256) for _ in range(3))
        if rng.random() < 0.5:
            d.rectangle([x0, y0, x1, y1], fill=colour)
        else:
            d.ellipse([x0, y0, x1, y1], outline=colour, width=2)
    for x in range(0, w, 7):
        d.line([(x, 0), (x + h // 3, h - 1)], fill=(255, 255, 255) if x % 2 else (0, 0, 0))
    return im


def pnm(data):
    """Samples of a binary PGM/PPM."""
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    return data[pos + 1:]


def djpeg(jpeg):
    return pnm(subprocess.run(["djpeg", "-dct", "int", "-nosmooth", "-pnm"], input=jpeg,
                              stdout=subprocess.PIPE, check=True).stdout)


def pillow_jpeg(im, **options):
    buf = io.BytesIO()
    im.save(buf, "JPEG", **options)
    return buf.getvalue()


def cjpeg(im, *args):
    buf = io.BytesIO()
    im.save(buf, "PPM" if im.mode == "RGB" else "PPM")
    return subprocess.run(["cjpeg", *args], input=buf.getvalue(), stdout=subprocess.PIPE,
                          check=True).stdout


def jpegtran(jpeg, *args):
    return subprocess.run(["jpegtran", *args], input=jpeg, stdout=subprocess.PIPE,
                          check=True).stdout


def write(name, jpeg):
    with open(os.path.join(out, name + ".jpg"), "wb") as f:
        f.write(jpeg)


def case(name, jpeg, expected, w, h, comps, max_diff, mean_diff, param="-"):
    write(name, jpeg)
    if comps:
        assert len(expected) == w * h * comps, (name, len(expected), w, h, comps)
        with open(os.path.join(out, name + ".expected"), "wb") as f:
            f.write(expected)
    manifest.write("%s %s %d %d %d %d %.2f\n" % (name, param, w, h, comps, max_diff, mean_diff))


def segments(jpeg):
    """(marker, start, end) of each marker segment before the first scan's data."""
    result, pos = [], 2
    while pos < len(jpeg):
        assert jpeg[pos] == 0xFF
        marker = jpeg[pos + 1]
        length = (jpeg[pos + 2] << 8) | jpeg[pos + 3]
        result.append((marker, pos, pos + 2 + length))
        if marker == 0xDA:
            break
        pos += 2 + length
    return result


def without(jpeg, marker):
    for m, start, end in segments(jpeg):
        if m == marker:
            return jpeg[:start] + jpeg[end:]
    raise ValueError("no marker %x" % marker)


def frame_offset(jpeg):
    return next(start for m, start, _ in segments(jpeg) if m in (0xC0, 0xC1, 0xC2))


def patched(jpeg, offset, values):
    b = bytearray(jpeg)
    b[offset:offset + len(values)] = values
    return bytes(b)


def with_component_ids(jpeg, ids):
    sof = frame_offset(jpeg)
    b = bytearray(jpeg)
    for i, cid in enumerate(ids):
        b[sof + 10 + 3 * i] = cid
    sos = next(start for m, start, _ in segments(jpeg) if m == 0xDA)
    for i, cid in enumerate(ids):
        b[sos + 5 + 2 * i] = cid
    return bytes(b)


def adobe_segment(transform):
    body = b"Adobe" + bytes([0, 100, 0, 0, 0, 0, transform])
    return b"\xFF\xEE" + bytes([0, len(body) + 2]) + body


def with_adobe(jpeg, transform):
    return jpeg[:2] + adobe_segment(transform) + jpeg[2:]


small = picture(61, 45)
larger = picture(203, 157, seed=2)
gray = small.convert("L")

# Real encoders at several qualities, subsamplings and modes (odd sizes throughout, so
# the last MCU row and column are partial). Bounds of the difference (max, mean): our IDCT
# rounds differently from djpeg's, which gave at most 1 (mean 0.07) where no colour
# transform applies and at most 3 (mean 0.15) after it, which enlarges a difference of 1
# in Cb or Cr. One step of margin on the maximum; the means are far below what a
# misplaced row or coefficient gives.
PLAIN = (2, 0.15)
COLOUR = (4, 0.3)
for q, sub in ((95, 0), (75, 1), (50, 2), (20, 2)):
    jpeg = pillow_jpeg(small, quality=q, subsampling=sub)
    case("pil_q%d_s%d" % (q, sub), jpeg, djpeg(jpeg), 61, 45, 3, *COLOUR)
jpeg = pillow_jpeg(larger, quality=85, subsampling=2)
case("pil_larger_420", jpeg, djpeg(jpeg), 203, 157, 3, *COLOUR)
for sub in (0, 2):
    jpeg = pillow_jpeg(larger, quality=80, subsampling=sub, progressive=True)
    case("pil_progressive_s%d" % sub, jpeg, djpeg(jpeg), 203, 157, 3, *COLOUR)
for q in (90, 30):
    jpeg = pillow_jpeg(gray, quality=q)
    case("pil_gray_q%d" % q, jpeg, djpeg(jpeg), 61, 45, 1, *PLAIN)
jpeg = pillow_jpeg(larger.convert("L"), quality=70, progressive=True)
case("pil_gray_progressive", jpeg, djpeg(jpeg), 203, 157, 1, *PLAIN)
# Pillow writes CMYK with an Adobe segment (transform 0) and the values inverted; Pillow's
# decoder inverts them back, so the stored samples are 255 minus what it gives.
cmyk = small.convert("CMYK")
jpeg = pillow_jpeg(cmyk, quality=90)
pil = Image.open(io.BytesIO(jpeg))
pil.load()
case("pil_cmyk", jpeg, bytes(255 - v for v in pil.tobytes()), 61, 45, 4, *PLAIN)

jpeg = cjpeg(larger, "-restart", "1")
case("cjpeg_restart_rows", jpeg, djpeg(jpeg), 203, 157, 3, *COLOUR)
jpeg = cjpeg(larger, "-restart", "1B", "-sample", "2x1")
case("cjpeg_restart_1b_422", jpeg, djpeg(jpeg), 203, 157, 3, *COLOUR)
jpeg = cjpeg(larger, "-progressive", "-quality", "90")
case("cjpeg_progressive", jpeg, djpeg(jpeg), 203, 157, 3, *COLOUR)
jpeg = cjpeg(larger, "-grayscale", "-quality", "60")
case("cjpeg_gray", jpeg, djpeg(jpeg), 203, 157, 1, *PLAIN)
jpeg = cjpeg(small, "-optimize", "-sample", "1x2")
case("cjpeg_optimized_440", jpeg, djpeg(jpeg), 61, 45, 3, *COLOUR)
jpeg = cjpeg(small, "-sample", "2x2,1x1,2x1", "-quality", "85")
case("cjpeg_mixed_sampling", jpeg, djpeg(jpeg), 61, 45, 3, *COLOUR)
jpeg = cjpeg(small, "-sample", "4x1")
case("cjpeg_sampling_4x1", jpeg, djpeg(jpeg), 61, 45, 3, *COLOUR)
jpeg = cjpeg(small, "-sample", "3x2", "-progressive")
case("cjpeg_sampling_3x2_progressive", jpeg, djpeg(jpeg), 61, 45, 3, *COLOUR)
# cjpeg -rgb writes component ids R, G, B with an Adobe segment (transform 0); without
# that segment the ids alone must keep the samples untransformed.
jpeg = cjpeg(small, "-rgb", "-quality", "95")
expected = djpeg(jpeg)
case("cjpeg_rgb", jpeg, expected, 61, 45, 3, *PLAIN)
case("cjpeg_rgb_ids_only", without(jpeg, 0xEE), expected, 61, 45, 3, *PLAIN)
# jpegtran rewrites the same coefficients: progressive with restarts, one scan per
# component (baseline), and restart intervals of one block.
base = cjpeg(larger, "-quality", "80")
jpeg = jpegtran(base, "-progressive", "-restart", "1B")
case("jpegtran_progressive_restart", jpeg, djpeg(jpeg), 203, 157, 3, *COLOUR)
scans = os.path.join(out, "scans.txt")
with open(scans, "w") as f:
    f.write("0; 1; 2;\n")
jpeg = jpegtran(base, "-scans", scans)
case("jpegtran_noninterleaved", jpeg, djpeg(jpeg), 203, 157, 3, *COLOUR)
with open(scans, "w") as f:
    f.write("0,1,2: 0-0, 0, 1; 0: 1-9, 0, 2; 0: 10-63, 0, 2; 1: 1-63, 0, 0; 2: 1-63, 0, 0;"
            " 0: 1-63, 2, 1; 0: 0-0, 1, 0; 0: 1-63, 1, 0;\n")
refinement = jpegtran(base, "-scans", scans)
case("jpegtran_refinement", refinement, djpeg(refinement), 203, 157, 3, *COLOUR)
# As many scans as jpegtran takes (100), all over the one component of a grey image: a
# scan of its own for most coefficients at half precision, then one refining each.
with open(scans, "w") as f:
    f.write("0: 0-0, 0, 1;" + "".join(" 0: %d-%d, 0, 1;" % (k, k) for k in range(1, 50)) +
            " 0: 50-63, 0, 1; 0: 0-0, 1, 0;" +
            "".join(" 0: %d-%d, 1, 0;" % (k, k) for k in range(1, 48)) + " 0: 48-63, 1, 0;\n")
jpeg = jpegtran(cjpeg(larger, "-grayscale", "-quality", "85"), "-scans", scans)
assert jpeg.count(b"\xff\xda") == 100
case("jpegtran_hundred_scans", jpeg, djpeg(jpeg), 203, 157, 1, *PLAIN)
os.remove(scans)

# One pixel of an image whose luma is sampled 2 x 2.
one = Image.new("RGB", (1, 1), (200, 40, 90))
jpeg = pillow_jpeg(one, quality=95, subsampling=2)
case("one_pixel_420", jpeg, djpeg(jpeg), 1, 1, 3, *COLOUR)

# Frames we do not decode read as empty: 12-bit precision, lossless, arithmetic coding.
sof = frame_offset(base)
case("precision12", patched(base, sof + 4, [12]), b"", 203, 157, 0, 0, 0)
case("lossless_sof3", patched(base, sof + 1, [0xC3]), b"", 203, 157, 0, 0, 0)
case("arithmetic", cjpeg(small, "-arithmetic"), b"", 61, 45, 0, 0, 0)
case("arithmetic_progressive", cjpeg(small, "-arithmetic", "-progressive"), b"", 61, 45, 0, 0, 0)

# Colour-transform decisions, against the untransformed samples of the same data.
# The untransformed samples themselves are checked against Pillow's YCbCr output.
jfif = pillow_jpeg(small, quality=90, subsampling=0)
write("ycc", jfif)
raw = Image.open(io.BytesIO(jfif))
raw.draft("YCbCr", raw.size)
case("ycc_raw", jfif, raw.tobytes(), 61, 45, 3, *PLAIN, param="0")
variants.write("ycc_default - ycc 0 ycc\n")
write("ycc_default", jfif)
write("ycc_rgb_ids", with_component_ids(without(jfif, 0xE0), b"RGB"))
variants.write("ycc_rgb_ids - ycc 0 none\n")
write("ycc_rgb_ids_jfif", with_component_ids(jfif, b"RGB"))
variants.write("ycc_rgb_ids_jfif - ycc 0 ycc\n")
write("ycc_no_jfif", without(jfif, 0xE0))
variants.write("ycc_no_jfif - ycc 0 ycc\n")
write("ycc_adobe0", with_adobe(jfif, 0))
variants.write("ycc_adobe0 1 ycc 0 none\n")
write("ycc_adobe1", with_adobe(without(jfif, 0xE0), 1))
variants.write("ycc_adobe1 0 ycc 0 ycc\n")
cmyk_jpeg = pillow_jpeg(cmyk, quality=90)
write("cmyk", cmyk_jpeg)
adobe = next(start for m, start, _ in segments(cmyk_jpeg) if m == 0xEE)
write("ycck", patched(cmyk_jpeg, adobe + 15, [2]))
variants.write("ycck - cmyk - ycck\n")
write("cmyk_param1", cmyk_jpeg)
variants.write("cmyk_param1 1 cmyk - none\n")
write("cmyk_no_adobe", without(cmyk_jpeg, 0xEE))
variants.write("cmyk_no_adobe 1 cmyk - ycck\n")
write("cmyk_no_adobe_default", without(cmyk_jpeg, 0xEE))
variants.write("cmyk_no_adobe_default - cmyk - none\n")

# Damaged data, for the tests that check how decoding ends.
write("cut_progressive", refinement)  # cut in the test
write("restart_sequential", cjpeg(larger, "-restart", "1B", "-sample", "1x1"))
write("restart_progressive", jpegtran(base, "-progressive", "-restart", "1B"))
write("progressive_gray", pillow_jpeg(larger.convert("L"), quality=70, progressive=True))
write("baseline_gray", pillow_jpeg(gray, quality=90))

manifest.close()
variants.close()

if len(sys.argv) > 2:
    seeds = sys.argv[2]
    os.makedirs(seeds, exist_ok=True)
    tiny = picture(19, 11, seed=3)
    for name, param, jpeg in (
            ("baseline_420", 0, pillow_jpeg(tiny, quality=60, subsampling=2)),
            ("progressive_444", 1, pillow_jpeg(tiny, quality=60, subsampling=0, progressive=True)),
            ("gray_restart", 2, cjpeg(tiny.convert("L"), "-grayscale", "-restart", "1B")),
            ("cmyk", 1, pillow_jpeg(tiny.convert("CMYK"), quality=50)),
            ("refinement", 0, jpegtran(pillow_jpeg(tiny, quality=70), "-progressive", "-restart", "2B")),
            ("noninterleaved_rgb", 2, jpegtran(cjpeg(tiny, "-rgb", "-sample", "2x2,1x1,1x1"),
                                               "-optimize"))):
        with open(os.path.join(seeds, name), "wb") as f:
            f.write(bytes([param]) + jpeg)
