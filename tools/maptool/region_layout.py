#!/usr/bin/env python3
"""Writes tools/maptool/maps/region.txt, the career region, from its plan.

The plan below names cities, prefabs and roads in metres; this script lays
the roads' nodes along smooth curves (a node every few hundred metres, its
direction the curve's tangent, hills as a height profile), numbers nodes,
edges and items, and prints the maptool text. What the editor's save computes
(the route plans of its compiler, the in-city and no-traffic flags) comes
from the editor itself: build the map, open it in the editor and save it with
route plans, dump that save and give the dump to this script:

    tools/maptool/region_layout.py > tools/maptool/maps/region.txt
    cmake --build build --target update_sample_maps
    build/bin/kolvar --gfx rec -project DIR --exec "edit region" \\
        --input tests/e2e/journey/save_routes.input
    build/bin/maptool dump DIR/usr/maps/region.mbd /tmp/region.dump
    tools/maptool/region_layout.py /tmp/region.dump > tools/maptool/maps/region.txt
"""
import math
import os
import sys

CM = 100.0  # map units per metre

# ---- the prefabs: node positions and outward directions in prefab space (cm) ----
PREFABS = {
    # look: (name, [(pos, dir)], footprint (xmin, xmax, zmin, zmax) in cm)
    0: ("dock", [((0, 0, 0), (0, 0, -1))], (-2550, 2550, -2000, 3550)),
    1: ("t junction", [((-2000, 0, 0), (-1, 0, 0)), ((2000, 0, 0), (1, 0, 0)), ((0, 0, 2000), (0, 0, 1))],
        (-4000, 4000, -4000, 4000)),
    2: ("crossing", [((-2000, 0, 0), (-1, 0, 0)), ((2000, 0, 0), (1, 0, 0)), ((0, 0, -2000), (0, 0, -1)),
                     ((0, 0, 2000), (0, 0, 1))], (-4000, 4000, -4000, 4000)),
    3: ("gas station", [((-2500, 0, 0), (-1, 0, 0)), ((2500, 0, 0), (1, 0, 0))], (-4500, 4500, -2500, 4500)),
    4: ("junction", [((-2000, 0, 0), (-1, 0, 0)), ((2000, 0, 0), (1, 0, 0)), ((0, 0, 2000), (0, 0, 1))],
        (-4000, 4000, -4000, 4000)),
    5: ("weigh station", [((-3000, 0, 0), (-1, 0, 0)), ((3000, 0, 0), (1, 0, 0))], (-5000, 5000, -2500, 4000)),
    7: ("dealer", [((0, 0, 0), (0, 0, -1))], (-1100, 1100, -100, 2100)),
    9: ("dock_small", [((0, 0, 0), (-1, 0, 0)), ((1000, 0, 0), (1, 0, 0))], (-2000, 3000, -2000, 4500)),
    10: ("dock_line", [((0, 0, 0), (0, 0, -1))], (-2550, 2550, -2000, 6050)),
    11: ("dock_deep", [((0, 0, 0), (0, 0, -1))], (-2550, 2550, -2000, 6050)),
}


def rot(v, deg):
    """The prefab's turn about Y as the game places it."""
    a = math.radians(deg)
    c, s = round(math.cos(a), 12), round(math.sin(a), 12)
    x, y, z = v
    return (x * c + z * s, y, -x * s + z * c)


def add(a, b):
    return tuple(p + q for p, q in zip(a, b))


def sub(a, b):
    return tuple(p - q for p, q in zip(a, b))


def mul(a, k):
    return tuple(p * k for p in a)


def norm(a):
    n = math.sqrt(sum(p * p for p in a))
    return tuple(p / n for p in a)


def length(a):
    return math.sqrt(sum(p * p for p in a))


def num(v):
    r = round(v)
    return str(int(r)) if abs(v - r) < 1e-6 else ("%.4f" % v).rstrip("0").rstrip(".")


def vec(v):
    return ",".join(num(p) for p in v)


