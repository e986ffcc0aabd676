#!/usr/bin/python3
"""Writes mesh_*.pdf: one 64 x 64 point page per case that paints one mesh shading with
"sh", for the render comparison in mesh_shading_oracle_test.cpp.  Each mesh type, 32-bit
coordinates, the flags that share an edge with the previous triangle or patch, a shading
through a function, and a stream that ends inside a patch.  Run: ./make_mesh_pdfs.py"""
import os

from make_shading_expectations import Packer

HERE = os.path.dirname(os.path.abspath(__file__))
SIZE = 64


def scaled(value, lo, hi, bits):
    """The integer that Decode [lo hi] maps to value."""
    return round((value - lo) / (hi - lo) * ((1 << bits) - 1))


class Mesh:
    def __init__(self, bpc, bpcomp, decode, bpf=None):
        self.bpc, self.bpcomp, self.decode, self.bpf = bpc, bpcomp, decode, bpf
        self.p = Packer()

    def flag(self, f):
        self.p.put(self.bpf, f)

    def point(self, x, y):
        d = self.decode
        self.p.put(self.bpc, scaled(x, d[0], d[1], self.bpc))
        self.p.put(self.bpc, scaled(y, d[2], d[3], self.bpc))

    def color(self, *components):
        for i, c in enumerate(components):
            lo, hi = self.decode[4 + 2 * i], self.decode[5 + 2 * i]
            self.p.put(self.bpcomp, scaled(c, lo, hi, self.bpcomp))

    def end(self):
        self.p.align()

    def bytes(self):
        return bytes(self.p.data)


def numbers(values):
    return "[" + " ".join("%g" % v for v in values) + "]"


def pdf(shading_dict, data):
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        ("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Resources << /Shading << "
         "/Sh0 5 0 R >> >> /Contents 4 0 R >>" % (SIZE, SIZE)).encode(),
        b"<< /Length 8 >>\nstream\n/Sh0 sh\n\nendstream",
        ("<< %s /Length %d >>\nstream\n" % (shading_dict, len(data))).encode() + data +
        b"\nendstream",
    ]
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for i, body in enumerate(objects):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % (i + 1) + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objects) + 1, xref)
    return bytes(out)


def triangle_dict(type_, mesh, space, extra):
    return ("/ShadingType %d /ColorSpace %s /BitsPerCoordinate %d /BitsPerComponent %d "
            "/Decode %s %s" % (type_, space, mesh.bpc, mesh.bpcomp, numbers(mesh.decode), extra))


def free_form_strip():
    """A strip over the page: flags 1 and 2 share an edge with the previous triangle, the
    last flag 0 starts a new triangle."""
    m = Mesh(16, 8, [0, SIZE, 0, SIZE, 0, 1, 0, 1, 0, 1], bpf=8)
    vertices = [
        (0, 4, 4, (1, 0, 0)), (0, 60, 30, (0, 1, 0)), (0, 30, 2, (0, 0, 1)),
        (1, 50, 50, (1, 1, 0)), (2, 62, 10, (0, 1, 1)),
        (0, 10, 62, (1, 0, 1)), (0, 30, 62, (0.2, 0.2, 0.2)), (0, 20, 40, (1, 1, 1)),
    ]
    for f, x, y, rgb in vertices:
        m.flag(f)
        m.point(x, y)
        m.color(*rgb)
        m.end()
    return triangle_dict(4, m, "/DeviceRGB", "/BitsPerFlag 8"), m.bytes()


def free_form_32bit():
    """32-bit coordinates over a Decode range far larger than the page.  A vertex fills
    whole bytes: the reader starts every vertex on a byte, some renderers do not."""
    m = Mesh(32, 16, [-1000, 1000, -500, 1500, 0, 1], bpf=8)
    for f, x, y, g in [(0, 2, 2, 0), (0, 62, 8, 1), (0, 8, 60, 0.5), (1, 58, 58, 0.1)]:
        m.flag(f)
        m.point(x, y)
        m.color(g)
        m.end()
    return triangle_dict(4, m, "/DeviceGray", "/BitsPerFlag 8"), m.bytes()


def lattice():
    """Three rows of four vertices, colours through a function of t."""
    m = Mesh(8, 8, [0, SIZE, 0, SIZE, 0, 1])
    for row, y in enumerate((2, 30, 62)):
        for col, x in enumerate((2, 22, 44, 62)):
            m.point(x + (row % 2) * 3, y + col)
            m.color((row * 4 + col) / 11)
            m.end()
    function = ("/Function << /FunctionType 2 /Domain [0 1] /C0 [0 0.1 0.9] /C1 [1 0.8 0] "
                "/N 1 >>")
    return triangle_dict(5, m, "/DeviceRGB", "/VerticesPerRow 4 " + function), m.bytes()


def patch_dict(type_, mesh, space):
    return ("/ShadingType %d /ColorSpace %s /BitsPerCoordinate %d /BitsPerComponent %d "
            "/BitsPerFlag %d /Decode %s" % (type_, space, mesh.bpc, mesh.bpcomp, mesh.bpf,
                                            numbers(mesh.decode)))


