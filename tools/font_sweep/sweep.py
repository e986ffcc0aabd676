#!/usr/bin/python3
"""Font sweep: every TrueType, OpenType and Type 1 font installed on this machine, loaded
each way the writer offers, drawn into a document and checked with independent tools.

    /usr/bin/python3 tools/font_sweep/sweep.py build/tools/font_sweep/font_sweep_writer \
        [--out DIR] [--only SUBSTRING] [--jobs N]

For each font file that `fc-list : file` lists (and each family once, as fontconfig finds
it by name) font_sweep_writer writes one document per way of loading the font:

    outline[-macroman][-embed]
                         a TrueType/OpenType file under an outline resource, winansi or
                         macroman
    type1[-builtin|-macroman][-embed]
                         a Type 1 file (.pfb, .t1) with its .afm metrics, winansi,
                         builtin or macroman (builtin only for the symbol fonts)
    face[-embed]         the installed face by family name, read whole
    installed[-embed]    the installed face by family name, table by table; an East Asian
                         face embedded is a subset shown over Identity-H
    file-installed[-embed], file-subset
                         each TrueType/OpenType file as if installed; file-subset takes it
                         for an East Asian face, so that every font goes through the subset

and each document is checked:
    qpdf --check passes without warnings; mutool draw renders without messages;
    the text mutool extracts is the text shown; the /Widths are the font's advances in
    1/1000 em (hmtx for TrueType/OpenType, the AFM for Type 1); an embedded program parses
    with fontTools, and the glyphs of the characters shown equal the source font's
    (outlines and advances); an East Asian subset maps each code to its character in the
    ToUnicode map.
A font the writer does not take must be refused (font_sweep_writer exits 2), never crash
or hang. The summary lists each failure; the exit status is 1 when there is one.
"""

import argparse
import base64
import concurrent.futures
import io
import json
import logging
import os
import re
import subprocess
import sys
import tempfile
import unicodedata

from fontTools.ttLib import TTFont
from fontTools.pens.recordingPen import DecomposingRecordingPen, RecordingPen
from fontTools import t1Lib
from fontTools.cffLib import CFFFontSet
from fontTools.agl import UV2AGL

TIMEOUT = 60
logging.getLogger("fontTools").setLevel(logging.ERROR)


def run(cmd, **kw):
    try:
        p = subprocess.run(cmd, capture_output=True, timeout=TIMEOUT, **kw)
    except subprocess.TimeoutExpired:
        return None
    return p


def installed_files():
    out = subprocess.run(["fc-list", ":", "file"], capture_output=True, text=True).stdout
    return sorted({line.split(":")[0].strip() for line in out.splitlines() if line.strip()})


def families():
    """Family name -> the file fontconfig picks for it."""
    out = subprocess.run(["fc-list", ":", "family"], capture_output=True, text=True).stdout
    names = sorted({n for line in out.splitlines() for n in line.split(",")[:1] if n})
    # Names of other systems' fonts that the configuration may put an installed font in
    # place of (the writer takes such a substitute, not the general fallback).
    names += ["Arial", "Times New Roman", "Courier New", "Helvetica", "Symbol", "MS Gothic",
              "SimSun"]
    result = {}
    for name in names:
        f = subprocess.run(["fc-match", "-f", "%{file}", name], capture_output=True,
                           text=True).stdout
        result[name] = f
    return result


# WinAnsiEncoding: cp1252 with its glyph names' characters (0xA0 is the space, 0xAD the
# hyphen), its unused codes as the bullet.
def winansi(code):
    if code < 32:
        return None
    if code in (0xA0, 0xAD):
        return " " if code == 0xA0 else "-"
    ch = bytes([code]).decode("cp1252", errors="replace")
    return "\u2022" if ch in ("\ufffd", "\x7f") else ch


SIMPLE_CODES = [c for c in range(32, 256) if c != 127]
# Mac OS Roman characters that MacRomanEncoding leaves out (and its two differences).
MAC_UNDEFINED = {0xAD, 0xB0, 0xB2, 0xB3, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBD, 0xC3, 0xC5,
                 0xC6, 0xD7, 0xF0, 0xCA, 0xDB}
