#!/usr/bin/python3
"""Makes the JPEG 2000 fixtures of jpx_stream_test.cpp with opj_compress (libopenjp2-tools).

The source pictures are synthetic (gradients with a deterministic pattern), written as
PGM, PPM, PGX or raw files. Most fixtures are one opj_compress run; the others are put
together from the marker segments and packets of several runs (tiles and components
coded with their own parameters, stated in tile-part headers or COC/QCC segments), or
are one run with a change that opj_compress cannot make. jpx_fixtures.txt lists every
fixture with what the test expects of it: "exact" (equal to opj_decompress sample for
sample), "lossy" (irreversible data, near it) or "empty" (a feature the decoder does not
act on: nothing decoded, and the report given). Run it in this folder:
    /usr/bin/python3 make_jpx_fixtures.py
"""
import os
import struct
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


def write_raw_deep(path, comps, depth, signed, w=W, h=H):
    # Planar big-endian samples of 9 to 16 bits, spread over the whole range.
    out = bytearray()
    for c in range(comps):
        for y in range(h):
            for x in range(w):
                v = (sample(x, y, c, 255) << (depth - 8)) | ((x * 37 + y * 11) % (1 << (depth - 8)))
                if signed:
                    v -= 1 << (depth - 1)
                out += struct.pack(">h" if signed else ">H", v)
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

# name: (source kind, opj_compress options, expectation)
FIXTURES = {
    "gray8.j2k": ("gray", [], "exact"),
    "gray8_97.j2k": ("gray", ["-I", "-r", "8"], "lossy"),
    "rgb8.jp2": ("rgb", [], "exact"),
    "rgb8_97.jp2": ("rgb", ["-I", "-r", "10"], "lossy"),
    "rgb8_nomct.jp2": ("rgb", ["-mct", "0"], "exact"),
    "rgb8_tiles.jp2": ("rgb", ["-t", "16,12", "-n", "3"], "exact"),
    "rgb8_offsets.j2k": ("rgb", ["-d", "5,3", "-T", "2,1", "-t", "16,16", "-n", "3"], "exact"),
    "gray8_layers.j2k": ("gray", ["-r", "40,10,1"], "exact"),
    "gray8_rlcp.j2k": ("gray", ["-r", "20,1", "-p", "RLCP"], "exact"),
    "rgb8_rpcl.j2k": ("rgb", ["-r", "20,1", "-p", "RPCL"], "exact"),
    "rgb8_pcrl.j2k": ("rgb", ["-r", "20,1", "-p", "PCRL"], "exact"),
    "rgb8_cprl.j2k": ("rgb", ["-r", "20,1", "-p", "CPRL"], "exact"),
    "gray8_cb16_n3.j2k": ("gray", ["-b", "16,8", "-n", "3"], "exact"),
    "gray8_n1.j2k": ("gray", ["-n", "1"], "exact"),
    "gray8_sop_eph.j2k": ("gray", ["-SOP", "-EPH", "-r", "30,1"], "exact"),
    "gray8_modes.j2k": ("gray", ["-M", "2", "-r", "30,1"], "exact"),
    "gray8_terminate.j2k": ("gray", ["-M", "4", "-r", "30,1"], "exact"),
    "gray8_causal_segmark.j2k": ("gray", ["-M", "40"], "exact"),
    "gray8_markers.j2k": ("gray", ["-TLM", "-PLT", "-C", "made for a test", "-TP", "R"], "exact"),
    "gray16.j2k": ("gray16", [], "exact"),
    "gray12_97.j2k": ("pgx12", ["-I"], "lossy"),
    "gray12.j2k": ("pgx12", [], "exact"),
    "signed8.j2k": ("pgx8s", [], "exact"),
    "gray1.j2k": ("pgx1", [], "exact"),
    "sub2.j2k": ("raw2", [], "exact"),
    "sub4.j2k": ("raw4", [], "exact"),
    "rgb8_sub22.j2k": ("rgb", ["-s", "2,2"], "exact"),
    # Edge tiles so small that their lowest levels have no area, and so no packets.
    "rgb64_t17x23.j2k": ("rgb64", ["-t", "17,23", "-n", "3"], "exact"),
    "rgb64_t32x47.j2k": ("rgb64", ["-t", "32,47", "-n", "3"], "exact"),
    # 12 levels over tiles cut small by the image offset (a 2048-sample tile grid).
    "gray16_n12.j2k": ("gray16_64", ["-n", "12", "-d", "2040,2040", "-t", "2048,2048"], "exact"),
    # Deep data: signed reversible, and irreversible, which must not overflow.
    "signed12.j2k": ("raw12s", [], "exact"),
    "signed16_rgb.j2k": ("raw16s3", [], "exact"),
    "gray16_97.j2k": ("gray16", ["-I"], "lossy"),
    "signed16_rgb_97.j2k": ("raw16s3", ["-I", "-r", "4"], "lossy"),
    # Coding the decoder does not act on.
    "bypass.j2k": ("rgb", ["-M", "1"],
                   "empty JPX stream uses the selective arithmetic-coding bypass, which is not supported"),
    "roi.j2k": ("rgb", ["-ROI", "c=1,U=3"],
                "empty JPX stream uses region-of-interest shifts, which are not supported"),
    "poc.j2k": ("rgb", ["-n", "3", "-POC", "T1=0,0,1,3,3,CPRL"], "empty Got a JPX POC segment"),
    "precincts.j2k": ("rgb64", ["-n", "3", "-c", "[32,32],[16,16]"],
                      "empty JPX stream uses precinct partitions, which are not supported"),
}


