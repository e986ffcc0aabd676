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


class MQDecoder:
    """The MQ decoder as this project's reader runs it, to learn how many bytes it reads."""

    def __init__(self, data):
        self.data, self.pos = data, 0
        self.index, self.mps = {}, {}
        self.b = self.read()
        self.b1 = self.read()
        self.c = ((self.b ^ 0xFF) << 16) & 0xFFFFFFFF
        self.ct = 0
        self.byte_in()
        self.c = (self.c << 7) & 0xFFFFFFFF
        self.ct -= 7
        self.a = 0x80000000

    def read(self):
        v = self.data[self.pos] if self.pos < len(self.data) else 0xFF
        self.pos += 1
        return v

    def byte_in(self):
        if self.b == 0xFF and self.b1 > 0x8F:
            self.ct = 8
        elif self.b == 0xFF:
            self.b, self.b1 = self.b1, self.read()
            self.c = (self.c + 0xFE00 - (self.b << 9)) & 0xFFFFFFFF
            self.ct = 7
        else:
            self.b, self.b1 = self.b1, self.read()
            self.c = (self.c + 0xFF00 - (self.b << 8)) & 0xFFFFFFFF
            self.ct = 8

    def decode(self, cx):
        i, mps = self.index.get(cx, 0), self.mps.get(cx, 0)
        q = QE[i] << 16
        self.a -= q
        if self.c < self.a:
            if self.a & 0x80000000:
                return mps
            lps = self.a < q
        else:
            self.c -= self.a
            lps = self.a >= q
            self.a = q
        if lps:
            bit = 1 - mps
            if SWITCH[i]:
                self.mps[cx] = 1 - mps
            self.index[cx] = NLPS[i]
        else:
            bit = mps
            self.index[cx] = NMPS[i]
        while True:
            if self.ct == 0:
                self.byte_in()
            self.a = (self.a << 1) & 0xFFFFFFFF
            self.c = (self.c << 1) & 0xFFFFFFFF
            self.ct -= 1
            if self.a & 0x80000000:
                return bit


class Checking:
    """Stands in for Contexts: decodes each bit the coder would write and checks it."""

    def __init__(self, data, states):
        self.dec = MQDecoder(data)
        self.dec.index, self.dec.mps = states

    def bit(self, table, cx, d):
        assert self.dec.decode((table, cx)) == d, "the MQ data do not decode back"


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


# The context of the typical-prediction bit: the neighbourhood where only ref(x, y)
# (template 0) or ref(x + 1, y) (template 1) is set, in the order of REFINE_PIXELS.
REFINE_TYPICAL = {0: 0x0040, 1: 0x0004}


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
            enc.encode(REFINE_TYPICAL[template], typical ^ ltp)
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


# ---- Symbol dictionaries and text regions ----

class Contexts:
    """One MQ encoder whose context tables are told apart by name, like the decoder's."""

    def __init__(self, states=None):
        """states: the (index, mps) tables of an earlier coder to go on with."""
        self.enc = MQEncoder()
        if states:
            self.enc.index, self.enc.mps = states

    def bit(self, table, cx, d):
        self.enc.encode((table, cx), d)

    def integer(self, table, value):
        """The integer procedure of T.88 Annex A; None is the out-of-band value."""
        prev = 1

        def put(b):
            nonlocal prev
            self.bit(table, prev, b)
            prev = (prev << 1) | b if prev < 256 else (((prev << 1) | b) & 511) | 256

        if value is None:
            for b in (1, 0, 0, 0):
                put(b)
            return
        s, v = (0, value) if value >= 0 else (1, -value)
        classes = [(2, 0), (4, 4), (6, 20), (8, 84), (12, 340), (32, 4436)]
        k = next(i for i, (bits, off) in enumerate(classes)
                 if i == 5 or v < off + (1 << bits))
        put(s)
        for _ in range(k):
            put(1)
        if k < 5:
            put(0)
        bits, off = classes[k]
        for i in reversed(range(bits)):
            put(((v - off) >> i) & 1)

    def iaid(self, code_len, value):
        prev = 1
        for i in reversed(range(code_len)):
            b = (value >> i) & 1
            self.bit("IAID", prev, b)
            prev = prev << 1 | b

    def flush(self):
        return self.enc.flush()


