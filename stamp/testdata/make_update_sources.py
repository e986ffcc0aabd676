#!/usr/bin/python3
"""Writes the unusual sources that the update must either extend without loss or refuse
with the file left as it is. Every page shows a blue square; encrypted files have the
user password "user" and the owner password "owner" and an encrypted /Title "Source":

    direct-kids.pdf       two pages written as dictionaries inside the root's /Kids
    unreached-page.pdf    three pages; a node's /Count of 1 over two pages hides the second
    no-pages.pdf          a page tree with /Count 0 and no kids
    deep-tree.pdf         one page under 120 levels of /Pages nodes, each with one kid; the
                          root gives it its /MediaBox and /Rotate 90
    misplaced-page.pdf    one page whose cross-reference entry gives the offset of another
                          object (its content stream); readers that rebuild the table find it
    looping-tree.pdf      100 levels of /Pages nodes, each with one kid, the last of which
                          lists itself as its only kid; the only page hangs under no node
    self-kid.pdf          the same with one level: the root's kid lists itself
    unread-xref.pdf       one page; "startxref" names an offset past the end of the file
    null-catalog.pdf      one page; the catalog's cross-reference entry points into the
                          middle of its object, so the trailer's /Root reads as null
    null-pages.pdf        the same for the /Pages object the catalog names
    leading-junk.pdf      two pages, 1000 bytes of text before the header
    leading-junk-objstm.pdf  the same with object streams and a cross-reference stream
    rc4-40-no-id.pdf      RC4 40-bit (revision 2) without /ID: the key is made without it
    rc4-128-no-id.pdf     RC4 128-bit (revision 3) without /ID
    aes-128-no-id.pdf     AES-128 (revision 4) without /ID
    v1-no-length.pdf      RC4 40-bit, /V 1 /R 2 and no /Length
    r4-short-u.pdf        revision 4 (RC4 crypt filter) whose /U holds only its 16 digest bytes

    /usr/bin/python3 make_update_sources.py

With --fuzz-seeds DIR it also writes them as seeds of the stamper's fuzz target into DIR,
the encrypted ones with the passwords that target tries ("ownerpw", "userpw"). AES needs
the openssl command; qpdf makes the object-stream variant.
"""
import hashlib
import os
import shutil
import struct
import subprocess
import sys

from make_generations import PAD, iterated_rc4, rc4

PERMISSIONS = -4
SQUARE = b"0 0 1 rg 100 100 200 200 re f\n"
FILE_ID = bytes(range(0x40, 0x50))


def padded(password):
    return (password + PAD)[:32]


class Security:
    """The standard security handler's entries and the object keys of one file."""

    def __init__(self, revision, key_bytes, file_id, aes=False, owner=b"owner", user=b"user"):
        self.revision, self.n, self.aes = revision, key_bytes, aes
        digest = hashlib.md5(padded(owner)).digest()
        if revision >= 3:
            for _ in range(50):
                digest = hashlib.md5(digest[:key_bytes]).digest()
        owner_key = digest[:key_bytes]
        self.o = (rc4(owner_key, padded(user)) if revision == 2 else
                  iterated_rc4(owner_key, padded(user)))
        digest = hashlib.md5(padded(user) + self.o + struct.pack("<i", PERMISSIONS) +
                             file_id).digest()
        if revision >= 3:
            for _ in range(50):
                digest = hashlib.md5(digest[:key_bytes]).digest()
        self.key = digest[:key_bytes]
        if revision == 2:
            self.u = rc4(self.key, PAD)
        else:
            self.u = iterated_rc4(self.key, hashlib.md5(PAD + file_id).digest()) + bytes(16)

    def encrypt(self, number, data):
        salt = b"sAlT" if self.aes else b""
        key = hashlib.md5(self.key + struct.pack("<I", number)[:3] + b"\0\0" + salt).digest()
        key = key[:min(self.n + 5, 16)]
        if not self.aes:
            return rc4(key, data)
        iv = hashlib.md5(b"iv" + data).digest()  # repeatable output
        return iv + subprocess.run(["openssl", "enc", "-aes-128-cbc", "-K", key.hex(), "-iv",
                                    iv.hex()], input=data, capture_output=True,
                                   check=True).stdout


