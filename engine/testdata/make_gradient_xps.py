#!/usr/bin/python3
"""Builds gradient_transforms.xps, a page of gradient brushes under transforms that turn,
skew and stretch them unevenly (the lines of equal colour then no longer cross the
gradient's axis at a right angle), repeated and reflected ones, partly transparent ones
and radial ones, some with their origin outside the ellipse; gradient_pages.xps, pages
whose gradients repeat from page to page or nearly; and, for bench/engine/compare.py, the
generated document of many pages of gradients (gradient_document). Run it from anywhere;
it writes into the folder it lives in (standard library only).
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from make_xps import LETTER, Package  # noqa: E402


def stops(*colours):
    """Gradient stops evenly spaced; a colour is 0xRRGGBB (opaque) or 0xAARRGGBB."""
    return "".join('<GradientStop Color="#%08X" Offset="%g" />'
                   % (c if c > 0xFFFFFF else 0xFF000000 | c, i / (len(colours) - 1))
                   for i, c in enumerate(colours))


def linear(start, end, colours, extra=""):
    return ('<LinearGradientBrush MappingMode="Absolute" StartPoint="%g,%g" EndPoint="%g,%g" %s>'
            "<LinearGradientBrush.GradientStops>%s</LinearGradientBrush.GradientStops>"
            "</LinearGradientBrush>" % (start + end + (extra, stops(*colours))))


def radial(centre, origin, radii, colours, extra=""):
    return ('<RadialGradientBrush MappingMode="Absolute" Center="%g,%g" GradientOrigin="%g,%g" '
            'RadiusX="%g" RadiusY="%g" %s><RadialGradientBrush.GradientStops>%s'
            "</RadialGradientBrush.GradientStops></RadialGradientBrush>"
            % (centre + origin + radii + (extra, stops(*colours))))


def filled(data, brush):
    return '<Path Data="%s"><Path.Fill>%s</Path.Fill></Path>' % (data, brush)


def box(x0, y0, x1, y1):
    return "M %g,%g L %g,%g L %g,%g L %g,%g Z" % (x0, y0, x1, y0, x1, y1, x0, y1)


def transforms_page():
    body = filled(box(48, 48, 368, 248),
                  linear((48, 48), (208, 48), [0xD02020, 0x2020D0], 'Transform="1,0,0.8,1,-40,0"'))
    body += ('<Canvas RenderTransform="1.6,0.9,-0.3,0.55,420,40">%s</Canvas>'
             % filled(box(0, 0, 200, 200), linear((0, 0), (200, 60), [0xF0C000, 0x008060, 0x400080])))
    body += ('<Canvas RenderTransform="1,0,0.5,1,0,0">%s</Canvas>'
             % filled(box(-80, 300, 300, 500),
                      linear((-80, 300), (-20, 340), [0xFFFFFF, 0x2050A0], 'SpreadMethod="Reflect"')))
    body += filled(box(420, 300, 760, 500),
                   linear((420, 300), (760, 300), [0xFF20A040, 0x2020A040], 'Opacity="0.8"'))
    body += filled(box(48, 560, 368, 800), radial((208, 680), (150, 640), (160, 120), [0xFFFFFF, 0x803000]))
    body += filled(box(420, 560, 760, 800),
                   radial((590, 680), (590, 680), (60, 40), [0xE0E000, 0x0040C0], 'SpreadMethod="Repeat"'))
    # Origins outside the ellipse: the gradient fills a cone from the origin.
    body += filled(box(48, 840, 368, 1020), radial((208, 930), (40, 850), (80, 50), [0xFFFF00, 0x0000C0]))
    body += filled(box(420, 840, 760, 1020),
                   radial((590, 930), (700, 930), (60, 90), [0xFF0000, 0x00FF00, 0x0000FF], 'SpreadMethod="Reflect"'))
    return LETTER, body, []


def report_page(p, number, shade, header_end=816):
    """A page as office programs make them: a header band in a linear gradient (from its
    left edge to `header_end`, its end colour beyond), a panel in a three-stop diagonal
    gradient, a disc and an ellipse in radial gradients (one from an off-centre origin),
    a few lines of text. `shade` changes the colours."""
    body = filled(box(0, 0, 816, 110), linear((0, 0), (header_end, 0), [0x1F3A93 + shade, 0x5FA8E8 - shade]))
    body += filled(box(48, 160, 520, 460), linear((48, 160), (520, 460), [0xF4F1E8, 0xD8C8A0 + shade, 0x8A6A30]))
    body += filled("M 560,160 A 110,110 0 1 1 560,380 A 110,110 0 1 1 560,160 Z",
                   radial((560, 270), (520, 230), (110, 110), [0xFFFFFF, 0x2F8F4F + shade * 256]))
    body += filled("M 108,560 A 300,120 0 1 1 708,560 A 300,120 0 1 1 108,560 Z",
                   radial((408, 560), (408, 560), (300, 120), [0xFFE8A0, 0xE08020, 0x802000 + shade]))
    uris = set()
    for line in range(6):
        g, uri = p.glyphs("liberation", 48, 740 + line * 22, 14,
                          "Page %d: a report with shaded panels, line %d" % (number, line + 1))
        body += g
        uris.add(uri)
    return LETTER, body, sorted(uris)


def gradient_document(path, pages):
    """Writes an XPS document of `pages` report pages whose colours change from page to
    page."""
    p = Package()
    p.add_document([report_page(p, i + 1, (i * 2) % 64) for i in range(pages)])
    p.write(path)


def repeated_pages():
    """Report pages whose gradients repeat from page to page, or nearly: the second
    page's are the first's; the third's header changes over half its width, in the same
    colours; the fourth's colours differ."""
    p = Package()
    p.add_document([report_page(p, 1, 0), report_page(p, 2, 0), report_page(p, 3, 0, header_end=408),
                    report_page(p, 4, 6)])
    return p


def main():
    p = Package()
    p.add_document([transforms_page()])
    p.write(os.path.join(HERE, "gradient_transforms.xps"))
    repeated_pages().write(os.path.join(HERE, "gradient_pages.xps"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
