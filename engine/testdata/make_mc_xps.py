#!/usr/bin/python3
"""Builds the markup-compatibility fixtures of the engine tests, and the seeds of the
resolver's fuzz target (fuzz/corpus/engine_markup_compatibility_fuzz/).

alternate_content.xps has pages whose content sits in mc:AlternateContent blocks:
  1. a Fallback of a rectangle, a Glyphs run and an image brush path, after a Choice that
     requires a namespace the engine does not read;
  2. the same inside a canvas, under a prefix other than "mc";
  3. a Choice that the engine reads (two elements), a brush chosen in a resource
     dictionary, an element of an ignorable namespace and a nested AlternateContent;
  4. page 1 again, written in UTF-16.
alternate_content_plain.xps has the same pages with what should be drawn written out
plainly: both convert to the same pictures and text. What must not be drawn is magenta or
red. Run it from anywhere; it writes into the folder it lives in (standard library only).
"""

import os
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from make_xps import LETTER, Package  # noqa: E402

MC = "http://schemas.openxmlformats.org/markup-compatibility/2006"
XPS = "http://schemas.microsoft.com/xps/2005/06"
KEY = "http://schemas.microsoft.com/xps/2005/06/resourcedictionary-key"
UNKNOWN = "http://example.org/unread-extension/2030"
MAGENTA = "#FFFF00FF"


def rect(x0, y0, x1, y1, fill):
    return '<Path Data="M %d,%d L %d,%d L %d,%d L %d,%d Z" Fill="%s" />' % (
        x0, y0, x1, y0, x1, y1, x0, y1, fill)


def three_elements(pkg, text):
    """A rectangle, a Glyphs run and an image brush path, and the resources they use."""
    glyphs, font = pkg.glyphs("liberation", 96, 300, 24, text)
    image = pkg.image("jpeg")
    picture = ('<Path Data="M 420,96 L 660,96 L 660,276 L 420,276 Z"><Path.Fill>'
               '<ImageBrush ImageSource="%s" Viewbox="0,0,64,48" ViewboxUnits="Absolute" '
               'Viewport="420,96,240,180" ViewportUnits="Absolute" /></Path.Fill></Path>' % image)
    return rect(96, 96, 336, 216, "#FF2060C0") + glyphs + picture, [font, image]


def fallback_page(pkg, text, prefix="mc", canvas=False):
    """The three elements in the Fallback of a block whose Choice the engine cannot read
    (it would paint the page's top magenta); in a turned canvas when `canvas`."""
    content, res = three_elements(pkg, text)
    block = ('<{p}:AlternateContent>\n'
             '  <{p}:Choice Requires="ext" xmlns:ext="{u}">{m}</{p}:Choice>\n'
             '  <{p}:Fallback>{c}</{p}:Fallback>\n'
             '</{p}:AlternateContent>').format(p=prefix, u=UNKNOWN, m=rect(0, 0, 816, 400, MAGENTA),
                                               c=content)
    declare = 'xmlns:%s="%s"' % (prefix, MC)
    if canvas:
        turn = 'RenderTransform="0.96,0.26,-0.26,0.96,80,0"'
        return ("<Canvas %s %s>%s</Canvas>" % (turn, declare, block),
                "<Canvas %s>%s</Canvas>" % (turn, content), res)
    return block.replace(">", " %s>" % declare, 1), content, res


def choice_page(pkg):
    """A Choice the engine reads, a resource chosen in a dictionary, an ignorable element
    and a nested block."""
    chosen, font = pkg.glyphs("liberation", 96, 300, 24, "Chosen text")
    nested, _ = pkg.glyphs("liberation", 96, 560, 24, "Nested fallback text")
    green = rect(96, 96, 336, 216, "{StaticResource Accent}")
    alternate = (
        '<Canvas xmlns:mc="%s" xmlns:x="%s" xmlns:v="%s" mc:Ignorable="v">'
        "<Canvas.Resources><ResourceDictionary><mc:AlternateContent>"
        '<mc:Choice Requires="v"><SolidColorBrush x:Key="Accent" Color="%s" /></mc:Choice>'
        '<mc:Fallback><SolidColorBrush x:Key="Accent" Color="#FF20A040" /></mc:Fallback>'
        "</mc:AlternateContent></ResourceDictionary></Canvas.Resources>"
        '<mc:AlternateContent><mc:Choice Requires="xps" xmlns:xps="%s">%s%s</mc:Choice>'
        "<mc:Fallback>%s</mc:Fallback></mc:AlternateContent>"
        "%s"
        '<mc:AlternateContent><mc:Choice Requires="v"><v:Shape /></mc:Choice><mc:Fallback>'
        '<mc:AlternateContent><mc:Fallback>%s%s</mc:Fallback></mc:AlternateContent>'
        "</mc:Fallback></mc:AlternateContent></Canvas>"
        % (MC, KEY, UNKNOWN, MAGENTA, XPS, green, chosen, rect(96, 96, 700, 330, "#FFFF0000"),
           '<v:Path Data="M 420,96 L 660,96 L 660,276 Z" Fill="#FFFF0000" />',
           rect(96, 400, 336, 520, "#FFE08020"), nested))
    plain = ('<Canvas xmlns:x="%s"><Canvas.Resources><ResourceDictionary>'
             '<SolidColorBrush x:Key="Accent" Color="#FF20A040" /></ResourceDictionary>'
             "</Canvas.Resources>%s%s%s%s</Canvas>"
             % (KEY, green, chosen, rect(96, 400, 336, 520, "#FFE08020"), nested))
    return alternate, plain, [font]


def packages():
    pages = {"alternate": [], "plain": []}
    pkgs = {"alternate": Package(), "plain": Package()}
    for key, pkg in pkgs.items():
        for make in (lambda: fallback_page(pkg, "Fallback text on the page"),
                     lambda: fallback_page(pkg, "Fallback text in a canvas", "compat", True),
                     lambda: choice_page(pkg),
                     lambda: fallback_page(pkg, "Fallback text in UTF-16")):
            alternate, plain, res = make()
            pages[key].append((LETTER, alternate if key == "alternate" else plain, res))
        pkg.add_document(pages[key])
    return pkgs


def write_utf16_page(path, part):
    """Rewrites the page `part` of the package at `path` in UTF-16 with a byte-order mark."""
    with zipfile.ZipFile(path) as src:
        entries = [(info, src.read(info.filename)) for info in src.infolist()]
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as out:
        for info, data in entries:
            if info.filename == part:
                data = ('<?xml version="1.0" encoding="UTF-16"?>' + data.decode("utf-8")).encode("utf-16")
            out.writestr(info, data)


def write_seeds(path):
    corpus = os.path.join(HERE, "..", "..", "fuzz", "corpus", "engine_markup_compatibility_fuzz")
    os.makedirs(corpus, exist_ok=True)
    with zipfile.ZipFile(path) as z:
        for n in (1, 2, 3, 4):
            with open(os.path.join(corpus, "page%d.fpage" % n), "wb") as f:
                f.write(z.read("Documents/1/Pages/%d.fpage" % n))


def main():
    for key, pkg in packages().items():
        path = os.path.join(HERE, "alternate_content%s.xps" % ("" if key == "alternate" else "_plain"))
        pkg.write(path)
        write_utf16_page(path, "Documents/1/Pages/4.fpage")
        if key == "alternate":
            write_seeds(path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