# The first patch: a curved quadrilateral at the lower left, its twelve boundary points in
# the order of a flag-0 patch: p(0,0) .. p(0,3) up its left side, p(1,3) .. p(3,3) along
# its top, p(3,2) .. p(3,0) down its right side, p(2,0), p(1,0) back along its bottom.
FIRST = [(2, 2), (1, 12), (4, 22), (2, 32), (10, 34), (20, 30), (30, 32), (32, 22), (29, 12),
         (32, 2), (20, 5), (10, 0)]
# Then patches that each share an edge with the one before: flag 2 continues from its
# right edge (lower right quarter), flag 3 from its top edge (upper right), flag 1 from
# its left edge (upper left).  Each lists the points read after the shared edge, p(1,3),
# p(2,3), p(3,3), p(3,2), p(3,1), p(3,0), p(2,0), p(1,0), and the colours of p(3,3) and
# p(3,0).  None folds over itself: where a patch does, which fold lies on top depends on
# how a renderer splits it.
FOLLOWING = [
    (2, [(42, 1), (52, 4), (62, 2), (60, 12), (63, 22), (61, 32), (52, 34), (42, 31)],
     [(0, 1, 1), (1, 0, 1)]),
    (3, [(31, 42), (28, 52), (32, 62), (42, 60), (52, 63), (62, 61), (60, 52), (63, 42)],
     [(1, 1, 1), (0.3, 0.3, 0.3)]),
    (1, [(20, 60), (10, 63), (2, 61), (4, 52), (1, 42), (2, 32), (10, 34), (20, 30)],
     [(0.5, 0, 0.5), (0, 0.5, 0)]),
]


def grid(boundary):
    """The sixteen points p(i,j) of a patch from its twelve boundary points."""
    order = [(0, 0), (0, 1), (0, 2), (0, 3), (1, 3), (2, 3), (3, 3), (3, 2), (3, 1), (3, 0),
             (2, 0), (1, 0)]
    return dict(zip(order, boundary))


def shared_edge(previous, flag):
    """The edge p(0,0) .. p(0,3) that a patch with this flag takes from the one before."""
    edges = {1: [(0, 3), (1, 3), (2, 3), (3, 3)], 2: [(3, 3), (3, 2), (3, 1), (3, 0)],
             3: [(3, 0), (2, 0), (1, 0), (0, 0)]}
    return [previous[k] for k in edges[flag]]


def tensor_interior(p):
    """Interior points p(1,1), p(1,2), p(2,2), p(2,1): the Coons ones moved a little, so
    that a tensor patch differs from the Coons patch of the same boundary."""
    def coons(a, b, c, d, e, f, g, h):
        return tuple((-4 * p[a][i] + 6 * (p[b][i] + p[c][i]) - 2 * (p[d][i] + p[e][i]) +
                      3 * (p[f][i] + p[g][i]) - p[h][i]) / 9 for i in range(2))
    p11 = coons((0, 0), (0, 1), (1, 0), (0, 3), (3, 0), (3, 1), (1, 3), (3, 3))
    p12 = coons((0, 3), (0, 2), (1, 3), (0, 0), (3, 3), (3, 2), (1, 0), (3, 0))
    p22 = coons((3, 3), (3, 2), (2, 3), (3, 0), (0, 3), (0, 2), (2, 0), (0, 0))
    p21 = coons((3, 0), (3, 1), (2, 0), (3, 3), (0, 0), (0, 1), (2, 3), (0, 3))
    return [(x + 3, y - 2) for x, y in (p11, p12, p22, p21)]


def patches(type_, bpc, following, cut=0):
    """The first patch and the first `following` of FOLLOWING; cut drops that many bytes
    from the end of the stream."""
    m = Mesh(bpc, 8, [0, SIZE, 0, SIZE, 0, 1, 0, 1, 0, 1], bpf=8)
    m.flag(0)
    for x, y in FIRST:
        m.point(x, y)
    previous = grid(FIRST)
    if type_ == 7:
        for x, y in tensor_interior(previous):
            m.point(x, y)
    for rgb in [(1, 0, 0), (0, 1, 0), (0, 0, 1), (1, 1, 0)]:
        m.color(*rgb)
    m.end()
    for flag, points, colors in FOLLOWING[:following]:
        m.flag(flag)
        for x, y in points:
            m.point(x, y)
        previous = grid(shared_edge(previous, flag) + points)
        if type_ == 7:
            for x, y in tensor_interior(previous):
                m.point(x, y)
        for rgb in colors:
            m.color(*rgb)
        m.end()
    data = m.bytes()
    return patch_dict(type_, m, "/DeviceRGB"), data[:len(data) - cut]


CASES = {
    "mesh_free_form": free_form_strip,
    "mesh_free_form_32bit": free_form_32bit,
    "mesh_lattice_function": lattice,
    "mesh_coons_shared_edges": lambda: patches(6, 16, 3),
    "mesh_coons_32bit": lambda: patches(6, 32, 1),
    "mesh_tensor_shared_edges": lambda: patches(7, 16, 3),
    # The stream ends inside the second patch: the first one is still painted, as the
    # stream that holds only the first patch paints it.
    "mesh_coons_truncated": lambda: patches(6, 16, 1, cut=5),
    "mesh_coons_first_patch": lambda: patches(6, 16, 0),
}


def main():
    for name, make in CASES.items():
        shading, data = make()
        with open(os.path.join(HERE, name + ".pdf"), "wb") as f:
            f.write(pdf(shading, data))


if __name__ == "__main__":
    main()