class Map:
    def __init__(self):
        self.nodes = []  # dicts: pos, dir, back, fwd, comment
        self.edges = []  # [kind, fields, comment, node list]
        self.items = []
        self.lines_before = []
        self.road_metres = 0.0
        self.components = 99999

    def node(self, pos, d, comment=""):
        self.nodes.append({"pos": pos, "dir": norm(d), "back": -1, "fwd": -1, "comment": comment})
        return len(self.nodes) - 1

    def edge(self, kind, nodes, fields, comment=""):
        self.edges.append([kind, nodes, fields, comment])
        return len(self.edges) - 1

    # A prefab edge centred at c (metres), turned deg about Y: its node slots,
    # each a node pointing out of the prefab until a road ends there.
    def prefab(self, look, c, deg, fields="", comment="", bounds=True):
        name, nodes, (x0, x1, z0, z1) = PREFABS[look]
        centre = mul(c, CM)
        slots = []
        e = len(self.edges)
        for pos, d in nodes:
            n = self.node(add(centre, rot(pos, deg)), rot(d, deg))
            self.nodes[n]["back"] = e
            slots.append(n)
        f = "look=%d rot_y=%d %s" % (look, deg, fields) if deg else "look=%d %s" % (look, fields)
        if bounds:
            corners = [add(centre, rot((x, 0, z), deg)) for x in (x0, x1) for z in (z0, z1)]
            f += " bounds=" + bounds5(corners)
        self.edge("prefab", slots, f.strip(), comment or name)
        return slots

    # A road from node a to node b along a smooth curve through the waypoints
    # (metres), a node every `step` metres; hills: (height m, bumps).
    def road(self, a, b, style, via=(), step=600.0, hills=(0.0, 0), bridge=-1, comment=""):
        na, nb = self.nodes[a], self.nodes[b]
        start, end = na["pos"], nb["pos"]
        # Leaving a prefab's node along its direction; entering one against it.
        da = na["dir"]
        db = mul(nb["dir"], -1) if nb["fwd"] < 0 and nb["back"] >= 0 else nb["dir"]
        pts = [start] + [mul(p, CM) for p in via] + [end]
        tans = [da]
        for i in range(1, len(pts) - 1):
            tans.append(norm(sub(pts[i + 1], pts[i - 1])))
        tans.append(db)
        # Sample each leg as a cubic Hermite curve, tangents as long as the leg.
        samples = [(start, da)]
        for i in range(len(pts) - 1):
            p0, p1 = pts[i], pts[i + 1]
            L = length(sub(p1, p0))
            m0, m1 = mul(tans[i], L), mul(tans[i + 1], L)
            n = max(1, int(math.ceil(L / (step * CM))))
            for k in range(1, n + 1):
                t = k / n
                h00, h10, h01, h11 = 2 * t**3 - 3 * t**2 + 1, t**3 - 2 * t**2 + t, -2 * t**3 + 3 * t**2, t**3 - t**2
                p = add(add(mul(p0, h00), mul(m0, h10)), add(mul(p1, h01), mul(m1, h11)))
                d00, d10, d01, d11 = 6 * t**2 - 6 * t, 3 * t**2 - 4 * t + 1, -6 * t**2 + 6 * t, 3 * t**2 - 2 * t
                d = add(add(mul(p0, d00), mul(m0, d10)), add(mul(p1, d01), mul(m1, d11)))
                samples.append((p, norm(d)))
        # The height profile over the distance along the road.
        run = [0.0]
        for i in range(1, len(samples)):
            run.append(run[-1] + length(sub(samples[i][0], samples[i - 1][0])))
        total = run[-1]
        hm, bumps = hills
        chain = [a]
        for i in range(1, len(samples) - 1):
            p, d = samples[i]
            s = run[i] / total
            y = hm * CM * math.sin(math.pi * bumps * s) * math.sin(math.pi * s) if bumps else 0.0
            dy = (hm * CM * math.pi * (bumps * math.cos(math.pi * bumps * s) * math.sin(math.pi * s) +
                                       math.sin(math.pi * bumps * s) * math.cos(math.pi * s)) / total) if bumps else 0.0
            flat = norm((d[0], 0.0, d[2]))
            chain.append(self.node((round(p[0]), round(y), round(p[2])), (flat[0], dy, flat[2])))
        chain.append(b)
        self.components += 1
        look, material, flags, right, left = STYLES[style]
        first = len(self.edges)
        for i in range(len(chain) - 1):
            u, v = chain[i], chain[i + 1]
            e = len(self.edges)
            # The bridge leg: the same look in the bridge's material, railings and no grids.
            _, mat, _, r, l = STYLES["bridge"] if i == bridge else (look, material, flags, right, left)
            f = "look=%d material=%d" % (look, mat)
            if flags:
                f += " flags=0x%X" % flags
            f += " component=%d\n  right=%s left=%s" % (self.components, r, l)
            self.edge("road", [u, v], f, comment if i == 0 else ("the bridge over the gully" if i == bridge else ""))
            self.road_metres += length(sub(self.nodes[v]["pos"], self.nodes[u]["pos"])) / CM
            self.link(u, e, start=True)
            self.link(v, e, start=False)
        return first, len(self.edges) - 1

    def link(self, n, e, start):
        node = self.nodes[n]
        if start:
            if node["fwd"] >= 0:
                raise SystemExit("node %d already leads on" % n)
            node["fwd"] = e
        else:
            if node["back"] >= 0 and node["fwd"] < 0:
                # A prefab's node: the road comes in, the prefab lies ahead.
                node["fwd"] = node["back"]
                node["dir"] = mul(node["dir"], -1)
            elif node["back"] >= 0:
                raise SystemExit("node %d already has a way in" % n)
            node["back"] = e

    def item(self, line):
        self.items.append(line)