def run_opj(source, out, options, extra=()):
    done = subprocess.run(["opj_compress", "-i", source, "-o", out] + list(extra) + options,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if done.returncode != 0:
        raise SystemExit("opj_compress %s: %s" % (" ".join(options), done.stderr.strip()))


# ---- Codestreams put together from several opj_compress runs ----

SOC, SOT, SOD, EOC, SOP = 0xFF4F, 0xFF90, 0xFF93, 0xFFD9, 0xFF91
COD, COC, QCD, QCC = 0xFF52, 0xFF53, 0xFF5C, 0xFF5D
ORDERS = ["LRCP", "RLCP", "RPCL", "PCRL", "CPRL"]


class Codestream:
    """The main-header segments (code, whole segment), and per tile-part its index, its
    header segments and its packet data."""

    def __init__(self, data):
        assert data[:2] == b"\xff\x4f"
        self.main, pos = [], 2
        while True:
            code = struct.unpack(">H", data[pos:pos + 2])[0]
            if code == SOT:
                break
            length = struct.unpack(">H", data[pos + 2:pos + 4])[0]
            self.main.append((code, data[pos:pos + 2 + length]))
            pos += 2 + length
        self.parts = []
        while struct.unpack(">H", data[pos:pos + 2])[0] == SOT:
            tile, psot = struct.unpack(">HI", data[pos + 4:pos + 10])
            end, at, header = pos + psot, pos + 12, []
            while struct.unpack(">H", data[at:at + 2])[0] != SOD:
                length = struct.unpack(">H", data[at + 2:at + 4])[0]
                header.append((struct.unpack(">H", data[at:at + 2])[0], data[at:at + 2 + length]))
                at += 2 + length
            self.parts.append((tile, header, data[at + 2:end]))
            pos = end
        assert data[pos:] == b"\xff\xd9"

    def segment(self, code):
        return next(seg for c, seg in self.main if c == code)

    def packets(self):
        """The packets of a one-tile stream written with SOP markers."""
        (_, _, body), = self.parts
        starts = [i for i in range(len(body) - 3) if body[i:i + 4] == b"\xff\x91\x00\x04"]
        assert starts and starts[0] == 0
        return [body[a:b] for a, b in zip(starts, starts[1:] + [len(body)])]


def tile_part(tile, header_segments, body, part=0, parts=1):
    header = b"".join(header_segments)
    return struct.pack(">HHHIBB", SOT, 10, tile, 12 + len(header) + 2 + len(body), part, parts) + \
        header + struct.pack(">H", SOD) + body


def codestream(main_segments, tile_parts):
    return struct.pack(">H", SOC) + b"".join(main_segments) + b"".join(tile_parts) + \
        struct.pack(">H", EOC)


def with_order(cod, order):
    """A COD segment with another progression order."""
    return cod[:5] + bytes([ORDERS.index(order)]) + cod[6:]


def coc_of(cod, comp):
    """The component values of a COD segment as a COC for one component (fewer than 257
    components)."""
    body = bytes([comp, cod[4] & 1]) + cod[9:]
    return struct.pack(">HH", COC, 2 + len(body)) + body


def qcc_of(qcd, comp):
    body = bytes([comp]) + qcd[4:]
    return struct.pack(">HH", QCC, 2 + len(body)) + body


def levels_of(cod):
    return cod[9]


def packet_order(order, layers, levels):
    """(layer, resolution, component) of each packet of a one-tile, one-precinct stream
    whose components have the given level counts."""
    comps, top = range(len(levels)), max(levels)
    if order == "LRCP":
        seq = [(l, r, c) for l in range(layers) for r in range(top + 1) for c in comps]
    elif order == "RLCP":
        seq = [(l, r, c) for r in range(top + 1) for l in range(layers) for c in comps]
    elif order == "RPCL":
        seq = [(l, r, c) for r in range(top + 1) for c in comps for l in range(layers)]
    else:  # PCRL and CPRL: every packet at the tile's first position
        seq = [(l, r, c) for c in comps for r in range(top + 1) for l in range(layers)]
    return [p for p in seq if p[1] <= levels[p[2]]]


def sop(packet, n):
    return packet[:4] + struct.pack(">H", n & 0xFFFF) + packet[6:]


def mixed_components(sources, order):
    """Packets in the given order where component c comes from sources[c] (one-tile
    streams of the same picture and layer count, written in LRCP with SOP markers)."""
    layers = struct.unpack(">H", sources[0].segment(COD)[6:8])[0]
    levels = [levels_of(s.segment(COD)) for s in sources]
    own = []
    for c, s in enumerate(sources):
        labels = packet_order("LRCP", layers, [levels_of(s.segment(COD))] * len(sources))
        own.append(dict(zip(labels, s.packets())))
    return b"".join(sop(own[c][(l, r, c)], n)
                    for n, (l, r, c) in enumerate(packet_order(order, layers, levels)))


def spliced_fixtures(tmp, sources):
    """name: (codestream bytes, expectation)."""
    rgb = sources["rgb"]

    def coded(options, src=rgb):
        out = os.path.join(tmp, "part.j2k")
        run_opj(src, out, options)
        return Codestream(open(out, "rb").read())

    made = {}
    # Components with their own level counts and code-block sizes (COC, QCC), in every
    # progression order; then the same with a COD and QCD in the tile-part header that
    # override a main header coded otherwise, followed there by the component segments.
    # (opj_decompress leaves out the component transform of components whose level
    # counts differ, so there is none.)
    common = ["-r", "20,1", "-SOP", "-mct", "0"]
    comps = [coded(["-n", "3", "-b", "16,16"] + common), coded(["-n", "5", "-b", "32,8"] + common),
             coded(["-n", "1", "-b", "8,32"] + common)]
    siz, cod, qcd = comps[0].segment(0xFF51), comps[0].segment(COD), comps[0].segment(QCD)
    per_comp = [coc_of(comps[c].segment(COD), c) + qcc_of(comps[c].segment(QCD), c)
                for c in (1, 2)]
    for order in ORDERS:
        body = mixed_components(comps, order)
        made["comp_levels_%s.j2k" % order.lower()] = (
            codestream([siz, with_order(cod, order), qcd] + per_comp, [tile_part(0, [], body)]),
            "exact")
    decoy = coded(["-n", "6", "-b", "64,64", "-I"])
    body = mixed_components(comps, "PCRL")
    made["comp_levels_tile_header.j2k"] = (
        codestream([siz, decoy.segment(COD), decoy.segment(QCD)],
                   [tile_part(0, [with_order(cod, "PCRL"), qcd] + per_comp, body)]),
        "exact")

    # Tiles coded with their own levels, code-blocks, progression, layers, markers and
    # component transform, stated in their tile-part headers.
    tiling = ["-t", "24,20"]
    plain = coded(tiling + ["-n", "2", "-b", "16,16"])
    other = coded(tiling + ["-n", "3", "-b", "8,8", "-p", "RPCL", "-r", "20,1", "-SOP", "-EPH",
                            "-mct", "0"])
    lossy = coded(tiling + ["-n", "4", "-I", "-r", "6"])
    for name, alt, expect in (("tiles_cod.j2k", other, "exact"),
                              ("tiles_cod_97.j2k", lossy, "lossy")):
        parts = []
        for (tile, header, body), (_, _, alt_body) in zip(plain.parts, alt.parts):
            if tile in (1, 2):
                parts.append(tile_part(tile, [alt.segment(COD), alt.segment(QCD)], alt_body))
            else:
                parts.append(tile_part(tile, [seg for _, seg in header], body))
        made[name] = (codestream([seg for _, seg in plain.main], parts), expect)

    # A tile left out: opj_decompress gives it zero samples.
    made["tile_missing.j2k"] = (
        codestream([seg for _, seg in plain.main],
                   [tile_part(t, [seg for _, seg in h], b) for t, h, b in plain.parts if t != 1]),
        "exact")
    # The last tile-part carries bytes past its packets: its length says where it ends.
    parts = [tile_part(t, [seg for _, seg in h], b) for t, h, b in plain.parts]
    t, h, b = plain.parts[-1]
    parts[-1] = tile_part(t, [seg for _, seg in h], b + bytes(range(0x80, 0x87)))
    made["tile_part_padded.j2k"] = (codestream([seg for _, seg in plain.main], parts), "exact")
    # A marker without a length field in the main header.
    made["marker_without_length.j2k"] = (
        codestream([seg for _, seg in plain.main[:1]] + [b"\xff\x30"] +
                   [seg for _, seg in plain.main[1:]],
                   [tile_part(t, [seg for _, seg in h], b) for t, h, b in plain.parts]),
        "exact")
    # The high-throughput block coder: code-block style bits 6 and 7 in COD.
    ht = bytearray(codestream([seg for _, seg in plain.main],
                              [tile_part(t, [seg for _, seg in h], b) for t, h, b in plain.parts]))
    at = ht.index(b"\xff\x52") + 12
    ht[at] |= 0x40
    made["high_throughput.j2k"] = (
        bytes(ht), "empty JPX stream uses the high-throughput block coder, which is not supported")
    return made


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    manifest = []
    with tempfile.TemporaryDirectory() as tmp:
        sources = {
            "gray": ("gray.pgm", lambda p: write_pnm(p, 1)),
            "rgb": ("rgb.ppm", lambda p: write_pnm(p, 3)),
            "rgb64": ("rgb64.ppm", lambda p: write_pnm(p, 3, w=64, h=48)),
            "gray16": ("gray16.pgm", lambda p: write_pnm(p, 1, 65535)),
            "gray16_64": ("gray16_64.pgm", lambda p: write_pnm(p, 1, 65535, w=64, h=64)),
            "pgx12": ("g12.pgx", lambda p: write_pgx(p, 12, False)),
            "pgx8s": ("s8.pgx", lambda p: write_pgx(p, 8, True)),
            "pgx1": ("g1.pgx", lambda p: write_pgx(p, 1, False)),
            "raw2": ("two.raw", lambda p: write_raw(p, 2, SUB2)),
            "raw4": ("four.raw", lambda p: write_raw(p, 4, SUB4)),
            "raw12s": ("s12.raw", lambda p: write_raw_deep(p, 1, 12, True)),
            "raw16s3": ("s16.raw", lambda p: write_raw_deep(p, 3, 16, True)),
        }
        paths = {}
        for kind, (src, make) in sources.items():
            paths[kind] = os.path.join(tmp, src)
            make(paths[kind])
        raw_formats = {
            "raw2": "%d,%d,2,8,u@%s" % (W, H, ":".join("%dx%d" % d for d in SUB2)),
            "raw4": "%d,%d,4,8,u@%s" % (W, H, ":".join("%dx%d" % d for d in SUB4)),
            "raw12s": "%d,%d,1,12,s" % (W, H),
            "raw16s3": "%d,%d,3,16,s" % (W, H),
        }
        for name, (kind, options, expect) in FIXTURES.items():
            extra = ["-F", raw_formats[kind]] if kind in raw_formats else []
            run_opj(paths[kind], os.path.join(here, name), options, extra)
            manifest.append((name, expect))
        for name, (data, expect) in spliced_fixtures(tmp, paths).items():
            open(os.path.join(here, name), "wb").write(data)
            manifest.append((name, expect))
    with open(os.path.join(here, "jpx_fixtures.txt"), "w") as f:
        f.write("# Written by make_jpx_fixtures.py: fixture, then exact, lossy or empty and "
                "the report.\n")
        for name, expect in manifest:
            f.write("%s %s\n" % (name, expect))


if __name__ == "__main__":
    main()
