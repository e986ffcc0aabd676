#!/usr/bin/python3
"""Prints what qpdf reports of a PDF's pages in the form of `pdfprobe info`: the page
count, then each page's MediaBox, CropBox and rotation, inherited along the page tree and
normalised the way the reader's page attributes are (corners in order, CropBox clipped
to the MediaBox, default 612 x 792, a real /Rotate ignored).
Usage: qpdf_pages.py FILE [PASSWORD]"""
import json
import subprocess
import sys


def number(v):
    s = "%.4f" % v
    s = s.rstrip("0").rstrip(".")
    return "0" if s == "-0" else s


def main():
    args = ["qpdf", "--json", "--json-key=pages", "--json-key=qpdf", sys.argv[1]]
    if len(sys.argv) > 2:
        args.insert(1, "--password=" + sys.argv[2])
    data = json.loads(subprocess.run(args, check=False, capture_output=True).stdout)
    objects = data["qpdf"][1]

    def get(ref):
        entry = objects.get("obj:" + ref, {})
        return entry.get("value", entry.get("stream", {}).get("dict"))

    def resolve(v):
        return get(v) if isinstance(v, str) and v.endswith(" R") else v

    def box(d, key):
        v = resolve(d.get(key))
        if not isinstance(v, list) or len(v) != 4:
            return None
        v = [resolve(x) for x in v]
        if not all(isinstance(x, (int, float)) and not isinstance(x, bool) for x in v):
            return None
        return [min(v[0], v[2]), min(v[1], v[3]), max(v[0], v[2]), max(v[1], v[3])]

    print("pages: %d" % len(data["pages"]))
    for k, page in enumerate(data["pages"], 1):
        chain = []
        d = get(page["object"])
        seen = set()
        while isinstance(d, dict) and id(d) not in seen:
            seen.add(id(d))
            chain.append(d)
            d = resolve(d.get("/Parent"))
        media, crop, rotate = [0, 0, 612, 792], None, 0
        for d in reversed(chain):
            media = box(d, "/MediaBox") or media
            crop = box(d, "/CropBox") or crop
            r = resolve(d.get("/Rotate"))
            if isinstance(r, int) and not isinstance(r, bool):
                rotate = r % 360
        crop = crop or media
        clipped = [min(max(crop[i], media[i % 2]), media[2 + i % 2]) for i in range(4)]
        print("page %d: media %s crop %s rotate %d" % (
            k, " ".join(map(number, media)), " ".join(map(number, clipped)), rotate))


main()
