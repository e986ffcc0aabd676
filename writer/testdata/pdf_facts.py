#!/usr/bin/python3
"""Prints what the writer's oracle tests check of a PDF, as seen by qpdf.

pdf_facts.py FILE [PASSWORD]   one fact per line:
    startxref N | root N | info N | encrypt N | size N | maxobj N | id1 HEX | id2 HEX
    xref NUMBER GENERATION offset OFFSET | xref NUMBER GENERATION compressed
    R N | cipher rc4|aesv2|aesv3 | key HEX | title HEX (UTF-8 of the Info /Title)
    page NUMBER (each page object in page order)
pdf_facts.py --tree FILE [PASSWORD]   the page tree, a node as COUNT[KIDS], a page as p
"""
import json
import re
import subprocess
import sys


def qpdf(*args):
    return subprocess.run(["qpdf", *args], capture_output=True, check=False).stdout


def number(ref):
    return ref.split()[0] if isinstance(ref, str) else None


def text_of(value):
    if value.startswith("u:"):
        return value[2:].encode("utf-8")
    if value.startswith("b:"):
        return bytes.fromhex(value[2:])
    return value.encode("utf-8")


def main():
    args = sys.argv[1:]
    tree = args and args[0] == "--tree"
    if tree:
        args = args[1:]
    path = args[0]
    password = ["--password=" + args[1]] if len(args) > 1 else []
    data = json.loads(qpdf("--json=2", "--json-key=qpdf", *password, path))
    header, objects = data["qpdf"]
    trailer = objects["trailer"]["value"]

    def obj(ref):
        return objects.get("obj:" + ref, {}).get("value", {})

    if tree:
        def shape(ref):
            node = obj(ref)
            if node.get("/Type") == "/Pages":
                return "%d[%s]" % (node["/Count"], ",".join(shape(k) for k in node["/Kids"]))
            return "p"
        print(shape(obj(trailer["/Root"])["/Pages"]))
        return

    with open(path, "rb") as f:
        tail = f.read()[-1024:]
    print("startxref", re.findall(rb"startxref\s+(\d+)", tail)[-1].decode())
    print("maxobj", header["maxobjectid"])
    print("size", trailer.get("/Size", 0))
    for key, name in (("/Root", "root"), ("/Info", "info"), ("/Encrypt", "encrypt")):
        print(name, number(trailer.get(key)) or 0)
    ids = trailer.get("/ID", [])
    for i, value in enumerate(ids[:2]):
        print("id%d" % (i + 1), text_of(value).hex())
    for line in qpdf("--show-xref", *password, path).decode().splitlines():
        m = re.match(r"(\d+)/(\d+): uncompressed; offset = (\d+)", line)
        if m:
            print("xref", m[1], m[2], "offset", m[3])
        m = re.match(r"(\d+)/(\d+): compressed", line)
        if m:
            print("xref", m[1], m[2], "compressed")
    if "/Encrypt" in trailer:
        shown = qpdf("--show-encryption", "--show-encryption-key", *password, path).decode()
        print("R", re.search(r"R = (\d+)", shown)[1])
        key = re.search(r"Encryption key = ([0-9a-f]+)", shown)
        if key:
            print("key", key[1])
        method = re.search(r"stream encryption method: (\w+)", shown)
        print("cipher", method[1].lower() if method else "rc4")
    pages = json.loads(qpdf("--json=2", "--json-key=pages", *password, path))["pages"]
    for page in pages:
        print("page", number(page["object"]))
    info = obj(trailer["/Info"]) if "/Info" in trailer else {}
    if "/Title" in info:
        print("title", text_of(info["/Title"]).hex())


if __name__ == "__main__":
    main()
