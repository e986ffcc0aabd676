#!/usr/bin/python3
"""Correctness sweep of the post-processing of an output (stamp_post: six document
information values with a non-ASCII title, a text watermark on every page, an incremental
update) over structurally different forms of the real files of the sample corpus.

Each corpus file is rewritten by independent tools into variants: qpdf (linearized, object
streams generated or disabled, QDF, encrypted R2 / R3 / RC4 V4 / AES-128 / AES-256 and
AES-128 with an empty user password), `mutool clean -gggg` and `-d`, Ghostscript's
pdfwrite, and hand-made forms: a hybrid-reference file, a page of generation 1, garbage
after %%EOF, CR LF or CR line ends, a file updated once already by a classic section
chained to an object-stream file.

Every variant is updated without its password (an encrypted one must then fail and keep
its bytes) and with it, and the result updated once more. Each update is checked:
stamp_post's exit status (AES-256 sources are refused, by design); the source bytes a
prefix of the result; `qpdf --check` no worse than on the source; the page count;
`mutool draw -F txt` finds the watermark on every page and still the words the source had
on the first and the last; the document information as qpdf reads it equals what was set;
Ghostscript renders every page with no more errors than the source (one failure of
Ghostscript 10.0 is listed apart as a known peer limitation); pdfprobe reopens the result
with the same pages and boxes. Pages too small for the watermark, pages mutool cannot read
in the source and variants in which qpdf finds no page are passed over.

Usage: sweep_variants.py BUILD_DIR [--files REGEX] [--variants NAME,...] [--keep DIR]
       [-j N]
Prints one line per failed check and a summary; exit 1 when any check failed."""
import argparse
import concurrent.futures
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
from bench_timing import CORPUS  # noqa: E402

PASSWORDS = {"libreoffice-writer-password.pdf": "openpassword"}
WATERMARK = "PAXODOR WATERMARK"
TITLE = "Sweep \u03a4\u03af\u03c4\u03bb\u03bf\u03c2 \u6587\u66f8 \U0001F600"
INFO = {"/Title": TITLE, "/Author": "Benchmark author", "/Subject": "Benchmark subject",
        "/Keywords": "benchmark, stamp", "/Creator": "stamp_post",
        "/Producer": "stamp_post producer"}
USER, OWNER = "user", "owner"


def run(args, timeout=600, split=False):
    """Exit status and output; with split, stdout and stderr apart."""
    try:
        p = subprocess.run(args, capture_output=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return (124, "", "timeout") if split else (124, "timeout")
    out, err = p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")
    return (p.returncode, out, err) if split else (p.returncode, out + err)


def qpdf_pw(pw):
    return ["--password=" + pw] if pw else []


def encrypted(path):
    return run(["qpdf", "--is-encrypted", path])[0] == 0


# ---- variants: each writes dst from src (src password pw) and returns dst's password ----

def qpdf_variant(options, password=None):
    def make(src, dst, pw):
        rc, out = run(["qpdf"] + qpdf_pw(pw) + options + [src, dst])
        if rc not in (0, 3):
            raise RuntimeError(out)
        return password if password is not None else (pw if encrypted(dst) else "")
    return make


def encrypt_variant(options, user=USER, before=()):
    return qpdf_variant(list(before) + ["--allow-weak-crypto", "--encrypt", user, OWNER] + options +
                        ["--"], user)


def mutool_variant(options):
    def make(src, dst, pw):
        rc, out = run(["mutool", "clean"] + (["-p", pw] if pw else []) + options + [src, dst])
        if rc != 0:
            raise RuntimeError(out)
        return pw if encrypted(dst) else ""
    return make


def gs_variant(src, dst, pw):
    rc, out = run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite"] +
                  (["-sPDFPassword=" + pw] if pw else []) + ["-sOutputFile=" + dst, src])
    if rc != 0:
        raise RuntimeError(out)
    return ""


def plain(src, dst, pw):
    """Unencrypted, no object streams, uncompressed cross-reference table."""
    qpdf_variant(["--decrypt", "--object-streams=disable"])(src, dst, pw)


def classic_xref(body):
    """A classic table (CR LF lines) for the "n g obj" lines of body, and its /Size."""
    offsets = {}
    for m in re.finditer(rb"(?:^|(?<=[\r\n]))(\d+) (\d+) obj\b", body):
        offsets[int(m.group(1))] = (m.start(), int(m.group(2)))
    size = max(offsets) + 1
    xref = b"xref\r\n0 %d\r\n0000000000 65535 f\r\n" % size
    for n in range(1, size):
        at = offsets.get(n)
        xref += b"%010d %05d n\r\n" % at if at else b"0000000000 00000 f\r\n"
    return xref, size


