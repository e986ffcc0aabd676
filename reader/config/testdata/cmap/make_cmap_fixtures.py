#!/usr/bin/python3
"""Oracle of the CMap and ToUnicode tests: writes CMap files (and takes the ToUnicode
streams of the sample PDFs), then reads every file in the plain way, as code -> CID and
code -> Unicode tables, and writes the samples that the C++ lookups must give.

usage: make_cmap_fixtures.py OUT_DIR [GS_CMAP_DIR] [SAMPLE_PDF_DIR]

OUT_DIR/cmap/        the CMap files (cMapDir of the collection Adobe-Japan1)
OUT_DIR/cid.tsv      map name, code bytes (hex), CID, code (hex), bytes used
OUT_DIR/bf/*.txt     ToUnicode texts; OUT_DIR/bf.tsv: file, code width, code (hex),
                     Unicode values (hex, comma separated; empty when unmapped)
OUT_DIR/text.tsv     "run", PDF, ToUnicode file, code width, code bytes (hex) of page 1's
                     strings in content order, and "text", PDF, mutool's text of the
                     page without white space (UTF-8, hex)
"""
import os
import random
import re
import shutil
import subprocess
import sys

HEAD = ("%!PS-Adobe-3.0 Resource-CMap\n%%DocumentNeededResources: ProcSet (CIDInit)\n"
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo 3 dict dup begin\n  /Registry (Adobe) def\n"
        "  /Ordering ({ordering}) def\n  /Supplement 6 def\nend def\n"
        "/CMapName /{name} def\n/CMapVersion 1.0 def\n/CMapType {type} def\n")
TAIL = "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n"


def hexcode(code, n):
    return "<%0*x>" % (2 * n, code)


def blocks(kind, entries, per=100):
    """entries are strings; written as blocks of at most 100 like Adobe's files."""
    out = []
    for i in range(0, len(entries), per):
        chunk = entries[i:i + per]
        out.append("%d begin%s\n%s\nend%s\n" % (len(chunk), kind, "\n".join(chunk), kind))
    return "".join(out)


def cid_file(name, body, usecmap=None, wmode=None):
    text = HEAD.format(ordering="Japan1", name=name, type=1)
    if usecmap:
        text += "/%s usecmap\n" % usecmap
    if wmode is not None:
        text += "/WMode %d def\n" % wmode
    return text + body + TAIL


def make_cid_files(rng):
    """A base map with one- and two-byte codes (Shift-JIS-like lead bytes), a map that
    uses it and overrides some codes, one that uses that in turn, and a four-byte map."""
    files = {}
    ranges, chars = [], []
    cid = 1
    for first, last in ((0x20, 0x7E), (0xA1, 0xDF)):
        ranges.append("%s %s %d" % (hexcode(first, 1), hexcode(last, 1), cid))
        cid += last - first + 1
    for lead in list(range(0x81, 0xA0)) + list(range(0xE0, 0xF0)):
        lo = 0x40
        while lo < 0xFD:
            hi = min(0xFC, lo + rng.randint(0, 60))
            if rng.random() < 0.8:
                ranges.append("%s %s %d" % (hexcode(lead << 8 | lo, 2), hexcode(lead << 8 | hi, 2), cid))
                cid += hi - lo + 1
            else:
                for c in range(lo, hi + 1, 7):
                    chars.append("%s %d" % (hexcode(lead << 8 | c, 2), rng.randint(1, 20000)))
            lo = hi + 1
    files["Oracle-Base"] = cid_file("Oracle-Base", blocks("cidrange", ranges) + blocks("cidchar", chars))
    over = ["%s %d" % (hexcode(c, 2), 30000 + i) for i, c in
            enumerate(rng.sample(range(0x8140, 0x9FFC), 300)) if (c & 0xFF) >= 0x40 and (c & 0xFF) <= 0xFC]
    files["Oracle-H"] = cid_file("Oracle-H", blocks("cidchar", over), usecmap="Oracle-Base")
    vert = ["%s %s %d" % (hexcode(0x8141, 2), hexcode(0x8142, 2), 7887),
            "%s %s %d" % (hexcode(0x815B, 2), hexcode(0x815D, 2), 7891)]
    files["Oracle-V"] = cid_file("Oracle-V", blocks("cidrange", vert), usecmap="Oracle-H", wmode=1)
    wide = []
    cid = 1
    start = 0x20
    while start < 0x2FFFF:
        n = rng.randint(1, 200)
        end = min(start + n, (start | 0xFF))
        wide.append("%s %s %d" % (hexcode(start, 4), hexcode(end, 4), cid))
        cid += end - start + 1
        start = end + 1 + rng.randint(0, 300)
    files["Oracle-UCS4-H"] = cid_file("Oracle-UCS4-H", blocks("cidrange", wide))
    return files


