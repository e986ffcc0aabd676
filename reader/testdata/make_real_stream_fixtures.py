#!/usr/bin/python3
"""Lists the streams of the sample PDFs with the data qpdf decodes from them.

Usage: make_real_stream_fixtures.py CORPUS_DIR OUTDIR
Writes OUTDIR/manifest.txt, one line per object, tab-separated:
  file  <path>                          a PDF whose objects follow
  obj   <num> <gen> <offset>            an object stored at an offset
  int   <num> <gen> <value>             an integer object inside an object stream
  data  <num> <gen> <file>              a stream qpdf decoded completely (no filter left)
and the decoded data files. Encrypted files are left out.
"""
import json
import os
import re
import subprocess
import sys

corpus, out = sys.argv[1], sys.argv[2]
os.makedirs(out, exist_ok=True)
with open(os.path.join(corpus, "files.json")) as f:
    files = json.load(f)["data"]

lines = []
for index, entry in enumerate(files):
    if entry.get("encrypted"):
        continue
    path = os.path.join(corpus, entry["path"])
    xref = subprocess.run(["qpdf", "--show-xref", path], capture_output=True, text=True)
    if xref.returncode not in (0, 3):
        continue
    prefix = os.path.join(out, "f%02d" % index)
    js = subprocess.run(["qpdf", "--json=2", "--json-stream-data=file",
                         "--json-stream-prefix=" + prefix, "--decode-level=generalized", path,
                         prefix + ".json"], capture_output=True)
    if js.returncode not in (0, 3):
        continue
    lines.append("file\t" + path)
    for m in re.finditer(r"^(\d+)/(\d+): uncompressed; offset = (\d+)$", xref.stdout, re.M):
        lines.append("obj\t%s\t%s\t%s" % m.groups())
    with open(prefix + ".json") as f:
        objects = json.load(f)["qpdf"][1]
    for key, value in objects.items():
        m = re.match(r"obj:(\d+) (\d+) R", key)
        if not m:
            continue
        if isinstance(value.get("value"), int):
            lines.append("int\t%s\t%s\t%d" % (m.group(1), m.group(2), value["value"]))
        stream = value.get("stream")
        if stream and "datafile" in stream and "/Filter" not in stream["dict"]:
            lines.append("data\t%s\t%s\t%s" % (m.group(1), m.group(2), stream["datafile"]))
with open(os.path.join(out, "manifest.txt"), "w") as f:
    f.write("\n".join(lines) + "\n")
