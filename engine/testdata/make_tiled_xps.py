#!/usr/bin/python3
"""Builds the engine fixtures of tiled brushes and repeated images.

The pages are written the way Office 2007, WPF and the Windows XPS writer write them: a
Canvas around Paths whose Path.Fill holds an ImageBrush or VisualBrush with absolute
Viewbox and Viewport, images and fonts under the document's Resources folder.

- tiled_flipxy.xps: a Letter page whose background is a 1600 x 1200 JPEG photograph
  tiled 156 times with TileMode FlipXY, under a title;
- tiled_tile.xps: the same photograph tiled with TileMode Tile through a turned brush
  transform, half transparent, over a text line;
- tiled_visual.xps: a VisualBrush whose cell holds a path and a glyph run, tiled 400
  times, beside an image brush tiled under an opacity mask;
- placed_500.xps: one picture with an alpha channel placed by 500 separate Paths;
- hostile_tile_cells.xps: tilings whose cell has no size or a size that is not a
  number, then a green square that must be drawn.

It also writes the seeds of the page fuzz target (fuzz/corpus/engine_page_fuzz/): page
markup with tiled image and visual brushes in every tile mode, nested, turned, under
opacity masks and with cells of no size, and pictures placed again and again. The fuzz
target's package holds a font /R/f.ttf and pictures /R/a.png (opaque) and /R/b.png (with
an alpha channel).

Needs Pillow (python3-pil) for the JPEG and PNG pictures; the rest comes from make_xps.py.
"""

import io
import os
import sys

from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from make_xps import LETTER, Package  # noqa: E402

PHOTO = "/Documents/1/Resources/Images/1.jpg"
BADGE = "/Documents/1/Resources/Images/2.png"