def write_pdf(name, objects, trailer=b"", security=None, junk=b""):
    """objects: bodies in number order from 1; a body is bytes, or (dictionary text with
    %s for /Length, stream data), or a function of an encrypting function for its
    strings."""
    out = bytearray(b"%PDF-1.6\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        crypt = (lambda data, n=number: security.encrypt(n, data)) if security else (lambda d: d)
        if callable(body):
            body = body(crypt)
        if isinstance(body, tuple):
            text, data = body
            data = crypt(data)
            body = (text % b"/Length %d" % len(data)) + b"\nstream\n" + data + b"\nendstream"
        out += b"%d 0 obj\n%s\nendobj\n" % (number, body)
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f\r\n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n\r\n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R %s>>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objects) + 1, trailer, xref)
    with open(name, "wb") as f:
        f.write(junk + out)


def page(parent, contents):
    return b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 400 400] /Contents %d 0 R >>" % (
        parent, contents)


def two_pages(name, junk=b""):
    write_pdf(name, [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        page(2, 5),
        page(2, 5),
        (b"<< %s >>", SQUARE),
    ], junk=junk)


def encrypted(name, encrypt_dict, security, with_id=False):
    hexa = lambda data: b"<" + data.hex().encode() + b">"
    trailer = b"/Info 5 0 R /Encrypt 6 0 R "
    if with_id:
        trailer += b"/ID [%s %s] " % (hexa(FILE_ID), hexa(FILE_ID))
    write_pdf(name, [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        page(2, 4),
        (b"<< %s >>", SQUARE),
        lambda crypt: b"<< /Title %s >>" % hexa(crypt(b"Source")),
        b"<< /Filter /Standard %s /P %d /O %s /U %s >>" % (
            encrypt_dict, PERMISSIONS, hexa(security.o), hexa(security.u)),
    ], trailer, security)


def without_id(owner, user, prefix=""):
    passwords = {"owner": owner, "user": user}
    encrypted(prefix + "rc4-40-no-id.pdf", b"/V 1 /R 2 /Length 40",
              Security(2, 5, b"", **passwords))
    encrypted(prefix + "rc4-128-no-id.pdf", b"/V 2 /R 3 /Length 128",
              Security(3, 16, b"", **passwords))
    encrypted(prefix + "aes-128-no-id.pdf",
              b"/V 4 /R 4 /Length 128 /CF << /StdCF << /CFM /AESV2 /Length 16 "
              b"/AuthEvent /DocOpen >> >> /StmF /StdCF /StrF /StdCF",
              Security(4, 16, b"", aes=True, **passwords))


def deep_tree(name, depth=120):
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>",
               b"<< /Type /Pages /MediaBox [0 0 400 300] /Rotate 90 /Kids [3 0 R] /Count 1 >>"]
    for number in range(3, depth + 2):
        objects.append(b"<< /Type /Pages /Parent %d 0 R /Kids [%d 0 R] /Count 1 >>" % (
            number - 1, number + 1))
    page_number = depth + 2
    objects.append(b"<< /Type /Page /Parent %d 0 R /Contents %d 0 R >>" % (
        page_number - 1, page_number + 1))
    objects.append((b"<< %s >>", SQUARE))
    write_pdf(name, objects)


def object_at(data, number):
    return data.index(b"\n%d 0 obj" % number) + 1


def repointed(name, number, offset):
    """One page whose cross-reference entry for the object number gives offset(data), the
    file's bytes, in place of the object's own offset."""
    one_page(name)
    with open(name, "rb") as f:
        data = f.read()
    table = data.rindex(b"\nxref\n") + 1
    entry = b"%010d 00000 n\r\n"
    right = entry % object_at(data, number)
    assert data.count(right, table) == 1
    with open(name, "wb") as f:
        f.write(data[:table] + data[table:].replace(right, entry % offset(data)))