def trailer_entries(data):
    root = re.findall(rb"/Root\s+(\d+ \d+ R)", data)[-1]
    info = re.findall(rb"/Info\s+(\d+ \d+ R)", data)
    ids = re.findall(rb"/ID\s*(\[[^\]]*\])", data)
    text = b"/Root " + root
    if info:
        text += b" /Info " + info[-1]
    if ids:
        text += b" /ID " + ids[-1]
    return text


def strip_tail(data):
    """The body of a single-section classic file: everything before its "xref"."""
    return data[:data.rindex(b"\nxref") + 1]


def generation_one(src, dst, pw):
    """The first page's object written under generation 1."""
    tmp = dst + ".plain"
    plain(src, tmp, pw)
    data = open(tmp, "rb").read()
    os.remove(tmp)
    # qpdf numbers the objects again: the first page is looked up in the plain copy.
    with open(dst, "wb") as f:
        f.write(data)
    pages = json.loads(run(["qpdf", "--json=2", "--json-key=pages", dst])[1])["pages"]
    n = int(pages[0]["object"].split()[0])
    body = strip_tail(data)
    body = re.sub(rb"(?m)^%d 0 obj\b" % n, b"%d 1 obj" % n, body)
    body = re.sub(rb"\b%d 0 R\b" % n, b"%d 1 R" % n, body)
    tail = data[data.rindex(b"\nxref") + 1:]
    xref, size = classic_xref(body)
    out = body + xref + b"trailer\r\n<< /Size %d %s >>\r\nstartxref\r\n%d\r\n%%%%EOF\r\n" % (
        size, trailer_entries(tail), len(body))
    open(dst, "wb").write(out)
    return ""


def line_ends(eol):
    """crlf with another line end."""
    return lambda src, dst, pw: crlf(src, dst, pw, eol)


def crlf(src, dst, pw, eol=b"\r\n"):
    """Every line end outside stream data eol, the table rebuilt."""
    tmp = dst + ".plain"
    plain(src, tmp, pw)
    data = open(tmp, "rb").read()
    os.remove(tmp)
    body = strip_tail(data)
    tail = data[len(body):]
    out = b""
    pos = 0
    for m in re.finditer(rb"stream\n", body):
        if m.start() < pos or body[m.start() - 3:m.start()] == b"end":
            continue
        head = body[body.rindex(b" obj", 0, m.start()):m.start()]
        end = m.end() + int(re.findall(rb"/Length (\d+)(?! \d+ R)", head)[-1])
        # The line end after "stream" must hold a LF.
        out += body[pos:m.start()].replace(b"\n", eol) + b"stream\r\n" + body[m.end():end]
        pos = end
    out += body[pos:].replace(b"\n", eol)
    xref, size = classic_xref(out)
    out += xref + b"trailer\r\n<< /Size %d %s >>\r\nstartxref\r\n%d\r\n%%%%EOF\r\n" % (
        size, trailer_entries(tail), len(out))
    open(dst, "wb").write(out)
    return ""


def trailing_garbage(src, dst, pw):
    """Bytes after the last %%EOF, a NUL and a second %% line among them."""
    shutil.copyfile(src, dst)
    with open(dst, "ab") as f:
        f.write(b"\n\x00\x01 garbage after the end\r\n%%not a real trailer\n" + bytes(range(256)))
    return pw