def bounds5(points):
    lo = [float("inf")] * 5
    hi = [float("-inf")] * 5
    for x, _, z in points:
        for y in (-2000, 2000):
            v = (x, y, z, (z + x) * 0.5, (x - z) * 0.5)
            for i in range(5):
                lo[i] = min(lo[i], v[i])
                hi[i] = max(hi[i], v[i])
    return ",".join(num(round(p)) for p in lo + hi)


# look, material, flags, right side, left side (the SIDE fields of map_text.h)
STYLES = {
    # A divided highway: flat verges with grass and trees.
    "highway": (1, 7, 0, "-1,0,-1,0,0,0,8,0,1,1,0,0", "-1,0,-1,0,0,1,8,0,1,0,0,0"),
    # A country road over hills, trees on both sides.
    "country": (0, 1, 0, "-1,0,-1,0,0,0,8,1,1,1,0,0", "-1,0,-1,0,0,1,8,1,1,0,0,0"),
    # A bridge: guard rails on both sides and no terrain grid (the land dips under it).
    "bridge": (1, 6, 0, "0,0,-1,0,0,0,0,0,1,-1,0,0", "0,0,-1,0,0,0,0,0,1,-1,0,0"),
    # A two-lane city street with street lamps on its right.
    "city": (2, 5, 0x880000, "-1,0,0,700,2500,0,4,0,1,-1,0,0", "-1,0,-1,0,0,0,4,0,1,-1,0,0"),
}

# Companies: 0 Springfield Freight, 1 Riverton Mills, 2 Sawmill, 3 Factory, 4 Lakeside Depot.
FREIGHT, MILLS, SAWMILL, FACTORY, DEPOT = range(5)
CITY_NAMES = ["Springfield", "Riverton", "Stonebridge", "Timber Falls", "Valley Oaks", "Westport"]