def photo():
    """A 1600 x 1200 picture at 96 dpi that looks different turned or mirrored: a sky to
    ground blend, a sun at the top left, a red bar at the bottom right."""
    img = Image.new("RGB", (1600, 1200))
    px = img.load()
    for y in range(1200):
        for x in range(0, 1600, 4):
            colour = (40 + y * 150 // 1200, 90 + x * 100 // 1600, 230 - y * 150 // 1200)
            for dx in range(4):
                px[x + dx, y] = colour
    draw = ImageDraw.Draw(img)
    draw.ellipse((120, 100, 520, 500), fill=(250, 220, 40))
    draw.rectangle((1000, 900, 1500, 1100), fill=(200, 20, 20))
    for i in range(0, 1600, 100):
        draw.line((i, 0, i + 300, 1200), fill=(255, 255, 255), width=6)
    out = io.BytesIO()
    img.save(out, "JPEG", quality=80, dpi=(96, 96))
    return out.getvalue()


def badge():
    """A 120 x 90 picture with an alpha channel: a blue disc on transparency."""
    img = Image.new("RGBA", (120, 90), (0, 0, 0, 0))
    ImageDraw.Draw(img).ellipse((10, 5, 110, 85), fill=(30, 60, 200, 230))
    ImageDraw.Draw(img).rectangle((50, 30, 70, 60), fill=(250, 250, 250, 255))
    out = io.BytesIO()
    img.save(out, "PNG", dpi=(96, 96))
    return out.getvalue()


def page_rect(w, h):
    return "F1 M 0,0 L %g,0 L %g,%g L 0,%g Z" % (w, w, h, h)


def tiled_photo_page(pkg, mode, brush_extra="", under=""):
    """A Letter page whose background is the photograph tiled in 64 x 88 cells."""
    w, h = LETTER
    title, uri = pkg.glyphs("dejavu", 48, 60, 28, "Tiled photograph, TileMode %s" % mode)
    body = ('<Canvas>%s<Path Data="%s"><Path.Fill><ImageBrush ImageSource="%s" '
            'Viewbox="0,0,1600,1200" ViewboxUnits="Absolute" Viewport="0,0,64,88" '
            'ViewportUnits="Absolute" TileMode="%s"%s /></Path.Fill></Path>%s</Canvas>'
            % (under, page_rect(w, h), PHOTO, mode, brush_extra, title))
    return LETTER, body, [PHOTO, uri]


def visual_page(pkg):
    """A VisualBrush of a path and a glyph run tiled 20 x 20 over a square, and the
    photograph tiled under an opacity mask beside a fading image brush."""
    glyphs, uri = pkg.glyphs("liberation", 2, 30, 12, "Tile", "#FF202080")
    body, title_uri = pkg.glyphs("dejavu", 48, 50, 20, "Visual brush of a path and a glyph run")
    body += ('<Canvas RenderTransform="1,0,0,1,48,80"><Path Data="F1 M 0,0 L 720,0 L 720,720 L 0,720 Z">'
             '<Path.Fill><VisualBrush Viewbox="0,0,40,40" ViewboxUnits="Absolute" '
             'Viewport="0,0,36,36" ViewportUnits="Absolute" TileMode="Tile"><VisualBrush.Visual>'
             '<Canvas><Path Data="F1 M 0,0 L 40,0 L 40,14 L 0,14 Z" Fill="#FFE08020" />%s</Canvas>'
             "</VisualBrush.Visual></VisualBrush></Path.Fill></Path></Canvas>" % glyphs)
    body += ('<Path Data="F1 M 48,830 L 768,830 L 768,1000 L 48,1000 Z"><Path.Fill>'
             '<ImageBrush ImageSource="%s" Viewbox="0,0,1600,1200" ViewboxUnits="Absolute" '
             'Viewport="48,830,80,60" ViewportUnits="Absolute" TileMode="FlipX" /></Path.Fill>'
             '<Path.OpacityMask><LinearGradientBrush MappingMode="Absolute" StartPoint="48,0" '
             'EndPoint="768,0"><LinearGradientBrush.GradientStops>'
             '<GradientStop Color="#FF000000" Offset="0" /><GradientStop Color="#00000000" Offset="1" />'
             "</LinearGradientBrush.GradientStops></LinearGradientBrush></Path.OpacityMask></Path>"
             % PHOTO)
    return LETTER, body, [uri, title_uri, PHOTO]


def placed_page(pkg):
    """The picture with alpha placed by 500 Paths of their own, 25 x 20, each a little
    larger than the last."""
    title, uri = pkg.glyphs("dejavu", 48, 40, 18, "One picture placed 500 times")
    body = "<Canvas>%s" % title
    for i in range(500):
        x, y = 30 + (i % 25) * 30, 60 + (i // 25) * 48
        s = 24 + (i % 5)
        body += ('<Path Data="F1 M {x},{y} L {r},{y} L {r},{b} L {x},{b} Z"><Path.Fill>'
                 '<ImageBrush ImageSource="{n}" Viewbox="0,0,120,90" ViewboxUnits="Absolute" '
                 'Viewport="{x},{y},{s},{t}" ViewportUnits="Absolute" /></Path.Fill></Path>').format(
                     x=x, y=y, r=x + s, b=y + s * 0.75, s=s, t=s * 0.75, n=BADGE)
    return LETTER, body + "</Canvas>", [uri, BADGE]


def hostile_cells_page():
    """Tilings whose viewport or viewbox has no size or a size that is not a number; the
    square after them must be drawn."""
    body = ""
    for viewbox, viewport in (("0,0,40,40", "0,0,0,0"), ("0,0,40,40", "0,0,0,40"),
                              ("0,0,0,0", "0,0,40,40"), ("0,0,40,40", "0,0,NaN,NaN"),
                              ("0,0,NaN,40", "0,0,40,40"), ("0,0,40,40", "NaN,0,40,40")):
        body += ('<Path Data="F1 M 0,0 L 600,0 L 600,600 L 0,600 Z"><Path.Fill><VisualBrush '
                 'Viewbox="%s" ViewboxUnits="Absolute" Viewport="%s" ViewportUnits="Absolute" '
                 'TileMode="FlipXY"><VisualBrush.Visual><Path Data="M 0,0 L 20,0 L 20,40 Z" '
                 'Fill="#FFFF0000" /></VisualBrush.Visual></VisualBrush></Path.Fill></Path>'
                 % (viewbox, viewport))
    body += '<Path Data="F1 M 620,620 L 700,620 L 700,700 L 620,700 Z" Fill="#FF00A000" />'
    return LETTER, body, []


def image_brush(source, mode, viewport="0,0,40,30", extra=""):
    return ('<ImageBrush ImageSource="%s" Viewbox="0,0,16,12" ViewboxUnits="Absolute" '
            'Viewport="%s" ViewportUnits="Absolute" TileMode="%s"%s />' % (source, viewport, mode, extra))


def visual_brush(visual, mode="Tile", viewport="0,0,25,25", extra=""):
    return ('<VisualBrush Viewbox="0,0,50,50" ViewboxUnits="Absolute" Viewport="%s" '
            'ViewportUnits="Absolute" TileMode="%s"%s><VisualBrush.Visual>%s'
            "</VisualBrush.Visual></VisualBrush>" % (viewport, mode, extra, visual))


def filled(brush, data="M 10,10 L 390,10 L 390,290 L 10,290 Z", extra=""):
    return '<Path Data="%s"%s><Path.Fill>%s</Path.Fill></Path>' % (data, extra, brush)


FUZZ_GLYPHS = ('<Glyphs Fill="#FF000080" FontUri="/R/f.ttf" FontRenderingEmSize="12" '
               'OriginX="2" OriginY="30" UnicodeString="Tile" />')
FUZZ_MASK = ('<Path.OpacityMask><LinearGradientBrush MappingMode="Absolute" StartPoint="0,0" '
             'EndPoint="400,0"><LinearGradientBrush.GradientStops>'
             '<GradientStop Color="#FF000000" Offset="0" /><GradientStop Color="#00000000" Offset="1" />'
             "</LinearGradientBrush.GradientStops></LinearGradientBrush></Path.OpacityMask>")


def fuzz_seeds():
    cell = '<Canvas><Path Data="M 0,0 L 50,0 L 50,20 L 0,20 Z" Fill="#FFE08020" />%s</Canvas>' % FUZZ_GLYPHS
    seeds = {
        "image_tile_modes": "".join(
            filled(image_brush(src, mode), "M %d,10 L %d,10 L %d,290 L %d,290 Z" % (x, x + 70, x + 70, x))
            for x, (src, mode) in zip(range(10, 400, 78), (("/R/a.png", "Tile"), ("/R/b.png", "FlipX"),
                                                          ("/R/a.png", "FlipY"), ("/R/b.png", "FlipXY"),
                                                          ("/R/a.png", "None")))),
        "image_turned_faded": '<Canvas RenderTransform="0.8,0.6,-0.6,0.8,150,-20" Opacity="0.6">%s</Canvas>'
        % filled(image_brush("/R/b.png", "FlipXY", "5,5,33,21", ' Opacity="0.7" Transform="1,0.3,0,1,0,0"'),
                 extra=' Clip="M 20,20 L 300,40 L 200,280 Z"'),
        "visual_path_glyphs": filled(visual_brush(cell)),
        "visual_masked": filled(visual_brush(cell, "FlipXY", "0,0,30,40"), extra="").replace(
            "</Path>", FUZZ_MASK + "</Path>"),
        "visual_nested": filled(visual_brush(filled(visual_brush(
            filled(image_brush("/R/b.png", "Tile", "0,0,10,10"), "M 0,0 L 50,0 L 50,50 Z"),
            "FlipX", "0,0,12,12"), "M 0,0 L 50,0 L 50,50 L 0,50 Z"), "Tile", "0,0,50,50")),
        "visual_relative_stroke": '<Path Data="M 20,20 L 380,280" StrokeThickness="30"><Path.Stroke>%s'
        "</Path.Stroke></Path>" % visual_brush(cell, "FlipY", "0,0,0.1,0.2", ' ViewportUnits="RelativeToBoundingBox"')
        .replace(' ViewportUnits="Absolute"', "", 1),
        "cells_without_size": "".join(
            filled(visual_brush(cell, "Tile", vp)) for vp in ("0,0,0,0", "0,0,NaN,10", "0,0,1e-30,1e-30",
                                                              "0,0,1e30,1e30", "0,0,-5,5")),
        "placed_again": "".join(
            filled(image_brush(src, "None", "%d,%d,40,30" % (x, y)), "M %d,%d l 40,0 l 0,30 l -40,0 Z" % (x, y))
            for x in range(0, 400, 50) for y in range(0, 300, 60) for src in ("/R/a.png", "/R/b.png")),
    }
    folder = os.path.join(HERE, "..", "..", "fuzz", "corpus", "engine_page_fuzz")
    os.makedirs(folder, exist_ok=True)
    for name, markup in seeds.items():
        with open(os.path.join(folder, name + ".xml"), "w") as f:
            f.write(markup)


def main():
    jpeg, png = photo(), badge()
    pages = {
        "tiled_flipxy.xps": lambda p: tiled_photo_page(p, "FlipXY"),
        "tiled_tile.xps": lambda p: tiled_photo_page(
            p, "Tile", ' Opacity="0.5" Transform="0.9659,0.2588,-0.2588,0.9659,0,0"',
            '<Path Data="F1 M 96,300 L 720,300 L 720,340 L 96,340 Z" Fill="#FF000000" />'),
        "tiled_visual.xps": visual_page,
        "placed_500.xps": placed_page,
    }
    for name, make in pages.items():
        p = Package()
        size, body, resources = make(p)
        for uri, data in ((PHOTO, jpeg), (BADGE, png)):
            if uri in resources:
                p.images[uri] = data
        p.add_document([(size, body, resources)])
        p.write(os.path.join(HERE, name))
    p = Package()
    p.add_document([hostile_cells_page()])
    p.write(os.path.join(HERE, "hostile_tile_cells.xps"))
    fuzz_seeds()
    return 0


if __name__ == "__main__":
    sys.exit(main())
