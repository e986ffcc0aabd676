#!/usr/bin/python3
"""Times the engine module against `mutool convert` and `xpstopdf` on the XPS fixtures, on
a generated document of 1,000 pages of text and a picture each and on one of 100 pages
with linear and radial gradients on each.

Usage: bench/engine/compare.py [--build DIR] [--runs N] [--instructions]

Every converter is run as its own process on the same files; the best of N wall times
counts, or with --instructions the instructions callgrind counts (the stable figure on
a busy machine; slow). Prints the time and output size of each, and the ratios the engine is held
to: time within 1.5x of mutool convert, output no larger than xpstopdf's. The size of
`mutool clean -gggg -z` over mutool's output shows what deduplication alone gives.
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
FIXTURES = ["text_letter.xps", "graphics_a4.xps", "images_two_docs.xps", "openxps.oxps"]


def instructions(cmd):
    p = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"] + cmd,
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    for line in p.stderr.splitlines():
        if "Collected :" in line:
            return int(line.split(":")[-1])
    raise RuntimeError("no instruction count from callgrind")


def large_document(path, pages):
    """Writes an XPS document of `pages` pages, each with 40 lines of text and a picture."""
    sys.path.insert(0, os.path.join(ROOT, "engine", "testdata"))
    from make_xps import LETTER, Package, image_square
    p = Package()
    picture = p.image("png")
    content = []
    for i in range(pages):
        body, uris = "", {picture}
        for line in range(40):
            g, uri = p.glyphs("liberation", 48, 40 + line * 18, 12,
                              "Page %d, line %d of a long generated document" % (i + 1, line + 1))
            body += g
            uris.add(uri)
        content.append((LETTER, body + image_square(picture, "64,48", 30), sorted(uris)))
    p.add_document(content)
    p.write(path)


def best_time(cmd, runs):
    if runs == 0:
        return instructions(cmd) / 1e9  # shown as "ms": millions of instructions
    best = None
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--instructions", action="store_true",
                        help="count instructions with callgrind instead of timing")
    opts = parser.parse_args()
    if opts.instructions:
        opts.runs = 0
    driver = os.path.join(opts.build, "bench", "engine", "tolvane_convert")
    if not os.path.exists(driver):
        sys.exit("build the tolvane_convert target first (%s)" % driver)
    data = os.path.join(ROOT, "engine", "testdata")
    cases = [(name, [os.path.join(data, name)]) for name in FIXTURES]
    cases.append(("all four, combined", [os.path.join(data, n) for n in FIXTURES]))

    rows = []
    with tempfile.TemporaryDirectory() as tmp:
        large = os.path.join(tmp, "large.xps")
        large_document(large, 1000)
        cases.append(("1,000 pages, generated", [large]))
        gradients = os.path.join(tmp, "gradients.xps")
        sys.path.insert(0, os.path.join(ROOT, "engine", "testdata"))
        from make_gradient_xps import gradient_document
        gradient_document(gradients, 100)
        cases.append(("100 gradient pages", [gradients]))
        for label, inputs in cases:
            ours = os.path.join(tmp, "ours.pdf")
            mut = os.path.join(tmp, "mutool.pdf")
            clean = os.path.join(tmp, "clean.pdf")
            gx = os.path.join(tmp, "xpstopdf.pdf")
            t_ours = best_time([driver, "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
                                "-sOutputFile=" + ours] + inputs, opts.runs)
            t_mut = best_time(["mutool", "convert", "-o", mut] + inputs, opts.runs)
            subprocess.run(["mutool", "clean", "-gggg", "-z", mut, clean], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            t_gx, s_gx = None, None
            if len(inputs) == 1:  # xpstopdf takes one file
                t_gx = best_time(["xpstopdf", inputs[0], gx], opts.runs)
                s_gx = os.path.getsize(gx)
            rows.append((label, t_ours, t_mut, t_gx, os.path.getsize(ours), os.path.getsize(mut),
                         os.path.getsize(clean), s_gx))

    unit = "ours MIr" if opts.instructions else "ours ms"
    print("%-22s %9s %9s %9s %8s | %9s %9s %9s %9s %9s"
          % ("input", unit, "mutool", "xpstopdf", "t/mutool", "ours B", "mutool",
             "mut-clean", "xpstopdf", "s/xps2pdf"))
    for label, t_o, t_m, t_g, s_o, s_m, s_c, s_g in rows:
        print("%-22s %9.1f %9.1f %9s %8.2f | %9d %9d %9d %9s %9s"
              % (label, t_o * 1e3, t_m * 1e3, "-" if t_g is None else "%.1f" % (t_g * 1e3),
                 t_o / t_m, s_o, s_m, s_c, "-" if s_g is None else s_g,
                 "-" if s_g is None else "%.2f" % (s_o / s_g)))
    single = rows[:len(FIXTURES)]  # the fixtures, each on its own
    print("fixture set: time ours/mutool %.2f, ours/xpstopdf %.2f; size ours/xpstopdf %.2f"
          % (sum(r[1] for r in single) / sum(r[2] for r in single),
             sum(r[1] for r in single) / sum(r[3] for r in single),
             sum(r[4] for r in single) / sum(r[7] for r in single)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
