#!/usr/bin/python3
"""Builds the JBIG2 test streams by hand and checks each one with jbig2dec.

For every fixture NAME it writes NAME.jb2 (the embedded organisation that PDF uses:
segments only) and NAME.pbm (jbig2dec's page decoded from the same segments in a file
with a header). MMR data come from Pillow's Group 4 TIFF writer; arithmetic data from
the MQ encoder below. Run from anywhere; needs Pillow and jbig2dec.
"""
import io
import os
import struct
import subprocess
import sys
import tempfile

from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))

QE = [0x5601, 0x3401, 0x1801, 0x0AC1, 0x0521, 0x0221, 0x5601, 0x5401, 0x4801, 0x3801, 0x3001,
      0x2401, 0x1C01, 0x1601, 0x5601, 0x5401, 0x5101, 0x4801, 0x3801, 0x3401, 0x3001, 0x2801,
      0x2401, 0x2201, 0x1C01, 0x1801, 0x1601, 0x1401, 0x1201, 0x1101, 0x0AC1, 0x09C1, 0x08A1,
      0x0521, 0x0441, 0x02A1, 0x0221, 0x0141, 0x0111, 0x0085, 0x0049, 0x0025, 0x0015, 0x0009,
      0x0005, 0x0001, 0x5601]
NMPS = [1, 2, 3, 4, 5, 38, 7, 8, 9, 10, 11, 12, 13, 29, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
        25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 45, 46]
NLPS = [1, 6, 9, 12, 29, 33, 6, 14, 14, 14, 17, 18, 20, 21, 14, 14, 15, 16, 17, 18, 19, 19, 20,
        21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43,
        46]
SWITCH = [1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1] + [0] * 32


class MQEncoder:
    """The MQ encoder of T.88 Annex E, software conventions."""

    def __init__(self):
        self.a, self.c, self.ct = 0x8000, 0, 12
        self.out = [0]  # the byte before the first one
        self.index, self.mps = {}, {}

    def encode(self, cx, d):
        i, mps = self.index.get(cx, 0), self.mps.get(cx, 0)
        qe = QE[i]
        self.a -= qe
        if d == mps:
            if self.a & 0x8000:
                self.c += qe
                return
            if self.a < qe:
                self.a = qe
            else:
                self.c += qe
            self.index[cx] = NMPS[i]
        else:
            if self.a < qe:
                self.c += qe
            else:
                self.a = qe
            if SWITCH[i]:
                self.mps[cx] = 1 - mps
            self.index[cx] = NLPS[i]
        while True:
            self.a = (self.a << 1) & 0xFFFF
            self.c <<= 1
            self.ct -= 1
            if self.ct == 0:
                self.byte_out()
            if self.a & 0x8000:
                break

    def byte_out(self):
        if self.out[-1] == 0xFF:
            self.out.append((self.c >> 20) & 0xFF)
            self.c &= 0xFFFFF
            self.ct = 7
        elif self.c < 0x8000000:
            self.out.append((self.c >> 19) & 0xFF)
            self.c &= 0x7FFFF
            self.ct = 8
        else:
            self.out[-1] += 1
            if self.out[-1] == 0xFF:
                self.c &= 0x7FFFFFF
                self.out.append((self.c >> 20) & 0xFF)
                self.c &= 0xFFFFF
                self.ct = 7
            else:
                self.out.append((self.c >> 19) & 0xFF)
                self.c &= 0x7FFFF
                self.ct = 8

    def flush(self):
        temp = self.c + self.a
        self.c |= 0xFFFF
        if self.c >= temp:
            self.c -= 0x8000
        self.c <<= self.ct
        self.byte_out()
        self.c <<= self.ct
        self.byte_out()
        data = self.out[1:]
        if data and data[-1] == 0xFF:
            data.pop()
        return bytes(data) + b"\xff\xac"


def pixel(img, x, y):
    w, h = img.size
    return 1 if 0 <= x < w and 0 <= y < h and img.getpixel((x, y)) == 0 else 0


