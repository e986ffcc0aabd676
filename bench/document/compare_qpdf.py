#!/usr/bin/python3
"""Times the reader against qpdf on large generated files (make_large.py): `pdfprobe info`
against `qpdf --show-npages` ("pages"; it prints the page tree root's /Count and opens no
page, where the document loads every page and its attributes), against `qpdf --show-pages`,
which like it visits every page ("every"), and a walk of every object (document_walk)
against `qpdf --check`.
Prints the best wall-clock time of several runs and the ratio per file, and, with
--callgrind, instruction counts (stable on a busy machine).
Usage: compare_qpdf.py PDFPROBE DOCUMENT_WALK [FOLDER] [--runs N] [--callgrind]"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from bench_timing import LARGE_FOLDER, best_time, ensure_large_files, instructions, options  # noqa: E402


def main():
    args, runs, flags = options()
    probe, walk = args[0], args[1]
    folder = args[2] if len(args) > 2 else LARGE_FOLDER
    ensure_large_files(folder)
    files = [("classic.pdf", None), ("objstm.pdf", None), ("rc4.pdf", "user"), ("aes.pdf", "user"),
             ("broken-startxref.pdf", None)]
    print("%-22s %-6s %10s %10s %7s" % ("file", "task", "ours s", "qpdf s", "ratio"))
    for name, password in files:
        path = os.path.join(folder, name)
        pw = ["--password", password] if password else []
        qpw = ["--password=" + password] if password else []
        pairs = [("pages", [probe, "info"] + pw + [path], ["qpdf"] + qpw + ["--show-npages", path]),
                 ("every", [probe, "info"] + pw + [path], ["qpdf"] + qpw + ["--show-pages", path]),
                 ("walk", [walk] + pw + [path], ["qpdf"] + qpw + ["--check", path])]
        for task, ours, theirs in pairs:
            a, b = best_time(ours, runs), best_time(theirs, runs)
            line = "%-22s %-6s %10.3f %10.3f %7.2f" % (name, task, a, b, a / b)
            if "--callgrind" in flags:
                ia, ib = instructions(ours), instructions(theirs)
                line += "   Ir %d / %d = %.2f" % (ia, ib, ia / max(ib, 1))
            print(line, flush=True)


main()