def build():
    m = Map()
    docks = []

    def dock(look, at, deg, city, company, note):
        slots = m.prefab(look, at, deg, "material=%d company=%d dock=%d" % (city, company, len(docks)),
                         "dock %d: %s in %s" % (len(docks), note, CITY_NAMES[city]))
        docks.append(slots[0])
        return slots

    # A junction with traffic lights (look 1; look 4 has none and turns into
    # road works now and then), its arms by compass: turned 0 it opens west,
    # east and north, turned 180 east, west and south.
    def tee(at, deg, note, look=1):
        lights = " lights=0,0,0,-1 use_lights=1" if look == 1 else ""
        slots = m.prefab(look, at, deg, "flags=0xA%s\n  slot0=0x106,0,1,-1 slot1=0x106,0,1,1 slot2=0x106,1,1,-1" % lights,
                         note)
        names = {0: "WEN", 180: "EWS"}[deg]
        return dict(zip(names, slots))

    # Each city: a street along x through a junction, its side road to
    # junctions whose arms lead to docks and out of town. A dock's mouth
    # faces the street that ends in it.
    # City 0, Springfield, around (0, 0): dock 0 at the street's west end
    # (its trailer rows in line west of it, as on "america"), so that the
    # truck, started just east of it, backs straight onto a trailer.
    d0 = dock(10, (0, 0, 0), 270, 0, FREIGHT, "Springfield Freight, rows in line")
    t0 = tee((80, 0, 0), 0, "Springfield's junction")
    m.road(d0[0], t0["W"], "city", comment="Springfield's main street")
    x0 = tee((80, 0, 320), 180, "Springfield's north junction")
    m.road(t0["N"], x0["S"], "city")
    dw = dock(0, (-120, 0, 320), 270, 0, DEPOT, "Lakeside Depot")
    m.road(x0["W"], dw[0], "city")
    y0 = tee((300, 0, 320), 0, "Springfield's east junction")
    m.road(x0["E"], y0["W"], "city")
    de = dock(0, (500, 0, 320), 90, 0, SAWMILL, "Sawmill")
    m.road(y0["E"], de[0], "city")

    # City 1, Riverton, around (11000, 0): the highway from Springfield runs
    # straight through its junction into Riverton Mills' deep dock, the only
    # dock that takes steel and electronics.
    t1 = tee((11000, 0, 0), 0, "Riverton's junction")
    m.road(t0["E"], t1["W"], "highway", step=600, bridge=4,
           comment="the highway Springfield - Riverton, straight east, on a bridge over a gully at 2.4 km")
    d1 = dock(11, (11080, 0, 0), 90, 1, MILLS, "Riverton Mills, the deep dock")
    m.road(t1["E"], d1[0], "city")
    x1 = tee((11000, 0, 320), 180, "Riverton's north junction")
    m.road(t1["N"], x1["S"], "city")
    d1w = dock(0, (10800, 0, 320), 270, 1, FACTORY, "Factory")
    m.road(x1["W"], d1w[0], "city")
    y1 = tee((11220, 0, 320), 0, "Riverton's east junction")
    m.road(x1["E"], y1["W"], "city")

    # City 2, Stonebridge, around (24000, 5000): a small dock on its east
    # street and a dock at that street's end.
    t2 = tee((24000, 0, 5000), 0, "Stonebridge's junction")
    ws = m.prefab(5, (17500, 0, 2600), 0, "flags=0xA", "the weigh station on the highway to Stonebridge")
    m.road(y1["E"], ws[0], "highway", via=[(14000, 0, 700)], comment="the highway Riverton - Stonebridge")
    m.road(ws[1], t2["W"], "highway", via=[(21000, 0, 3600)])
    small = dock(9, (24100, 0, 5000), 0, 2, FREIGHT, "Springfield Freight's small yard on the street")
    m.road(t2["E"], small[0], "city")
    w2 = tee((24300, 0, 5000), 0, "Stonebridge's east junction")
    m.road(small[1], w2["W"], "city")
    d2e = dock(0, (24500, 0, 5000), 90, 2, DEPOT, "Lakeside Depot")
    m.road(w2["E"], d2e[0], "city")
    # A side street ends in a junction without turn arrows, which turns into
    # road works now and then; no route needs it.
    works = tee((24300, 0, 5170), 180, "Stonebridge's side junction (road works now and then)", look=4)
    m.road(w2["N"], works["S"], "city")
    x2 = tee((24000, 0, 5320), 180, "Stonebridge's north junction")
    m.road(t2["N"], x2["S"], "city")
    y2 = tee((24220, 0, 5320), 0, "Stonebridge's east junction")
    m.road(x2["E"], y2["W"], "city")
    d2n = dock(0, (24220, 0, 5520), 0, 2, SAWMILL, "Sawmill")
    m.road(y2["N"], d2n[0], "city")

    # City 3, Timber Falls, around (-2000, 15000), up the hills north of Springfield.
    x3 = tee((-2000, 0, 15000), 180, "Timber Falls' junction")
    gas = m.prefab(3, (-900, 0, 7000), 270, "flags=0xA", "the gas station on the hill road")
    m.road(y0["N"], gas[0], "country", via=[(300, 0, 3500)], hills=(12, 2), comment="the hill road Springfield - Timber Falls")
    m.road(gas[1], x3["S"], "country", via=[(-2600, 0, 11000)], hills=(15, 3))
    d3w = dock(0, (-2200, 0, 15000), 270, 3, FACTORY, "Factory")
    m.road(x3["W"], d3w[0], "city")
    y3 = tee((-1780, 0, 15000), 0, "Timber Falls' east junction")
    m.road(x3["E"], y3["W"], "city")
    d3n = dock(0, (-1780, 0, 15200), 0, 3, DEPOT, "Lakeside Depot")
    m.road(y3["N"], d3n[0], "city")

    # City 4, Valley Oaks, around (12000, 17000), where three roads meet.
    x4 = tee((12000, 0, 17000), 180, "Valley Oaks's junction")
    m.road(y3["E"], x4["W"], "country", via=[(5000, 0, 17500)], hills=(10, 3), comment="the road Timber Falls - Valley Oaks")
    m.road(y1["N"], x4["S"], "country", via=[(12700, 0, 6000), (11200, 0, 11500)], hills=(14, 4),
           comment="the road Riverton - Valley Oaks, through the valley")
    y4 = tee((12220, 0, 17000), 0, "Valley Oaks's east junction")
    m.road(x4["E"], y4["W"], "city")
    z4 = tee((12220, 0, 17320), 180, "Valley Oaks's north junction")
    m.road(y4["N"], z4["S"], "city")
    d4w = dock(0, (12020, 0, 17320), 270, 4, SAWMILL, "Sawmill")
    m.road(z4["W"], d4w[0], "city")
    q4 = tee((12440, 0, 17320), 0, "Valley Oaks's north-east junction")
    m.road(z4["E"], q4["W"], "city")
    d4n = dock(0, (12440, 0, 17520), 0, 4, FACTORY, "Factory")
    m.road(q4["N"], d4n[0], "city")
    m.road(y4["E"], x2["W"], "country", via=[(16000, 0, 15000), (20000, 0, 7500)], hills=(12, 3),
           comment="the road Valley Oaks - Stonebridge")

    # City 5, Westport, around (30000, 18000).
    x5 = tee((30000, 0, 18000), 180, "Westport's junction")
    m.road(y2["E"], x5["S"], "highway", via=[(28500, 0, 8000), (30000, 0, 13000)], comment="the highway Stonebridge - Westport")
    m.road(q4["E"], x5["W"], "country", via=[(17000, 0, 18800), (24000, 0, 19800)], hills=(10, 4),
           comment="the road Valley Oaks - Westport")
    y5 = tee((30220, 0, 18000), 0, "Westport's east junction")
    m.road(x5["E"], y5["W"], "city")
    d5e = dock(0, (30420, 0, 18000), 90, 5, FREIGHT, "Springfield Freight")
    m.road(y5["E"], d5e[0], "city")
    d5n = dock(0, (30220, 0, 18200), 0, 5, DEPOT, "Lakeside Depot")
    m.road(y5["N"], d5n[0], "city")

    # The dealers' yards, each at its Dealer item beside a road, the lot reaching away from it.
    for at in ((400, 0, -6), (10600, 0, -6), (12110, 0, 16994)):
        m.prefab(7, at, 180, comment="a dealer's yard")
    # A row of buildings south of each city's street.
    for cx, cz in ((0, 0), (11000, 0), (24000, 5000), (-2000, 15000), (12000, 17000), (30000, 18000)):
        corners = [m.node(mul((cx + x, 0, cz + z), CM), (1, 0, 0)) for x, z in ((150, -35), (550, -35), (150, -60), (550, -60))]
        m.edge("buildings", corners, "look=0 seed=%d" % (len(m.edges) % 97), "a row of buildings")
    # The bridge's piers, one under the deck every 97 m across the gully's
    # water, their cap beams just under the road.
    for x in (2580, 2677, 2774):
        pier = m.node((x * CM, -30, 0), (1, 0, 0))
        m.edge("model", [pier], "look=3", "a pier under the bridge")
    return m, docks


