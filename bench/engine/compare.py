#!/usr/bin/python3
"""Times the engine module against `mutool convert` and `xpstopdf` on the XPS fixtures, on
a generated document of 1,000 pages of text and a picture each and on one of 100 pages
with linear and radial gradients on each; then, on the pages of tiled brushes and
repeated pictures (make_tiled_xps.py), compares time and peak memory with mutool's and
the output's size with the pictures it holds.

Usage: bench/engine/compare.py [--build DIR] [--runs N] [--median] [--instructions]
                               [--only WORD]

Every converter is run as its own process on the same files; the best of N wall times
counts (with --median, the median), or with --instructions the instructions callgrind
counts (the stable figure on a busy machine; slow). --only WORD runs only the inputs
whose label holds WORD ("gradient", "tiled", ...). Prints the time and output size of
each, and the ratios the engine is held to: time within 1.5x of mutool convert (and, on
the gradient pages, no more than xpstopdf's), output no larger than xpstopdf's. The size of
`mutool clean -gggg -z` over mutool's output shows what deduplication alone gives. The
tiled pages are held to: time within 1.5x of mutool convert, peak memory within 2x of
mutool's, output at most 1.1x the distinct pictures' stored size plus 100 KB a page.
"""

import argparse
import hashlib
import os
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
FIXTURES = ["text_letter.xps", "graphics_a4.xps", "images_two_docs.xps", "openxps.oxps"]
TILED = ["tiled_flipxy.xps", "tiled_tile.xps", "tiled_visual.xps", "placed_500.xps"]
PICTURES = (".jpg", ".jpeg", ".png", ".tif", ".tiff", ".wdp", ".jxr")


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


MEDIAN = False  # whether best_time gives the median instead


def best_time(cmd, runs):
    if runs == 0:
        return instructions(cmd) / 1e9  # shown as "ms": millions of instructions
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        times.append(time.perf_counter() - start)
    return statistics.median(times) if MEDIAN else min(times)


def peak_memory(cmd):
    """The peak resident size of one run of `cmd`, in kB, as GNU time reports it: a child
    of this script would count the script's own size, which it had before it became
    `cmd`."""
    p = subprocess.run(["/usr/bin/time", "-f", "%M", "--"] + cmd, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    return int(p.stderr.strip().splitlines()[-1])


def pictures_size(xps):
    """The stored size of the distinct pictures of an XPS package."""
    seen = {}
    with zipfile.ZipFile(xps) as z:
        for info in z.infolist():
            if info.filename.lower().endswith(PICTURES):
                data = z.read(info)
                seen[hashlib.sha256(data).digest()] = len(data)
    return sum(seen.values())


def tiled_pages(driver, runs, only):
    """The pages of tiled brushes and repeated pictures whose names hold `only`, against
    their targets (with `runs` 0, instructions instead of times)."""
    if not any(only in n for n in TILED):
        return
    data = os.path.join(ROOT, "engine", "testdata")
    print("\n%-18s %8s %8s %7s | %8s %8s %7s | %9s %9s %7s"
          % ("tiled page", "ours MIr" if runs == 0 else "ours ms", "mutool", "t/mut",
             "ours kB", "mutool", "m/mut",
             "ours B", "bound B", "s/bound"))
    worst = [0.0, 0.0, 0.0]
    with tempfile.TemporaryDirectory() as tmp:
        for name in [n for n in TILED if only in n]:
            xps = os.path.join(data, name)
            ours = [driver, "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
                    "-sOutputFile=" + os.path.join(tmp, "ours.pdf"), xps]
            mut = ["mutool", "convert", "-o", os.path.join(tmp, "mutool.pdf"), xps]
            t_o, t_m = best_time(ours, runs), best_time(mut, runs)
            m_o, m_m = peak_memory(ours), peak_memory(mut)
            size = os.path.getsize(os.path.join(tmp, "ours.pdf"))
            bound = 1.1 * pictures_size(xps) + 100000  # one page each
            ratios = (t_o / t_m, m_o / m_m, size / bound)
            worst = [max(w, r) for w, r in zip(worst, ratios)]
            print("%-18s %8.1f %8.1f %7.2f | %8d %8d %7.2f | %9d %9d %7.2f"
                  % (name, t_o * 1e3, t_m * 1e3, ratios[0], m_o, m_m, ratios[1], size, bound,
                     ratios[2]))
    print("tiled pages, worst: time ours/mutool %.2f (target 1.5), memory ours/mutool %.2f "
          "(target 2), size ours/bound %.2f (target 1)" % tuple(worst))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--median", action="store_true", help="the median time, not the best")
    parser.add_argument("--instructions", action="store_true",
                        help="count instructions with callgrind instead of timing")
    parser.add_argument("--only", default="", help="only the inputs whose label holds this")
    opts = parser.parse_args()
    global MEDIAN
    MEDIAN = opts.median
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
        if opts.only in "1,000 pages, generated":
            large_document(large, 1000)
            cases.append(("1,000 pages, generated", [large]))
        gradients = os.path.join(tmp, "gradients.xps")
        sys.path.insert(0, os.path.join(ROOT, "engine", "testdata"))
        from make_gradient_xps import gradient_document
        gradient_document(gradients, 100)
        cases.append(("100 gradient pages", [gradients]))
        for label, inputs in cases:
            if opts.only not in label:
                continue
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
    print("%-22s %9s %9s %9s %8s %9s | %9s %9s %9s %9s %9s"
          % ("input", unit, "mutool", "xpstopdf", "t/mutool", "t/xps2pdf", "ours B", "mutool",
             "mut-clean", "xpstopdf", "s/xps2pdf"))
    for label, t_o, t_m, t_g, s_o, s_m, s_c, s_g in rows:
        print("%-22s %9.1f %9.1f %9s %8.2f %9s | %9d %9d %9d %9s %9s"
              % (label, t_o * 1e3, t_m * 1e3, "-" if t_g is None else "%.1f" % (t_g * 1e3),
                 t_o / t_m, "-" if t_g is None else "%.2f" % (t_o / t_g), s_o, s_m, s_c,
                 "-" if s_g is None else s_g, "-" if s_g is None else "%.2f" % (s_o / s_g)))
    single = [r for r in rows if r[0] in FIXTURES]  # the fixtures, each on its own
    if single:
        print("fixture set: time ours/mutool %.2f, ours/xpstopdf %.2f; size ours/xpstopdf %.2f"
              % (sum(r[1] for r in single) / sum(r[2] for r in single),
                 sum(r[1] for r in single) / sum(r[3] for r in single),
                 sum(r[4] for r in single) / sum(r[7] for r in single)))
    tiled_pages(driver, opts.runs, opts.only)
    return 0


if __name__ == "__main__":
    sys.exit(main())
