#!/usr/bin/python3
"""Small TrueType programs as fuzz seeds for the TrueType reader and subsetter.

Run: /usr/bin/python3 writer/fonts/testdata/make_truetype_seeds.py fuzz/corpus/fuzz_writer_truetype
"""
import sys
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables._g_l_y_f import Glyph, GlyphComponent


def box(w):
    pen = TTGlyphPen(None)
    pen.moveTo((50, 0)); pen.lineTo((50, 700)); pen.lineTo((w, 700)); pen.lineTo((w, 0))
    pen.closePath()
    return pen.glyph()


def composite(parts):
    g = Glyph()
    g.numberOfContours = -1
    g.components = []
    for name, dx in parts:
        c = GlyphComponent()
        c.glyphName, c.x, c.y, c.flags = name, dx, 0, 0x4
        g.components.append(c)
    return g


def build(path, cmap_unicode=True, os2_version=4, extra_mac=False):
    order = [".notdef", "A", "B", "uni4E00", "AB"]
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(order)
    cmap = {0x41: "A", 0x42: "B", 0x4E00: "uni4E00", 0x20: "AB"}
    fb.setupCharacterMap(cmap)
    glyphs = {".notdef": box(400), "A": box(500), "B": box(600), "uni4E00": box(900),
              "AB": composite([("A", 0), ("B", 500)])}
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({n: (600, 50) for n in order})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Seed", "styleName": "Regular"})
    fb.setupOS2(version=os2_version, ulCodePageRange1=(1 << 17) | 1)
    fb.setupPost()
    fb.save(path)


out = sys.argv[1]
build(out + "/seed-unicode.ttf")
build(out + "/seed-os2v1.ttf", os2_version=1)
