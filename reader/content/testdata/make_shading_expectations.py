#!/usr/bin/python3
"""Writes shading_expectations.inc: mesh shading streams packed here bit by bit, with the
vertices, triangles and patches they should read as (decoded, strips and edge flags
followed, Coons interiors computed), and blend_expectations.inc: the result of every
blend mode on a table of colour pairs.  Run: ./make_shading_expectations.py"""
import math
import random

random.seed(11)


class Packer:
    def __init__(self):
        self.acc, self.n, self.data = 0, 0, bytearray()

    def put(self, bits, v):
        for i in reversed(range(bits)):
            self.acc = (self.acc << 1) | ((v >> i) & 1)
            self.n += 1
            if self.n == 8:
                self.data.append(self.acc)
                self.acc, self.n = 0, 0

    def align(self):
        while self.n:
            self.put(1, 0)


def comp(cmin, cmax, bits, v):
    return math.trunc((cmin + (cmax - cmin) / ((1 << bits) - 1) * v) * 65536)


def coord(lo, hi, bits, v):
    return lo + (hi - lo) / (2.0 ** bits - 1) * v


def cstr(s):
    return '"' + s + '"'


def hexstr(b):
    return '"' + ''.join('\\x%02x' % c for c in b) + '"'


def triangle_case(name, type_, bpc, bpcomp, bpf_or_row, decode, flags, nverts, cut=0):
    p = Packer()
    verts, flags_used = [], []
    ncomps = (len(decode) - 4) // 2
    for k in range(nverts):
        if type_ == 4:
            p.put(bpf_or_row, flags[k])
        vx, vy = random.randint(0, 2 ** bpc - 1), random.randint(0, 2 ** bpc - 1)
        p.put(bpc, vx)
        p.put(bpc, vy)
        cs = []
        for i in range(ncomps):
            v = random.randint(0, 2 ** bpcomp - 1)
            p.put(bpcomp, v)
            cs.append(comp(decode[4 + 2 * i], decode[5 + 2 * i], bpcomp, v))
        p.align()
        verts.append((coord(decode[0], decode[1], bpc, vx), coord(decode[2], decode[3], bpc, vy), cs))
    data = bytes(p.data[:len(p.data) - cut])
    if cut:
        verts = verts[:-1]
    tris = []
    if type_ == 4:
        state = 0
        for i in range(len(verts)):
            f = flags[i]
            if state < 2:
                state += 1
            elif state == 2:
                tris.append((i - 2, i - 1, i))
                state = 3
            elif f == 0:
                state = 1
            else:
                a, b, c = tris[-1]
                tris.append((b, c, i) if f == 1 else (a, c, i))
    else:
        r = bpf_or_row
        rows = len(verts) // r
        for i in range(rows - 1):
            for j in range(r - 1):
                tris.append((i * r + j, i * r + j + 1, (i + 1) * r + j))
                tris.append((i * r + j + 1, (i + 1) * r + j, (i + 1) * r + j + 1))
    key = 'BitsPerFlag' if type_ == 4 else 'VerticesPerRow'
    d = '/ShadingType %d /ColorSpace /DeviceRGB /BitsPerCoordinate %d /BitsPerComponent %d /%s %d /Decode [%s]' % (
        type_, bpc, bpcomp, key, bpf_or_row, ' '.join(repr(x) for x in decode))
    out = '    {%s, %s, std::string(%s, %d),\n     {' % (cstr(name), cstr(d), hexstr(data), len(data))
    out += ', '.join('{%r, %r, {%s}}' % (x, y, ', '.join(map(str, c))) for x, y, c in verts)
    out += '},\n     {' + ', '.join('{%d, %d, %d}' % t for t in tris) + '}},\n'
    return out


BOUNDARY = [(0, 0), (0, 1), (0, 2), (0, 3), (1, 3), (2, 3), (3, 3), (3, 2), (3, 1), (3, 0), (2, 0), (1, 0)]
INTERIOR = [(1, 1), (1, 2), (2, 2), (2, 1)]
SHARED = {1: [(0, 3), (1, 3), (2, 3), (3, 3)], 2: [(3, 3), (3, 2), (3, 1), (3, 0)], 3: [(3, 0), (2, 0), (1, 0), (0, 0)]}
# Corner colour slots: 0 = p(0,0), 1 = p(0,3), 2 = p(3,3), 3 = p(3,0).
SHARED_COLORS = {1: (1, 2), 2: (2, 3), 3: (3, 0)}


