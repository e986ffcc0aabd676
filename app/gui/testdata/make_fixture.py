#!/usr/bin/python3
"""Writes shapes.xps, the smoke test's input: a two-page XPS package of plain paths
(no fonts, no images), small enough to convert in a moment. Run it from anywhere; it
writes into the folder it lives in. Standard library only."""

import os
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
NS = "http://schemas.microsoft.com/xps/2005/06"
REL_FIXED = "http://schemas.microsoft.com/xps/2005/06/fixedrepresentation"
WIDTH, HEIGHT = 793.76, 1122.56  # A4 in 1/96 inch

CONTENT_TYPES = (
    '<?xml version="1.0" encoding="utf-8"?>'
    '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml" />'
    '<Default Extension="fdseq" ContentType="application/vnd.ms-package.xps-fixeddocumentsequence+xml" />'
    '<Default Extension="fdoc" ContentType="application/vnd.ms-package.xps-fixeddocument+xml" />'
    '<Default Extension="fpage" ContentType="application/vnd.ms-package.xps-fixedpage+xml" />'
    "</Types>"
)


def page(shapes):
    body = "".join('<Path Data="%s" Fill="%s" />' % shape for shape in shapes)
    return '<FixedPage Width="%g" Height="%g" xmlns="%s" xml:lang="en-US">%s</FixedPage>' % (
        WIDTH, HEIGHT, NS, body)


PAGES = [
    [("M 96,96 L 698,96 L 698,200 L 96,200 Z", "#FF1F5FAE"),
     ("M 96,260 L 400,260 L 400,560 L 96,560 Z", "#FFE0483C"),
     ("M 440,260 L 698,560 L 440,560 Z", "#FF23873A")],
    [("M 200,300 L 600,300 L 600,700 L 200,700 Z", "#FFE8B440")],
]


def main():
    parts = [
        ("[Content_Types].xml", CONTENT_TYPES),
        ("_rels/.rels",
         '<?xml version="1.0" encoding="utf-8"?>'
         '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
         '<Relationship Type="%s" Target="/FixedDocumentSequence.fdseq" Id="R0" />'
         "</Relationships>" % REL_FIXED),
        ("FixedDocumentSequence.fdseq",
         '<FixedDocumentSequence xmlns="%s">'
         '<DocumentReference Source="/Documents/1/FixedDocument.fdoc" />'
         "</FixedDocumentSequence>" % NS),
    ]
    fdoc = '<FixedDocument xmlns="%s">' % NS
    for number, shapes in enumerate(PAGES, 1):
        fdoc += '<PageContent Source="Pages/%d.fpage" Width="%g" Height="%g" />' % (
            number, WIDTH, HEIGHT)
        parts.append(("Documents/1/Pages/%d.fpage" % number, page(shapes)))
    parts.append(("Documents/1/FixedDocument.fdoc", fdoc + "</FixedDocument>"))
    with zipfile.ZipFile(os.path.join(HERE, "shapes.xps"), "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in parts:
            info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, data.encode("utf-8"))


if __name__ == "__main__":
    main()