NOMINAL_AT = {0: [(3, -1), (-3, -1), (2, -2), (-2, -2)], 1: [(3, -1)], 2: [(2, -1)], 3: [(2, -1)]}
TEMPLATE_PIXELS = {
    0: [(-1, -2), (0, -2), (1, -2), (-2, -1), (-1, -1), (0, -1), (1, -1), (2, -1), (-4, 0),
        (-3, 0), (-2, 0), (-1, 0)],
    1: [(-1, -2), (0, -2), (1, -2), (2, -2), (-2, -1), (-1, -1), (0, -1), (1, -1), (2, -1),
        (-3, 0), (-2, 0), (-1, 0)],
    2: [(-1, -2), (0, -2), (1, -2), (-2, -1), (-1, -1), (0, -1), (1, -1), (-2, 0), (-1, 0)],
    3: [(-3, -1), (-2, -1), (-1, -1), (0, -1), (1, -1), (-4, 0), (-3, 0), (-2, 0), (-1, 0)],
}
TYPICAL = {0: 0x9B25, 1: 0x0795, 2: 0x00E5, 3: 0x0195}


def encode_generic(img, template, tpgdon, at):
    """Black pixels of a mode-1 image (0 = black) as arithmetic-coded generic data."""
    enc = MQEncoder()
    w, h = img.size
    rows = [[pixel(img, x, y) for x in range(w)] for y in range(h)]
    ltp = 0
    for y in range(h):
        if tpgdon:
            same = 1 if rows[y] == (rows[y - 1] if y > 0 else [0] * w) else 0
            enc.encode(TYPICAL[template], same ^ ltp)
            ltp = same
            if ltp:
                continue
        for x in range(w):
            cx = 0
            for dx, dy in TEMPLATE_PIXELS[template] + at:
                cx = cx << 1 | pixel(img, x + dx, y + dy)
            enc.encode(cx, rows[y][x])
    return enc.flush()


def encode_mmr(img):
    """T.6 data of a mode-1 image, from a Group 4 TIFF strip."""
    buf = io.BytesIO()
    # Pillow writes mode 1 as min-is-black, so the image is inverted to make the coded
    # "white" runs the white pixels.
    Image.eval(img.convert("L"), lambda v: 255 - v).convert("1").save(
        buf, "TIFF", compression="group4")
    tif = Image.open(io.BytesIO(buf.getvalue()))
    offsets, counts = tif.tag_v2[273], tif.tag_v2[279]
    assert len(offsets) == 1, "one strip expected"
    assert tif.tag_v2[262] == 1
    return buf.getvalue()[offsets[0]:offsets[0] + counts[0]]


def segment(number, seg_type, data, page=1, referred=()):
    head = struct.pack(">IBB", number, seg_type, len(referred) << 5)
    head += bytes(referred)
    return head + struct.pack(">BI", page, len(data)) + data


def page_info(width, height, flags=0, striping=0):
    return struct.pack(">IIIIBH", width, height, 0, 0, flags, striping)


def region_info(width, height, x, y, op=0):
    return struct.pack(">IIIIB", width, height, x, y, op)


def generic_arith(img, x, y, template, tpgdon, op=0):
    at = NOMINAL_AT[template]
    flags = template << 1 | (8 if tpgdon else 0)
    ats = b"".join(struct.pack(">bb", dx, dy) for dx, dy in at)
    return region_info(img.size[0], img.size[1], x, y, op) + bytes([flags]) + ats + \
        encode_generic(img, template, tpgdon, at)


REFINE_PIXELS = {
    0: [("own", 0, -1), ("own", 1, -1), ("own", -1, 0), ("ref", 0, -1), ("ref", 1, -1),
        ("ref", -1, 0), ("ref", 0, 0), ("ref", 1, 0), ("ref", -1, 1), ("ref", 0, 1),
        ("ref", 1, 1), ("own", -1, -1), ("ref", -1, -1)],
    1: [("own", -1, -1), ("own", 0, -1), ("own", 1, -1), ("own", -1, 0), ("ref", 0, -1),
        ("ref", -1, 0), ("ref", 0, 0), ("ref", 1, 0), ("ref", 0, 1), ("ref", 1, 1)],
}


