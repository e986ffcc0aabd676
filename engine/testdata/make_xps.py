#!/usr/bin/python3
"""Builds the XPS fixtures of the engine tests (standard library only).

The packages look like what the Windows XPS printer writes: a FixedDocumentSequence
with FixedDocuments, pages with Glyphs in embedded, obfuscated and subsetted fonts
(.odttf), paths with solid and gradient brushes, image brushes (PNG, JPEG, TIFF) and
canvases with transforms, clips and opacity. Broken and hostile packages sit beside
them. Run it from anywhere; it writes into the folder it lives in.

Fonts come from Debian's fonts-dejavu-core and fonts-liberation2.
"""

import math
import os
import struct
import sys
import uuid
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
LIBERATION = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf"

XPS_NS = "http://schemas.microsoft.com/xps/2005/06"
OXPS_NS = "http://schemas.openxps.org/oxps/v1.0"
XPS_REL = "http://schemas.microsoft.com/xps/2005/06/fixedrepresentation"
OXPS_REL = "http://schemas.openxps.org/oxps/v1.0/fixedrepresentation"
RES_REL = "http://schemas.microsoft.com/xps/2005/06/required-resource"
OXPS_RES_REL = "http://schemas.openxps.org/oxps/v1.0/required-resource"

# Page sizes in XPS units (1/96 inch).
A4 = (793.76, 1122.56)
LETTER = (816.0, 1056.0)
A4_LANDSCAPE = (1122.56, 793.76)
A5 = (559.37, 793.76)

# Fixed GUIDs so that the packages are the same on every run.
FONT_GUIDS = {
    "dejavu": "6F2A1C3E-4B5D-4E6F-8A9B-0C1D2E3F4A5B",
    "liberation": "A1B2C3D4-E5F6-4718-9A0B-1C2D3E4F5A6B",
}


# ---------------------------------------------------------------- TrueType subsetting


class Font:
    """A TrueType font reduced to the glyphs a package uses, as XPS writers embed it."""

    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        _, n = struct.unpack(">IH", self.data[:6])
        self.tables = {}
        for i in range(n):
            tag, _, off, length = struct.unpack(">4sIII", self.data[12 + 16 * i : 28 + 16 * i])
            self.tables[tag.decode("latin-1")] = self.data[off : off + length]
        head = self.tables["head"]
        self.units_per_em = struct.unpack(">H", head[18:20])[0]
        self.long_loca = struct.unpack(">h", head[50:52])[0] == 1
        self.num_glyphs = struct.unpack(">H", self.tables["maxp"][4:6])[0]
        self.cmap = self._read_cmap()
        hhea = self.tables["hhea"]
        self.num_hmetrics = struct.unpack(">H", hhea[34:36])[0]
        self.used = {0}

    def _read_cmap(self):
        cmap = self.tables["cmap"]
        n = struct.unpack(">H", cmap[2:4])[0]
        for i in range(n):
            pid, eid, off = struct.unpack(">HHI", cmap[4 + 8 * i : 12 + 8 * i])
            if (pid, eid) == (3, 1) and struct.unpack(">H", cmap[off : off + 2])[0] == 4:
                return self._read_format4(cmap[off:])
        raise SystemExit("no Windows Unicode cmap")

    @staticmethod
    def _read_format4(t):
        segs = struct.unpack(">H", t[6:8])[0] // 2
        ends = struct.unpack(">%dH" % segs, t[14 : 14 + 2 * segs])
        base = 16 + 2 * segs
        starts = struct.unpack(">%dH" % segs, t[base : base + 2 * segs])
        deltas = struct.unpack(">%dh" % segs, t[base + 2 * segs : base + 4 * segs])
        ro_pos = base + 4 * segs
        offsets = struct.unpack(">%dH" % segs, t[ro_pos : ro_pos + 2 * segs])
        result = {}
        for s in range(segs):
            for c in range(starts[s], ends[s] + 1):
                if c == 0xFFFF:
                    continue
                if offsets[s] == 0:
                    g = (c + deltas[s]) & 0xFFFF
                else:
                    at = ro_pos + 2 * s + offsets[s] + 2 * (c - starts[s])
                    g = struct.unpack(">H", t[at : at + 2])[0]
                    if g:
                        g = (g + deltas[s]) & 0xFFFF
                if g:
                    result[c] = g
        return result

    def glyph(self, ch):
        g = self.cmap.get(ord(ch), 0)
        self.used.add(g)
        return g

    def advance(self, gid):
        hmtx = self.tables["hmtx"]
        i = min(gid, self.num_hmetrics - 1)
        return struct.unpack(">H", hmtx[4 * i : 4 * i + 2])[0]

    def _glyph_data(self, gid):
        loca = self.tables["loca"]
        if self.long_loca:
            a, b = struct.unpack(">II", loca[4 * gid : 4 * gid + 8])
        else:
            a, b = (2 * x for x in struct.unpack(">HH", loca[2 * gid : 2 * gid + 4]))
        return self.tables["glyf"][a:b]

    def _close_over_composites(self):
        todo = list(self.used)
        while todo:
            data = self._glyph_data(todo.pop())
            if len(data) < 10 or struct.unpack(">h", data[:2])[0] >= 0:
                continue
            pos = 10
            while True:
                flags, comp = struct.unpack(">HH", data[pos : pos + 4])
                if comp not in self.used:
                    self.used.add(comp)
                    todo.append(comp)
                pos += 4 + (4 if flags & 1 else 2)
                pos += 8 if flags & 0x80 else 4 if flags & 0x40 else 2 if flags & 8 else 0
                if not flags & 0x20:
                    break

    def subset(self):
        """The font with every glyph outline we do not use emptied (ids stay the same)."""
        self._close_over_composites()
        glyf, loca = bytearray(), []
        for gid in range(self.num_glyphs):
            loca.append(len(glyf))
            if gid in self.used:
                glyf += self._glyph_data(gid)
                glyf += b"\0" * (-len(glyf) % 4)
        loca.append(len(glyf))
        tables = dict(self.tables)
        tables["glyf"] = bytes(glyf)
        tables["loca"] = struct.pack(">%dI" % len(loca), *loca)
        head = bytearray(tables["head"])
        head[8:12] = b"\0\0\0\0"
        head[50:52] = struct.pack(">h", 1)
        tables["head"] = bytes(head)
        # Glyph names, layout and device tables are not needed to draw the text.
        tables["post"] = struct.pack(">I", 0x00030000) + tables["post"][4:32]
        for tag in ("GPOS", "GSUB", "GDEF", "kern", "hdmx", "VDMX", "LTSH", "DSIG", "MATH", "gasp"):
            tables.pop(tag, None)
        return build_sfnt(tables)


