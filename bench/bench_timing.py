"""Helpers the peer comparisons share (bench/document/compare_qpdf.py and make_large.py,
bench/stamp/compare_peers.py): best wall-clock time of several runs, instruction counts
under callgrind (stable on a busy machine), the options the scripts take, and a writer of
small classic PDF files."""
import os
import re
import subprocess
import sys
import time

BENCH = os.path.dirname(os.path.abspath(__file__))
# Where bench/document/make_large.py writes its 10,000-page files by default.
LARGE_FOLDER = "/tmp/paxodor-document-bench"
# The sample corpus beside the checkout, as the oracle tests find it.
CORPUS = os.path.join(os.path.dirname(BENCH), "..", "shared", "corpus", "sample-pdfs")


def classic_pdf(objects):
    """The bytes of a PDF 1.4 file holding `objects` ({number: text}, generation 0) with a
    classic cross-reference table (numbers not given are free) and object 1 as /Root."""
    data = bytearray(b"%PDF-1.4\n")
    offsets = {}
    for n in sorted(objects):
        offsets[n] = len(data)
        data += b"%d 0 obj\n%s\nendobj\n" % (n, objects[n])
    size = max(objects) + 1
    xref = len(data)
    data += b"xref\n0 %d\n0000000000 65535 f \n" % size
    for n in range(1, size):
        data += (b"%010d 00000 n \n" % offsets[n]) if n in offsets else b"0000000000 00000 f \n"
    data += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (size, xref)
    return bytes(data)


def ensure_large_files(folder):
    """Writes the large files into `folder` with make_large.py unless they are there."""
    if not os.path.exists(os.path.join(folder, "classic.pdf")):
        make_large = os.path.join(BENCH, "document", "make_large.py")
        subprocess.run([sys.executable, make_large, folder], check=True)


def best_time(command, runs, prepare=None):
    """The least wall-clock time of `runs` runs of `command`; `prepare`, when given, runs
    before each of them and is not timed (a fresh copy of an input changed in place)."""
    best = None
    for _ in range(runs):
        if prepare:
            prepare()
        start = time.perf_counter()
        subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best


def instructions(command, prepare=None):
    if prepare:
        prepare()
    out = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"] + command,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True).stderr
    m = re.search(r"Collected : (\d+)", out)
    return int(m.group(1)) if m else 0


def options(argv=None):
    """(positional arguments, runs, flags): `--runs N` (default 5) and the other `--` flags."""
    argv = sys.argv[1:] if argv is None else argv
    runs, positional, flags = 5, [], set()
    i = 0
    while i < len(argv):
        if argv[i] == "--runs" and i + 1 < len(argv):
            runs = int(argv[i + 1])
            i += 1
        elif argv[i].startswith("--"):
            flags.add(argv[i])
        else:
            positional.append(argv[i])
        i += 1
    return positional, runs, flags