def generic_into(ctx, img, template, at):
    """A bitmap coded with the generic procedure on shared contexts (no prediction)."""
    w, h = img.size
    for y in range(h):
        for x in range(w):
            cx = 0
            for dx, dy in TEMPLATE_PIXELS[template] + at:
                cx = cx << 1 | pixel(img, x + dx, y + dy)
            ctx.bit("GB", cx, pixel(img, x, y))


def refinement_into(ctx, img, ref, template, dx, dy):
    """img coded as a refinement of ref placed at (dx, dy), nominal adaptive pixels."""
    w, h = img.size
    for y in range(h):
        for x in range(w):
            cx = 0
            for which, px, py in REFINE_PIXELS[template]:
                if which == "own":
                    cx = cx << 1 | pixel(img, x + px, y + py)
                else:
                    cx = cx << 1 | pixel(ref, x + px - dx, y + py - dy)
            ctx.bit("GR", cx, pixel(img, x, y))


# The standard Huffman tables: (low, prefix length, range length or "lower"/"oob").
STD = {
    1: [(0, 1, 4), (16, 2, 8), (272, 3, 16), (65808, 3, 32)],
    2: [(0, 1, 0), (1, 2, 0), (2, 3, 0), (3, 4, 3), (11, 5, 6), (75, 6, 32), (0, 6, "oob")],
    4: [(1, 1, 0), (2, 2, 0), (3, 3, 0), (4, 4, 3), (12, 5, 6), (76, 5, 32)],
    6: [(-2048, 5, 10), (-1024, 4, 9), (-512, 4, 8), (-256, 4, 7), (-128, 5, 6), (-64, 5, 5),
        (-32, 4, 5), (0, 2, 7), (128, 3, 7), (256, 3, 8), (512, 4, 9), (1024, 4, 10),
        (-2049, 6, "lower"), (2048, 6, 32)],
    8: [(-15, 8, 3), (-7, 9, 1), (-5, 8, 1), (-3, 9, 0), (-2, 7, 0), (-1, 4, 0), (0, 2, 1),
        (2, 5, 0), (3, 6, 0), (4, 3, 4), (20, 6, 1), (22, 4, 4), (38, 4, 5), (70, 5, 6),
        (134, 5, 7), (262, 6, 7), (390, 7, 8), (646, 6, 10), (-16, 9, "lower"),
        (1670, 9, 32), (0, 2, "oob")],
    11: [(1, 1, 0), (2, 2, 1), (4, 4, 0), (5, 4, 1), (7, 5, 1), (9, 5, 2), (13, 6, 2),
         (17, 7, 2), (21, 7, 3), (29, 7, 4), (45, 7, 5), (77, 7, 6), (141, 7, 32)],
    15: [(-24, 7, 4), (-8, 6, 2), (-4, 5, 1), (-2, 4, 0), (-1, 3, 0), (0, 1, 0), (1, 3, 0),
         (2, 4, 0), (3, 5, 1), (5, 6, 2), (9, 7, 4), (-25, 7, "lower"), (25, 7, 32)],
}


def with_prefixes(lines):
    """Canonical prefixes of T.88 B.3: by length, ties in table order; length 0 has none."""
    order = sorted((i for i, l in enumerate(lines) if l[1] > 0), key=lambda i: lines[i][1])
    codes, code, prev_len = {}, -1, None
    for i in order:
        length = lines[i][1]
        code = 0 if prev_len is None else (code + 1) << (length - prev_len)
        codes[i], prev_len = code, length
    return [(l, codes.get(i)) for i, l in enumerate(lines)]


class Bits:
    def __init__(self):
        self.bits = []

    def put(self, value, n):
        self.bits += [(value >> i) & 1 for i in reversed(range(n))]

    def huff(self, table, value):
        """value (None: out of band) with a table of with_prefixes lines."""
        for (low, length, rlen), code in table:
            if code is None:
                continue
            if value is None:
                hit = rlen == "oob"
            elif rlen == "lower":
                hit = value <= low
            elif rlen == "oob":
                hit = False
            else:
                hit = low <= value and (rlen == 32 or value < low + (1 << rlen))
            if hit:
                self.put(code, length)
                if rlen == "lower":
                    self.put(low - value, 32)
                elif rlen != "oob" and rlen:
                    self.put(value - low, rlen)
                return
        raise ValueError(f"{value} has no code")

    def align(self):
        self.bits += [0] * (-len(self.bits) % 8)

    def put_bytes(self, data):
        """Coded data of another kind: its size, a byte boundary, then its bytes."""
        self.huff(std(1), len(data))
        self.align()
        self.bits += [int(b) for byte in data for b in f"{byte:08b}"]

    def data(self):
        self.align()
        return bytes(int("".join(map(str, self.bits[i:i + 8])), 2)
                     for i in range(0, len(self.bits), 8))