def city_item(idx, centre, start, heading):
    return "item city p0=%s p1=%s params=70000,70000,%d,%d,2,0,0,0" % (vec(mul(centre, CM)), vec(mul(start, CM)),
                                                                       heading, idx)


def editor_fields(path):
    """Node flags, edge flags, route lines: what the editor's save computes."""
    nodes, edges, routes = [], [], []
    for line in open(path):
        w = line.split()
        if not w:
            continue
        if w[0] == "node":
            nodes.append(next(x[6:] for x in w if x.startswith("flags=")))
        elif w[0] == "edge":
            edges.append(next(x[6:] for x in w if x.startswith("flags=")))
        elif w[0] in ("dock", "route"):
            routes.append(line.rstrip("\n"))
    return nodes, edges, routes


def main():
    m, docks = build()
    node_flags, edge_flags, routes = [], [], []
    if len(sys.argv) > 1:
        node_flags, edge_flags, routes = editor_fields(sys.argv[1])
        if len(node_flags) != len(m.nodes) or len(edge_flags) != len(m.edges):
            raise SystemExit("%s is not a save of this layout" % sys.argv[1])
    out = []
    w = out.append
    w(HEADER.strip("\n"))
    w("")
    w("start 3,0,0".replace("3,0,0", vec((300, 0, 0))))
    w("")
    w("# ---- nodes ----")
    for i, n in enumerate(m.nodes):
        flags = " flags=%s" % node_flags[i] if node_flags and int(node_flags[i], 16) else ""
        w("node pos=%s dir=%s back=%d fwd=%d%s  # n%d" % (vec(n["pos"]), vec(n["dir"]), n["back"], n["fwd"], flags, i))
    w("")
    w("# ---- edges ----")
    for i, (kind, nodes, fields, comment) in enumerate(m.edges):
        if comment:
            w("# E%d: %s" % (i, comment))
        if edge_flags and int(edge_flags[i], 16):
            f = fields.split(" ")
            f = [x for x in f if not x.startswith("flags=")]
            f.insert(1, "flags=0x%X" % int(edge_flags[i], 16))
            fields = " ".join(f)
        w("edge %s nodes=%s %s" % (kind, ",".join(str(n) for n in nodes), fields))
    w("")
    w(ITEMS.strip("\n"))
    w("")
    w("editor camera=1400000,1000,900000 zoom=0.05")
    w("# The route-plan section, as the editor's compiler wrote it.")
    w("\n".join(routes) if routes else ROUTE_PLANS.strip("\n"))
    sys.stdout.write("\n".join(out) + "\n")
    sys.stderr.write("%d nodes, %d edges, %d docks, %.1f km of road\n" % (len(m.nodes), len(m.edges), len(docks),
                                                                        m.road_metres / 1000.0))