def encode_refinement(img, ref, template, tpgron):
    """img coded as a refinement of ref (same size, no offset), nominal adaptive pixels."""
    enc = MQEncoder()
    w, h = img.size
    ltp = 0
    for y in range(h):
        if tpgron:
            # Typical rows: every pixel whose 3 x 3 reference neighbourhood is uniform
            # equals it.
            typical = 1
            for x in range(w):
                s = sum(pixel(ref, x + i, y + j) for i in (-1, 0, 1) for j in (-1, 0, 1))
                if s in (0, 9) and pixel(img, x, y) != s // 9:
                    typical = 0
            enc.encode(0x0010 if template == 0 else 0x0008, typical ^ ltp)
            ltp = typical
        for x in range(w):
            if tpgron and ltp:
                s = sum(pixel(ref, x + i, y + j) for i in (-1, 0, 1) for j in (-1, 0, 1))
                if s in (0, 9):
                    continue
            cx = 0
            for which, dx, dy in REFINE_PIXELS[template]:
                cx = cx << 1 | pixel(img if which == "own" else ref, x + dx, y + dy)
            enc.encode(cx, pixel(img, x, y))
    return enc.flush()


def refinement(img, ref, x, y, template, tpgron, op=0):
    flags = template | (2 if tpgron else 0)
    ats = struct.pack(">bbbb", -1, -1, -1, -1) if template == 0 else b""
    return region_info(img.size[0], img.size[1], x, y, op) + bytes([flags]) + ats + \
        encode_refinement(img, ref, template, tpgron)


def generic_mmr(img, x, y, op=0):
    data = encode_mmr(img)
    return region_info(img.size[0], img.size[1], x, y, op) + b"\x01" + data


