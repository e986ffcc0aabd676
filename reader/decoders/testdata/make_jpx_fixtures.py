#!/usr/bin/python3
"""Makes the JPEG 2000 fixtures of jpx_stream_test.cpp with opj_compress (libopenjp2-tools).

The source pictures are synthetic (gradients with a deterministic pattern), written as
PGM, PPM, PGX or raw files; each fixture is one opj_compress run. Run it in this folder:
    /usr/bin/python3 make_jpx_fixtures.py
"""
import os
import subprocess
import tempfile

W, H = 45, 37


def sample(x, y, c, maxval):
    v = (x * 7 + y * 5 + c * 40 + ((x * y + c * 13) % 17) * 9) % (maxval + 1)
    return v


def write_pnm(path, comps, maxval=255, w=W, h=H):
    magic = b"P5" if comps == 1 else b"P6"
    out = bytearray(magic + b"\n%d %d\n%d\n" % (w, h, maxval))
    for y in range(h):
        for x in range(w):
            for c in range(comps):
                v = sample(x, y, c, maxval)
                out += bytes([v >> 8, v & 255]) if maxval > 255 else bytes([v])
    open(path, "wb").write(out)


def write_pgx(path, depth, signed, w=W, h=H):
    sign = b"-" if signed else b"+"
    out = bytearray(b"PG ML %s %d %d %d\n" % (sign, depth, w, h))
    nbytes = 1 if depth <= 8 else 2 if depth <= 16 else 4
    for y in range(h):
        for x in range(w):
            v = sample(x, y, 0, (1 << depth) - 1)
            if signed:
                v -= 1 << (depth - 1)
            out += (v & ((1 << (8 * nbytes)) - 1)).to_bytes(nbytes, "big")
    open(path, "wb").write(out)


def write_raw(path, comps, subsampling, w=W, h=H):
    # Planar 8-bit components at their own (sub-sampled) sizes.
    out = bytearray()
    for c, (dx, dy) in enumerate(subsampling[:comps]):
        cw, ch = (w + dx - 1) // dx, (h + dy - 1) // dy
        for y in range(ch):
            for x in range(cw):
                out.append(sample(x * dx, y * dy, c, 255))
    open(path, "wb").write(out)


# Sub-sampled components (three would be taken for sYCC by opj_decompress and converted).
SUB2 = [(1, 1), (2, 2)]
SUB4 = [(1, 1), (2, 1), (1, 2), (3, 3)]

# name: (source kind, opj_compress options)
FIXTURES = {
    "gray8.j2k": ("gray", []),
    "gray8_97.j2k": ("gray", ["-I", "-r", "8"]),
    "rgb8.jp2": ("rgb", []),
    "rgb8_97.jp2": ("rgb", ["-I", "-r", "10"]),
    "rgb8_nomct.jp2": ("rgb", ["-mct", "0"]),
    "rgb8_tiles.jp2": ("rgb", ["-t", "16,12", "-n", "3"]),
    "rgb8_offsets.j2k": ("rgb", ["-d", "5,3", "-T", "2,1", "-t", "16,16", "-n", "3"]),
    "gray8_layers.j2k": ("gray", ["-r", "40,10,1"]),
    "gray8_rlcp.j2k": ("gray", ["-r", "20,1", "-p", "RLCP"]),
    "rgb8_rpcl.j2k": ("rgb", ["-r", "20,1", "-p", "RPCL"]),
    "rgb8_pcrl.j2k": ("rgb", ["-r", "20,1", "-p", "PCRL"]),
    "rgb8_cprl.j2k": ("rgb", ["-r", "20,1", "-p", "CPRL"]),
    "gray8_cb16_n3.j2k": ("gray", ["-b", "16,8", "-n", "3"]),
    "gray8_n1.j2k": ("gray", ["-n", "1"]),
    "gray8_sop_eph.j2k": ("gray", ["-SOP", "-EPH", "-r", "30,1"]),
    "gray8_modes.j2k": ("gray", ["-M", "2", "-r", "30,1"]),
    "gray8_terminate.j2k": ("gray", ["-M", "4", "-r", "30,1"]),
    "gray8_causal_segmark.j2k": ("gray", ["-M", "40"]),
    "gray8_markers.j2k": ("gray", ["-TLM", "-PLT", "-C", "made for a test", "-TP", "R"]),
    "gray16.j2k": ("gray16", []),
    "gray12_97.j2k": ("pgx12", ["-I"]),
    "gray12.j2k": ("pgx12", []),
    "signed8.j2k": ("pgx8s", []),
    "gray1.j2k": ("pgx1", []),
    "sub2.j2k": ("raw2", []),
    "sub4.j2k": ("raw4", []),
    "rgb8_sub22.j2k": ("rgb", ["-s", "2,2"]),
}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    with tempfile.TemporaryDirectory() as tmp:
        sources = {
            "gray": ("gray.pgm", lambda p: write_pnm(p, 1)),
            "rgb": ("rgb.ppm", lambda p: write_pnm(p, 3)),
            "gray16": ("gray16.pgm", lambda p: write_pnm(p, 1, 65535)),
            "pgx12": ("g12.pgx", lambda p: write_pgx(p, 12, False)),
            "pgx8s": ("s8.pgx", lambda p: write_pgx(p, 8, True)),
            "pgx1": ("g1.pgx", lambda p: write_pgx(p, 1, False)),
            "raw2": ("two.raw", lambda p: write_raw(p, 2, SUB2)),
            "raw4": ("four.raw", lambda p: write_raw(p, 4, SUB4)),
        }
        for name, (kind, options) in FIXTURES.items():
            src, make = sources[kind]
            src = os.path.join(tmp, src)
            make(src)
            extra = []
            if kind.startswith("raw"):
                sub = SUB2 if kind == "raw2" else SUB4
                extra = ["-F", "%d,%d,%d,8,u@%s" % (W, H, len(sub),
                                                   ":".join("%dx%d" % d for d in sub))]
            subprocess.run(["opj_compress", "-i", src, "-o", os.path.join(here, name)] + extra +
                           options, check=True, stdout=subprocess.DEVNULL)


if __name__ == "__main__":
    main()
