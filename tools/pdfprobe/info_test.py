#!/usr/bin/python3
"""pdfprobe info against qpdf on the reader's fixtures: the same pages, boxes and
rotation, the right encryption line, error 4 for a wrong password and for revision 6.
Usage: info_test.py PDFPROBE"""
import os
import subprocess
import sys

PROBE = sys.argv[1]
FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "reader",
                        "testdata", "document")
ORACLE = os.path.join(FIXTURES, "qpdf_pages.py")

CASES = [("classic.pdf", None, "no"), ("objstm.pdf", None, "no"), ("r2.pdf", "userpw", "rc4"),
         ("r3.pdf", "ownerpw", "rc4"), ("aes128.pdf", "userpw", "aes128"),
         ("aes256-r5.pdf", "userpw", "aes256"), ("hybrid.pdf", None, "no")]

failures = 0
for name, password, encryption in CASES:
    path = os.path.join(FIXTURES, name)
    pw = ["--password", password] if password else []
    ours = subprocess.run([PROBE, "info", *pw, path], capture_output=True, text=True)
    theirs = subprocess.run(["/usr/bin/python3", ORACLE, path] + ([password] if password else []),
                            capture_output=True, text=True).stdout
    lines = ours.stdout.splitlines()
    pages = "".join(l + "\n" for l in lines if l.startswith("page"))
    if ours.returncode != 0 or pages != theirs or "encrypted: %s" % encryption not in lines:
        print("FAIL %s\n%s---\n%s" % (name, ours.stdout + ours.stderr, theirs))
        failures += 1
    if name == "classic.pdf" and "info Title: Gr\u00f6\u00dfe \u2603" not in lines:
        print("FAIL title\n" + ours.stdout)
        failures += 1

for name, password in [("r3.pdf", "wrong"), ("aes256-r6.pdf", "userpw"), ("aes256-r5.pdf", None)]:
    pw = ["--password", password] if password else []
    ours = subprocess.run([PROBE, "info", *pw, os.path.join(FIXTURES, name)], capture_output=True,
                          text=True)
    if ours.returncode != 2 or ours.stderr.strip() != "error: 4":
        print("FAIL %s %s: %d %s" % (name, password, ours.returncode, ours.stderr))
        failures += 1

sys.exit(1 if failures else 0)