MAC_CODES = [c for c in SIMPLE_CODES if c not in MAC_UNDEFINED]


def macroman(code):
    return bytes([code]).decode("mac_roman")


def codes_of(mode):
    return MAC_CODES if "-macroman" in mode else SIMPLE_CODES


def char_of(mode, code):
    return macroman(code) if "-macroman" in mode else winansi(code)


def simple_text(codes=SIMPLE_CODES):
    lines, line = [], []
    for c in codes:
        line.append(c)
        if len(line) == 32:
            lines.append(bytes(line))
            line = []
    if line:
        lines.append(bytes(line))
    return b"\n".join(lines)


def sample_unicode(cmap):
    """Characters the font's cmap holds: ASCII, Latin-1 and some from further blocks."""
    chars = [c for c in range(0x21, 0x7F) if c in cmap]
    chars += [c for c in range(0xA1, 0x100) if c in cmap]
    blocks = [(0x370, 0x3FF), (0x400, 0x4FF), (0x2000, 0x206F), (0x3040, 0x30FF),
              (0x4E00, 0x9FFF), (0xAC00, 0xD7A3), (0xFF00, 0xFFEF)]
    for lo, hi in blocks:
        got = [c for c in range(lo, hi + 1) if c in cmap]
        chars += got[:: max(1, len(got) // 24)][:24]
    # A few beyond the Basic Multilingual Plane.
    chars += [c for c in sorted(cmap) if c > 0xFFFF][:4]
    return chars


def pdf_objects(pdf):
    p = run(["qpdf", "--json=2", "--json-stream-data=inline", "--decode-level=generalized",
             pdf, "-"])
    data = json.loads(p.stdout)
    objs = {}
    for entry in data["qpdf"][1:]:
        for key, value in entry.items():
            if key.startswith("obj:"):
                objs[key[4:]] = value
    return objs


def deref(objs, v):
    if isinstance(v, str) and v.endswith(" R"):
        return objs.get(v)
    return v


def value(objs, v):
    v = deref(objs, v)
    if isinstance(v, dict) and "value" in v:
        return v["value"]
    if isinstance(v, dict) and "stream" in v:
        return v["stream"]
    return v


def stream_data(objs, ref):
    o = objs[ref]["stream"]
    return base64.b64decode(o.get("data", "")), o["dict"]


def glyph_signature(glyphset, name):
    # Composite glyphs drawn through their components: the subset renumbers them.
    pen = DecomposingRecordingPen(glyphset)
    glyphset[name].draw(pen)
    return pen.value, glyphset[name].width


class Result:
    def __init__(self, key):
        self.key = key
        self.problems = []
        self.notes = []
        self.status = "ok"

    def fail(self, what):
        self.problems.append(what)


def check_document(writer, workdir, case):
    """case: dict(mode, source, name, file, kind ('ttf','otf','t1'), afm?)"""
    key = f"{os.path.basename(case['file'])} {case['mode']}" + (
        f" [{case['source']}]" if case["mode"].startswith(("face", "installed")) else "")
    res = Result(key)
    pdf = os.path.join(workdir, re.sub(r"[^A-Za-z0-9.-]", "_", key) + ".pdf")
    identity_expected = case.get("identity", False)
    charset_text = case.get("charset_text", False)
    if charset_text:
        # An East Asian font not embedded shows its code page's bytes (Shift-JIS here).
        ft = TTFont(case["file"], lazy=True)
        chars = [c for c in sample_unicode(ft.getBestCmap()) if c not in (0x5C, 0x7E)]
        shown = "".join(chr(c) for c in chars if can_encode(chr(c), "cp932"))
        lines = [shown[i:i + 30] for i in range(0, len(shown), 30)]
        payload = "\n".join(lines).encode("cp932")
    elif identity_expected:
        ft = TTFont(case["file"], lazy=True)
        chars = sample_unicode(ft.getBestCmap())
        shown = "".join(chr(c) for c in chars)
        lines = [shown[i:i + 30] for i in range(0, len(shown), 30)]
        payload = "\n".join(lines).encode("utf-8")
    else:
        payload = simple_text(codes_of(case["mode"]))
    cmd = [writer, pdf, case["mode"], case["source"], case["name"], payload.hex()]
    if case.get("afm"):
        cmd.append(case["afm"])
    p = run(cmd)
    if p is None:
        res.status = "HANG"
        res.fail("writer did not finish")
        return res
    out = p.stdout.decode("utf-8", "replace")
    if p.returncode == 2:
        res.status = "refused"
        res.notes.append(out.replace("\n", " ").strip())
        return res
    if p.returncode != 0:
        res.status = "CRASH" if p.returncode < 0 else "FAILED"
        res.fail(f"writer exit {p.returncode}: {out.strip()} {p.stderr.decode()[-300:]}")
        return res
    m = re.match(r"font (\d+) (-?\d+) (\d) (.*)", out)
    kind, encoding, identity = int(m.group(1)), int(m.group(2)), m.group(3) == "1"
    if "reports" in out:
        res.notes.append("reports: " + out.split("reports", 1)[1].replace("\n", " ").strip())
    res.notes.append(f"kind {kind} encoding {encoding} identity {int(identity)}")

    q = run(["qpdf", "--check", pdf])
    if q.returncode != 0 or b"WARNING" in q.stdout + q.stderr:
        res.fail("qpdf: " + (q.stdout + q.stderr).decode()[-400:].replace("\n", " "))
    d = run(["mutool", "draw", "-q", "-r", "36", "-o", pdf + ".png", pdf])
    msgs = "\n".join(
        line for line in (d.stdout + d.stderr).decode("utf-8", "replace").splitlines()
        if "ICC support is not available" not in line).strip()
    if d.returncode != 0 or msgs:
        res.fail("mutool draw: " + msgs[-400:].replace("\n", " "))
    t = run(["mutool", "draw", "-F", "txt", "-o", "-", pdf])
    text = t.stdout.decode("utf-8", "replace")

    objs = pdf_objects(pdf)
    fonts = [v for v in objs.values()
             if isinstance(v, dict) and isinstance(v.get("value"), dict)
             and v["value"].get("/Type") == "/Font" and "/DescendantFonts" not in v["value"]
             and v["value"].get("/Subtype") != "/CIDFontType2"]
    fonts += [v for v in objs.values()
              if isinstance(v, dict) and isinstance(v.get("value"), dict)
              and v["value"].get("/Subtype") == "/Type0"]
    # The document's one font: a simple font, else the Type 0 font.
    font = [f["value"] for f in fonts][0]

    symbolic = encoding == -1 and kind != 0
    builtin_type1 = encoding == -1 and kind == 0
    if charset_text:
        check_text(res, text, shown)
        return res
    if identity_expected and not identity:
        res.fail("East Asian embedded font not shown over Identity-H")
    if identity:
        expect = "".join(ch if ord(ch) <= 0xFFFF else "\ufffd" for ch in payload.decode())
        check_text(res, text, expect)
        check_identity(res, objs, font, case, payload.decode())
    else:
        if not symbolic and not builtin_type1:
            expect = "".join(char_of(case["mode"], c) for c in codes_of(case["mode"]))
            check_text(res, text, expect)
        check_simple(res, objs, font, case, kind, symbolic)
    return res


def can_encode(ch, codec):
    try:
        ch.encode(codec)
        return True
    except UnicodeEncodeError:
        return False


def squash(s):
    # Runs of one character are taken as one: mutool leaves out a glyph drawn again at the
    # same place (as zero-width missing glyphs are).
    out = []
    for ch in unicodedata.normalize("NFKC", s):
        if not ch.isspace() and (not out or out[-1] != ch):
            out.append(ch)
    return "".join(out)


def check_text(res, text, expect):
    got, want = squash(text), squash(expect)
    if got != want:
        # First difference, for the report.
        i = next((k for k in range(min(len(got), len(want))) if got[k] != want[k]),
                 min(len(got), len(want)))
        res.fail(f"text differs at {i}: got {got[i:i+12]!r} want {want[i:i+12]!r}")


def expected_simple_widths(case, kind, symbolic):
    """Code -> width the font's own metrics give, for the codes shown."""
    if case["kind"] == "t1":
        afm = parse_afm(case["afm"])
        widths = {}
        for c in codes_of(case["mode"]):
            if symbolic or "-builtin" in case["mode"]:
                widths[c] = afm["bycode"].get(c, afm["byname"].get("space", 250))
            else:
                u = ord(char_of(case["mode"], c))
                name = AFM_NAMES.get(u) or UV2AGL.get(u)
                widths[c] = afm["byname"].get(name, afm["byname"].get("space", 250))
        return widths
    f = TTFont(case["file"], fontNumber=case.get("index", 0), lazy=True)
    upem = f["head"].unitsPerEm
    cmap = f.getBestCmap()
    hmtx = f["hmtx"]
    widths = {}
    first = f["OS/2"].usFirstCharIndex & 0xFF00 if "OS/2" in f else 0
    for c in codes_of(case["mode"]):
        u = first + c if symbolic else ord(char_of(case["mode"], c))
        g = cmap.get(u, ".notdef")
        widths[c] = hmtx[g][0] * 1000 // upem
    return widths


AFM_NAMES = {0xB2: "twosuperior", 0xB3: "threesuperior", 0xB9: "onesuperior", 0xFB01: "fi",
             0xFB02: "fl"}


def parse_afm(path):
    byname, bycode = {}, {}
    with open(path, encoding="latin-1") as fh:
        for line in fh:
            if not line.startswith("C "):
                continue
            fields = dict(
                (p.split()[0], p.split()[1:]) for p in line.split(";") if p.strip())
            code = int(fields["C"][0])
            wx = int(float(fields.get("WX", ["0"])[0]))
            name = fields.get("N", [""])[0]
            byname[name] = wx
            if code >= 0:
                bycode[code] = wx
    return {"byname": byname, "bycode": bycode}


def check_simple(res, objs, font, case, kind, symbolic):
    if kind == 0 and "/Widths" not in font:
        res.notes.append(f"a standard font: {font.get('/BaseFont')}")
        return
    widths = value(objs, font.get("/Widths"))
    first = value(objs, font.get("/FirstChar"))
    widths = [value(objs, w) for w in widths]
    want = expected_simple_widths(case, kind, symbolic)
    bad = [(c, widths[c - first], w) for c, w in want.items() if widths[c - first] != w]
    # The writer's WinAnsi table gives code 0xB5 the value U+03BC (Greek mu) by design,
    # so a TrueType font's width there is its Greek mu's.
    if kind != 0 and any(c == 0xB5 for c, _, _ in bad):
        res.notes.append(f"0xB5 width {[b for b in bad if b[0] == 0xB5][0][1:]} (Greek mu's)")
        bad = [b for b in bad if b[0] != 0xB5]
    if bad:
        res.fail(f"{len(bad)} widths differ, first (code, ours, font's): {bad[:4]}")
    desc = value(objs, font["/FontDescriptor"])
    for key in ("/FontFile", "/FontFile2", "/FontFile3"):
        if key in desc:
            data, sdict = stream_data(objs, desc[key])
            check_program(res, key, data, sdict, case, kind)
            break
    else:
        if case["mode"].endswith("-embed"):
            res.fail("no font program embedded")


def check_program(res, key, data, sdict, case, kind):
    if key == "/FontFile2":
        if data[:4] not in (b"\0\1\0\0", b"true"):
            res.fail(f"FontFile2 holds no TrueType program (starts {data[:4]!r})")
        try:
            emb = TTFont(io.BytesIO(data))
            src = TTFont(case["file"], fontNumber=case.get("index", 0))
            compare_glyphsets(res, emb, src, [char_of(case["mode"], c)
                                              for c in codes_of(case["mode"])])
        except Exception as e:  # noqa: BLE001 - any parse failure is the finding
            res.fail(f"embedded TrueType does not parse: {e!r}")
    elif key == "/FontFile3":
        try:
            cff = CFFFontSet()
            cff.decompile(io.BytesIO(data), None)
            top = cff[cff.fontNames[0]]
            src = TTFont(case["file"])
            scff = src["CFF "].cff
            stop = scff[scff.fontNames[0]]
            cmap = src.getBestCmap()
            diff = 0
            for c in codes_of(case["mode"]):
                g = cmap.get(ord(char_of(case["mode"], c)))
                if not g:
                    continue
                a, b = RecordingPen(), RecordingPen()
                top.CharStrings[g].draw(a)
                stop.CharStrings[g].draw(b)
                diff += a.value != b.value
            if diff:
                res.fail(f"{diff} CFF glyphs differ from the source")
        except Exception as e:  # noqa: BLE001
            res.fail(f"embedded CFF does not parse: {e!r}")
    elif key == "/FontFile":
        lens = [sdict.get(k) for k in ("/Length1", "/Length2", "/Length3")]
        try:
            check_type1(res, data, case)
        except Exception as e:  # noqa: BLE001
            res.fail(f"embedded Type 1 does not parse ({lens}): {e!r}")


def check_type1(res, data, case):
    with tempfile.NamedTemporaryFile(suffix=".pfa") as tmp:
        tmp.write(data)
        tmp.flush()
        emb = t1Lib.T1Font(tmp.name)
        emb.parse()
    src = t1Lib.T1Font(case["file"])
    src.parse()
    ecs, scs = emb.font["CharStrings"], src.font["CharStrings"]
    diff = 0
    for name in scs.keys():
        if name not in ecs:
            diff += 1
            continue
        a, b = RecordingPen(), RecordingPen()
        ecs[name].draw(a)
        scs[name].draw(b)
        diff += a.value != b.value
    if diff:
        res.fail(f"{diff} Type 1 glyphs differ from the source")


def compare_glyphsets(res, emb, src, chars):
    ecmap, scmap = emb.getBestCmap(), src.getBestCmap()
    egs, sgs = emb.getGlyphSet(), src.getGlyphSet()
    diff = []
    for ch in chars:
        u = ord(ch)
        if u not in scmap:
            continue
        if ecmap.get(u) is None:
            diff.append(ch)
            continue
        if glyph_signature(egs, ecmap[u]) != glyph_signature(sgs, scmap[u]):
            diff.append(ch)
    if diff:
        res.fail(f"{len(diff)} glyphs differ from the source: {''.join(diff[:10])!r}")


def check_identity(res, objs, font, case, shown):
    desc_font = value(objs, value(objs, font["/DescendantFonts"])[0])
    if "/W" in desc_font:
        res.notes.append("has /W")
    dw = value(objs, desc_font.get("/DW", 1000))
    desc = value(objs, desc_font["/FontDescriptor"])
    data, _ = stream_data(objs, desc["/FontFile2"])
    if data[:4] not in (b"\0\1\0\0", b"true"):
        res.fail(f"FontFile2 holds no TrueType program (starts {data[:4]!r})")
    src = TTFont(case["file"], fontNumber=case.get("index", 0))
    scmap = src.getBestCmap()
    upem = src["head"].unitsPerEm
    try:
        emb = TTFont(io.BytesIO(data))
        order = emb.getGlyphOrder()
        egs, sgs = emb.getGlyphSet(), src.getGlyphSet()
    except Exception as e:  # noqa: BLE001
        res.fail(f"subset does not parse: {e!r}")
        return
    # Codes are the order of first use; CID = glyph index.
    seen = []
    for ch in shown:
        if ch == "\n":
            continue
        u = ord(ch) if ord(ch) <= 0xFFFF else 0xFFFD
        if u not in seen:
            seen.append(u)
    diff, wrongwidth = [], []
    for cid, u in enumerate(seen):
        if u not in scmap:
            continue
        try:
            same = glyph_signature(egs, order[cid]) == glyph_signature(sgs, scmap[u])
        except Exception as e:  # noqa: BLE001
            res.fail(f"subset glyph {cid} does not draw: {e!r}")
            return
        if not same:
            diff.append(chr(u))
        adv = src["hmtx"][scmap[u]][0] * 1000 // upem
        if adv != dw:
            wrongwidth.append((chr(u), adv))
    if diff:
        res.fail(f"{len(diff)} subset glyphs differ from the source: {''.join(diff[:10])!r}")
    if wrongwidth:
        res.notes.append(f"{len(wrongwidth)} characters' advances are not /DW {dw}: "
                         f"{wrongwidth[:5]}")


def afm_name(path):
    with open(path, encoding="latin-1") as fh:
        for line in fh:
            if line.startswith("FontName "):
                return line.split()[1]
    return None


def cases(only):
    files = installed_files()
    urw_afm = "/usr/share/fonts/type1/urw-base35"
    out = []
    for f in files:
        if only and only not in f:
            continue
        ext = f.rsplit(".", 1)[-1].lower()
        if ext in ("ttf", "otf"):
            kind = ext
            cjk = "DroidSansFallback" in f
            for mode in ("outline", "outline-embed", "outline-macroman", "outline-macroman-embed",
                         "file-installed", "file-installed-embed"):
                out.append(dict(mode=mode, source=f, name="SweepFont", file=f, kind=kind,
                                identity=cjk and mode == "file-installed-embed",
                                charset_text=cjk and mode == "file-installed"))
            # Any installed face whose code pages are East Asian is embedded as a subset.
            out.append(dict(mode="file-subset", source=f, name="SweepFont", file=f, kind=kind,
                            identity=True))
        elif ext in ("pfb", "t1", "pfa"):
            stem = os.path.splitext(os.path.basename(f))[0]
            afm = os.path.splitext(f)[0] + ".afm"
            if not os.path.exists(afm):
                afm = os.path.join(urw_afm, stem + ".afm")
            if not os.path.exists(afm):
                continue
            name = afm_name(afm)
            symbolic = stem in ("StandardSymbolsPS", "D050000L")
            encodings = ("-builtin",) if symbolic else ("", "-builtin", "-macroman")
            for encoding in encodings:
                for embed in ("", "-embed"):
                    out.append(dict(mode="type1" + encoding + embed, source=f, name=name, file=f,
                                    kind="t1", afm=afm))
            # Not a TrueType program: the outline loader must refuse it.
            out.append(dict(mode="outline-embed", source=f, name="SweepFont", file=f,
                            kind="t1"))
    for family, f in families().items():
        if only and only not in f and only not in family:
            continue
        ext = f.rsplit(".", 1)[-1].lower()
        if ext not in ("ttf", "otf", "pfb", "t1"):
            continue
        cjk = "DroidSansFallback" in f
        for mode in ("face", "face-embed", "installed", "installed-embed"):
            out.append(dict(mode=mode, source=family, name="SweepFont", file=f,
                            kind=ext if ext in ("ttf", "otf") else "t1",
                            identity=cjk and mode == "installed-embed",
                            charset_text=cjk and mode == "installed"))
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("writer")
    ap.add_argument("--out", default=None)
    ap.add_argument("--only", default=None)
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--verbose", action="store_true")
    args = ap.parse_args()
    workdir = args.out or tempfile.mkdtemp(prefix="font-sweep-")
    os.makedirs(workdir, exist_ok=True)
    todo = cases(args.only)
    def one(case):
        try:
            return check_document(os.path.abspath(args.writer), workdir, case)
        except Exception as e:  # noqa: BLE001 - a checker fault is reported, not fatal
            r = Result(f"{os.path.basename(case['file'])} {case['mode']} [{case['source']}]")
            r.status = "CHECKER"
            r.fail(f"checker failed: {e!r}")
            return r

    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        results = list(pool.map(one, todo))
    counts = {}
    failed = 0
    for r in results:
        status = r.status if not r.problems or r.status != "ok" else "FAIL"
        counts[status] = counts.get(status, 0) + 1
        if r.problems:
            failed += 1
        if r.problems or args.verbose or r.status != "ok":
            print(f"{status:8} {r.key}")
            for p in r.problems:
                print(f"           - {p}")
            for n in r.notes if (args.verbose or r.status != "ok") else []:
                print(f"           . {n}")
    print(f"documents in {workdir}")
    print(", ".join(f"{k} {v}" for k, v in sorted(counts.items())))
    print(f"{len(results) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