def hybrid(src, dst, pw):
    """A hybrid-reference file: the object-stream form's cross-reference stream stays,
    named by /XRefStm of a classic table that lists the uncompressed objects."""
    tmp = dst + ".objstm"
    qpdf_variant(["--decrypt", "--object-streams=generate"])(src, tmp, pw)
    data = open(tmp, "rb").read()
    os.remove(tmp)
    start = int(re.findall(rb"startxref\s+(\d+)", data)[-1])
    m = re.match(rb"(\d+) 0 obj\s*<<(.*?)>>\s*stream\r?\n", data[start:], re.S)
    d = m.group(2)
    widths = [int(x) for x in re.search(rb"/W\s*\[([^\]]*)\]", d).group(1).split()]
    size = int(re.search(rb"/Size\s+(\d+)", d).group(1))
    length = int(re.search(rb"/Length\s+(\d+)", d).group(1))
    raw = zlib.decompress(data[start + m.end():start + m.end() + length])
    row = sum(widths)
    if b"/Predictor" in d:  # PNG "up" rows: a filter byte, then the row
        rows, prev = b"", bytes(row)
        for k in range(0, len(raw), row + 1):
            cur = bytes((a + b) & 255 for a, b in zip(raw[k + 1:k + 1 + row], prev))
            rows, prev = rows + cur, cur
        raw = rows
    index = re.search(rb"/Index\s*\[([^\]]*)\]", d)
    ranges = [int(x) for x in index.group(1).split()] if index else [0, size]
    entries = {}
    at = 0
    for first, count in zip(ranges[::2], ranges[1::2]):
        for n in range(first, first + count):
            fields, k = [], at
            for w in widths:
                fields.append(int.from_bytes(raw[k:k + w], "big") if w else 1)
                k += w
            entries[n] = fields
            at += row
    body = data[:data.rindex(b"startxref")]
    # The table leaves the objects of object streams out: its free lines would win over
    # the stream's entries for them.
    xref = b"xref\n0 1\n0000000000 65535 f \n"
    for n in range(1, size):
        kind, a, b = entries.get(n, (0, 0, 0))
        if kind == 1:
            xref += b"%d 1\n%010d %05d n \n" % (n, a, b)
    table = len(body)
    out = body + xref + b"trailer\n<< /Size %d %s /XRefStm %d >>\nstartxref\n%d\n%%%%EOF\n" % (
        size, trailer_entries(d), start, table)
    open(dst, "wb").write(out)
    return ""


def updated_once(src, dst, pw):
    """An object-stream file updated once by another producer: a classic section with a new
    Info (in an object stream before) chained by /Prev to the cross-reference stream."""
    qpdf_variant(["--decrypt", "--object-streams=generate"])(src, dst, pw)
    data = open(dst, "rb").read()
    start = int(re.findall(rb"startxref\s+(\d+)", data)[-1])
    d = re.match(rb"\d+ 0 obj\s*<<(.*?)>>\s*stream", data[start:], re.S).group(1)
    size = int(re.search(rb"/Size\s+(\d+)", d).group(1))
    obj = len(data)
    data += b"%d 0 obj\n<< /Title (Updated once) /Producer (someone else) >>\nendobj\n" % size
    table = len(data)
    entries = re.sub(rb"/Info\s+\d+ \d+ R", b"", trailer_entries(d))
    data += b"xref\n0 1\n0000000000 65535 f \n%d 1\n%010d 00000 n \n" % (size, obj)
    data += b"trailer\n<< /Size %d %s /Info %d 0 R /Prev %d >>\nstartxref\n%d\n%%%%EOF\n" % (
        size + 1, entries, size, start, table)
    open(dst, "wb").write(data)
    return ""


VARIANTS = {
    "orig": lambda s, d, pw: (shutil.copyfile(s, d), pw)[1],
    "linearized": qpdf_variant(["--linearize"]),
    "objstm": qpdf_variant(["--object-streams=generate"]),
    "no-objstm": qpdf_variant(["--object-streams=disable"]),
    "qdf": qpdf_variant(["--qdf"]),
    "r2": encrypt_variant(["40"]),
    "r3": encrypt_variant(["128", "--use-aes=n"]),
    "rc4-v4": encrypt_variant(["128", "--use-aes=n", "--force-V4"]),
    "aes128": encrypt_variant(["128", "--use-aes=y"]),
    "aes128-objstm": encrypt_variant(["128", "--use-aes=y"],
                                     before=["--object-streams=generate"]),
    "aes128-empty-user": encrypt_variant(["128", "--use-aes=y"], user=""),
    "aes256": encrypt_variant(["256"]),
    "mutool-gggg": mutool_variant(["-gggg"]),
    "mutool-d": mutool_variant(["-d"]),
    "gs": gs_variant,
    "hybrid": hybrid,
    "gen1": generation_one,
    "garbage": trailing_garbage,
    "crlf": crlf,
    "cr": line_ends(b"\r"),
    "updated-once": updated_once,
}
REFUSED = {"aes256"}  # the writer cannot encrypt for AES-256: the update is refused


# ---- the checks ----

def npages(path, pw):
    rc, out = run(["qpdf"] + qpdf_pw(pw) + ["--show-npages", path])
    return int(out.split()[0]) if out.split() and out.split()[0].isdigit() else -1