def parse_cid(folder, name, seen=()):
    """code bytes -> CID, plainly: the used map first, then the file's own entries."""
    path = os.path.join(folder, name)
    if name in seen or not os.path.exists(path):
        return {}, 0
    text = open(path, "rb").read().decode("latin-1")
    text = re.sub(r"%[^\r\n]*", "", text)
    table = {}
    use = re.search(r"/(\S+)\s+usecmap", text)
    if use:
        table.update(parse_cid(folder, use.group(1), seen + (name,))[0])
    wmode = re.search(r"/WMode\s+(\d+)", text)
    for block in re.findall(r"begincidchar(.*?)endcidchar", text, re.S):
        for code, cid in re.findall(r"<([0-9a-fA-F]+)>\s+(\d+)", block):
            table[bytes.fromhex(code)] = int(cid)
    for block in re.findall(r"begincidrange(.*?)endcidrange", text, re.S):
        for lo, hi, cid in re.findall(r"<([0-9a-fA-F]+)>\s*<([0-9a-fA-F]+)>\s+(\d+)", block):
            a, b = int(lo, 16), int(hi, 16)
            n = len(lo) // 2
            for c in range(a, b + 1):
                table[c.to_bytes(n, "big")] = int(cid) + c - a
    return table, int(wmode.group(1)) if wmode else 0


def cid_samples(name, table, rng):
    prefixes = {code[:i] for code in table for i in range(1, len(code))}
    codes = list(table)
    picks = rng.sample(codes, min(len(codes), 3000))
    for _ in range(1000):  # random bytes: mapped, unmapped, cut short
        picks.append(bytes(rng.randrange(256) for _ in range(rng.randint(1, 4))))
    rows = []
    for b in picks:
        used = 1
        while used < len(b) and b[:used] in prefixes:
            used += 1
        if b[:used] in prefixes:  # the bytes ran out inside a subtable
            used = 1
        code = b[:used]
        rows.append("%s\t%s\t%d\t%x\t%d" % (name, b.hex(), table.get(code, 0), int(code.hex(), 16), used))
    return rows