def std(n):
    return with_prefixes(STD[n])


def glyphs(text):
    """One tight bitmap per character of text, drawn with Pillow's built-in font."""
    out = []
    for ch in text:
        img = Image.new("1", (16, 16), 1)
        ImageDraw.Draw(img).text((2, 1), ch, fill=0)
        box = Image.eval(img.convert("L"), lambda v: 255 - v).getbbox()
        out.append(img.crop(box))
    return out


def by_height(symbols):
    """Height classes in increasing height, each a list of symbol indexes."""
    classes = {}
    for i, s in enumerate(symbols):
        classes.setdefault(s.size[1], []).append(i)
    # Widths grow inside a class, so that Table B.2 can code their deltas.
    return [sorted(classes[h], key=lambda i: symbols[i].size[0]) for h in sorted(classes)]


def symbol_dict_arith(symbols, template=0, exported=None, inputs=0, refine=None,
                      retain=False, use=None):
    """An arithmetic-coded dictionary of new symbols. refine maps a new symbol's index to
    ("ref", id, dx, dy) or ("agg", instances) for refinement/aggregate coding. With
    retain, the generic contexts it leaves are stored in retained[0]; use takes such a
    list to start from (the integer contexts start afresh)."""
    ctx = Contexts()
    if use:
        ctx.enc.index.update(use[0][0])
        ctx.enc.mps.update(use[0][1])
    at = NOMINAL_AT[template]
    total = inputs + len(symbols)
    code_len = max(0, (total - 1).bit_length())
    order = []
    height = 0
    for cls in by_height(symbols):
        h = symbols[cls[0]].size[1]
        ctx.integer("IADH", h - height)
        height, width = h, 0
        for i in cls:
            ctx.integer("IADW", symbols[i].size[0] - width)
            width = symbols[i].size[0]
            if refine is None:
                generic_into(ctx, symbols[i], template, at)
            else:
                how = refine[i]
                if how[0] == "ref":
                    _, sid, dx, dy, ref = how
                    ctx.integer("IAAI", 1)
                    ctx.iaid(code_len, sid)
                    ctx.integer("IARDX", dx)
                    ctx.integer("IARDY", dy)
                    refinement_into(ctx, symbols[i], ref, 0, dx, dy)
                else:
                    _, instances = how
                    ctx.integer("IAAI", len(instances))
                    text_region_into(ctx, instances, code_len, strips=1, refine=True)
            order.append(i)
        ctx.integer("IADW", None)
    # Export runs: everything from the first exported symbol on, in decoding order.
    exported = list(range(total)) if exported is None else exported
    runs, flag, i = [], False, 0
    while i < total:
        j = i
        while j < total and ((j in exported) == flag):
            j += 1
        runs.append(j - i)
        i, flag = j, not flag
    for r in runs:
        ctx.integer("IAEX", r)
    flags = template << 10 | (2 if refine is not None else 0) | (0x100 if use else 0) | \
        (0x200 if retain else 0)
    head = struct.pack(">H", flags)
    head += b"".join(struct.pack(">bb", dx, dy) for dx, dy in at)
    if refine is not None:
        head += struct.pack(">bbbb", -1, -1, -1, -1)
    if retain:
        keep = lambda d: {k: v for k, v in d.items() if k[0] == "GB"}
        retained[0] = (keep(ctx.enc.index), keep(ctx.enc.mps))
    return head + struct.pack(">II", len(exported), len(symbols)) + ctx.flush(), order


retained = [None]