def qpdf_problems(path, pw):
    rc, out = run(["qpdf"] + qpdf_pw(pw) + ["--check", path])
    lines = {re.sub(r"\d+", "#", l.replace(path, "FILE")) for l in out.splitlines()
             if re.match(r"(WARNING|ERROR|qpdf:)", l)}
    return rc, lines


def page_text(path, pw, page):
    """The page's text, and whether mutool met an error on the page."""
    rc, out, err = run(["mutool", "draw", "-q", "-F", "txt"] + (["-p", pw] if pw else []) +
                       ["-o", "-", path, str(page)], split=True)
    return out, rc != 0 or "error" in err


def words(text):
    return set(re.findall(r"\w+", text))


def info_values(path, pw):
    rc, out = run(["qpdf", "--json=2"] + qpdf_pw(pw) + [path])
    try:
        d = json.loads(out[out.index("{"):])["qpdf"][1]
        info = d["obj:" + d["trailer"]["value"]["/Info"]]["value"]
    except (ValueError, KeyError, IndexError, TypeError):
        return None
    result = {}
    for k in INFO:
        v = info.get(k)
        if isinstance(v, str) and v.startswith("u:"):
            v = v[2:]
        elif isinstance(v, str) and v.startswith("b:"):
            v = bytes.fromhex(v[2:]).decode("latin-1")
        result[k] = v
    return result


def gs_errors(path, pw):
    rc, out = run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=nullpage"] +
                  (["-sPDFPassword=" + pw] if pw else []) + [path], timeout=900)
    lines = {re.sub(r"\d+", "#", l.strip()) for l in out.splitlines()
             if re.search(r"error|Error|\*\*\*\*", l)}
    return rc, lines


GS_CHAIN_ERROR = "**** Error: Couldn't initialise file."


def probe(build, path, pw):
    rc, out = run([os.path.join(build, "tools/pdfprobe/pdfprobe"), "info"] +
                  (["--password", pw] if pw else []) + [path])
    return rc, [l for l in out.splitlines() if l.startswith("page")]


class Source:
    """What the checks compare a result with, read once per variant."""

    def __init__(self, build, path, pw):
        self.path, self.pw = path, pw
        self.bytes = open(path, "rb").read()
        self.pages = npages(path, pw)
        self.qpdf = qpdf_problems(path, pw)
        self.text = {p: page_text(path, pw, p) for p in {1, max(self.pages, 1)}}
        self.gs = gs_errors(path, pw)
        self.probe = probe(build, path, pw)
        start = int(re.findall(rb"startxref\s+(\d+)", self.bytes)[-1])
        self.stream_section = re.match(rb"\s*\d+ \d+ obj", self.bytes[start:]) is not None


def large(box):
    """A page box that the watermark (24 points high, some 250 wide) fits in."""
    return box is None or min(box[2] - box[0], box[3] - box[1]) > 300


def check(build, src, result, pw, label, faults, notes):
    def fault(what):
        faults.append(f"{label}: {what}")

    data = open(result, "rb").read()
    if not data.startswith(src.bytes):
        fault("the source bytes are not a prefix of the result")
    if len(data) == len(src.bytes):
        fault("nothing appended")
    rc, problems = qpdf_problems(result, pw)
    if rc > src.qpdf[0] or problems - src.qpdf[1]:
        fault(f"qpdf --check {rc} (source {src.qpdf[0]}): {sorted(problems - src.qpdf[1])[:4]}")
    pages = npages(result, pw)
    if pages != src.pages:
        fault(f"{pages} pages, source {src.pages}")
    boxes = {int(l.split(":")[0].split()[1]): [float(x) for x in l.split()[3:7]]
             for l in src.probe[1] if l.startswith("page ")}
    for page, (before, broken) in src.text.items():
        text, _ = page_text(result, pw, page)
        box = boxes.get(page)
        # The watermark, 24 points high and some 250 wide, is cut off on a smaller page; on
        # a page whose content mutool cannot read it may not get that far.
        if WATERMARK not in text and not broken and large(box):
            fault(f"no watermark on page {page}")
        lost = words(before) - words(text)
        if lost:
            fault(f"page {page} lost words {sorted(lost)[:6]}")
    # Every page, not only the first and the last (unless mutool met an error there).
    rc, out, _ = run(["mutool", "draw", "-q", "-F", "txt"] + (["-p", pw] if pw else []) +
                     ["-o", "-", result], split=True)
    if not any(broken for _, broken in src.text.values()):
        bare = [n for n, text in enumerate(out.split("\f")[:pages], 1)
                if WATERMARK not in text and large(boxes.get(n))]
        if bare:
            fault(f"no watermark on pages {bare[:8]}")
    info = info_values(result, pw)
    if info != INFO:
        fault(f"info read back {info}")
    rc, errors = gs_errors(result, pw)
    if (rc != 0 and src.gs[0] == 0) or errors - src.gs[1]:
        # Ghostscript 10.0 fails to open qpdf's cross-reference streams through the /Prev of
        # a classic section (even of an empty one appended by hand), which is the form
        # every update of such a file takes.
        known = src.stream_section and errors - src.gs[1] == {GS_CHAIN_ERROR}
        (notes if known else faults).append(
            f"{label}: gs {rc}: {sorted(errors - src.gs[1])[:4]}")
    rc, lines = probe(build, result, pw)
    if rc != 0 or lines != src.probe[1]:
        diff = [l for l in lines if l not in src.probe[1]][:2]
        fault(f"pdfprobe {rc}: pages/boxes differ {diff}")


