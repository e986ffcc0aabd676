#!/usr/bin/python3
"""Times the post-processing of an output (stamp_post: six document information values, a
text watermark on every page, an incremental update) against peers doing the same job:
`mutool run mutool_watermark.js` (Info entries, a content stream drawing a text through a
font resource on every page, an incremental save), and `qpdf --overlay` of a one-page
watermark onto every page, which rewrites the whole file and sets no Info.
Files: the large ones of bench/document/make_large.py (10,000 pages) and the real files of
the sample corpus with the most pages. Every run starts from a fresh copy of the input,
made outside the timed part. Before the timing, one run of each tool is checked: ours
must pass `qpdf --check` without warnings, and the watermark text must be on the first and
the last page as `mutool draw -F stext` extracts it (the peers' outputs are checked the
same way, warnings allowed). A file that fails the check is reported and not timed; the
script then exits 1.
Prints the best wall-clock time of several runs and the ratios ours / peer per file, and,
with --callgrind, instruction counts.
Usage: compare_peers.py STAMP_POST [FOLDER] [--runs N] [--callgrind]"""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
from bench_timing import (CORPUS, LARGE_FOLDER, best_time, classic_pdf,  # noqa: E402
                          ensure_large_files, instructions, options)

CORPUS_FILES = 4
WATERMARK = "PAXODOR WATERMARK"  # the text stamp_post and mutool_watermark.js draw


def watermark_pdf(path):
    """A one-page PDF with the watermark text, for qpdf to overlay."""
    body = b"BT /F1 24 Tf 1 0 0 rg 200 384 Td (%s) Tj ET" % WATERMARK.encode()
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>",
               b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
               b" /Resources << /Font << /F1 5 0 R >> >> >>",
               b"<< /Length %d >>\nstream\n%s\nendstream" % (len(body), body),
               b"<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>"]
    with open(path, "wb") as f:
        f.write(classic_pdf(dict(enumerate(objects, 1))))


def page_count(path, password=None):
    """Pages as qpdf counts them; None when qpdf cannot open the file cleanly."""
    qpw = ["--password=" + password] if password else []
    r = subprocess.run(["qpdf"] + qpw + ["--show-npages", path], capture_output=True, text=True)
    return int(r.stdout) if r.returncode == 0 and r.stdout.strip().isdigit() else None


def structured_text(path, password, page):
    pw = ["-p", password] if password else []
    return subprocess.run(["mutool", "draw"] + pw + ["-F", "stext", "-o", "-", path, str(page)],
                          capture_output=True, text=True, errors="replace").stdout


def text_on_page(path, password, page):
    return "".join(re.findall(r'\bc="([^"]*)"', structured_text(path, password, page)))


def holds_watermark(path):
    """Whether the first page is large enough for the text to land on it (some corpus
    files have pages of a few points, from which text extraction drops it)."""
    m = re.search(r'<page [^>]*width="([\d.]+)" height="([\d.]+)"', structured_text(path, None, 1))
    return bool(m) and float(m.group(1)) >= 300 and float(m.group(2)) >= 100


def corpus_files():
    """The corpus files with the most pages (then the largest) that open without a password
    and whose first page holds the watermark."""
    found = []
    for path in glob.glob(os.path.join(CORPUS, "*", "*.pdf")):
        pages = page_count(path)
        if pages and holds_watermark(path):
            found.append((pages, os.path.getsize(path), path))
    return [path for _, _, path in sorted(found, reverse=True)[:CORPUS_FILES]]


def check(label, command, work, password, strict):
    """Runs `command` once on the fresh copy `work` and returns what is wrong with the
    result, or None."""
    r = subprocess.run(command, capture_output=True, text=True, errors="replace")
    if r.returncode != 0:
        return "%s exited %d: %s" % (label, r.returncode, r.stderr.strip()[:200])
    qpw = ["--password=" + password] if password else []
    c = subprocess.run(["qpdf"] + qpw + ["--check", work], capture_output=True, text=True,
                       errors="replace")
    # qpdf exits 2 on errors and 3 on warnings; only ours must be free of warnings.
    if c.returncode == 2 or (strict and c.returncode != 0):
        return "%s: qpdf --check: %s" % (label, (c.stdout + c.stderr).strip()[-300:])
    if strict and "WARNING" in c.stdout + c.stderr:
        return "%s: qpdf --check warns: %s" % (label, (c.stdout + c.stderr).strip()[-300:])
    for page in sorted({1, page_count(work, password) or 1}):
        if WATERMARK.replace(" ", "") not in text_on_page(work, password, page).replace(" ", ""):
            return "%s: no watermark text on page %d" % (label, page)
    return None


def main():
    args, runs, flags = options()
    if not args:
        print(__doc__, file=sys.stderr)
        return 2
    stamp_post = os.path.abspath(args[0])
    folder = args[1] if len(args) > 1 else LARGE_FOLDER
    ensure_large_files(folder)
    inputs = [(os.path.join(folder, name), password)
              for name, password in [("classic.pdf", None), ("objstm.pdf", None), ("rc4.pdf", "user"),
                                     ("aes.pdf", "user")]]
    inputs += [(path, None) for path in corpus_files()]

    scratch = tempfile.mkdtemp(prefix="compare_peers_")
    overlay = os.path.join(scratch, "watermark.pdf")
    watermark_pdf(overlay)
    work = os.path.join(scratch, "work.pdf")
    script = os.path.join(HERE, "mutool_watermark.js")
    failures = 0
    print("%-28s %6s %9s %9s %7s %9s %7s" %
          ("file", "pages", "ours s", "mutool s", "ratio", "qpdf s", "ratio"))
    print("%-28s %6s %9s %9s %7s %9s %7s" % ("", "", "", "(incr.)", "", "(rewrite)", ""))
    try:
        for source, password in inputs:
            pw = [password] if password else []
            ours = [stamp_post] + (["--password", password] if password else []) + [work]
            tools = [("ours", ours, True),
                     ("mutool", ["mutool", "run", script, work] + pw, False),
                     ("qpdf", ["qpdf"] + ["--password=" + p for p in pw] +
                      [work, "--replace-input", "--overlay", overlay, "--repeat=1", "--"], False)]

            def fresh():
                shutil.copyfile(source, work)

            problems = []
            for label, command, strict in tools:
                fresh()
                problem = check(label, command, work, password, strict)
                if problem:
                    problems.append(problem)
            name = os.path.basename(source)
            if problems:
                failures += 1
                print("%-28s CHECK FAILED: %s" % (name, "; ".join(problems)), flush=True)
                continue
            times = [best_time(command, runs, fresh) for _, command, _ in tools]
            line = "%-28s %6d %9.3f %9.3f %7.2f %9.3f %7.2f" % (
                name[:28], page_count(source, password) or 0, times[0], times[1], times[0] / times[1],
                times[2], times[0] / times[2])
            if "--callgrind" in flags:
                counts = [instructions(command, fresh) for _, command, _ in tools]
                line += "   Ir %d / %d = %.2f, / %d = %.2f" % (
                    counts[0], counts[1], counts[0] / max(counts[1], 1),
                    counts[2], counts[0] / max(counts[2], 1))
            print(line, flush=True)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
