#!/usr/bin/python3
"""Writes generations-rc4.pdf and generations-aes.pdf: two pages, the catalog, the pages
and the Info dictionary of later generations (1, 1 and 2), encrypted with an empty user
password (owner password "owner"), RC4 128-bit (revision 3) and AES-128 (revision 4).
The objects hold no strings or streams, so nothing in them needs encrypting:

    /usr/bin/python3 make_generations.py
"""
import hashlib
import struct

PAD = bytes.fromhex("28BF4E5E4E758A4164004E56FFFA01082E2E00B6D0683E802F0CA9FE6453697A")
FILE_ID = bytes(range(16))
PERMISSIONS = -4


def rc4(key, data):
    s = list(range(256))
    j = 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) % 256
        s[i], s[j] = s[j], s[i]
    out = bytearray()
    i = j = 0
    for byte in data:
        i = (i + 1) % 256
        j = (j + s[i]) % 256
        s[i], s[j] = s[j], s[i]
        out.append(byte ^ s[(s[i] + s[j]) % 256])
    return bytes(out)


def iterated_rc4(key, data):
    for i in range(20):
        data = rc4(bytes(b ^ i for b in key), data)
    return data


def owner_value(owner, user):
    digest = hashlib.md5((owner + PAD)[:32]).digest()
    for _ in range(50):
        digest = hashlib.md5(digest).digest()
    return iterated_rc4(digest[:16], (user + PAD)[:32])


def file_key(user, owner_entry):
    digest = hashlib.md5((user + PAD)[:32] + owner_entry + struct.pack("<i", PERMISSIONS) +
                         FILE_ID).digest()
    for _ in range(50):
        digest = hashlib.md5(digest[:16]).digest()
    return digest[:16]


def write(name, encrypt_extra, revision, version):
    o = owner_value(b"owner", b"")
    key = file_key(b"", o)
    u = iterated_rc4(key, hashlib.md5(PAD + FILE_ID).digest()) + bytes(16)
    page = b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"
    objects = [
        (1, 1, b"<< /Type /Catalog /Pages 2 0 R /OpenAction [5 1 R /Fit] >>"),
        (2, 0, b"<< /Type /Pages /Kids [3 1 R 5 1 R] /Count 2 >>"),
        (3, 1, page),
        (4, 0, b"<< /Filter /Standard /V %d /R %d /Length 128 /P %d /O <%s> /U <%s>%s >>" %
         (version, revision, PERMISSIONS, o.hex().encode(), u.hex().encode(), encrypt_extra)),
        (5, 1, page),
        (6, 2, b"<< /Trapped /False >>"),
    ]
    out = bytearray(b"%PDF-1.6\n")
    offsets = {}
    for number, generation, body in objects:
        offsets[number] = (len(out), generation)
        out += b"%d %d obj\n%s\nendobj\n" % (number, generation, body)
    xref = len(out)
    out += b"xref\n0 7\n0000000000 65535 f\r\n"
    for number in range(1, 7):
        out += b"%010d %05d n\r\n" % offsets[number]
    out += (b"trailer\n<< /Size 7 /Root 1 1 R /Info 6 2 R /Encrypt 4 0 R /ID [<%s> <%s>] >>\n"
            b"startxref\n%d\n%%%%EOF\n" % (FILE_ID.hex().encode(), FILE_ID.hex().encode(), xref))
    with open(name, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    write("generations-rc4.pdf", b"", 3, 2)
    write("generations-aes.pdf",
          b" /CF << /StdCF << /CFM /AESV2 /Length 16 /AuthEvent /DocOpen >> >> /StmF /StdCF "
          b"/StrF /StdCF", 4, 4)