def stamp(build, path, pw):
    rc, out = run([os.path.join(build, "bench/stamp/stamp_post")] +
                  (["--password", pw] if pw else []) + ["--title", TITLE, path])
    return rc, out.strip()


def sweep_one(build, original, name, work):
    faults, notes = [], []
    base = os.path.splitext(os.path.basename(original))[0]
    label = f"{base}/{name}"
    variant = os.path.join(work, f"{base}.{name}.pdf")
    try:
        pw = VARIANTS[name](original, variant, PASSWORDS.get(os.path.basename(original), ""))
    except Exception as e:  # noqa: BLE001 - a tool that cannot make the variant
        return [], [], f"{label}: variant not made ({str(e).strip()[:100]})"
    src = Source(build, variant, pw)
    if src.pages < 1:
        # A source so damaged that qpdf finds no page: refusing it is as right as updating.
        return [], [], f"{label}: qpdf finds no page in the variant"
    attempts = [("", False)] if not pw else [("", True), (pw, False)]
    for password, must_fail in attempts:
        copy = variant + (".pw" if password else ".nopw") + ".pdf"
        shutil.copyfile(variant, copy)
        rc, out = stamp(build, copy, password)
        tag = label + (" (password)" if password else "")
        if must_fail or name in REFUSED:
            if rc == 0:
                faults.append(f"{tag}: update reported success where it must fail")
            if open(copy, "rb").read() != src.bytes:
                faults.append(f"{tag}: a failed update changed the file")
            continue
        if rc != 0:
            faults.append(f"{tag}: stamp_post failed: {out}")
            continue
        check(build, src, copy, password or pw, tag, faults, notes)
        # An update on top of our own update.
        second = Source(build, copy, password or pw)
        rc, out = stamp(build, copy, password)
        if rc != 0:
            faults.append(f"{tag} second update: stamp_post failed: {out}")
            continue
        check(build, second, copy, password or pw, tag + " second update", faults, notes)
    return faults, notes, None


def guarded(build, original, name, work):
    try:
        return sweep_one(build, original, name, work)
    except Exception as e:  # noqa: BLE001 - one variant's trouble must not end the sweep
        return [f"{os.path.basename(original)}/{name}: sweep error {e!r}"], [], None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--files", default="")
    parser.add_argument("--variants", default=",".join(VARIANTS))
    parser.add_argument("--keep")
    parser.add_argument("-j", type=int, default=2)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    files = sorted(f for f in glob.glob(os.path.join(CORPUS, "*", "*.pdf")) if re.search(args.files, f))
    names = args.variants.split(",")
    work = args.keep or tempfile.mkdtemp(prefix="stamp-sweep-")
    os.makedirs(work, exist_ok=True)
    jobs = [(f, n) for f in files for n in names]
    all_faults, all_notes, skipped = [], [], []
    with concurrent.futures.ThreadPoolExecutor(args.j) as pool:
        for faults, notes, skip in pool.map(lambda j: guarded(build, j[0], j[1], work), jobs):
            for f in faults:
                print(f, flush=True)
            all_faults += faults
            all_notes += notes
            if skip:
                skipped.append(skip)
    for n in all_notes:
        print("known peer limitation:", n)
    for s in skipped:
        print("skipped:", s)
    print(f"{len(jobs)} variants, {len(skipped)} not made, {len(all_faults)} failed checks, "
          f"{len(all_notes)} known peer limitations")
    if not args.keep:
        shutil.rmtree(work)
    return 1 if all_faults else 0


if __name__ == "__main__":
    sys.exit(main())
