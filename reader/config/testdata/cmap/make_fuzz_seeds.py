#!/usr/bin/python3
"""Writes the seed corpus of reader_cmap_fuzz: small CMap and ToUnicode texts. The
first byte picks the reader (0 stream, 1 file by name, 2 ToUnicode 8-bit, 6 ToUnicode
16-bit, 3 tokenizer)."""
import os
import sys

HEAD = (b"%!PS-Adobe-3.0 Resource-CMap\n/CIDInit /ProcSet findresource begin\n"
        b"12 dict begin\nbegincmap\n/CIDSystemInfo 3 dict dup begin\n"
        b"  /Registry (Adobe) def\n  /Ordering (Japan1) def\n  /Supplement 6 def\n"
        b"end def\n")
TAIL = b"endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n"

CID = HEAD + b"""/CMapName /Seed-H def
/WMode 0 def
2 begincodespacerange
<00> <80> <8140> <9ffc>
endcodespacerange
2 begincidchar
<20> 1
<8140> 633
endcidchar
3 begincidrange
<21> <7e> 2
<8141> <81ac> 634
<82> <83> 9000
endcidrange
""" + TAIL

USE = HEAD + b"""/CMapName /Seed-V def
/WMode 1 def
/F usecmap
1 begincidrange
<8141> <8142> 7887
endcidrange
""" + TAIL

BF = HEAD.replace(b"Japan1", b"UCS") + b"""/CMapName /Adobe-Identity-UCS def
1 begincodespacerange
<0000> <ffff>
endcodespacerange
2 beginbfchar
<0003> <0020>
<0011> <00660069>
endbfchar
3 beginbfrange
<0024> <0026> <0041>
<0030> <0032> [<0061> <0062> <D835DC00>]
<0040> <0041> <00660066>
endbfrange
""" + TAIL

SEEDS = {
    "cid_stream": b"\x00" + CID,
    "cid_file_usecmap": b"\x01" + USE,
    "cid_file": b"\x01" + CID,
    "tounicode8": b"\x02" + BF,
    "tounicode16": b"\x06" + BF,
    "tokens": b"\x07" + b"(a\\)b) <00 01\n02> [<00>] /A/B {def} % c\nbegincidrange<20>",
}

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
for name, data in SEEDS.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