def table_checksum(data):
    data += b"\0" * (-len(data) % 4)
    return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF


def build_sfnt(tables):
    tags = sorted(tables)
    n = len(tags)
    es = int(math.log2(n))
    header = struct.pack(">IHHHH", 0x00010000, n, 16 * 2**es, es, 16 * n - 16 * 2**es)
    offset = 12 + 16 * n
    directory, body = b"", b""
    for tag in tags:
        data = tables[tag]
        directory += struct.pack(">4sIII", tag.encode("latin-1"), table_checksum(data), offset, len(data))
        padded = data + b"\0" * (-len(data) % 4)
        body += padded
        offset += len(padded)
    font = bytearray(header + directory + body)
    adjust = (0xB1B0AFBA - table_checksum(bytes(font))) & 0xFFFFFFFF
    head_at = font.find(b"head", 12)
    head_off = struct.unpack(">I", font[head_at + 8 : head_at + 12])[0]
    font[head_off + 8 : head_off + 12] = struct.pack(">I", adjust)
    return bytes(font)


def obfuscate(font, guid):
    """XPS font obfuscation: the first 32 bytes XORed with the part name's GUID."""
    hexdigits = [c for c in guid if c in "0123456789abcdefABCDEF"]
    key = bytes(int(hexdigits[2 * i] + hexdigits[2 * i + 1], 16) for i in range(16))
    data = bytearray(font)
    for i in range(32):
        data[i] ^= key[15 - (i % 16)]
    return bytes(data)


# ---------------------------------------------------------------- images