def looping_tree(name, depth):
    """A chain of depth /Pages nodes from the root down; the last lists itself."""
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>"]
    last = depth + 1
    for number in range(2, last + 1):
        parent = b"/Parent %d 0 R " % (number - 1) if number > 2 else b""
        kid = number + 1 if number < last else number
        objects.append(b"<< /Type /Pages %s/Kids [%d 0 R] /Count 1 >>" % (parent, kid))
    objects.append(page(last, last + 2))
    objects.append((b"<< %s >>", SQUARE))
    write_pdf(name, objects)


def one_page(name):
    write_pdf(name, [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        page(2, 4),
        (b"<< %s >>", SQUARE),
    ])


def unread_xref(name):
    one_page(name)
    with open(name, "rb") as f:
        data = f.read()
    at = data.rindex(b"startxref\n") + len(b"startxref\n")
    with open(name, "wb") as f:
        f.write(data[:at] + b"%d\n%%%%EOF\n" % (len(data) + 1000))


def fuzz_seeds(folder):
    for name in ("direct-kids.pdf", "unreached-page.pdf", "no-pages.pdf", "leading-junk.pdf",
                 "leading-junk-objstm.pdf", "deep-tree.pdf", "misplaced-page.pdf",
                 "looping-tree.pdf", "self-kid.pdf", "unread-xref.pdf", "null-catalog.pdf",
                 "null-pages.pdf"):
        shutil.copy(name, os.path.join(folder, name))
    without_id(b"ownerpw", b"userpw", os.path.join(folder, ""))


def main():
    seeds = os.path.abspath(sys.argv[2]) if sys.argv[1:2] == ["--fuzz-seeds"] else None
    os.chdir(os.path.dirname(os.path.abspath(__file__)))
    square = (b"<< %s >>", SQUARE)
    direct = b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Contents 3 0 R >>"
    write_pdf("direct-kids.pdf", [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [%s %s] /Count 2 >>" % (direct, direct),
        square,
    ])
    write_pdf("unreached-page.pdf", [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 3 >>",
        b"<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R] /Count 1 >>",
        page(2, 7),
        page(3, 7),
        page(3, 7),
        square,
    ])
    # An Info object the trailer names: the update writes its new values under it.
    write_pdf("no-pages.pdf", [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [] /Count 0 >>",
        b"<< /Title (Old) >>",
    ], b"/Info 3 0 R ")
    deep_tree("deep-tree.pdf")
    # The page's entry gives its content stream's offset.
    repointed("misplaced-page.pdf", 3, lambda data: object_at(data, 4))
    looping_tree("looping-tree.pdf", 100)
    looping_tree("self-kid.pdf", 2)
    unread_xref("unread-xref.pdf")
    # The entry lands three bytes into the object.
    repointed("null-catalog.pdf", 1, lambda data: object_at(data, 1) + 3)
    repointed("null-pages.pdf", 2, lambda data: object_at(data, 2) + 3)
    junk = b"".join(b"line %03d of text that precedes the header ........\n" % i
                    for i in range(1, 20)) + b"end of junk " + b"." * 18 + b"\n"
    assert len(junk) == 1000, len(junk)
    two_pages("leading-junk.pdf", junk)
    two_pages("objstm.tmp")
    made = subprocess.run(["qpdf", "--static-id", "--object-streams=generate", "objstm.tmp", "-"],
                          capture_output=True, check=True).stdout
    os.remove("objstm.tmp")
    with open("leading-junk-objstm.pdf", "wb") as f:
        f.write(junk + made)

    without_id(b"owner", b"user")
    encrypted("v1-no-length.pdf", b"/V 1 /R 2", Security(2, 5, FILE_ID), with_id=True)
    short = Security(4, 16, FILE_ID)
    short.u = short.u[:16]
    encrypted("r4-short-u.pdf",
              b"/V 4 /R 4 /Length 128 /CF << /StdCF << /CFM /V2 /Length 16 >> >> "
              b"/StmF /StdCF /StrF /StdCF", short, with_id=True)
    if seeds:
        fuzz_seeds(seeds)


if __name__ == "__main__":
    main()
