#!/usr/bin/env python3
"""Writes tools/worldtool/worlds/game_ground.heights, the game world's land.

The land reaches from every road's terrain to the horizon on every sample map
(their maptool texts are read for their roads): near a road it lies a little
under the nearest road's height, so it meets the outer edges of the roads'
terrain grids on slopes too, and its triangles are then lowered wherever they
would rise through a road, a dock or a junction; away from the roads it follows the roads' heights smoothly and
rolls into low hills; under a bridge it falls into a gully, its floor well
under the water the game world lays there. Around the origin, where maps built
in the editor lay their roads at height 0, it stays under 0 as well.

    tools/worldtool/ground_layout.py > tools/worldtool/worlds/game_ground.heights
    tools/worldtool/ground_layout.py --water > tools/worldtool/worlds/game_water.mesh
    cmake --build build --target update_sample_worlds
"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
MAPS = [os.path.join(HERE, "..", "maptool", "maps", m + ".txt") for m in ("usa", "america", "region")]

STEP = 12500.0        # one cell, 125 m (map units are centimetres)
MARGIN = 150000.0     # land beyond the outermost road, 1.5 km
BELOW = 100.0         # under the road: the grids' noise reaches about this far down
REACH = 6000.0        # a road's grid and a prefab's yard reach this far out from its nodes
ORIGIN_FREE = 250000.0  # within 2.5 km of the origin the land stays under 0
SAMPLE = 2000.0       # roads are sampled every 20 m
SMOOTH = 300000.0     # heights away from roads are weighted over 3 km
BLEND = 35000.0       # the land eases from the roads' heights into the smooth ones by 350 m out
ACROSS = 900.0        # a road's half width and its shoulders, kept clear of the land


GULLY_DEPTH = 900.0   # under a bridge (a road in the bridge material) the land falls 9 m
BRIDGE_MATERIAL = 6
WATER_LINE = -450.0   # the gully's water (game_world.txt): its floor lies well under it
WATER_DEPTH = 250.0


def read_map(path, bridges):
    nodes, segments, points = [], [], []
    for raw in open(path):
        line = raw.split("#", 1)[0].split()
        if not line:
            continue
        if line[0] == "node":
            pos = dict(f.split("=", 1) for f in line[1:] if "=" in f)["pos"]
            nodes.append(tuple(float(v) for v in pos.split(",")))
        elif line[0] == "edge":
            fields = dict(f.split("=", 1) for f in line[2:] if "=" in f)
            ids = [int(v) for v in fields.get("nodes", "").split(",") if v]
            if line[1] == "prefab":
                points += ids
            elif len(ids) >= 2:
                segments.append((ids[0], ids[1]))
                if line[1] == "road" and fields.get("material") == str(BRIDGE_MATERIAL):
                    bridges.append((ids[0], ids[1]))
    samples = [nodes[i] for i in points]
    for a, b in segments:
        pa, pb = nodes[a], nodes[b]
        length = math.hypot(pb[0] - pa[0], pb[2] - pa[2])
        n = max(1, int(math.ceil(length / SAMPLE)))
        for k in range(n + 1):
            t = k / n
            samples.append(tuple(pa[a] + (pb[a] - pa[a]) * t for a in range(3)))
    return samples, [(nodes[a], nodes[b]) for a, b in bridges]


def gully(x, z, bridges):
    """How far the land falls under the bridges: deepest under a bridge's middle,
    back to nothing a cell before its ends and a kilometre and a half to its sides."""
    depth = 0.0
    for pa, pb in bridges:
        L = math.hypot(pb[0] - pa[0], pb[2] - pa[2])
        ux, uz = (pb[0] - pa[0]) / L, (pb[2] - pa[2]) / L
        cx, cz = (pa[0] + pb[0]) / 2, (pa[2] + pb[2]) / 2
        a = (x - cx) * ux + (z - cz) * uz
        b = abs(-(x - cx) * uz + (z - cz) * ux)
        half = L / 2 - STEP
        if half <= 0 or abs(a) >= half or b >= 150000.0:
            continue
        across = math.cos(math.pi / 2 * a / half) ** 2
        along = 1.0 if b <= 80000.0 else math.cos(math.pi / 2 * (b - 80000.0) / 70000.0) ** 2
        depth = max(depth, GULLY_DEPTH * across * along)
    return depth


def rolling(x, z):
    """Low hills of a few metres, a few kilometres across."""
    return (220.0 * math.sin(x / 91000.0 + 1.3) * math.sin(z / 77000.0 + 0.4) +
            110.0 * math.sin(x / 37000.0 + z / 53000.0) + 60.0 * math.cos(x / 19000.0 - z / 23000.0))


def land_at(grid, x0, z0, x, z):
    """The land's height at (x, z) on its triangles (a cell split from its +x
    corner to its +z corner), with the three vertices it lies between."""
    fx, fz = (x - x0) / STEP, (z - z0) / STEP
    i, j = int(math.floor(fx)), int(math.floor(fz))
    if not (0 <= i < len(grid[0]) - 1 and 0 <= j < len(grid) - 1):
        return None, ()
    u, v = fx - i, fz - j
    if u + v <= 1.0:
        a, b, c = (j, i), (j, i + 1), (j + 1, i)
        h = grid[j][i] + u * (grid[j][i + 1] - grid[j][i]) + v * (grid[j + 1][i] - grid[j][i])
        return h, (a, b, c)
    d, c, b = (j + 1, i + 1), (j + 1, i), (j, i + 1)
    h = grid[j + 1][i + 1] + (1 - u) * (grid[j + 1][i] - grid[j + 1][i + 1]) + (1 - v) * (grid[j][i + 1] - grid[j + 1][i + 1])
    return h, (d, c, b)


def keep_under_roads(grid, x0, z0, samples):
    """Lowers the triangles that would rise within BELOW of a road (its middle
    and either side of it), till none does: laid to the roads' heights, the land
    is under them on an even slope but can reach through them in a dip."""
    for _ in range(50):
        moved = False
        for s in samples:
            for dx, dz in ((0, 0), (ACROSS, 0), (-ACROSS, 0), (0, ACROSS), (0, -ACROSS)):
                h, tri = land_at(grid, x0, z0, s[0] + dx, s[2] + dz)
                if h is None or h <= s[1] - BELOW:
                    continue
                over = h - (s[1] - BELOW) + 1.0
                for j, i in tri:
                    grid[j][i] -= over
                moved = True
        if not moved:
            return
    sys.exit("ground_layout.py: the land could not be kept under the roads")


def main(water=False):
    samples, bridges = [], []
    for m in MAPS:
        s, b = read_map(m, [])
        samples += s
        bridges += b
    x0 = math.floor((min(s[0] for s in samples) - MARGIN) / STEP) * STEP
    x1 = math.ceil((max(s[0] for s in samples) + MARGIN) / STEP) * STEP
    z0 = math.floor((min(s[2] for s in samples) - MARGIN) / STEP) * STEP
    z1 = math.ceil((max(s[2] for s in samples) + MARGIN) / STEP) * STEP
    nx, nz = int((x1 - x0) / STEP), int((z1 - z0) / STEP)
    # Samples by bucket of one cell, for the nearest road, and by bucket of 1 km for the smooth heights.
    near, far = {}, {}
    for k, s in enumerate(samples):
        near.setdefault((int(math.floor(s[0] / STEP)), int(math.floor(s[2] / STEP))), []).append(s)
        if k % 10 == 0:
            far.setdefault((int(math.floor(s[0] / 100000.0)), int(math.floor(s[2] / 100000.0))), []).append(s)
    # Within a cell and a grid's reach of a road the land lies at the road's height.
    cap_reach = STEP + REACH
    grid = []
    for j in range(nz + 1):
        row = []
        z = z0 + j * STEP
        for i in range(nx + 1):
            x = x0 + i * STEP
            # The nearest road's height: a grid's outer edge lies at about its road's height.
            edge, dnear = None, 1e18
            ci, cj = int(math.floor(x / STEP)), int(math.floor(z / STEP))
            for di in range(-4, 4):
                for dj in range(-4, 4):
                    for s in near.get((ci + di, cj + dj), ()):
                        d2 = (s[0] - x) ** 2 + (s[2] - z) ** 2
                        if d2 < dnear:
                            edge, dnear = s[1], d2
            fi, fj = int(math.floor(x / 100000.0)), int(math.floor(z / 100000.0))
            wsum = hsum = 0.0
            dmin = 1e18
            for di in range(-3, 4):
                for dj in range(-3, 4):
                    for s in far.get((fi + di, fj + dj), ()):
                        d2 = (s[0] - x) ** 2 + (s[2] - z) ** 2
                        dmin = min(dmin, d2)
                        if d2 < SMOOTH * SMOOTH:
                            w = 1.0 / (d2 + 2.0e8)
                            wsum += w
                            hsum += w * s[1]
            h = hsum / wsum if wsum else 0.0
            # Hills grow with the distance from the nearest road, full from 600 m.
            d = math.sqrt(dmin) if dmin < 1e18 else 1e9
            h += rolling(x, z) * min(1.0, max(0.0, (d - 20000.0) / 40000.0)) - BELOW
            if edge is not None:
                # Laid to the grids' edges near a road, easing into the smooth heights further out.
                t = min(1.0, max(0.0, (math.sqrt(dnear) - cap_reach) / (BLEND - cap_reach)))
                h = h * t + (edge - BELOW) * (1.0 - t)
            if math.hypot(x, z) <= ORIGIN_FREE + cap_reach:
                h = min(h, -BELOW)
            dip = gully(x, z, bridges)
            h -= dip
            if dip > GULLY_DEPTH / 2:
                h = min(h, WATER_LINE - WATER_DEPTH)
            row.append(h)
        grid.append(row)
    keep_under_roads(grid, x0, z0, samples)
    grid = [[int(math.floor(h)) for h in row] for row in grid]
    if water:
        print_water(grid, x0, z0, bridges)
        return
    print("# The game world's land: %d x %d cells of %g m from %g,%g (written by "
          "tools/worldtool/ground_layout.py from the sample maps' roads)." % (nx, nz, STEP / 100, x0, z0))
    print("ground origin=%d,0,%d cells=%d,%d step=%d tile=4 material=0 color=255,255,255,255" % (x0, z0, nx, nz, STEP))
    for row in grid:
        print("heights " + ",".join(str(h) for h in row))


def print_water(grid, x0, z0, bridges):
    """The gully's water as a mesh of game_world.txt: along each row of the land
    from the gully's middle out to where the land rises through the water line
    (the game world draws its land behind everything, so the water must stop
    at its shores), closed where the middle rises out of it."""
    print("# The gully's water under each bridge (written by tools/worldtool/ground_layout.py --water).")
    print("mesh")
    print("part material=7 surface=6 color=255,255,255,255 collision=0")
    nz, nx = len(grid), len(grid[0])

    def shore(row, i, step):
        while 0 <= i + step < nx and row[i + step] < WATER_LINE:
            i += step
        if not 0 <= i + step < nx:
            return x0 + i * STEP
        a, b = row[i], row[i + step]
        return x0 + (i + step * (WATER_LINE - a) / (b - a)) * STEP

    vertices, triangles = [], []
    for pa, pb in bridges:
        ic = int(round(((pa[0] + pb[0]) / 2 - x0) / STEP))
        jc = int(round(((pa[2] + pb[2]) / 2 - z0) / STEP))
        wet = [j for j in range(nz) if grid[j][ic] < WATER_LINE]
        lo, hi = jc, jc
        while lo - 1 in wet:
            lo -= 1
        while hi + 1 in wet:
            hi += 1
        if jc not in wet:
            continue
        xc = x0 + ic * STEP

        def end_z(j, out):
            a, b = grid[j][ic], grid[j + out][ic] if 0 <= j + out < nz else 0
            return z0 + (j + out * (WATER_LINE - a) / (b - a)) * STEP

        first = len(vertices)
        vertices.append((xc, end_z(lo, -1)))
        for j in range(lo, hi + 1):
            z = z0 + j * STEP
            vertices += [(shore(grid[j], ic, -1), z), (shore(grid[j], ic, 1), z)]
        vertices.append((xc, end_z(hi, 1)))
        rows = hi - lo + 1
        left = lambda k: first + 1 + 2 * k
        # Wound as the world text's other floors: facing up.
        triangles.append((first, left(0), left(0) + 1))
        for k in range(rows - 1):
            triangles += [(left(k), left(k + 1) + 1, left(k) + 1), (left(k), left(k + 1), left(k + 1) + 1)]
        triangles.append((left(rows - 1), first + 2 * rows + 1, left(rows - 1) + 1))
    for x, z in vertices:
        print("vertex p=%d,%d,%d n=0,1,0 uv0=%g,%g" % (round(x), WATER_LINE, round(z), round(x / 1000.0, 2),
                                                       round(z / 1000.0, 2)))
    for t in triangles:
        print("triangle %d,%d,%d" % t)


if __name__ == "__main__":
    main(water="--water" in sys.argv[1:])
