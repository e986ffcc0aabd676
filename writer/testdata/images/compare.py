#!/usr/bin/python3
"""compare.py PDF SOURCE [PAGE]: renders the PDF's first page at 72 dpi with mutool and
prints the mean and the 99th percentile of the absolute RGB difference to the source
image (its frame PAGE, transparency composited over white)."""
import subprocess
import sys
import tempfile

from PIL import Image, ImageChops

pdf, source = sys.argv[1], sys.argv[2]
frame = int(sys.argv[3]) if len(sys.argv) > 3 else 0
with tempfile.TemporaryDirectory() as tmp:
    out = tmp + "/page.png"
    subprocess.run(["mutool", "draw", "-q", "-r", "72", "-c", "rgb", "-o", out, pdf, "1"],
                   check=True, capture_output=True)
    drawn = Image.open(out).convert("RGB")
    src = Image.open(source)
    src.seek(frame)
    if src.mode in ("RGBA", "LA", "PA") or "transparency" in src.info:
        src = src.convert("RGBA")
        white = Image.new("RGBA", src.size, "white")
        src = Image.alpha_composite(white, src)
    if src.mode == "CMYK" and source.lower().endswith(".jpg"):
        src = src.convert("RGB")
    src = src.convert("RGB")
    if drawn.size != src.size:
        print("size", drawn.size, src.size)
        sys.exit(1)
    diff = ImageChops.difference(drawn, src).convert("L")
    hist = diff.histogram()
    total = sum(hist)
    mean = sum(i * n for i, n in enumerate(hist)) / total
    seen, p99 = 0, 0
    for i, n in enumerate(hist):
        seen += n
        if seen >= 0.99 * total:
            p99 = i
            break
    print(f"mean {mean:.2f} p99 {p99}")
