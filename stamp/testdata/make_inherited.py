#!/usr/bin/python3
"""Writes inherited.pdf: 25 pages under one /Pages node that gives them their MediaBox
(0 0 300 200), /Rotate 90 and a shared /Resources object with a Helvetica font; the
pages carry only /Type, /Parent and /Contents. Page 3 has its own CropBox. qpdf then
makes the cross-reference table:

    /usr/bin/python3 make_inherited.py && qpdf inherited-raw.pdf inherited.pdf
"""

objects = {
    1: b"<< /Type /Catalog /Pages 2 0 R >>",
    3: b"<< /Font << /F1 4 0 R >> >>",
    4: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
}
pages = []
for i in range(25):
    page, content = 10 + 2 * i, 11 + 2 * i
    text = b"BT /F1 12 Tf 20 100 Td (old page %d) Tj ET" % (i + 1)
    objects[content] = b"<< /Length %d >>\nstream\n%s\nendstream" % (len(text), text)
    crop = b" /CropBox [10 10 290 190]" if i == 2 else b""
    contents = b" /Contents %d 0 R" % content
    if i == 1:
        objects[9] = b"[%d 0 R]" % content
        contents = b" /Contents 9 0 R"
    elif i == 3:
        contents = b""
    objects[page] = b"<< /Type /Page /Parent 2 0 R%s%s >>" % (contents, crop)
    pages.append(page)
kids = b" ".join(b"%d 0 R" % p for p in pages)
objects[2] = (b"<< /Type /Pages /Kids [%s] /Count %d /MediaBox [0 0 300 200] /Rotate 90 "
              b"/Resources 3 0 R >>" % (kids, len(pages)))

out = bytearray(b"%PDF-1.4\n")
for number in sorted(objects):
    out += b"%d 0 obj\n%s\nendobj\n" % (number, objects[number])
out += b"trailer\n<< /Root 1 0 R /Size %d >>\n%%%%EOF\n" % (max(objects) + 1)
with open("inherited-raw.pdf", "wb") as f:
    f.write(out)