HEADER = """
# The career region: six cities and fourteen loading docks of five
# companies, joined by divided highways and country roads over hills.
#
#          Timber Falls (3) --- Valley Oaks (4) ------- Westport (5)
#                 |                |      \                  |
#   (hill road, gas station)       |       \                 |
#                 |           (valley road) \          (highway)
#                 |                |         \              |
#          Springfield (0) == Riverton (1) == Stonebridge (2) +
#                 (straight highway)  (weigh station)
#
# The truck starts in Springfield facing east just ahead of dock 0's yard,
# whose trailer rows stand in line behind it; the highway runs straight east
# from Springfield's junction to Riverton's, and on into Riverton Mills' deep
# dock, 11 km in all. Every city has junctions with traffic lights (in
# Stonebridge also one on a side street that turns into road works now and
# then), docks at the ends of its streets, a headquarters and services.
#
# Written by tools/maptool/region_layout.py (the layout in metres); built into
# data/maps/region.mbd by maptool (target update_sample_maps).
"""

ITEMS = """
# ---- items ----
# The cities (their start places beside a dock, the heading 270 facing east).
item city p0=10000,0,16000 p1=300,0,0 params=70000,70000,270,0,2,0,0,0
item city p0=1100000,0,16000 p1=1080300,0,32000 params=70000,70000,270,1,2,0,0,0
item city p0=2410000,0,516000 p1=2405000,0,500000 params=70000,70000,270,2,1,0,0,0
item city p0=-200000,0,1510000 p1=-219000,0,1500000 params=70000,70000,270,3,1,0,0,0
item city p0=1200000,0,1716000 p1=1181000,0,1732000 params=70000,70000,270,4,2,0,0,0
item city p0=3000000,0,1810000 p1=3041000,0,1800000 params=70000,70000,90,5,1,0,0,0
# A headquarters in each city, beside its north junction.
item headquarters p0=-3000,0,40000 d0=0,0,-1
item headquarters p0=1105000,0,40000 d0=0,0,-1
item headquarters p0=2405000,0,540000 d0=0,0,-1
item headquarters p0=-195000,0,1480000 d0=0,0,1
item headquarters p0=1205000,0,1740000 d0=0,0,-1
item headquarters p0=3005000,0,1780000 d0=0,0,1
# Services, each beside a road so that a truck on it stands in reach: a
# gas station at its prefab on the hill road and one beside the highway
# with a truck stop; a service shop, a hotel and a custom stop on city
# streets; the weigh station's scales; a dealer of each brand (in turn:
# fcl, kt2000, p351) at its yard beside the road.
item gas_station p0=-91100,0,700000
item gas_station p0=540000,0,900
item truck_stop p0=560000,0,900
item service p0=19000,0,32800
item service p0=2411000,0,532800
item hotel p0=3000,0,-800
item hotel p0=1110000,0,32800
item scales p0=1750000,0,260900
item dealer p0=40000,0,-600 d0=0,0,1
item dealer p0=1060000,0,-600 d0=0,0,1
item dealer p0=1211000,0,1699400 d0=0,0,1
item custom_stop p0=3011000,0,1800800
# Weather: hills over the hill road, desert towards Westport, a switch
# back on the highway; no rain over Riverton's streets.
item sky_switch p0=-20000,0,300000 p1=-200000,0,1200000 params=2,0,1,0,0,0,0,0
item sky_switch p0=2500000,0,700000 p1=3000000,0,1500000 params=2,0,1,0,0,0,0,0
item no_weather p0=1100000,0,16000 p1=1070000,-2000,-14000 p2=1130000,2000,46000 p3=1100000,0,16000
  params=0,0,0,0,30000,30000,0,0
# A boat moored on the gully's water south of the bridge, its bow up the
# stream, playing its behaviour file.
item mover p0=266000,-500,-2500 p1=266000,-500,-1500 params=0,0,0,0,0,0,0,0 flags=0x9
"""

ROUTE_PLANS = """
"""

if __name__ == "__main__":
    main()
