#!/usr/bin/python3
"""Expected values for the font-file parser tests, as fontTools reads them.

Usage: font_oracle.py OUT_DIR [SAMPLE_CORPUS]

Collects font programs - the ones embedded in the sample PDFs (through mutool
extract), a few installed Type 1, TrueType and OpenType fonts and the bare CFF
tables of the OpenType ones - into OUT_DIR and writes OUT_DIR/expected.tsv, one
row per file:

  path  kind  name  encoding  charset

kind is the detector's answer; encoding is "-" (none), "expert" (the Expert
encoding by reference), or code=glyph pairs joined
by spaces (.notdef left out); charset is "-" or the glyph names in glyph order
("cidNNNNN" for fonts keyed by CID).
"""

import glob
import io
import os
import subprocess
import sys

from fontTools.cffLib import CFFFontSet
from fontTools.encodings.StandardEncoding import StandardEncoding
from fontTools.t1Lib import T1Font
from fontTools.ttLib import TTFont

SYSTEM_FONTS = [
    "/usr/share/fonts/X11/Type1/NimbusSans-Regular.pfb",
    "/usr/share/fonts/X11/Type1/C059-Italic.pfb",
    "/usr/share/fonts/type1/urw-base35/C059-Roman.t1",
    "/usr/share/fonts/type1/urw-base35/D050000L.t1",
    "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf",
    "/usr/share/fonts/opentype/urw-base35/URWBookman-Light.otf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf",
]


def encoding_text(names):
    if names is None:
        return "-"
    return " ".join(f"{code}={name}" for code, name in enumerate(names)
                    if name and name != ".notdef")


def type1_row(path, data):
    if path.endswith((".pfb", ".t1")):
        font = T1Font(path)
    else:
        font = T1Font.__new__(T1Font)
        # Embedded programs lack the trailer of zeros that the reader insists on.
        font.data = data + b"\n" + (b"0" * 64 + b"\n") * 8 + b"cleartomark\n"
        font.encoding = "ascii"
    font.parse()
    encoding = font.font.get("Encoding")
    return font.font["FontName"], encoding_text(encoding if isinstance(encoding, list) else None), "-"


def cff_row(data):
    fonts = CFFFontSet()
    fonts.decompile(io.BytesIO(data), None)
    top = fonts[fonts.fontNames[0]]
    cid = hasattr(top, "ROS")
    encoding = None
    if not cid:
        encoding = top.Encoding
        if encoding == "ExpertEncoding":
            return cid, fonts.fontNames[0], "expert", " ".join(top.charset)
        if encoding == "StandardEncoding":
            encoding = StandardEncoding
    return cid, fonts.fontNames[0], encoding_text(encoding), " ".join(top.charset)


def main():
    out = sys.argv[1]
    corpus = sys.argv[2] if len(sys.argv) > 2 else ""
    files = []
    if corpus and os.path.isdir(corpus):
        for pdf in sorted(glob.glob(os.path.join(corpus, "*", "*.pdf"))):
            folder = os.path.join(out, os.path.basename(os.path.dirname(pdf)))
            os.makedirs(folder, exist_ok=True)
            subprocess.run(["mutool", "extract", pdf], cwd=folder, check=False,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            for name in sorted(os.listdir(folder)):
                path = os.path.join(folder, name)
                if os.path.splitext(name)[1] in (".pfa", ".cff", ".ttf"):
                    files.append(path)
                else:
                    os.remove(path)
    for path in SYSTEM_FONTS:
        if os.path.exists(path):
            files.append(path)
            if path.endswith(".otf"):
                table = os.path.join(out, os.path.basename(path) + ".cff")
                with open(table, "wb") as f:
                    f.write(TTFont(path).reader["CFF "])
                files.append(table)

    with open(os.path.join(out, "expected.tsv"), "w", encoding="utf-8") as rows:
        for path in files:
            with open(path, "rb") as f:
                data = f.read()
            ext = os.path.splitext(path)[1]
            name, encoding, charset = "-", "-", "-"
            if ext in (".pfa", ".t1"):
                kind = 0
                name, encoding, charset = type1_row(path, data)
            elif ext == ".pfb":
                kind = 1
                name, encoding, charset = type1_row(path, data)
            elif ext == ".cff":
                cid, name, encoding, charset = cff_row(data)
                kind = 3 if cid else 2
            else:
                font = TTFont(path)
                if "CFF " in font:
                    cid = hasattr(font["CFF "].cff.topDictIndex[0], "ROS")
                    kind = 7 if cid else 6
                else:
                    kind = 5 if data[:4] == b"ttcf" else 4
            rows.write("\t".join([path, str(kind), name, encoding, charset]) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
