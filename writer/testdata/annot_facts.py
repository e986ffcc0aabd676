#!/usr/bin/python3
"""Prints the annotations and the outline of a PDF as qpdf reads them (decrypted).

annot_facts.py FILE [PASSWORD]   one line per fact:
    annot PAGE SUBTYPE key=value ...   each annotation of each page, in /Annots order
    outlines count=N                   the outline dictionary
    outline DEPTH TITLE | key=value    each item, depth first
    error TEXT                         an inconsistency of the outline's links or counts
Texts are shown as UTF-8; strings that are no text as b:HEX; destinations as the page
number followed by the view.
"""
import base64
import json
import subprocess
import sys


def main():
    path = sys.argv[1]
    password = ["--password=" + sys.argv[2]] if len(sys.argv) > 2 else []
    out = subprocess.run(
        ["qpdf", "--json=2", "--json-key=qpdf", "--json-stream-data=inline",
         "--decode-level=generalized", *password, path],
        capture_output=True, check=False).stdout
    objects = json.loads(out)["qpdf"][1]

    def entry(ref):
        return objects.get("obj:" + ref, {})

    def obj(ref):
        if isinstance(ref, str) and ref.endswith(" R"):
            e = entry(ref)
            return e["stream"]["dict"] if "stream" in e else e.get("value")
        return ref

    def text(value):
        if isinstance(value, str) and value.startswith("u:"):
            return value[2:]
        return str(value)

    pages = []

    def collect(ref):
        node = obj(ref)
        if node.get("/Type") == "/Pages":
            for kid in node["/Kids"]:
                collect(kid)
        else:
            pages.append(ref)

    root = obj(objects["trailer"]["value"]["/Root"])
    collect(root["/Pages"])

    def dest(value):
        value = obj(value)
        page = value[0]
        where = str(pages.index(page) + 1) if page in pages else "?" + str(page)
        return " ".join([where] + [str(v) for v in value[1:]])

    for number, ref in enumerate(pages, 1):
        for annot_ref in obj(obj(ref).get("/Annots", [])) or []:
            a = obj(annot_ref)
            facts = []
            for key in ("/Open", "/Name", "/T", "/Contents", "/F", "/Border", "/C"):
                if key in a:
                    value = a[key]
                    facts.append("%s=%s" % (key[1:], json.dumps(value) if isinstance(value, list)
                                            else text(value)))
            if "/BS" in a:
                bs = obj(a["/BS"])
                facts.append("BS=%s%s" % (bs.get("/S", ""), json.dumps(bs.get("/D", ""))))
            if "/Dest" in a:
                facts.append("dest=" + dest(a["/Dest"]))
            action = obj(a.get("/A", {}))
            if action.get("/S") == "/URI":
                facts.append("uri=" + text(action["/URI"]))
            elif action.get("/S") == "/Launch":
                facts.append("launch=" + text(obj(action["/F"])["/F"]))
            elif action.get("/S") == "/GoToR":
                facts.append("gotor=%s d=%s" % (text(obj(action["/F"])["/F"]),
                                                " ".join(str(v) for v in action["/D"])))
            if "/FS" in a:
                fs = obj(a["/FS"])
                stream = entry(obj(fs["/EF"])["/F"])["stream"]
                facts.append("file=%s subtype=%s data=%s" % (
                    text(fs["/F"]), stream["dict"].get("/Subtype"),
                    json.dumps(base64.b64decode(stream["data"]).decode("latin-1"))))
            print("annot", number, a["/Subtype"][1:], " ".join(facts))

    if "/Outlines" not in root:
        return
    outline_ref = root["/Outlines"]
    top = obj(outline_ref)

    def visible(node):
        # Items shown below an open node: each child, and what each open child shows.
        total, ref = 0, node.get("/First")
        while ref:
            child = obj(ref)
            total += 1 + (visible(child) if child.get("/Count", 0) > 0 else 0)
            ref = child.get("/Next")
        return total

    print("outlines count=%s" % top.get("/Count"))
    if top.get("/Count") != visible(top):
        print("error root count %s, %d visible" % (top.get("/Count"), visible(top)))

    def items(parent_ref, parent, depth):
        ref, prev = parent.get("/First"), None
        while ref:
            node = obj(ref)
            facts = []
            if "/Count" in node:
                facts.append("count=%d" % node["/Count"])
            if "/Dest" in node:
                facts.append("dest=" + dest(node["/Dest"]))
            print("outline", depth, text(node["/Title"]), "|", " ".join(facts))
            if node.get("/Parent") != parent_ref:
                print("error parent of", ref)
            if node.get("/Prev") != prev:
                print("error prev of", ref)
            expected = visible(node)
            if abs(node.get("/Count", 0)) != expected:
                print("error count of %s: %s, %d below" % (ref, node.get("/Count"), expected))
            if ("/First" in node) != ("/Last" in node) or ("/First" in node) != (expected > 0):
                print("error children of", ref)
            items(ref, node, depth + 1)
            prev, ref = ref, node.get("/Next")
        if parent.get("/Last") != prev:
            print("error last of", parent_ref)

    items(outline_ref, top, 1)


main()