def parse_bf(text):
    """code -> Unicode values, plainly."""
    text = re.sub(r"%[^\r\n]*", "", text)
    table = {}

    def dest(digits, offset):
        if len(digits) <= 4:
            return [int(digits or "0", 16) + offset]
        # UTF-16: a surrogate pair is one value, a lone half stays as it is.
        text = bytes.fromhex(digits[:4 * (len(digits) // 4)]).decode("utf-16-be", "surrogatepass")
        units = [ord(c) for c in text][:8]
        units[-1] += offset
        return units

    for block in re.findall(r"beginbfchar(.*?)endbfchar", text, re.S):
        for code, dst in re.findall(r"<([0-9a-fA-F\s]+)>\s*<([0-9a-fA-F\s]*)>", block):
            table[int(re.sub(r"\s", "", code), 16)] = dest(re.sub(r"\s", "", dst), 0)
    for block in re.findall(r"beginbfrange(.*?)endbfrange", text, re.S):
        for lo, hi, dst in re.findall(r"<([0-9a-fA-F]+)>\s*<([0-9a-fA-F]+)>\s*(\[[^\]]*\]|<[0-9a-fA-F\s]*>)", block):
            a, b = int(lo, 16), int(hi, 16)
            if dst.startswith("["):
                for i, d in enumerate(re.findall(r"<([0-9a-fA-F\s]*)>", dst)):
                    if a + i <= b:
                        table[a + i] = dest(re.sub(r"\s", "", d), 0)
            else:
                d = re.sub(r"\s", "", dst[1:-1])
                for c in range(a, b + 1):
                    table[c] = dest(d, c - a)
    return table


def make_bf_file(rng):
    chars = ["<%04x> <%04x>" % (c, rng.randint(0x20, 0xFFFF)) for c in rng.sample(range(1, 0x4000), 400)]
    chars += ["<%04x> <%s>" % (0x5000 + i, "".join("%04x" % rng.randint(0x20, 0xD7FF) for _ in range(rng.randint(2, 8))))
              for i in range(50)]
    ranges = []
    c = 0x6000
    for _ in range(150):
        n = rng.randint(0, 40)
        if rng.random() < 0.3:
            ranges.append("<%04x> <%04x> [%s]" % (c, c + n, " ".join("<%04x>" % rng.randint(0x20, 0xFFFF) for _ in range(n + 1))))
        elif rng.random() < 0.3:
            ranges.append("<%04x> <%04x> <%04x%04x>" % (c, c + n, rng.randint(0x20, 0xD7FF), rng.randint(0x20, 0xFF00)))
        else:
            ranges.append("<%04x> <%04x> <%04x>" % (c, c + n, rng.randint(0x20, 0xFF00)))
        c += n + 1 + rng.randint(0, 20)
    text = HEAD.format(ordering="UCS", name="Oracle-UCS2", type=2)
    text += "1 begincodespacerange\n<0000> <ffff>\nendcodespacerange\n"
    return text + blocks("bfchar", chars) + blocks("bfrange", ranges) + TAIL


def pdf_to_unicode_streams(pdf_dir, out):
    """(file name, code width) of each ToUnicode stream of the sample PDFs."""
    found = []
    if not pdf_dir or not shutil.which("qpdf"):
        return found
    for root, _, names in sorted(os.walk(pdf_dir)):
        for n in sorted(names):
            if not n.endswith(".pdf"):
                continue
            r = subprocess.run(["qpdf", "--qdf", "--object-streams=disable", "--stream-data=uncompress",
                                "--decode-level=generalized", os.path.join(root, n), "-"],
                               capture_output=True)
            data = r.stdout.decode("latin-1")
            objects = dict(re.findall(r"(?m)^(\d+) 0 obj\n(.*?)\nendobj", data, re.S))
            for num, body in objects.items():
                m = re.search(r"/ToUnicode (\d+) 0 R", body)
                if not m or m.group(1) not in objects:
                    continue
                stream = re.search(r"stream\n(.*)\nendstream", objects[m.group(1)], re.S)
                if not stream or "Filter" in objects[m.group(1)].split("stream\n")[0]:
                    continue
                width = 16 if "/Type0" in body else 8
                name = "%s-%s.txt" % (n[:-4], m.group(1))
                with open(os.path.join(out, name), "w", encoding="latin-1") as f:
                    f.write(stream.group(1))
                found.append((name, width))
    return found

def unescape(s):
    """The bytes of a literal string's text."""
    out=bytearray(); i=0
    while i < len(s):
        c=s[i]
        if c=='\\':
            i+=1; d=s[i]
            if d in 'nrtbf': out += {'n': b'\n', 'r': b'\r', 't': b'\t', 'b': b'\b', 'f': b'\f'}[d]
            elif d in '01234567':
                j=i
                while j<len(s) and j<i+3 and s[j] in '01234567': j+=1
                out.append(int(s[i:j],8)&255); i=j; continue
            elif d in '\r\n': pass
            else: out.append(ord(d))
        else: out.append(ord(c))
        i+=1
    return bytes(out)

def page_codes(pdf, page):
    """(font ToUnicode object, width, code bytes) runs of a page's text in content order."""
    r = subprocess.run(["qpdf", "--qdf", "--object-streams=disable", "--stream-data=uncompress", pdf, "-"], capture_output=True)
    data = r.stdout.decode("latin-1")
    objects = dict(re.findall(r"(?m)^(\d+) 0 obj\n(.*?)\nendobj", data, re.S))
    pages = [n for n, b in objects.items() if re.search(r"/Type /Page\b", b)]
    # qdf writes "%% Page N" comments before page objects
    order = re.findall(r"%% Page (\d+)\n%%[^\n]*\n(\d+) 0 obj", data)
    pobj = dict(order)[str(page)]
    body = objects[pobj]
    contents = re.search(r"/Contents (\d+) 0 R", body).group(1)
    fontdict = re.search(r"/Font (<<.*?>>|\d+ 0 R)", body + objects.get(re.search(r"/Resources (\d+) 0 R", body).group(1), "") if re.search(r"/Resources (\d+) 0 R", body) else body, re.S).group(1)
    if fontdict.endswith("R"): fontdict = objects[fontdict.split()[0]]
    fonts = dict(re.findall(r"/(\S+) (\d+) 0 R", fontdict))
    content = re.search(r"stream\n(.*)\nendstream", objects[contents], re.S).group(1)
    runs=[]; font=None
    for m in re.finditer(r"/(\S+)\s+[\d.]+\s+Tf|\((?:\\.|[^\\)])*\)|<[0-9a-fA-F\s]*>(?!>)|(?<!<)<<", content, re.S):
        t=m.group(0)
        if t.endswith("Tf"):
            f=objects[fonts[m.group(1)]]; tu=re.search(r"/ToUnicode (\d+) 0 R", f)
            font=(tu.group(1) if tu else None, 16 if "/Type0" in f else 8)
        elif t.startswith("(") and font:
            runs.append((font, unescape(t[1:-1])))
        elif t.startswith("<") and t != "<<" and font:
            runs.append((font, bytes.fromhex(re.sub(r"\s","",t[1:-1]))))
    return runs, objects


def page_text_rows(pdf_dir, out):
    """The code runs of page 1 of two sample PDFs, with the text that mutool extracts
    from it (white space dropped): mapping the codes through the fonts' ToUnicode maps
    must give that text."""
    rows = []
    if not pdf_dir or not shutil.which("mutool") or not shutil.which("qpdf"):
        return rows
    for rel in ("001-trivial/minimal-document.pdf", "004-pdflatex-4-pages/pdflatex-4-pages.pdf"):
        pdf = os.path.join(pdf_dir, rel)
        if not os.path.exists(pdf):
            continue
        runs, _ = page_codes(pdf, 1)
        stem = os.path.basename(pdf)[:-4]
        for (tu, width), b in runs:
            if tu and b:
                rows.append("run\t%s\t%s-%s.txt\t%d\t%s" % (stem, stem, tu, width, b.hex()))
        text = subprocess.run(["mutool", "draw", "-F", "txt", "-o", "-", pdf, "1"],
                              capture_output=True).stdout.decode()
        rows.append("text\t%s\t%s" % (stem, re.sub(r"\s", "", text).encode().hex()))
    return rows


def main():
    out = sys.argv[1]
    gs_dir = sys.argv[2] if len(sys.argv) > 2 else ""
    pdf_dir = sys.argv[3] if len(sys.argv) > 3 else ""
    rng = random.Random(7)
    cmap_dir = os.path.join(out, "cmap")
    bf_dir = os.path.join(out, "bf")
    os.makedirs(cmap_dir, exist_ok=True)
    os.makedirs(bf_dir, exist_ok=True)
    for name, text in make_cid_files(rng).items():
        with open(os.path.join(cmap_dir, name), "w") as f:
            f.write(text)
    names = ["Oracle-Base", "Oracle-H", "Oracle-V", "Oracle-UCS4-H"]
    # Real CMap files, when the caller found a folder of them.
    gs_names = ["UniJIS-UCS2-H", "90ms-RKSJ-H", "90ms-RKSJ-V", "Identity-H", "UniGB-UCS2-H"]
    if gs_dir:
        for name in gs_names + ["90ms-RKSJ-H", "H", "V"]:
            src = os.path.join(gs_dir, name)
            if os.path.exists(src):
                shutil.copyfile(src, os.path.join(cmap_dir, name))
        names += [n for n in gs_names if os.path.exists(os.path.join(cmap_dir, n))]
    rows = []
    for name in names:
        table, wmode = parse_cid(cmap_dir, name)
        rows.append("%s\twmode\t%d\t0\t0" % (name, wmode))
        rows += cid_samples(name, table, rng)
    with open(os.path.join(out, "cid.tsv"), "w") as f:
        f.write("\n".join(rows) + "\n")

    bf = [("Oracle-UCS2.txt", 16)]
    with open(os.path.join(bf_dir, "Oracle-UCS2.txt"), "w") as f:
        f.write(make_bf_file(rng))
    if gs_dir and os.path.exists(os.path.join(gs_dir, "Adobe-Japan1-UCS2")):
        shutil.copyfile(os.path.join(gs_dir, "Adobe-Japan1-UCS2"), os.path.join(bf_dir, "Adobe-Japan1-UCS2.txt"))
        bf.append(("Adobe-Japan1-UCS2.txt", 16))
    bf += pdf_to_unicode_streams(pdf_dir, bf_dir)
    rows = []
    for name, width in bf:
        table = parse_bf(open(os.path.join(bf_dir, name), encoding="latin-1").read())
        limit = 0xFF if width == 8 else 0xFFFF
        codes = sorted(c for c in table if c <= limit)
        extra = [c + 1 for c in codes if c + 1 not in table and c + 1 <= limit][:50]
        for c in codes + extra:
            # A single value 0 is how the map says "unmapped".
            if table.get(c) == [0]:
                table[c] = []
            rows.append("%s\t%d\t%x\t%s" % (name, width, c, ",".join("%x" % (u & 0xFFFFFFFF) for u in table.get(c, []))))
    with open(os.path.join(out, "bf.tsv"), "w") as f:
        f.write("\n".join(rows) + "\n")
    with open(os.path.join(out, "text.tsv"), "w") as f:
        f.write("\n".join(page_text_rows(pdf_dir, bf_dir)) + "\n")


main()
