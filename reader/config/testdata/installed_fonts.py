#!/usr/bin/python3
"""Lists the installed TrueType fonts from fc-list, one line per entry:
name, bold, italic, path, kind, font index, separated by tabs.

One value per font file (the full names of its faces in face order, joined with
" & "); only .ttf and .ttc files; " & " splits a value into entries; the suffixes
" (TrueType)", " Italic", " Bold" and " Regular" are cut in that order from a longer
name; spaces, commas and hyphens are dropped; kind 3 for .ttc, else 2."""
import subprocess
import sys

out = subprocess.run(
    ["fc-list", "--format", "%{file}\t%{index}\t%{fullname[0]}\t%{family[0]}\t%{style[0]}\n"],
    check=True, capture_output=True, text=True).stdout

files = {}
for line in out.splitlines():
    path, index, fullname, family, style = line.split("\t")
    index = int(index)
    if not path or index < 0 or index >> 16:
        continue
    if not fullname:
        fullname = family
        if style and style != "Regular":
            fullname = (fullname + " " if fullname else "") + style
    files.setdefault(path, {}).setdefault(index, fullname)

def entry(name, k, path):
    flags = {"bold": 0, "italic": 0}
    for suffix, flag in ((" (TrueType)", None), (" Italic", "italic"), (" Bold", "bold"),
                         (" Regular", None)):
        if len(name) > len(suffix) and name.endswith(suffix):
            name = name[: -len(suffix)]
            if flag:
                flags[flag] = 1
    name = "".join(c for c in name if c not in " ,-")
    kind = 3 if path.lower().endswith(".ttc") else 2
    return f"{name}\t{flags['bold']}\t{flags['italic']}\t{path}\t{kind}\t{k}"

for path in sorted(files, key=lambda p: p.encode()):
    if not path.lower().endswith((".ttf", ".ttc")):
        continue
    value = " & ".join(files[path][i] for i in sorted(files[path]))
    parts = value.split(" & ")
    if len(parts) > 1 and parts[-1] == "":
        parts.pop()
    for k, part in enumerate(parts):
        print(entry(part, k, path))
