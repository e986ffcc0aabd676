#!/usr/bin/python3
"""Writes the large files the document benchmarks read into the folder given (default
/tmp/paxodor-document-bench): 10,000 pages as a classic file and with object streams, RC4
and AES copies, and a copy whose startxref is broken. Needs qpdf."""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from bench_timing import classic_pdf  # noqa: E402

PAGES = 10000


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "/tmp/paxodor-document-bench"
    os.makedirs(folder, exist_ok=True)
    out = lambda name: os.path.join(folder, name)
    objects = {1: b"<< /Type /Catalog /Pages 2 0 R >>"}
    kids = []
    # Pages in a two-level tree of 100 nodes of 100 pages, each with its own content.
    for node in range(100):
        node_number = 3 + node * 201
        node_kids = []
        for i in range(100):
            page = node_number + 1 + 2 * i
            content = page + 1
            body = b"BT /F1 12 Tf 72 720 Td (Page %d) Tj ET" % (node * 100 + i + 1)
            objects[page] = (b"<< /Type /Page /Parent %d 0 R /Contents %d 0 R /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >>"
                             % (node_number, content))
            objects[content] = b"<< /Length %d >>\nstream\n%s\nendstream" % (len(body), body)
            node_kids.append(b"%d 0 R" % page)
        objects[node_number] = b"<< /Type /Pages /Parent 2 0 R /Kids [%s] /Count 100 >>" % b" ".join(node_kids)
        kids.append(b"%d 0 R" % node_number)
    objects[2] = b"<< /Type /Pages /Kids [%s] /Count %d /MediaBox [0 0 612 792] >>" % (b" ".join(kids), PAGES)
    with open(out("source.pdf"), "wb") as f:
        f.write(classic_pdf(objects))
    q = ["qpdf", "--static-id", "--static-aes-iv"]
    subprocess.run(q + [out("source.pdf"), out("classic.pdf")], check=True)
    subprocess.run(q + ["--object-streams=generate", out("source.pdf"), out("objstm.pdf")], check=True)
    subprocess.run(q + ["--allow-weak-crypto", "--encrypt", "user", "owner", "128", "--use-aes=n", "--",
                        out("classic.pdf"), out("rc4.pdf")], check=True)
    subprocess.run(q + ["--encrypt", "user", "owner", "128", "--use-aes=y", "--",
                        out("classic.pdf"), out("aes.pdf")], check=True)
    classic = open(out("classic.pdf"), "rb").read()
    with open(out("broken-startxref.pdf"), "wb") as f:
        f.write(re.sub(rb"startxref\s+\d+", b"startxref\n17", classic))
    os.remove(out("source.pdf"))
    print(folder)


main()