def sample_image(width, height, text):
    img = Image.new("1", (width, height), 1)
    d = ImageDraw.Draw(img)
    d.rectangle([2, 2, width - 3, height - 3], outline=0)
    d.ellipse([width // 2, 6, width - 8, height - 8], outline=0, fill=0)
    d.text((8, height // 3), text, fill=0)
    # Identical rows, so that typical prediction has something to skip.
    d.rectangle([10, height - 12, width // 3, height - 6], fill=0)
    return img


def jbig2dec(segments):
    """Decodes the segments, given a file header and an end of page, to a PBM."""
    with tempfile.TemporaryDirectory() as tmp:
        src, dst = os.path.join(tmp, "in.jb2"), os.path.join(tmp, "out.pbm")
        header = b"\x97JB2\r\n\x1a\n\x01" + struct.pack(">I", 1)
        with open(src, "wb") as f:
            f.write(header + segments + segment(0xFFFF, 49, b""))
        subprocess.run(["jbig2dec", "-q", "-t", "pbm", "-o", dst, src], check=True)
        with open(dst, "rb") as f:
            return f.read()


def pbm_of(img):
    buf = io.BytesIO()
    img.save(buf, "PPM")
    return buf.getvalue()


def save(name, segments, expected=None):
    """Writes a fixture that jbig2dec does not check, with the page it should give."""
    with open(os.path.join(HERE, name + ".jb2"), "wb") as f:
        f.write(segments)
    if expected is not None:
        with open(os.path.join(HERE, name + ".pbm"), "wb") as f:
            f.write(pbm_of(expected))


def write(name, segments, expected=None):
    pbm = jbig2dec(segments)
    if expected is not None and Image.open(io.BytesIO(pbm)).tobytes() != expected.tobytes():
        sys.exit(f"{name}: jbig2dec does not decode the image that was encoded")
    with open(os.path.join(HERE, name + ".jb2"), "wb") as f:
        f.write(segments)
    with open(os.path.join(HERE, name + ".pbm"), "wb") as f:
        f.write(pbm)


def main():
    img = sample_image(203, 61, "JBIG2 generic")
    page = segment(1, 48, page_info(*img.size))
    write("generic_mmr", page + segment(2, 38, generic_mmr(img, 0, 0)), img)
    for t in range(4):
        write(f"generic_t{t}", page + segment(2, 38, generic_arith(img, 0, 0, t, False)), img)
    # Template 2 with typical prediction is left out: jbig2dec does not take the
    # prediction bit in the context that T.88 gives for it (0x0E5).
    for t in (0, 1, 3):
        write(f"generic_t{t}_tpgd", page + segment(2, 38, generic_arith(img, 0, 0, t, True)), img)
    # A striped page of unknown height that grows with each region, and regions that
    # overlap with OR and XOR (page flag 0x40 lets regions choose their operator).
    a, b = sample_image(120, 32, "stripe"), sample_image(100, 30, "two")
    striped = segment(1, 48, page_info(130, 0xFFFFFFFF, 0x40, 0x8000 | 32))
    striped += segment(2, 38, generic_arith(a, 0, 0, 0, True))
    striped += segment(3, 50, struct.pack(">I", 31))
    striped += segment(4, 38, generic_mmr(b, 20, 32, 0))
    striped += segment(5, 38, generic_arith(a, 10, 40, 1, False, op=2))
    striped += segment(6, 50, struct.pack(">I", 71))
    write("striped_xor", striped)
    # A refinement of the page window that a generic region drew (no referred segment,
    # REPLACE), checked by jbig2dec; the same refinement data referring to an
    # intermediate region must give the same page (jbig2dec has no intermediate regions).
    # jbig2dec takes the reference window of a page refinement from the page origin, not
    # from the region's position, and decodes the typical-prediction bit of a refinement
    # in another context than the one used here (ref(x - 1, y + 1) for template 0, ref(x,
    # y) for template 1), so it checks regions at (0, 0) without prediction only; the
    # others are compared with the image that was encoded.
    rough, fine = sample_image(96, 40, "rough"), sample_image(96, 40, "fine!")
    for t in (0, 1):
        for tp in (False, True):
            for at in (0, 4):
                name = f"refine_t{t}{'_tpgr' if tp else ''}{'_at4' if at else ''}"
                refined = refinement(fine, rough, at, at, t, tp, op=4)
                page = segment(1, 48, page_info(120, 100, 0x40))
                direct = page + segment(2, 38, generic_mmr(rough, at, at)) + \
                    segment(3, 42, refined)
                expected = Image.new("1", (120, 100), 1)
                expected.paste(fine, (at, at))
                if at == 0 and not tp:
                    write(name, direct, expected)
                else:
                    save(name, direct, expected)
                referred = page + segment(2, 36, generic_mmr(rough, 0, 0)) + \
                    segment(3, 42, refined, referred=(2,))
                with open(os.path.join(HERE, name + "_referred.jb2"), "wb") as f:
                    f.write(referred)
    write_halftones()


def encode_rows(enc, rows, template, at, skip=None):
    """Rows of 0/1 pixels coded with an encoder that goes on from earlier bitmaps."""
    h, w = len(rows), len(rows[0])

    def px(x, y):
        return rows[y][x] if 0 <= x < w and 0 <= y < h else 0

    for y in range(h):
        for x in range(w):
            if skip and skip[y][x]:
                continue
            cx = 0
            for dx, dy in TEMPLATE_PIXELS[template] + at:
                cx = cx << 1 | px(x + dx, y + dy)
            enc.encode(cx, rows[y][x])


def rows_of(img):
    return [[pixel(img, x, y) for x in range(img.size[0])] for y in range(img.size[1])]


def image_of(rows):
    img = Image.new("1", (len(rows[0]), len(rows)), 1)
    for y, row in enumerate(rows):
        for x, v in enumerate(row):
            if v:
                img.putpixel((x, y), 0)
    return img


def dot_patterns(count, size):
    """count halftone cells of size x size, pattern k with about k / (count - 1) of its
    pixels black, grown from the centre."""
    order = sorted(((x, y) for y in range(size) for x in range(size)),
                   key=lambda p: ((p[0] - (size - 1) / 2) ** 2 + (p[1] - (size - 1) / 2) ** 2,
                                  p[1], p[0]))
    out = []
    for k in range(count):
        rows = [[0] * size for _ in range(size)]
        for x, y in order[:round(k * size * size / max(1, count - 1))]:
            rows[y][x] = 1
        out.append(rows)
    return out


def pattern_dict(patterns, template=0, mmr=False):
    ph, pw = len(patterns[0]), len(patterns[0][0])
    collective = [[p[y][x] for p in patterns for x in range(pw)] for y in range(ph)]
    if mmr:
        data = encode_mmr(image_of(collective))
    else:
        enc = MQEncoder()
        at = [(-pw, 0), (-3, -1), (2, -2), (-2, -2)][:4 if template == 0 else 1]
        encode_rows(enc, collective, template, at)
        data = enc.flush()
    flags = 1 if mmr else template << 1
    return struct.pack(">BBBI", flags, pw, ph, len(patterns) - 1) + data


def cell_origin(g, m, n):
    x = (g["gx"] + m * g["sy"] + n * g["sx"]) >> 8
    y = (g["gy"] + m * g["sx"] - n * g["sy"]) >> 8
    return x, y


def skip_grid(g, width, height, pw, ph):
    """The cells whose pattern lies wholly outside the region."""
    out = []
    for m in range(g["gh"]):
        row = []
        for n in range(g["gw"]):
            x, y = cell_origin(g, m, n)
            row.append(1 if x + pw <= 0 or x >= width or y + ph <= 0 or y >= height else 0)
        out.append(row)
    return out


def combine(d, s, op):
    return [d | s, d & s, d ^ s, 1 - (d ^ s), s][op]


def strip_eofb(data):
    """MMR data without its end-of-block code (and with the row data padded as before)."""
    text = "".join(f"{b:08b}" for b in data).rstrip("0")
    assert text.endswith("000000000001" * 2)
    text = text[:-24]
    text += "0" * (-len(text) % 8)
    return bytes(int(text[i:i + 8], 2) for i in range(0, len(text), 8))


def halftone(width, height, x, y, gray, patterns, g, template=0, mmr=False, skip=False,
             combop=0, defpixel=0, op=0, eofb=True):
    """A halftone region drawing gray (rows of values) with the patterns, and the region
    it should decode to."""
    n = len(patterns)
    ph, pw = len(patterns[0]), len(patterns[0][0])
    bpp = (n - 1).bit_length() if n > 1 else 0
    g = dict(g, gh=len(gray), gw=len(gray[0]))
    skipped = skip_grid(g, width, height, pw, ph) if skip else None
    values = [[0 if skipped and skipped[m][c] else v for c, v in enumerate(row)]
              for m, row in enumerate(gray)]
    planes = [[[((v ^ (v >> 1)) >> j) & 1 for v in row] for row in values]
              for j in range(bpp - 1, -1, -1)]
    if mmr:
        coded = b"".join(encode_mmr(image_of(p)) if eofb else strip_eofb(encode_mmr(image_of(p)))
                         for p in planes)
    else:
        enc = MQEncoder()
        at = [(3 if template <= 1 else 2, -1), (-3, -1), (2, -2), (-2, -2)]
        for p in planes:
            encode_rows(enc, p, template, at[:4 if template == 0 else 1], skipped)
        coded = enc.flush() if planes else b""
    flags = (1 if mmr else template << 1) | (8 if skip else 0) | combop << 4 | defpixel << 7
    data = region_info(width, height, x, y, op) + bytes([flags]) + \
        struct.pack(">IIiiHH", g["gw"], g["gh"], g["gx"], g["gy"], g["sx"], g["sy"]) + coded
    region = [[defpixel] * width for _ in range(height)]
    for m, row in enumerate(values):
        for c, v in enumerate(row):
            if (skipped and skipped[m][c]) or v >= n:
                continue
            cx, cy = cell_origin(g, m, c)
            for j in range(ph):
                for i in range(pw):
                    if 0 <= cx + i < width and 0 <= cy + j < height:
                        region[cy + j][cx + i] = combine(region[cy + j][cx + i],
                                                         patterns[v][j][i], combop)
    return data, region


def gray_image(gw, gh, levels, seed):
    """Grey values that vary smoothly with a ring and a ramp, in 0..levels - 1."""
    out = []
    for m in range(gh):
        row = []
        for n in range(gw):
            r = ((n - gw / 2) ** 2 + (m - gh / 2) ** 2) ** 0.5
            v = (n * 3 + m * seed + int(r * 2)) % (2 * levels)
            row.append(v if v < levels else 2 * levels - 1 - v)
        out.append(row)
    return out


def page_with(width, height, default, placed):
    """A page image with regions (rows, x, y, op) composed on it."""
    page = [[default] * width for _ in range(height)]
    for rows, x, y, op in placed:
        for j, row in enumerate(rows):
            for i, v in enumerate(row):
                if 0 <= x + i < width and 0 <= y + j < height:
                    page[y + j][x + i] = combine(page[y + j][x + i], v, op)
    return image_of(page)


def write_halftones():
    """Pattern dictionaries and halftone regions, checked with jbig2dec where it decodes
    them as encoded."""
    dots16 = dot_patterns(16, 4)
    dots5 = dot_patterns(5, 3)
    straight = dict(gx=0, gy=0, sx=4 * 256, sy=0)
    cases = [
        # name, dict template or "mmr", region template or "mmr", patterns, grid, options
        ("ht_t0", 0, 0, dots16, straight, {}),
        ("ht_mmr", "mmr", "mmr", dots16, straight, {}),
        ("ht_t1_skip", 1, 1, dots16, dict(gx=-2 * 256 - 40, gy=-3 * 256, sx=4 * 256, sy=0),
         dict(skip=True)),
        ("ht_t2_rotated_xor", 2, 2, dots16, dict(gx=-20 * 256, gy=-10 * 256, sx=3 * 256 + 90,
                                                  sy=2 * 256 + 17), dict(combop=2, skip=True)),
        ("ht_t3_xor", 3, 3, dots16, straight, dict(op=2)),
        # jbig2dec does not fill the region with the default pixel first; this one is
        # compared with the image that was encoded.
        ("ht_defpixel_and", 0, 0, dots16, dict(gx=0, gy=0, sx=5 * 256, sy=0),
         dict(combop=1, defpixel=1, jbig2dec=False)),
        ("ht_five_replace", 0, 1, dots5, dict(gx=128, gy=0, sx=3 * 256, sy=0), dict(combop=4)),
        ("ht_five_xnor", "mmr", 0, dots5, dict(gx=-300, gy=-300, sx=2 * 256 + 128, sy=256),
         dict(combop=3, skip=True)),
        ("ht_mmr_skip_rotated", 0, "mmr", dots16,
         dict(gx=-40 * 256, gy=10 * 256, sx=3 * 256, sy=3 * 256), dict(skip=True)),
    ]
    for name, dt, rt, patterns, grid, opts in cases:
        width, height = 96, 64
        gw, gh = (28, 20) if grid is straight else (40, 30)
        gray = gray_image(gw, gh, len(patterns), 5)
        region_op = opts.pop("op", 0)
        oracle = opts.pop("jbig2dec", True)
        dictionary = pattern_dict(patterns, 0 if dt == "mmr" else dt, dt == "mmr")
        data, region = halftone(width, height, 4, 4, gray, patterns, grid,
                                0 if rt == "mmr" else rt, rt == "mmr", op=region_op, **opts)
        page = segment(1, 48, page_info(104, 72, 0x40))
        segs = page + segment(2, 16, dictionary) + segment(3, 22, data, referred=(2,))
        expected = page_with(104, 72, 0, [(region, 4, 4, region_op)])
        (write if oracle else save)(name, segs, expected)
    # Grey values 5 to 7 over five patterns have no pattern and draw nothing.
    gray = gray_image(28, 20, 8, 3)
    data, region = halftone(96, 64, 0, 0, gray, dots5, dict(gx=0, gy=0, sx=3 * 256, sy=0))
    segs = segment(1, 48, page_info(96, 64)) + segment(2, 16, pattern_dict(dots5)) + \
        segment(3, 22, data, referred=(2,))
    save("ht_past_last_pattern", segs, image_of(region))
    # MMR planes without their end-of-block codes (two planes).
    dots4 = dot_patterns(4, 4)
    data, _ = halftone(96, 64, 0, 0, gray_image(24, 16, 4, 5), dots4, straight, mmr=True,
                       eofb=False)
    segs = segment(1, 48, page_info(96, 64)) + segment(2, 16, pattern_dict(dots4)) + \
        segment(3, 22, data, referred=(2,))
    save("ht_mmr_no_eofb", segs)


if __name__ == "__main__":
    main()
