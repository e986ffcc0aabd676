#!/usr/bin/python3
"""pdfprobe convert with the test engine: rows, exit status, outputs checked by qpdf.

Usage: convert_test.py PDFPROBE TEST_ENGINE_DIR
"""
import os
import subprocess
import sys
import tempfile

PDFPROBE, ENGINE = sys.argv[1], sys.argv[2]
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)


def run(settings, files, env_extra=None):
    env = dict(os.environ)
    env.update(env_extra or {})
    p = subprocess.run([PDFPROBE, "convert", "--settings", settings, "--engine", ENGINE,
                        "--no-delay"] + files, capture_output=True, text=True, env=env)
    rows = [line.split("\t") for line in p.stdout.splitlines()]
    return p.returncode, rows, p.stderr


def qpdf_ok(path):
    p = subprocess.run(["qpdf", "--check", path], capture_output=True, text=True)
    return p.returncode == 0 and "WARNING" not in p.stdout + p.stderr


def pages(path):
    p = subprocess.run(["qpdf", "--show-npages", path], capture_output=True, text=True)
    return int(p.stdout.strip() or 0)


with tempfile.TemporaryDirectory() as tmp:
    src = os.path.join(tmp, "in dir")
    os.makedirs(src)
    names = ["a.xps", "b c.d.xps", "UPPER.XPS"]
    inputs = []
    for n in names:
        path = os.path.join(src, n)
        with open(path, "wb") as f:
            f.write(b"PK\x03\x04 placeholder")
        inputs.append(path)
    out = os.path.join(tmp, "out")
    log = os.path.join(tmp, "engine.log")
    env = {"TOLVANE_TEST_LOG": log}

    # One PDF per file into a folder given without a trailing separator; a.pdf exists, so
    # the create-new policy names it a_001.pdf. The password comes from the file.
    settings = os.path.join(tmp, "Profile.ini")
    text = ("[Set]\r\nmode=1\r\npath1=%s\r\nexists=1\r\nencrypt=1\r\nupass=se cret\r\n"
            "rotate=1\r\n" % out)
    with open(settings, "w", newline="") as f:
        f.write(text)
    os.makedirs(out)
    with open(os.path.join(out, "a.pdf"), "w") as f:
        f.write("old")
    code, rows, err = run(settings, inputs, env)
    check(code == 0, "per-file run exits 0 (%d, %s)" % (code, err))
    expected = [["Succeed", inputs[0], os.path.join(out, "a_001.pdf"), ""],
                ["Succeed", inputs[1], os.path.join(out, "b c.d.pdf"), ""],
                ["Succeed", inputs[2], os.path.join(out, "UPPER.pdf"), ""]]
    check(rows == expected, "per-file rows %r" % rows)
    for row in rows:
        check(os.path.exists(row[2]) and qpdf_ok(row[2]), "qpdf --check " + row[2])
    with open(settings, newline="") as f:
        check(f.read() == text, "the settings file is never written")
    with open(log) as f:
        args = f.read().splitlines()
    check("arg=-sUserPassword=se cret" in args, "user password handed to the engine")
    check("arg=-sOwnerPassword=quarbin" in args, "default owner password")
    check("arg=-wRotate=90" in args, "rotation switch")

    # All files combined, in order, into one PDF.
    combined = os.path.join(tmp, "all.pdf")
    with open(settings, "w") as f:
        f.write("[Set]\nmode=0\npath0=%s\n" % combined)
    code, rows, err = run(settings, inputs, env)
    check(code == 0, "combined run exits 0 (%s)" % err)
    check([r[0] for r in rows] == ["Succeed"] * 3 and all(r[2] == combined for r in rows),
          "combined rows %r" % rows)
    check(qpdf_ok(combined) and pages(combined) == 3, "combined PDF has 3 pages")

    # The skip policy leaves an existing output alone and still exits 0.
    with open(settings, "w") as f:
        f.write("[Set]\nmode=0\nexists=2\npath0=%s\n" % combined)
    code, rows, err = run(settings, inputs, env)
    check(code == 0 and [r[0] for r in rows] == ["Skiped"] * 3, "skipped rows %r" % rows)
    check(all(r[3] == "the output file exists: " + combined for r in rows),
          "skipped rows say why %r" % rows)

    # A combined run that the engine refuses for one file names that file on every row.
    with open(settings, "w") as f:
        f.write("[Set]\nmode=0\npath0=%s\n" % os.path.join(tmp, "fails.pdf"))
    code, rows, err = run(settings, inputs, dict(env, TOLVANE_TEST_FAIL_INPUT="b c"))
    check(code == 1 and [r[0] for r in rows] == ["Failed"] * 3, "combined failure %r" % rows)
    check(rows[1][3] == "not an XPS document", "the bad file's own reason %r" % rows)
    check(rows[0][3] == "the combined PDF was not written: %s: not an XPS document" % inputs[1],
          "the other rows name the bad file %r" % rows)

    # An engine failure on one row, and a file that cannot be listed: exit 1.
    with open(settings, "w") as f:
        f.write("[Set]\nmode=2\n")
    code, rows, err = run(settings, inputs + [os.path.join(src, "missing.xps")],
                          dict(env, TOLVANE_TEST_FAIL_INPUT="b c"))
    check(code == 1, "a failed row gives exit 1")
    check([r[0] for r in rows] == ["Succeed", "Failed", "Succeed"], "failed row %r" % rows)
    check([r[3] for r in rows] == ["", "not an XPS document", ""], "reasons %r" % rows)
    check(rows[0][2] == os.path.join(src, "a.pdf"), "beside the source")
    check("missing.xps" in err, "unlisted file reported")

    # A missing engine module is the program's load failure.
    p = subprocess.run([PDFPROBE, "convert", "--settings", settings, "--engine", tmp] + inputs,
                       capture_output=True, text=True)
    check(p.returncode == 2 and "Load libtolvane.so failed, please reinstall!" in p.stderr,
          "missing engine")

sys.exit(1 if failures else 0)