def coons(p):
    q = lambda i, j: p[(i, j)]
    n = 1.0 / 9
    p[(1, 1)] = (-4 * q(0, 0) + 6 * (q(0, 1) + q(1, 0)) - 2 * (q(0, 3) + q(3, 0)) + 3 * (q(3, 1) + q(1, 3)) - q(3, 3)) * n
    p[(1, 2)] = (-4 * q(0, 3) + 6 * (q(0, 2) + q(1, 3)) - 2 * (q(0, 0) + q(3, 3)) + 3 * (q(3, 2) + q(1, 0)) - q(3, 0)) * n
    p[(2, 1)] = (-4 * q(3, 0) + 6 * (q(3, 1) + q(2, 0)) - 2 * (q(3, 3) + q(0, 0)) + 3 * (q(0, 1) + q(2, 3)) - q(0, 3)) * n
    p[(2, 2)] = (-4 * q(3, 3) + 6 * (q(3, 2) + q(2, 3)) - 2 * (q(3, 0) + q(0, 3)) + 3 * (q(0, 2) + q(2, 0)) - q(0, 0)) * n


def patch_case(name, type_, bpc, bpcomp, bpf, decode, flags, cut=0):
    p = Packer()
    ncomps = (len(decode) - 4) // 2
    patches = []
    for f in flags:
        p.put(bpf, f)
        xs, ys, cols = {}, {}, [None] * 4
        if f:
            px, py, pc = patches[-1]
            for k, src in enumerate(SHARED[f]):
                xs[(0, k)], ys[(0, k)] = px[src], py[src]
            cols[0], cols[1] = pc[SHARED_COLORS[f][0]], pc[SHARED_COLORS[f][1]]
        points = (BOUNDARY if not f else BOUNDARY[4:]) + (INTERIOR if type_ == 7 else [])
        for pt in points:
            vx, vy = random.randint(0, 2 ** bpc - 1), random.randint(0, 2 ** bpc - 1)
            p.put(bpc, vx)
            p.put(bpc, vy)
            xs[pt], ys[pt] = coord(decode[0], decode[1], bpc, vx), coord(decode[2], decode[3], bpc, vy)
        for slot in ([0, 1, 2, 3] if not f else [2, 3]):
            cs = []
            for i in range(ncomps):
                v = random.randint(0, 2 ** bpcomp - 1)
                p.put(bpcomp, v)
                cs.append(comp(decode[4 + 2 * i], decode[5 + 2 * i], bpcomp, v))
            cols[slot] = cs
        p.align()
        patches.append((xs, ys, cols))
    data = bytes(p.data[:len(p.data) - cut])
    if cut:
        patches = patches[:-1]
    if type_ == 6:
        for xs, ys, _ in patches:
            coons(xs)
            coons(ys)
    d = '/ShadingType %d /ColorSpace /DeviceRGB /BitsPerCoordinate %d /BitsPerComponent %d /BitsPerFlag %d /Decode [%s]' % (
        type_, bpc, bpcomp, bpf, ' '.join(repr(x) for x in decode))
    out = '    {%s, %s, std::string(%s, %d),\n     {' % (cstr(name), cstr(d), hexstr(data), len(data))
    items = []
    for xs, ys, cols in patches:
        pts = ', '.join('%r' % xs[(i, j)] for i in range(4) for j in range(4))
        pts += ', ' + ', '.join('%r' % ys[(i, j)] for i in range(4) for j in range(4))
        cs = ', '.join('{%s}' % ', '.join(map(str, c)) for c in cols)
        items.append('{{%s}, {%s}}' % (pts, cs))
    out += ',\n      '.join(items) + '}},\n'
    return out