def text_region_into(ctx, instances, code_len, strips=1, refine=False, ds_offset=0,
                     corner=1, transposed=False):
    """Instances (symbol id, symbol, x, y) coded as a text region: strips of T, S
    increasing inside a strip. Refined instances are (id, symbol, x, y, (rdw, rdh, rdx,
    rdy, refined image))."""
    def t_of(inst):
        _, sym, x, y = inst[:4]
        w, h = sym.size if len(inst) < 5 else inst[4][4].size
        if transposed:
            return x + (w - 1 if corner & 2 else 0)
        return y + (0 if corner & 1 else h - 1)

    def s_of(inst):
        return inst[3] if transposed else inst[2]

    groups = {}
    for inst in instances:
        groups.setdefault(t_of(inst) // strips * strips, []).append(inst)
    ctx.integer("IADT", 0)
    strip_t, first_s = 0, 0
    for st in sorted(groups):
        insts = sorted(groups[st], key=s_of)
        ctx.integer("IADT", (st - strip_t) // strips)
        strip_t = st
        cur = None
        for k, inst in enumerate(insts):
            sid, sym = inst[0], inst[1]
            if k == 0:
                ctx.integer("IAFS", s_of(inst) - first_s)
                first_s = cur = s_of(inst)
            else:
                ctx.integer("IADS", s_of(inst) - cur - ds_offset)
                cur = s_of(inst)
            if strips > 1:
                ctx.integer("IAIT", t_of(inst) - strip_t)
            ctx.iaid(code_len, sid)
            drawn = sym
            if refine:
                if len(inst) == 5:
                    rdw, rdh, rdx, rdy, img = inst[4]
                    ctx.integer("IARI", 1)
                    for name, v in (("IARDW", rdw), ("IARDH", rdh), ("IARDX", rdx),
                                    ("IARDY", rdy)):
                        ctx.integer(name, v)
                    refinement_into(ctx, img, sym, 0, rdw // 2 + rdx, rdh // 2 + rdy)
                    drawn = img
                else:
                    ctx.integer("IARI", 0)
            cur += (drawn.size[1] if transposed else drawn.size[0]) - 1
        ctx.integer("IADS", None)


def text_region_arith(w, h, instances, num_syms, x=0, y=0, op=0, strips=1, corner=1,
                      transposed=False, ds_offset=0, refine=False, comb=0, default=0):
    ctx = Contexts()
    code_len = max(0, (num_syms - 1).bit_length())
    text_region_into(ctx, instances, code_len, strips, refine, ds_offset, corner, transposed)
    log = strips.bit_length() - 1
    flags = (2 if refine else 0) | log << 2 | corner << 4 | (0x40 if transposed else 0) | \
        comb << 7 | default << 9 | (ds_offset & 0x1F) << 10
    head = region_info(w, h, x, y, op) + struct.pack(">H", flags)
    if refine:
        head += struct.pack(">bbbb", -1, -1, -1, -1)
    return head + struct.pack(">I", len(instances)) + ctx.flush()


def huffman_classes(bits, symbols):
    """Codes the delta height of each height class (Table B.4) and the delta width of each
    symbol (Table B.2), yielding (symbol index, None) after each symbol's width and
    (None, class) after the out-of-band value that ends a class."""
    height = 0
    for cls in by_height(symbols):
        h = symbols[cls[0]].size[1]
        bits.huff(std(4), h - height)
        height, width = h, 0
        for i in cls:
            bits.huff(std(2), symbols[i].size[0] - width)
            width = symbols[i].size[0]
            yield i, None
        bits.huff(std(2), None)
        yield None, cls


def symbol_dict_huffman(symbols, mmr_classes=()):
    """Huffman-coded dictionary (Tables B.4, B.2, B.1), exporting all its symbols; each
    height class's collective bitmap is raw, or MMR for the classes listed."""
    bits = Bits()
    order, c = [], -1
    for i, cls in huffman_classes(bits, symbols):
        if cls is None:
            order.append(i)
            continue
        c += 1
        h = symbols[cls[0]].size[1]
        total = sum(symbols[i].size[0] for i in cls)
        collective = Image.new("1", (total, h), 1)
        xx = 0
        for i in cls:
            collective.paste(symbols[i], (xx, 0))
            xx += symbols[i].size[0]
        if c in mmr_classes:
            bits.put_bytes(encode_mmr(collective))
        else:
            bits.huff(std(1), 0)
            bits.align()
            for yy in range(h):
                for xx in range(total):
                    bits.bits.append(pixel(collective, xx, yy))
                bits.align()
    bits.huff(std(1), 0)
    bits.huff(std(1), len(symbols))
    head = struct.pack(">HII", 1, len(symbols), len(symbols))
    return head + bits.data(), order


def symbol_dict_huffman_refagg(symbols, how, inputs):
    """Huffman-coded refinement/aggregate dictionary exporting its new symbols: how[i] is
    ("ref", id, dx, dy, reference) or ("agg", [(id, symbol, x, y), ...])."""
    bits = Bits()
    total = inputs + len(symbols)
    code_len = max(1, (total - 1).bit_length())
    order = []
    # Each refinement has its own coded data, but the contexts go on from one to the next.
    states, check_states = ({}, {}), ({}, {})
    for i, cls in huffman_classes(bits, symbols):
        if cls is None:
            if how[i][0] == "ref":
                _, sid, dx, dy, ref = how[i]
                bits.huff(std(1), 1)
                bits.put(sid, code_len)
                bits.huff(std(15), dx)
                bits.huff(std(15), dy)
                ctx = Contexts(states)
                refinement_into(ctx, symbols[i], ref, 0, dx, dy)
                data = ctx.flush()
                # The reader goes on with Huffman codes where its arithmetic decoder
                # stopped reading, not after the coded size; the data are cut or padded to
                # that point so that the size agrees with it.
                check = Checking(data, check_states)
                refinement_into(check, symbols[i], ref, 0, dx, dy)
                bits.put_bytes((data + b"\xff" * check.dec.pos)[:check.dec.pos])
            else:
                parts = how[i][1]
                bits.huff(std(1), len(parts))
                # One strip, top-left corner, Tables B.11 (DT), B.6 (FS), B.8 (DS).
                bits.huff(std(11), 1)
                bits.huff(std(11), 1)
                cur = None
                for k, (sid, sym, x, y) in enumerate(parts):
                    if k == 0:
                        bits.huff(std(6), x)
                    else:
                        bits.huff(std(8), x - cur)
                    bits.put(sid, code_len)
                    bits.put(0, 1)
                    cur = x + sym.size[0] - 1
                bits.huff(std(8), None)
            order.append(i)
    bits.huff(std(1), inputs)
    bits.huff(std(1), len(symbols))
    head = struct.pack(">HbbbbII", 3, -1, -1, -1, -1, len(symbols), len(symbols))
    return head + bits.data(), order


def code_lengths(n):
    """A complete prefix code for n >= 2 symbols: its length per symbol."""
    k = (n - 1).bit_length()
    short = (1 << k) - n
    return [k - 1] * short + [k] * (n - short)


def text_region_huffman(w, h, instances, num_syms, ds_table=None, strips=1, corner=1):
    """Huffman text region: Tables B.6 (FS), B.8 or a user table (DS), B.11 (DT), symbol
    IDs from a code-length table coded with 6-bit run codes."""
    bits = Bits()
    for _ in range(35):
        bits.put(6, 4)
    run = with_prefixes([(i, 6, 0) for i in range(32)] +
                        [(0x103, 6, 2), (0x203, 6, 3), (0x20B, 6, 7)])
    lengths = code_lengths(num_syms)
    for n in lengths:
        bits.huff(run, n)
    bits.align()
    ids = with_prefixes([(i, n, 0) for i, n in enumerate(lengths)])
    ds = ds_table or std(8)

    def t_of(inst):
        _, sym, x, y = inst
        return y + (0 if corner & 1 else sym.size[1] - 1)

    groups = {}
    for inst in instances:
        groups.setdefault(t_of(inst) // strips * strips, []).append(inst)
    # Table B.11 codes deltas from 1: the initial strip T is -strips.
    bits.huff(std(11), 1)
    strip_t, first_s = -strips, 0
    for st in sorted(groups):
        insts = sorted(groups[st], key=lambda i: i[2])
        bits.huff(std(11), (st - strip_t) // strips)
        strip_t = st
        cur = None
        for k, (sid, sym, x, y) in enumerate(insts):
            if k == 0:
                bits.huff(std(6), x - first_s)
                first_s = cur = x
            else:
                bits.huff(ds, x - cur)
                cur = x
            if strips > 1:
                bits.put(t_of((sid, sym, x, y)) - strip_t, strips.bit_length() - 1)
            (_, _, _), code = ids[sid]
            bits.put(code, lengths[sid])
            cur += sym.size[0] - 1
        bits.huff(ds, None)
    log = strips.bit_length() - 1
    flags = 1 | log << 2 | corner << 4
    selectors = 0 if ds_table is None else 3 << 2
    head = region_info(w, h, 0, 0) + struct.pack(">HHI", flags, selectors, len(instances))
    return head + bits.data()


def code_table_segment(lines, low, high, prefix_bits, range_bits, oob_len=None,
                       lower_len=0, upper_len=0):
    """A code-table segment: lines are (prefix length, range length) from low up."""
    bits = Bits()
    for plen, rlen in lines:
        bits.put(plen, prefix_bits)
        bits.put(rlen, range_bits)
    bits.put(lower_len, prefix_bits)
    bits.put(upper_len, prefix_bits)
    if oob_len is not None:
        bits.put(oob_len, prefix_bits)
    flags = (1 if oob_len is not None else 0) | (prefix_bits - 1) << 1 | (range_bits - 1) << 4
    table, v = [], low
    for plen, rlen in lines:
        table.append((v, plen, rlen))
        v += 1 << rlen
    table += [(low - 1, lower_len, "lower"), (high, upper_len, 32)]
    if oob_len is not None:
        table.append((0, oob_len, "oob"))
    return struct.pack(">Bii", flags, low, high) + bits.data(), with_prefixes(table)


def render(w, h, placed, op=0, default=0):
    """The expected page: symbols (image, x, y) ORed (or XORed) onto a white page."""
    page = [[default] * w for _ in range(h)]
    for img, x, y in placed:
        for j in range(img.size[1]):
            for i in range(img.size[0]):
                if 0 <= x + i < w and 0 <= y + j < h:
                    b = pixel(img, i, j)
                    page[y + j][x + i] = page[y + j][x + i] | b if op == 0 else \
                        page[y + j][x + i] ^ b
    img = Image.new("1", (w, h), 1)
    for j in range(h):
        for i in range(w):
            if page[j][i]:
                img.putpixel((i, j), 0)
    return img


def layout(symbols, text, x0, y0, gap=2, line=14, width=200):
    """Instances (id, symbol, x, y) that set text (indexes into symbols) in lines."""
    out, x, y = [], x0, y0
    for sid in text:
        sym = symbols[sid]
        if x + sym.size[0] > width:
            x, y = x0, y + line
        out.append((sid, sym, x, y + line - 4 - sym.size[1]))
        x += sym.size[0] + gap
    return out


def text_fixtures():
    alphabet = "JBIG2texrgionsymbl"
    symbols = glyphs(alphabet)
    text = [alphabet.index(c) for c in "JBIG2 text regions" if c != " "] * 3
    w, h = 200, 60
    page = segment(1, 48, page_info(w, h))
    inst = layout(symbols, text, 4, 2, width=w)
    expected = render(w, h, [(s, x, y) for _, s, x, y in inst])

    sd, order = symbol_dict_arith(symbols)
    ordered = [symbols[i] for i in order]
    remap = {old: new for new, old in enumerate(order)}
    inst_o = [(remap[i], s, x, y) for i, s, x, y in inst]
    n = len(symbols)
    # Arithmetic dictionary and text regions: every corner, transposed, strips and an S
    # offset give the same page.
    region = segment(3, 6, text_region_arith(w, h, inst_o, n), referred=(2,))
    write("text_arith", page + segment(2, 0, sd) + region, expected)
    # The same with the dictionary in a globals stream, which jbig2dec reads as such.
    globals_file = os.path.join(HERE, "text_arith_globals.jb2")
    with open(globals_file, "wb") as f:
        f.write(segment(2, 0, sd))
    with open(os.path.join(HERE, "text_arith_page.jb2"), "wb") as f:
        f.write(page + region)
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "out.pbm")
        subprocess.run(["jbig2dec", "-q", "-e", "-t", "pbm", "-o", out, globals_file,
                        os.path.join(HERE, "text_arith_page.jb2")], check=True)
        with open(out, "rb") as f:
            if Image.open(f).tobytes() != expected.tobytes():
                sys.exit("text_arith_page: jbig2dec does not decode the image that was encoded")
    write("text_arith_strips", page + segment(2, 0, sd) + segment(
        3, 6, text_region_arith(w, h, inst_o, n, strips=4, corner=0, ds_offset=-2),
        referred=(2,)), expected)
    write("text_arith_transposed", page + segment(2, 0, sd) + segment(
        3, 6, text_region_arith(w, h, inst_o, n, strips=2, corner=3, transposed=True),
        referred=(2,)), expected)
    # The region at an offset and combined with XOR onto a black-filled region default.
    sub = [(i, s, x, y) for i, s, x, y in inst_o if y + s.size[1] <= 24 and x + s.size[0] <= 124]
    write("text_arith_offset", segment(1, 48, page_info(w, h, 0x40)) + segment(2, 0, sd) +
          segment(3, 6, text_region_arith(120, 24, [(i, s, x - 4, y) for i, s, x, y in sub],
                                          n, x=30, y=20, op=2), referred=(2,)),
          render(w, h, [(s, x + 26, y + 20) for _, s, x, y in sub]))
    # Templates 1 to 3 for the symbols; the dictionary in the globals (see the test).
    for t in (1, 3):
        sdt, order_t = symbol_dict_arith(symbols, template=t)
        remap_t = {old: new for new, old in enumerate(order_t)}
        write(f"text_arith_sd_t{t}", page + segment(2, 0, sdt) + segment(
            3, 6, text_region_arith(w, h, [(remap_t[i], s, x, y) for i, s, x, y in inst], n),
            referred=(2,)), expected)
    # A dictionary that keeps its contexts and one that starts from them (which jbig2dec
    # does not implement).
    half = len(symbols) // 2
    sd1, order1 = symbol_dict_arith(symbols[:half], retain=True)
    sd2, order2 = symbol_dict_arith(symbols[half:], inputs=half, use=retained,
                                    exported=list(range(half, len(symbols))))
    ids = {id(s): k for k, s in enumerate([symbols[i] for i in order1] +
                                          [symbols[half:][i] for i in order2])}
    write_encoded("text_arith_retained", page + segment(2, 0, sd1) + segment(3, 0, sd2, referred=(2,)) +
          segment(4, 6, text_region_arith(w, h, [(ids[id(s)] - half, s, x, y)
                                                 for _, s, x, y in inst if ids[id(s)] >= half],
                                          len(symbols) - half), referred=(3,)),
          render(w, h, [(s, x, y) for _, s, x, y in inst if ids[id(s)] >= half]))
    # Two dictionaries, the second exporting only some of its symbols and re-exporting
    # some of the first's; a text region referring to both.
    half = len(symbols) // 2
    sd1, order1 = symbol_dict_arith(symbols[:half])
    sd2_syms = symbols[half:]
    sd2, order2 = symbol_dict_arith(sd2_syms, inputs=half,
                                    exported=[0, 2] + list(range(half, half + len(sd2_syms))))
    exported = [symbols[order1[0]], symbols[order1[2]]] + [sd2_syms[i] for i in order2]
    ids = {id(s): k for k, s in enumerate([symbols[i] for i in order1] + exported)}
    inst2 = [(ids[id(s)], s, x, y) for _, s, x, y in inst]
    write("text_arith_two_dicts", page + segment(2, 0, sd1) + segment(3, 0, sd2, referred=(2,)) +
          segment(4, 6, text_region_arith(w, h, inst2, half + len(exported)),
                  referred=(2, 3)), expected)

    # Huffman dictionary (raw and MMR collective bitmaps) and Huffman text regions, with a
    # user table for the S deltas.
    sdh, order_h = symbol_dict_huffman(symbols, mmr_classes=(1,))
    remap_h = {old: new for new, old in enumerate(order_h)}
    inst_h = [(remap_h[i], s, x, y) for i, s, x, y in inst]
    write("text_huffman", page + segment(2, 0, sdh) +
          segment(3, 6, text_region_huffman(w, h, inst_h, n), referred=(2,)), expected)
    write("text_huffman_strips", page + segment(2, 0, sdh) +
          segment(3, 6, text_region_huffman(w, h, inst_h, n, strips=2, corner=0),
                  referred=(2,)), expected)
    table_data, user = code_table_segment([(4, 0), (3, 1), (2, 2), (3, 3), (4, 4), (5, 6)],
                                          -2, 93, 3, 3, oob_len=2, lower_len=5, upper_len=5)
    write("text_huffman_user_table", page + segment(2, 0, sdh) + segment(4, 53, table_data) +
          segment(3, 6, text_region_huffman(w, h, inst_h, n, ds_table=user), referred=(2, 4)),
          expected)

    # Refinement and aggregation: a dictionary whose new symbols refine symbols of the
    # first one, and one aggregate symbol made of three, drawn by a refining text region.
    base, base_order = symbol_dict_arith(symbols[:6])
    base_syms = [symbols[i] for i in base_order]
    bold = []
    for s in base_syms:
        b = s.copy()
        for (xx, yy) in [(xx, yy) for yy in range(s.size[1]) for xx in range(s.size[0] - 1)]:
            if pixel(s, xx, yy):
                b.putpixel((xx + 1, yy), 0)
        bold.append(b)
    word = Image.new("1", (base_syms[0].size[0] + base_syms[1].size[0] + base_syms[2].size[0]
                           + 2, max(s.size[1] for s in base_syms[:3])), 1)
    parts, xx = [], 0
    for k in range(3):
        s = base_syms[k]
        word.paste(s, (xx, word.size[1] - s.size[1]))
        parts.append((k, s, xx, word.size[1] - s.size[1]))
        xx += s.size[0] + 1
    new_syms = bold[:3] + [word]
    refine = {0: ("ref", 0, 0, 0, base_syms[0]), 1: ("ref", 1, 0, 0, base_syms[1]),
              2: ("ref", 2, 0, 0, base_syms[2]), 3: ("agg", parts)}
    agg, agg_order = symbol_dict_arith(new_syms, inputs=6, refine=refine,
                                       exported=list(range(6, 10)))
    syms_all = [new_syms[i] for i in agg_order]
    placed = [(k, syms_all[k], 10 + 30 * k, 4) for k in range(4)]
    # One instance refined again in the region: a wider copy of the first bold symbol.
    wide = Image.new("1", (syms_all[0].size[0] + 2, syms_all[0].size[1]), 1)
    wide.paste(syms_all[0], (1, 0))
    placed.append((0, syms_all[0], 150, 30, (2, 0, 0, 0, wide)))
    # And one narrower by three columns (a negative width delta rounds down when halved).
    narrow = syms_all[1].crop((1, 0, syms_all[1].size[0] - 2, syms_all[1].size[1]))
    placed.append((1, syms_all[1], 100, 30, (-3, 0, 1, 0, narrow)))
    region = text_region_arith(w, h, placed, 4, refine=True)
    drawn = [(s, x, y) for _, s, x, y in placed[:4]] + [(wide, 150, 30), (narrow, 100, 30)]
    write("text_refine_aggregate", page + segment(2, 0, base) + segment(3, 0, agg, referred=(2,)) +
          segment(4, 6, region, referred=(3,)), render(w, h, drawn))
    # The same new symbols Huffman coded (the parts of the aggregate all on its top row,
    # since one strip's T comes from the table alone). jbig2dec decodes neither these
    # refinements (coded data after the size at a byte boundary, contexts kept from one
    # refinement to the next) nor this aggregate (IDs in plain bits) as they were coded,
    # so the page is compared with the image that was encoded.
    flat = Image.new("1", word.size, 1)
    flat_parts, xx = [], 0
    for k in range(3):
        flat.paste(base_syms[k], (xx, 0))
        flat_parts.append((k, base_syms[k], xx, 0))
        xx += base_syms[k].size[0] + 1
    how = dict(refine)
    how[3] = ("agg", flat_parts)
    hsyms = bold[:3] + [flat]
    hagg, hagg_order = symbol_dict_huffman_refagg(hsyms, how, 6)
    hall = [hsyms[i] for i in hagg_order]
    hplaced = [(k, hall[k], 10 + 30 * k, 4) for k in range(4)]
    write_encoded("text_huffman_refine_aggregate",
                  page + segment(2, 0, base) + segment(3, 0, hagg, referred=(2,)) +
                  segment(4, 6, text_region_arith(w, h, hplaced, 4), referred=(3,)),
                  render(w, h, [(s, x, y) for _, s, x, y in hplaced]))


def write_encoded(name, segments, expected):
    """For streams that jbig2dec cannot check: the page is the image that was encoded."""
    with open(os.path.join(HERE, name + ".jb2"), "wb") as f:
        f.write(segments)
    with open(os.path.join(HERE, name + ".pbm"), "wb") as f:
        f.write(pbm_of(expected))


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
    # from the region's position, so it checks regions at (0, 0) only; the others are
    # compared with the image that was encoded.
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
                if at == 0:
                    write(name, direct, expected)
                else:
                    save(name, direct, expected)
                referred = page + segment(2, 36, generic_mmr(rough, 0, 0)) + \
                    segment(3, 42, refined, referred=(2,))
                with open(os.path.join(HERE, name + "_referred.jb2"), "wb") as f:
                    f.write(referred)
    text_fixtures()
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