def pixels(w, h):
    """A colour picture with smooth areas and edges, as rows of (r, g, b)."""
    rows = []
    for y in range(h):
        row = []
        for x in range(w):
            r = int(255 * x / (w - 1))
            g = int(255 * y / (h - 1))
            b = 255 if (x // 8 + y // 8) % 2 else 64
            if (x - w / 2) ** 2 + (y - h / 2) ** 2 < (min(w, h) / 4) ** 2:
                r, g, b = 250, 240, 40
            row.append((r, g, b))
        rows.append(row)
    return rows


def png_file(w, h, idat, colour_type=2):
    """An 8-bit PNG of the given size around deflated scanlines: RGB, or RGBA for colour
    type 6."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, colour_type, 0, 0, 0))
            + chunk(b"IDAT", idat) + chunk(b"IEND", b""))


def png(rows):
    h, w = len(rows), len(rows[0])
    raw = b"".join(b"\0" + bytes(c for px in row for c in px) for row in rows)
    return png_file(w, h, zlib.compress(raw, 9))


def fading_png(w, h):
    """A red RGBA PNG, transparent at its left edge and opaque at its right."""
    row = bytes(c for x in range(w) for c in (200, 30, 30, x * 255 // (w - 1)))
    return png_file(w, h, zlib.compress((b"\0" + row) * h, 9), colour_type=6)


def huge_png(w, h):
    """A PNG header for a w x h RGB image followed by a few rows of data."""
    return png_file(w, h, zlib.compress(b"\0" * ((3 * w + 1) * 4), 9))


def tiff(rows):
    """An uncompressed baseline RGB TIFF, little-endian."""
    h, w = len(rows), len(rows[0])
    data = b"".join(bytes(c for px in row for c in px) for row in rows)
    entries = [
        (256, 3, 1, w),
        (257, 3, 1, h),
        (258, 3, 3, 8 + 2 + 12 * 11 + 4),  # BitsPerSample points after the IFD
        (259, 3, 1, 1),
        (262, 3, 1, 2),
        (273, 4, 1, 8 + 2 + 12 * 11 + 4 + 6 + 16),
        (277, 3, 1, 3),
        (278, 3, 1, h),
        (279, 4, 1, len(data)),
        (282, 5, 1, 8 + 2 + 12 * 11 + 4 + 6),
        (283, 5, 1, 8 + 2 + 12 * 11 + 4 + 6 + 8),
    ]
    ifd = struct.pack("<H", len(entries))
    for tag, kind, count, value in entries:
        packed = struct.pack("<I", value) if kind in (4, 5) or count > 1 else struct.pack("<HH", value, 0)
        ifd += struct.pack("<HHI", tag, kind, count) + packed
    ifd += struct.pack("<I", 0)
    extra = struct.pack("<HHH", 8, 8, 8) + struct.pack("<IIII", 96, 1, 96, 1)
    return b"II*\0" + struct.pack("<I", 8) + ifd + extra + data


# Baseline JPEG: the standard luminance and chrominance tables at quality 75, no
# subsampling, Huffman tables of the standard's annex K.
_ZIGZAG = [
    0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5, 12, 19, 26, 33, 40, 48, 41, 34, 27,
    20, 13, 6, 7, 14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
]
_QL = [
    16, 11, 10, 16, 24, 40, 51, 61, 12, 12, 14, 19, 26, 58, 60, 55, 14, 13, 16, 24, 40, 57, 69,
    56, 14, 17, 22, 29, 51, 87, 80, 62, 18, 22, 37, 56, 68, 109, 103, 77, 24, 35, 55, 64, 81,
    104, 113, 92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99,
]
_QC = [17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
       99, 99, 47, 66, 99, 99, 99, 99, 99, 99] + [99] * 32
_DC_BITS = ([0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0], list(range(12)))
_DCC_BITS = ([0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0], list(range(12)))
_AC_L = bytes.fromhex(
    "01020300041105122131410613516107227114328191a1082342b1c11552d1f02433627282090a161718191a"
    "25262728292a3435363738393a434445464748494a535455565758595a636465666768696a73747576777879"
    "7a838485868788898a92939495969798999aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4c5c6c7c8c9"
    "cad2d3d4d5d6d7d8d9dae1e2e3e4e5e6e7e8e9eaf1f2f3f4f5f6f7f8f9fa")
_AC_C = bytes.fromhex(
    "000102031104052131061241510761711322328108144291a1b1c109233352f0156272d10a162434e125f117"
    "18191a262728292a35363738393a434445464748494a535455565758595a636465666768696a737475767778"
    "797a82838485868788898a92939495969798999aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4c5c6c7"
    "c8c9cad2d3d4d5d6d7d8d9dae2e3e4e5e6e7e8e9eaf2f3f4f5f6f7f8f9fa")
_ACL_BITS = ([0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7D], list(_AC_L))
_ACC_BITS = ([0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77], list(_AC_C))


def _huffman_codes(spec):
    counts, values = spec
    codes, code, k = {}, 0, 0
    for length in range(1, 17):
        for _ in range(counts[length - 1]):
            codes[values[k]] = (code, length)
            code += 1
            k += 1
        code <<= 1
    return codes


def jpeg(rows, quality_scale=0.5):
    h, w = len(rows), len(rows[0])
    ql = [max(1, min(255, int(q * quality_scale + 0.5))) for q in _QL]
    qc = [max(1, min(255, int(q * quality_scale + 0.5))) for q in _QC]
    huff = [(_huffman_codes(_DC_BITS), _huffman_codes(_ACL_BITS)),
            (_huffman_codes(_DCC_BITS), _huffman_codes(_ACC_BITS))]
    cos = [[math.cos((2 * x + 1) * u * math.pi / 16) for x in range(8)] for u in range(8)]
    planes = [[[0.0] * w for _ in range(h)] for _ in range(3)]
    for y in range(h):
        for x in range(w):
            r, g, b = rows[y][x]
            planes[0][y][x] = 0.299 * r + 0.587 * g + 0.114 * b - 128
            planes[1][y][x] = -0.1687 * r - 0.3313 * g + 0.5 * b
            planes[2][y][x] = 0.5 * r - 0.4187 * g - 0.0813 * b
    bits = bytearray()
    acc, nacc = 0, 0

    def put(code, length):
        nonlocal acc, nacc
        acc = (acc << length) | code
        nacc += length
        while nacc >= 8:
            byte = (acc >> (nacc - 8)) & 0xFF
            bits.append(byte)
            if byte == 0xFF:
                bits.append(0)
            nacc -= 8

    def magnitude(v):
        n = abs(v).bit_length()
        return n, (v if v >= 0 else v + (1 << n) - 1)

    pred = [0, 0, 0]
    for by in range(0, h, 8):
        for bx in range(0, w, 8):
            for c in range(3):
                block = [[planes[c][min(by + y, h - 1)][min(bx + x, w - 1)] for x in range(8)]
                         for y in range(8)]
                q = ql if c == 0 else qc
                coef = [0] * 64
                for v in range(8):
                    for u in range(8):
                        s = sum(block[y][x] * cos[u][x] * cos[v][y] for y in range(8) for x in range(8))
                        s *= (0.5 ** 0.5 if u == 0 else 1) * (0.5 ** 0.5 if v == 0 else 1) / 4
                        coef[v * 8 + u] = int(round(s / q[v * 8 + u]))
                zz = [coef[i] for i in _ZIGZAG]
                dc_codes, ac_codes = huff[0 if c == 0 else 1]
                n, m = magnitude(zz[0] - pred[c])
                pred[c] = zz[0]
                put(*dc_codes[n])
                put(m, n) if n else None
                run = 0
                for k in range(1, 64):
                    if zz[k] == 0:
                        run += 1
                        continue
                    while run > 15:
                        put(*ac_codes[0xF0])
                        run -= 16
                    n, m = magnitude(zz[k])
                    put(*ac_codes[(run << 4) | n])
                    put(m, n)
                    run = 0
                if run:
                    put(*ac_codes[0x00])
    if nacc:
        put((1 << (8 - nacc)) - 1, 8 - nacc)

    def segment(marker, data):
        return struct.pack(">BBH", 0xFF, marker, len(data) + 2) + data

    def dht(cls, ident, spec):
        return bytes([cls << 4 | ident]) + bytes(spec[0]) + bytes(spec[1])

    out = b"\xff\xd8"
    out += segment(0xE0, b"JFIF\0\x01\x01\x01\x00\x60\x00\x60\x00\x00")
    out += segment(0xDB, b"\x00" + bytes(ql[i] for i in _ZIGZAG) + b"\x01" + bytes(qc[i] for i in _ZIGZAG))
    out += segment(0xC0, struct.pack(">BHHB", 8, h, w, 3) + b"\x01\x11\x00\x02\x11\x01\x03\x11\x01")
    out += segment(0xC4, dht(0, 0, _DC_BITS) + dht(1, 0, _ACL_BITS) + dht(0, 1, _DCC_BITS) + dht(1, 1, _ACC_BITS))
    out += segment(0xDA, b"\x03\x01\x00\x02\x11\x03\x11\x00\x3f\x00")
    return out + bytes(bits) + b"\xff\xd9"


# ---------------------------------------------------------------- packages


def esc(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace('"', "&quot;")


class Package:
    """One XPS package: a sequence of documents with pages and shared resources."""

    def __init__(self, openxps=False):
        self.openxps = openxps
        self.ns = OXPS_NS if openxps else XPS_NS
        self.fonts = {}
        self.images = {}
        self.documents = []  # list of lists of (size, body, [resource uris])

    def font(self, key):
        if key not in self.fonts:
            path = DEJAVU if key == "dejavu" else LIBERATION
            self.fonts[key] = Font(path)
        return "/Resources/" + FONT_GUIDS[key] + ".odttf"

    def glyphs(self, key, x, y, size, text, colour="#FF000000", advances=False):
        uri = self.font(key)
        font = self.fonts[key]
        gids = [font.glyph(ch) for ch in text]
        if advances:
            indices = ";".join("%d,%d" % (g, round(font.advance(g) * 100 / font.units_per_em)) for g in gids)
        else:
            indices = ";".join(str(g) for g in gids)
        return (
            '<Glyphs Fill="%s" FontUri="%s" FontRenderingEmSize="%g" StyleSimulations="None" '
            'OriginX="%g" OriginY="%g" Indices="%s" UnicodeString="%s" />'
            % (colour, uri, size, x, y, indices, esc(text)),
            uri,
        )

    def image(self, kind):
        name = {"png": "/Resources/Images/picture.png", "jpeg": "/Resources/Images/photo.jpg",
                "tiff": "/Resources/Images/scan.tif"}[kind]
        if name not in self.images:
            rows = pixels(64, 48)
            self.images[name] = {"png": png, "jpeg": jpeg, "tiff": tiff}[kind](rows)
        return name

    def add_document(self, pages):
        self.documents.append(pages)

    def content_types(self):
        seq = "application/vnd.ms-package.xps-fixeddocumentsequence+xml"
        doc = "application/vnd.ms-package.xps-fixeddocument+xml"
        page = "application/vnd.ms-package.xps-fixedpage+xml"
        return (
            '<?xml version="1.0" encoding="utf-8"?>'
            '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml" />'
            '<Default Extension="fdseq" ContentType="%s" />'
            '<Default Extension="fdoc" ContentType="%s" />'
            '<Default Extension="fpage" ContentType="%s" />'
            '<Default Extension="odttf" ContentType="application/vnd.ms-package.obfuscated-opentype" />'
            '<Default Extension="png" ContentType="image/png" />'
            '<Default Extension="jpg" ContentType="image/jpeg" />'
            '<Default Extension="tif" ContentType="image/tiff" />'
            "</Types>" % (seq, doc, page)
        )

    def write(self, path, omit=(), extra=()):
        rel_fixed = OXPS_REL if self.openxps else XPS_REL
        rel_res = OXPS_RES_REL if self.openxps else RES_REL
        parts = [("[Content_Types].xml", self.content_types())]
        parts.append(("_rels/.rels",
                      '<?xml version="1.0" encoding="utf-8"?>'
                      '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                      '<Relationship Type="%s" Target="/FixedDocumentSequence.fdseq" Id="R0" />'
                      "</Relationships>" % rel_fixed))
        seq = '<FixedDocumentSequence xmlns="%s">' % self.ns
        for d in range(len(self.documents)):
            seq += '<DocumentReference Source="/Documents/%d/FixedDocument.fdoc" />' % (d + 1)
        parts.append(("FixedDocumentSequence.fdseq", seq + "</FixedDocumentSequence>"))
        for d, pages in enumerate(self.documents, 1):
            fdoc = '<FixedDocument xmlns="%s">' % self.ns
            for p, (size, body, resources) in enumerate(pages, 1):
                fdoc += '<PageContent Source="Pages/%d.fpage" Width="%g" Height="%g" />' % (p, size[0], size[1])
                page = ('<FixedPage Width="%g" Height="%g" xmlns="%s" xml:lang="en-US">%s</FixedPage>'
                        % (size[0], size[1], self.ns, body))
                parts.append(("Documents/%d/Pages/%d.fpage" % (d, p), page))
                rels = "".join('<Relationship Type="%s" Target="%s" Id="R%d" />' % (rel_res, uri, i)
                               for i, uri in enumerate(sorted(set(resources))))
                parts.append(("Documents/%d/Pages/_rels/%d.fpage.rels" % (d, p),
                              '<?xml version="1.0" encoding="utf-8"?>'
                              '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                              + rels + "</Relationships>"))
            parts.append(("Documents/%d/FixedDocument.fdoc" % d, fdoc + "</FixedDocument>"))
        for key, font in self.fonts.items():
            guid = FONT_GUIDS[key]
            parts.append(("Resources/%s.odttf" % guid, obfuscate(font.subset(), guid)))
        for name, data in self.images.items():
            parts.append((name[1:], data))
        parts.extend(extra)
        with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
            for name, data in parts:
                if name in omit:
                    continue
                info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
                info.compress_type = zipfile.ZIP_STORED if name.endswith((".png", ".jpg")) else zipfile.ZIP_DEFLATED
                z.writestr(info, data.encode("utf-8") if isinstance(data, str) else data)


# ---------------------------------------------------------------- page bodies


def titled(pkg, title, x, y, size, colour="#FF000000"):
    """The start of a page body: its title in the sans font, and the resources so far."""
    g, uri = pkg.glyphs("dejavu", x, y, size, title, colour)
    return g, [uri]


def text_page(pkg, size, title, lines):
    body, res = titled(pkg, title, 96, 120, 24, "#FF1F3A93")
    for i, line in enumerate(lines):
        g, uri = pkg.glyphs("liberation", 96, 180 + 22 * i, 14, line, advances=(i % 2 == 0))
        body += g
        res.append(uri)
    return size, body, res


def graphics_page(pkg, size, title):
    body, res = titled(pkg, title, 48, 60, 20)
    body += '<Path Data="M 48,90 L 360,90 L 360,200 L 48,200 Z" Fill="#FFE8A33D" Stroke="#FF000000" StrokeThickness="2" />'
    body += ('<Path Data="M 400,90 L 740,90 L 740,200 L 400,200 Z"><Path.Fill>'
             '<LinearGradientBrush MappingMode="Absolute" StartPoint="400,90" EndPoint="740,200">'
             '<LinearGradientBrush.GradientStops><GradientStop Color="#FF0050A0" Offset="0" />'
             '<GradientStop Color="#FFFFFFFF" Offset="0.5" /><GradientStop Color="#FFA00050" Offset="1" />'
             "</LinearGradientBrush.GradientStops></LinearGradientBrush></Path.Fill></Path>")
    body += ('<Path Data="M 48,240 C 150,200 250,400 360,300 L 360,420 L 48,420 Z"><Path.Fill>'
             '<RadialGradientBrush MappingMode="Absolute" Center="200,330" GradientOrigin="180,300" '
             'RadiusX="160" RadiusY="100"><RadialGradientBrush.GradientStops>'
             '<GradientStop Color="#FFFFFF00" Offset="0" /><GradientStop Color="#FF008040" Offset="1" />'
             "</RadialGradientBrush.GradientStops></RadialGradientBrush></Path.Fill></Path>")
    # A rotated, clipped, half-transparent canvas over the rectangle.
    body += ('<Canvas RenderTransform="0.866,0.5,-0.5,0.866,560,300" Opacity="0.5" '
             'Clip="M -100,-60 L 100,-60 L 100,60 L -100,60 Z">'
             '<Path Data="M -150,-100 L 150,-100 L 150,100 L -150,100 Z" Fill="#FF3060C0" />'
             '<Path Data="M -80,0 L 80,0" Stroke="#FFFFFFFF" StrokeThickness="6" StrokeDashArray="2 1" />'
             "</Canvas>")
    body += '<Path Data="M 48,460 L 740,460" Stroke="#80FF0000" StrokeThickness="4" />'
    return size, body, res


def image_page(pkg, size, title):
    body, res = titled(pkg, title, 48, 60, 20)
    for i, kind in enumerate(("png", "jpeg", "tiff")):
        name = pkg.image(kind)
        res.append(name)
        x = 48 + 240 * i
        body += ('<Path Data="M %d,100 L %d,100 L %d,280 L %d,280 Z"><Path.Fill>'
                 '<ImageBrush ImageSource="%s" Viewbox="0,0,64,48" ViewboxUnits="Absolute" '
                 'Viewport="%d,100,216,180" ViewportUnits="Absolute" /></Path.Fill></Path>'
                 % (x, x + 216, x + 216, x, name, x))
        g, uri = pkg.glyphs("liberation", x, 310, 14, kind.upper() + " image")
        body += g
    return size, body, res


def brushes_page(pkg, size, title):
    """Brushes that PDF cannot express directly: a stroke in a repeating gradient (PDF has
    no stroke clip), an opacity mask in a turned canvas followed by plain shapes (the mask
    must end where its element ends), an image with an alpha channel under an opacity
    mask, and a tiled brush."""
    body, res = titled(pkg, title, 48, 60, 20)
    body += ('<Path Data="M 96,120 L 400,120 L 400,300 L 96,300 Z" StrokeThickness="16"><Path.Stroke>'
             '<LinearGradientBrush MappingMode="Absolute" SpreadMethod="Repeat" StartPoint="96,120" '
             'EndPoint="176,160"><LinearGradientBrush.GradientStops>'
             '<GradientStop Color="#FFD02020" Offset="0" /><GradientStop Color="#FF2020D0" Offset="1" />'
             "</LinearGradientBrush.GradientStops></LinearGradientBrush></Path.Stroke></Path>")
    body += ('<Canvas RenderTransform="0.95,0.1,-0.1,0.95,40,0">'
             '<Path Data="M 96,360 L 400,360 L 400,480 L 96,480 Z" Fill="#FF1040C0"><Path.OpacityMask>'
             '<LinearGradientBrush MappingMode="Absolute" StartPoint="96,360" EndPoint="400,360">'
             '<LinearGradientBrush.GradientStops><GradientStop Color="#FF000000" Offset="0" />'
             '<GradientStop Color="#00000000" Offset="1" /></LinearGradientBrush.GradientStops>'
             "</LinearGradientBrush></Path.OpacityMask></Path></Canvas>")
    body += '<Path Data="M 96,560 L 400,560 L 400,620 L 96,620 Z" Fill="#FF20A040" />'
    # An image with an alpha channel of its own under an opacity mask: both must apply.
    fade = "/Resources/Images/fade.png"
    pkg.images[fade] = fading_png(64, 48)
    res.append(fade)
    body += ('<Path Data="M 480,360 L 760,360 L 760,480 L 480,480 Z"><Path.Fill>'
             '<ImageBrush ImageSource="%s" Viewbox="0,0,64,48" ViewboxUnits="Absolute" '
             'Viewport="480,360,280,120" ViewportUnits="Absolute" /></Path.Fill><Path.OpacityMask>'
             '<LinearGradientBrush MappingMode="Absolute" StartPoint="480,360" EndPoint="760,360">'
             '<LinearGradientBrush.GradientStops><GradientStop Color="#FF000000" Offset="0" />'
             '<GradientStop Color="#00000000" Offset="1" /></LinearGradientBrush.GradientStops>'
             "</LinearGradientBrush></Path.OpacityMask></Path>" % fade)
    # A tiled brush: the left half of every 40-unit cell in orange.
    body += ('<Path Data="M 480,120 L 760,120 L 760,300 L 480,300 Z"><Path.Fill>'
             '<VisualBrush Viewbox="0,0,40,40" ViewboxUnits="Absolute" Viewport="480,120,40,40" '
             'ViewportUnits="Absolute" TileMode="Tile"><VisualBrush.Visual>'
             '<Path Data="M 0,0 L 20,0 L 20,40 L 0,40 Z" Fill="#FFE08020" />'
             "</VisualBrush.Visual></VisualBrush></Path.Fill></Path>")
    return size, body, res


LOREM = [
    "The quick brown fox jumps over the lazy dog.",
    "Pack my box with five dozen liquor jugs.",
    "Sphinx of black quartz, judge my vow: 0123456789.",
    "Accented text: déjà vu, naïve café, Ærøskøbing, Straße.",
]


def good_packages():
    pkgs = {}
    p = Package()
    p.add_document([text_page(p, LETTER, "Letter page one", LOREM),
                    text_page(p, LETTER, "Letter page two", LOREM[::-1])])
    pkgs["text_letter.xps"] = p

    p = Package()
    p.add_document([graphics_page(p, A4, "Vector graphics on A4"),
                    text_page(p, A4_LANDSCAPE, "Landscape A4 text", LOREM)])
    pkgs["graphics_a4.xps"] = p

    p = Package()
    p.add_document([image_page(p, LETTER, "Images: PNG, JPEG, TIFF"),
                    image_page(p, A5, "The same images again on A5")])
    p.add_document([text_page(p, A4, "Second document of the sequence", LOREM[:2])])
    pkgs["images_two_docs.xps"] = p

    p = Package(openxps=True)
    p.add_document([text_page(p, A4, "OpenXPS document", LOREM),
                    graphics_page(p, LETTER, "OpenXPS graphics")])
    pkgs["openxps.oxps"] = p

    p = Package()
    p.add_document([brushes_page(p, LETTER, "Gradient stroke and opacity mask")])
    pkgs["brushes_letter.xps"] = p
    return pkgs


def write_broken():
    """Damaged and hostile packages; each must fail cleanly."""
    with open(os.path.join(HERE, "broken_not_zip.xps"), "wb") as f:
        f.write(b"This is not a zip archive at all.\n" * 8)
    good = os.path.join(HERE, "text_letter.xps")
    with open(good, "rb") as f:
        data = f.read()
    with open(os.path.join(HERE, "broken_truncated.xps"), "wb") as f:
        f.write(data[: len(data) // 2])
    line = (LETTER, '<Path Data="M 10,10 L 100,100" Stroke="#FF000000" />', [])
    p = Package()
    p.add_document([line, line])
    p.write(os.path.join(HERE, "broken_missing_page.xps"), omit=("Documents/1/Pages/2.fpage",))
    p = Package()
    p.add_document([line])
    p.write(os.path.join(HERE, "broken_no_sequence.xps"), omit=("FixedDocumentSequence.fdseq",))
    p = Package()
    p.add_document([line, (LETTER, '<Path Data="M 0,0 L 64,0 L 64,48 L 0,48 Z"><Path.Fill>'
                           '<ImageBrush ImageSource="/Resources/Images/gone.png" Viewbox="0,0,64,48" '
                           'ViewboxUnits="Absolute" Viewport="0,0,64,48" ViewportUnits="Absolute" />'
                           '</Path.Fill></Path>', [])])
    p.write(os.path.join(HERE, "broken_missing_image.xps"))
    p = Package()
    p.add_document([(LETTER, '<Path Data="M 0,0 L 10,10" Stroke="#FF000000" <<< broken', [])])
    p.write(os.path.join(HERE, "broken_bad_xml.xps"))
    # Hostile: a page part that inflates to 128 MiB of blanks (a zip bomb), and a page
    # with canvases nested 100,000 deep.
    write_bomb(os.path.join(HERE, "hostile_zip_bomb.xps"))
    # An image that claims 60000 x 60000 pixels (10 GB decoded) in a few bytes.
    p = Package()
    p.images["/Resources/Images/huge.png"] = huge_png(60000, 60000)
    body = ('<Path Data="M 0,0 L 500,0 L 500,500 L 0,500 Z"><Path.Fill>'
            '<ImageBrush ImageSource="/Resources/Images/huge.png" Viewbox="0,0,60000,60000" '
            'ViewboxUnits="Absolute" Viewport="0,0,500,500" ViewportUnits="Absolute" />'
            "</Path.Fill></Path>")
    p.add_document([(LETTER, body, ["/Resources/Images/huge.png"])])
    p.write(os.path.join(HERE, "hostile_huge_image.xps"))
    p = Package()
    p.add_document([(LETTER, "<Canvas>" * 100000 + "</Canvas>" * 100000, [])])
    p.write(os.path.join(HERE, "hostile_deep_nesting.xps"))
    # Pages on which the reader would repeat its work without end: a repeating gradient
    # with a period of 1e-5 over the page (a hundred million repetitions), a tiled brush
    # whose 65,536 x 65,536 cells overflow the reader's count of them, so that it draws
    # them one by one, and 20,001 images.
    square = '<Path Data="M 0,0 L 655.36,0 L 655.36,655.36 L 0,655.36 Z"><Path.Fill>%s</Path.Fill></Path>'
    for name, brush in (
            ("hostile_gradient_repeats.xps",
             '<LinearGradientBrush MappingMode="Absolute" SpreadMethod="Repeat" StartPoint="0,0" '
             'EndPoint="0.00001,0"><LinearGradientBrush.GradientStops>'
             '<GradientStop Color="#FFFF0000" Offset="0" /><GradientStop Color="#FF0000FF" Offset="1" />'
             "</LinearGradientBrush.GradientStops></LinearGradientBrush>"),
            ("hostile_tile_loop.xps",
             '<VisualBrush Viewbox="0,0,1,1" ViewboxUnits="Absolute" Viewport="0,0,0.01,0.01" '
             'ViewportUnits="Absolute" TileMode="Tile"><VisualBrush.Visual>'
             '<Path Data="M 0,0 L 0.5,0 L 0.5,1 Z" Fill="#FF00FF00" /></VisualBrush.Visual></VisualBrush>')):
        p = Package()
        p.add_document([(LETTER, square % brush, [])])
        p.write(os.path.join(HERE, name))
    # Tiled brushes whose cells hold a stroke in a gradient, which becomes a soft mask:
    # three tilings nested 400 cells each (64 million masks, which took hours), and one
    # tiling of 12,100 cells of two strokes each (more masks than a page may have).
    stroke = ('<Path Data="M 0,%d L 1000,1000" StrokeThickness="200"><Path.Stroke>'
              '<LinearGradientBrush MappingMode="Absolute" StartPoint="0,0" EndPoint="1000,0">'
              "<LinearGradientBrush.GradientStops>"
              '<GradientStop Color="#FFFF0000" Offset="0" /><GradientStop Color="#FF0000FF" Offset="1" />'
              "</LinearGradientBrush.GradientStops></LinearGradientBrush></Path.Stroke></Path>")
    for name, cells, visual in (("hostile_nested_tiles.xps", [20, 20, 20], stroke % 0),
                                ("hostile_tile_masks.xps", [110], "<Canvas>%s</Canvas>" % (stroke % 0 + stroke % 500))):
        for n in cells:
            visual = tiled_square(n, visual)
        p = Package()
        p.add_document([(LETTER, '<Canvas RenderTransform="0.6,0,0,0.6,6,6">%s</Canvas>' % visual, [])])
        p.write(os.path.join(HERE, name))
    # A page of 1e-30 units, which a PDF would give a box of nothing.
    p = Package()
    p.add_document([((1e-30, 1e-30), '<Path Data="M 0,0 L 1,1" Stroke="#FF000000" />', [])])
    p.write(os.path.join(HERE, "hostile_tiny_page.xps"))
    p = Package()
    name = p.image("png")
    p.add_document([(LETTER, image_square(name, "64,48", 10) * 20001, [name])])
    p.write(os.path.join(HERE, "hostile_many_images.xps"))
    # Path data the reader would loop on, each of which must be drawn as far as it goes:
    # a command short of numbers (in a path, a clip and a geometry), a close followed by a
    # number, letters a command takes for numbers, an arc turned by 1e30 degrees. The
    # green square after them must be drawn too.
    p = Package()
    p.add_document([(LETTER,
                     '<Path Data="M 1" Stroke="#FF000000" />'
                     '<Canvas Clip="M 10,10 L 200,10 L 200,200 L 10,200,30">'
                     '<Path Data="M 0,0 L 100,0 L 100,100 Z" Fill="#FFFF0000" /></Canvas>'
                     '<Path Stroke="#FF000000"><Path.Data><PathGeometry Figures="M 4,8 L z V 1" />'
                     "</Path.Data></Path>"
                     '<Path Data="M 10,10 Z 5 L 20,20" Stroke="#FF000000" />'
                     '<Path Data="M 100,100 A 50,50 1e30 0 1 200,200" Stroke="#FF000000" />'
                     '<Path Data="M 300,300 L 500,300 L 500,500 L 300,500 Z" Fill="#FF00A000" />', [])])
    p.write(os.path.join(HERE, "hostile_path_data.xps"))
    # Glyph indices the reader would loop on or spend minutes over, which must be drawn as
    # far as they go: characters no entry begins with, a cluster's count of 2^31 - 1
    # characters (40 times), and 5 million glyphs at a bidirectional level of -1 (which
    # took a run of text, 700 bytes, each). The last line must be drawn too. And three
    # clusters of 9 million glyphs, more than a page may draw, which must fail.
    p = Package()
    g, uri = p.glyphs("liberation", 96, 120, 14, "Hello")
    gids = [p.fonts["liberation"].glyph(ch) for ch in "Hello"]
    plain = 'Indices="%s"' % ";".join(map(str, gids))

    def hello(origin_y, indices):
        return g.replace('OriginY="120"', origin_y).replace(plain, 'Indices="%s"' % indices)

    body = (hello('OriginY="120"', "%d ;%d;+%d;%d,1e;%d#" % tuple(gids))
            + hello('OriginY="150"', ";".join(["(2147483647:1)%d" % gids[0]] * 40))
            + hello('OriginY="180" BidiLevel="-1"', "(1:5000000)%d" % gids[0]))
    tail, _ = p.glyphs("liberation", 96, 240, 14, "Tail")
    p.add_document([(LETTER, body + tail, [uri])])
    p.write(os.path.join(HERE, "hostile_glyph_indices.xps"))
    p = Package()
    g, uri = p.glyphs("liberation", 96, 120, 14, "H")
    p.add_document([(LETTER, g.replace('Indices="', 'Indices="(1:9000000)') * 3, [uri])])
    p.write(os.path.join(HERE, "hostile_glyph_count.xps"))
    # Two pages of 10,500 placements of a 2 x 2 picture each: every placement is an object
    # of its own until the writer merges them into one.
    p = Package()
    dot = "/Resources/Images/dot.png"
    p.images[dot] = png(pixels(2, 2))
    p.add_document([(LETTER, image_square(dot, "2,2", 4) * 10500, [dot])] * 2)
    p.write(os.path.join(HERE, "many_objects.xps"))


def image_square(name, viewbox_size, side):
    """A square of `side` points filled with the picture `name` (whose pixels measure
    `viewbox_size`, "w,h")."""
    return ('<Path Data="M 0,0 L {s},0 L {s},{s} L 0,{s} Z"><Path.Fill><ImageBrush ImageSource="{n}" '
            'Viewbox="0,0,{v}" ViewboxUnits="Absolute" Viewport="0,0,{s},{s}" ViewportUnits="Absolute" />'
            "</Path.Fill></Path>").format(s=side, n=name, v=viewbox_size)


def tiled_square(n, visual):
    """A square of 1000 units filled with n x n copies of `visual`, drawn in the same square."""
    return ('<Path Data="M 0,0 L 1000,0 L 1000,1000 L 0,1000 Z"><Path.Fill><VisualBrush '
            'Viewbox="0,0,1000,1000" ViewboxUnits="Absolute" Viewport="0,0,{s:g},{s:g}" '
            'ViewportUnits="Absolute" TileMode="Tile">'
            "<VisualBrush.Visual>{v}</VisualBrush.Visual></VisualBrush></Path.Fill></Path>").format(
                s=1000 / n, v=visual)


def write_bomb(path):
    p = Package()
    p.add_document([(LETTER, "", [])])
    p.write(path + ".tmp")
    with zipfile.ZipFile(path + ".tmp") as src, zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for info in src.infolist():
            data = src.read(info.filename)
            if info.filename == "Documents/1/Pages/1.fpage":
                # Streamed so that the script itself stays small in memory.
                bomb = zipfile.ZipInfo(info.filename, date_time=(2024, 1, 1, 0, 0, 0))
                bomb.compress_type = zipfile.ZIP_DEFLATED
                with z.open(bomb, "w", force_zip64=True) as out:
                    out.write(data[:-len("</FixedPage>")])
                    chunk = b" " * (1 << 20)
                    for _ in range(128):
                        out.write(chunk)
                    out.write(b"</FixedPage>")
            else:
                z.writestr(info, data, compress_type=zipfile.ZIP_DEFLATED)
    os.remove(path + ".tmp")


def main():
    for name, pkg in good_packages().items():
        pkg.write(os.path.join(HERE, name))
    write_broken()
    return 0


if __name__ == "__main__":
    sys.exit(main())