def blend_table():
    def lum(r, g, b):
        return math.trunc(0.11 * b + 0.59 * g + 0.3 * r)

    def div(a, b):
        q = abs(a) // abs(b)
        return q if (a >= 0) == (b > 0) else -q

    def clip(c):
        l = lum(*c)
        n, x = min(c), max(c)
        if n < 0:
            c = [l + div((v - l) * l, l - n) for v in c]
        elif x > 255:
            c = [l + div((v - l) * (255 - l), x - l) for v in c]
        return [v & 0xFF for v in c]

    def setlum(c, l):
        d = l - lum(*c)
        return clip([v + d for v in c])

    def setsat(c, s):
        order = sorted(range(3), key=lambda i: c[i])
        lo, mid, hi = order
        out = [0, 0, 0]
        if c[hi] > c[lo]:
            out[mid] = div((c[mid] - c[lo]) * s, c[hi] - c[lo])
            out[hi] = s
        return out

    sat = lambda c: max(c) - min(c)

    def sep(f):
        return lambda S, D: [f(s, d) & 0xFF for s, d in zip(S, D)]

    def softlight(s, d):
        if s < 128:
            return d - div((255 - 2 * s) * (255 - d) * d, 65025)
        if d < 64:
            e = div((div((16 * d - 3060) * d, 255) + 1020) * d, 255)
        else:
            e = int(math.sqrt(255.0 * d))
        return d + div((2 * s - 255) * (e - d), 255)

    modes = [
        sep(lambda s, d: s * d // 255),
        sep(lambda s, d: s + d - s * d // 255),
        sep(lambda s, d: 2 * s * d // 255 if d < 128 else 255 - div(2 * (255 - s) * (255 - d), 255)),
        sep(min),
        sep(max),
        sep(lambda s, d: 255 if s == 255 else min(255, d * 255 // (255 - s))),
        sep(lambda s, d: 0 if s == 0 else (0 if (255 - d) * 255 // s > 255 else 255 - (255 - d) * 255 // s)),
        sep(lambda s, d: 2 * s * d // 255 if s < 128 else 255 - div(2 * (255 - s) * (255 - d), 255)),
        sep(softlight),
        sep(lambda s, d: abs(d - s)),
        sep(lambda s, d: s + d - 2 * s * d // 255),
        lambda S, D: setlum(setsat(S, sat(D)), lum(*D)),
        lambda S, D: setlum(setsat(D, sat(S)), lum(*D)),
        lambda S, D: setlum(list(S), lum(*D)),
        lambda S, D: setlum(list(D), lum(*S)),
    ]
    pairs = [((255, 0, 0), (0, 0, 255)), ((0, 0, 0), (255, 255, 255)), ((128, 128, 128), (128, 100, 10)),
             ((255, 255, 255), (0, 64, 63)), ((254, 1, 127), (1, 254, 128)), ((10, 10, 10), (10, 10, 10))]
    for _ in range(20):
        pairs.append((tuple(random.randint(0, 255) for _ in range(3)), tuple(random.randint(0, 255) for _ in range(3))))
    out = 'const BlendCase kBlendCases[] = {\n'
    for S, D in pairs:
        res = [modes[m](S, D) for m in range(15)]
        out += '    {{%d, %d, %d}, {%d, %d, %d},\n     {%s}},\n' % (
            S + D + (', '.join('{%d, %d, %d}' % tuple(r) for r in res),))
    return out + '};\n'


def main():
    out = ['// Written by make_shading_expectations.py; do not edit.\n']
    out.append('const TriangleMeshCase kTriangleMeshCases[] = {\n')
    out.append(triangle_case('free_form_flags', 4, 16, 12, 2, [0, 100, -50, 50, 0, 1, 0, 1, 0, 1],
                             [0, 0, 0, 1, 2, 0, 0, 0], 8))
    out.append(triangle_case('free_form_cut', 4, 8, 8, 8, [0, 1, 0, 1, 0, 1, 0, 1, 0, 1], [0, 0, 0, 2, 1], 5, cut=2))
    out.append(triangle_case('lattice_32bit', 5, 32, 4, 3, [-10, 10, 0, 1000, 0, 1, 1, 0, 0.5, 0.25], [], 7))
    out.append(triangle_case('lattice_odd_bits', 5, 7, 3, 2, [0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 9], [], 6))
    out.append('};\n\n')
    out.append('const PatchMeshCase kPatchMeshCases[] = {\n')
    out.append(patch_case('coons_flags', 6, 8, 8, 8, [0, 255, 0, 255, 0, 1, 0, 1, 0, 1], [0, 1, 2, 3, 1]))
    out.append(patch_case('coons_cut', 6, 16, 5, 2, [-1, 1, -2, 2, 0, 1, 0, 1, 0, 1], [0, 2, 3], cut=3))
    out.append(patch_case('tensor_flags', 7, 12, 16, 4, [0, 10, 0, 10, 0, 1, 0, 1, 0, 1], [0, 3, 1]))
    out.append('};\n\n')
    open('shading_expectations.inc', 'w').write(''.join(out))
    open('blend_expectations.inc', 'w').write(out[0] + blend_table())


if __name__ == "__main__":
    main()
