#!/usr/bin/python3
"""Writes the seed corpora of the engine's fuzz targets into fuzz/corpus/.

truetype_subset: two small TrueType fonts (fontTools subsets of Debian fonts, one with
a composite glyph), each behind the two bytes that pick the glyphs to keep.
package_limits, zip_directory, zip_archive: the small broken XPS packages of this folder
and a zip64 package.
"""

import io
import os
import shutil
import zipfile

from fontTools import subset
from fontTools.ttLib import TTFont

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "..", "..", "fuzz", "corpus")


def small_font(path, text):
    font = TTFont(path)
    options = subset.Options()
    options.notdef_outline = True
    sub = subset.Subsetter(options)
    sub.populate(text=text)
    sub.subset(font)
    out = io.BytesIO()
    font.save(out)
    return out.getvalue()


def main():
    fonts = os.path.join(CORPUS, "engine_truetype_subset_fuzz")
    os.makedirs(fonts, exist_ok=True)
    seeds = {
        "dejavu_composite.bin": small_font("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "AÁé"),
        "liberation.bin": small_font("/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf", "Hi"),
    }
    for name, data in seeds.items():
        with open(os.path.join(fonts, name), "wb") as f:
            f.write(b"\x00\x00" + data)

    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_STORED) as z:
        info = zipfile.ZipInfo("Documents/1/Pages/[0].piece", date_time=(2024, 1, 1, 0, 0, 0))
        with z.open(info, "w", force_zip64=True) as part:
            part.write(b"<FixedPage/>")
        z.writestr(zipfile.ZipInfo("Documents/1/Pages/[1].last.piece", date_time=(2024, 1, 1, 0, 0, 0)), b"")
    for target in ("package_limits", "zip_directory", "zip_archive"):
        zips = os.path.join(CORPUS, "engine_%s_fuzz" % target)
        os.makedirs(zips, exist_ok=True)
        for name in ("broken_no_sequence.xps", "broken_missing_page.xps", "broken_bad_xml.xps"):
            shutil.copy(os.path.join(HERE, name), os.path.join(zips, name))
        with open(os.path.join(zips, "zip64_pieces.xps"), "wb") as f:
            f.write(out.getvalue())


if __name__ == "__main__":
    main()
