#!/usr/bin/python3
"""Makes the document-layer fixtures: a small hand-written PDF rewritten by qpdf in every
cross-reference and encryption form the reader accepts, a hand-made hybrid file, a V4 file
with Identity crypt filters and three damaged copies. Run from anywhere; writes beside
itself. Needs qpdf."""
import os
import re
import subprocess
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
USER, OWNER = "userpw", "ownerpw"


def out(name):
    return os.path.join(HERE, name)


def build(objects, trailer_extra=b"", header=b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n"):
    """A classic file from {number: body bytes}."""
    data = bytearray(header)
    offsets = {}
    for n in sorted(objects):
        offsets[n] = len(data)
        data += b"%d 0 obj\n" % n + objects[n] + b"\nendobj\n"
    size = max(objects) + 1
    xref = len(data)
    data += b"xref\n0 %d\n0000000000 65535 f \n" % size
    for n in range(1, size):
        if n in offsets:
            data += b"%010d 00000 n \n" % offsets[n]
        else:
            data += b"0000000000 00000 f \n"
    data += b"trailer\n<< /Size %d /Root 1 0 R /Info 7 0 R %s>>\nstartxref\n%d\n%%%%EOF\n" % (
        size, trailer_extra, xref)
    return bytes(data)


def stream(body, extra=b""):
    return b"<< /Length %d %s>>\nstream\n" % (len(body), extra) + body + b"\nendstream"


title = "Gr\u00f6\u00dfe \u2603".encode("utf-16-be")
BASE = {
    1: b"<< /Type /Catalog /Pages 2 0 R /Outlines 10 0 R >>",
    2: b"<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 595 842] /Rotate 90"
       b" /Resources << /ProcSet [/PDF] >> >>",
    3: b"<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>",
    4: b"<< /Type /Page /Parent 2 0 R /MediaBox [612 792 0 0] /CropBox [-10 -10 300 400]"
       b" /Rotate -90 /Contents 6 0 R >>",
    5: b"<< /Type /Page /Parent 2 0 R /Rotate 450 /CropBox [10.5 20 200 300.25] >>",
    6: stream(b"0 0 m 100 100 l S"),
    7: b"<< /Title <FEFF" + title.hex().upper().encode() + b"> /Author (Ann \\(A\\) Author) >>",
    10: b"<< /Type /Outlines /First 11 0 R /Last 12 0 R /Count 2 >>",
    11: b"<< /Title (One) /Parent 10 0 R /Next 12 0 R /Dest [3 0 R /Fit] >>",
    12: b"<< /Title (Two) /Parent 10 0 R /Prev 11 0 R /A << /S /URI /URI (www.example.org) >> >>",
}


def qpdf(*args):
    subprocess.run(["qpdf", "--static-id", "--static-aes-iv", *args], check=True)


def main():
    with open(out("base.pdf"), "wb") as f:
        f.write(build(BASE))
    qpdf(out("base.pdf"), out("classic.pdf"))
    qpdf("--object-streams=generate", out("base.pdf"), out("objstm.pdf"))
    enc = [
        ("r2.pdf", ["40", "--allow-weak-crypto"]),
        ("r3.pdf", ["128", "--use-aes=n", "--allow-weak-crypto"]),
        ("v4rc4.pdf", ["128", "--use-aes=n", "--force-V4", "--allow-weak-crypto"]),
        ("aes128.pdf", ["128", "--use-aes=y"]),
        ("aes128-clear-metadata.pdf", ["128", "--use-aes=y", "--cleartext-metadata"]),
        ("aes256-r5.pdf", ["256", "--force-R5"]),
        ("aes256-r6.pdf", ["256"]),
    ]
    for name, options in enc:
        weak = [o for o in options if o == "--allow-weak-crypto"]
        options = [o for o in options if o not in weak]
        qpdf(*weak, "--encrypt", USER, OWNER, *options, "--", out("classic.pdf"), out(name))
    qpdf("--object-streams=generate", "--encrypt", USER, OWNER, "128", "--use-aes=y", "--",
         out("classic.pdf"), out("aes128-objstm.pdf"))
    qpdf("--allow-weak-crypto", "--encrypt", "", OWNER, "128", "--use-aes=n", "--",
         out("classic.pdf"), out("r3-empty-user.pdf"))

    # Hybrid: the classic table lists 1-3, 6 and 7 and marks 8 free; its /XRefStm lists
    # 4 and 8 inside object stream 9 (and 6 at a wrong offset, which the table overrides).
    objs = dict(BASE)
    del objs[10], objs[11], objs[12]
    objs[1] = b"<< /Type /Catalog /Pages 2 0 R /Extra 8 0 R >>"
    objstm_objects = {4: BASE[4], 8: b"<< /Free (but listed in the stream) >>"}
    header = b""
    body = b""
    for n, b in objstm_objects.items():
        header += b"%d %d " % (n, len(body))
        body += b + b"\n"
    objs[9] = stream(header + body, b"/Type /ObjStm /N 2 /First %d " % len(header))
    data = bytearray(b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    for n in sorted(objs):
        if n == 4:
            continue
        offsets[n] = len(data)
        data += b"%d 0 obj\n" % n + objs[n] + b"\nendobj\n"
    rows = [(0, 0, 65535)]
    for n in range(1, 11):
        if n in (4, 8):
            rows.append((2, 9, 0 if n == 4 else 1))
        elif n == 6:
            rows.append((1, 1, 0))  # wrong on purpose: the table's own line wins
        elif n in offsets:
            rows.append((1, offsets[n], 0))
        else:
            rows.append((0, 0, 0))
    xs_offset = len(data)
    offsets[10] = xs_offset
    rows[10] = (1, xs_offset, 0)
    raw = b"".join(bytes([t]) + o.to_bytes(4, "big") + g.to_bytes(2, "big") for t, o, g in rows)
    data += b"10 0 obj\n" + stream(raw, b"/Type /XRef /Size 11 /W [1 4 2] /Root 1 0 R ") + b"\nendobj\n"
    xref = len(data)
    data += b"xref\n0 11\n0000000000 65535 f \n"
    for n in range(1, 11):
        if n == 4:
            continue
        if n == 8:
            data += b"0000000000 00001 f \n"
        elif n in offsets:
            data += b"%010d 00000 n \n" % offsets[n]
        else:
            data += b"0000000000 00000 f \n"
    data = bytes(data)
    # Object 4 has no line of its own: split the table into subsections around it.
    lines = data[xref:].split(b"\n")[2:]
    table = b"xref\n0 4\n" + b"\n".join(lines[0:4]) + b"\n5 6\n" + b"\n".join(lines[4:10]) + b"\n"
    data = data[:xref] + table + (
        b"trailer\n<< /Size 11 /Root 1 0 R /Info 7 0 R /XRefStm %d >>\nstartxref\n%d\n%%%%EOF\n" % (xs_offset, xref))
    with open(out("hybrid.pdf"), "wb") as f:
        f.write(data)

    # Identity crypt filters: encrypted in name only.
    objs = dict(BASE)
    objs[20] = (b"<< /Filter /Standard /V 4 /R 4 /O <" + b"41" * 32 + b"> /U <" + b"42" * 32 +
                b"> /P -4 /CF << /StdCF << /CFM /V2 /Length 16 >> >> /StmF /Identity /StrF /Identity >>")
    with open(out("identity.pdf"), "wb") as f:
        f.write(build(objs, b"/Encrypt 20 0 R "))

    classic = open(out("classic.pdf"), "rb").read()
    # A startxref that points into the middle of an object.
    broken = re.sub(rb"startxref\s+\d+", b"startxref\n17", classic)
    open(out("broken-startxref.pdf"), "wb").write(broken)
    # A cross-reference table whose keyword is damaged.
    i = classic.rfind(b"\nxref")
    open(out("broken-xref.pdf"), "wb").write(classic[:i + 1] + b"xrex" + classic[i + 5:])
    # A content stream without its endstream keyword and with a wrong /Length.
    m = re.search(rb"/Length (\d+)", classic)
    damaged = classic[:m.start(1)] + b"9" + classic[m.end(1):]
    damaged = damaged.replace(b"endstream", b"", 1)
    open(out("missing-endstream.pdf"), "wb").write(damaged)
    os.remove(out("base.pdf"))


if __name__ == "__main__":
    main()
