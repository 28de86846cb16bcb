"""The match house, in the game's axes (x east, y up, z north, metres; yaw in degrees turns +z
towards +x).  Pure data and small helpers: the Blender script models it, the match content
generator places colliders, areas and prop slots from the same numbers.

A cross-shaped hall (hunters' altar in the middle) splits four quarters: a storeroom (area 1,
south-west), the kitchen and dining room (area 2, south-east), the living room (area 3,
north-west) and a walled garden (area 4, north-east).
"""
import math

X0, X1, Z0, Z1 = -16.0, 16.0, -13.0, 13.0   # outer faces of the outer walls
HALL = 2.5                                   # the hall runs 2.5 m either side of x = 0 and z = 0
WALL_H = 2.8
OUTER_T = 0.3
INNER_T = 0.2
DOOR_H = 2.2
DOOR_W = 2.4
SILL, LINTEL = 0.9, 2.1

# Rooms: (area number, name, x0, z0, x1, z1 of the floor inside the walls, floor kind, wall kind)
ROOMS = [
    (1, "storeroom", X0 + OUTER_T, Z0 + OUTER_T, -HALL - INNER_T / 2, -HALL - INNER_T / 2, "boards", "whitewash"),
    (2, "kitchen", HALL + INNER_T / 2, Z0 + OUTER_T, X1 - OUTER_T, -HALL - INNER_T / 2, "tiles", "kitchen"),
    (3, "living", X0 + OUTER_T, HALL + INNER_T / 2, -HALL - INNER_T / 2, Z1 - OUTER_T, "parquet", "wallpaper"),
    (4, "garden", HALL + INNER_T / 2, HALL + INNER_T / 2, X1 - OUTER_T, Z1 - OUTER_T, "grass", "brick"),
]
HALL_FLOOR, HALL_WALL = "stone", "plaster"
OUTSIDE_WALL = "brick"


def room_at(x, z):
    """The room (its tuple) containing the point, or None (hall or outside)."""
    for r in ROOMS:
        if r[2] <= x <= r[4] and r[3] <= z <= r[5]:
            return r
    return None


def in_house(x, z):
    return X0 + OUTER_T <= x <= X1 - OUTER_T and Z0 + OUTER_T <= z <= Z1 - OUTER_T


# Walls: (axis, fixed coordinate, from, to, thickness, openings, style).  An x-wall runs along x
# at z = fixed; a z-wall runs along z at x = fixed.  Openings: (centre along the wall, width,
# kind) with kind "door" (open doorway), "window", "gate" (garden opening, full height) or
# "frontdoor" (a closed door).  Style "fence": the garden's low fence (its collider still stands
# a wall high, so nobody climbs out).
H = HALL + INNER_T / 2
WALLS = [
    ("x", Z0 + OUTER_T / 2, X0, X1, OUTER_T, [(-12.0, 1.6, "window"), (-6.5, 1.6, "window"), (0.0, 1.2, "frontdoor"),
                                             (5.6, 1.6, "window"), (14.6, 1.4, "window")], "wall"),
    ("z", X0 + OUTER_T / 2, Z0, Z1, OUTER_T, [(-8.0, 1.6, "window"), (0.0, 1.6, "window"), (11.0, 1.6, "window")], "wall"),
    ("z", X1 - OUTER_T / 2, Z0, H, OUTER_T, [(-6.0, 1.6, "window"), (0.0, 1.6, "window")], "wall"),
    ("x", Z1 - OUTER_T / 2, X0, H, OUTER_T, [(-13.0, 1.6, "window"), (-6.0, 1.6, "window"), (0.0, 1.6, "window")], "wall"),
    ("z", X1 - OUTER_T / 2, H, Z1, OUTER_T, [], "fence"),
    ("x", Z1 - OUTER_T / 2, H, X1 - OUTER_T, OUTER_T, [], "fence"),
    # storeroom
    ("z", -H, Z0 + OUTER_T, -H, INNER_T, [(-8.0, DOOR_W, "door")], "wall"),
    ("x", -H, X0 + OUTER_T, -H + INNER_T / 2, INNER_T, [(-9.5, DOOR_W, "door")], "wall"),
    # kitchen
    ("z", H, Z0 + OUTER_T, -H, INNER_T, [(-8.0, DOOR_W, "door")], "wall"),
    ("x", -H, H - INNER_T / 2, X1 - OUTER_T, INNER_T, [(9.5, DOOR_W, "door")], "wall"),
    # living room
    ("z", -H, H, Z1 - OUTER_T, INNER_T, [(8.0, DOOR_W, "door")], "wall"),
    ("x", H, X0 + OUTER_T, -H + INNER_T / 2, INNER_T, [(-9.5, DOOR_W, "door"), (-5.5, 1.4, "window")], "wall"),
    # garden
    ("z", H, H, Z1 - OUTER_T, INNER_T, [(8.0, 2.2, "gate"), (11.3, 1.4, "window")], "wall"),
    ("x", H, H - INNER_T / 2, X1 - OUTER_T, INNER_T, [(9.5, 2.2, "gate"), (13.5, 1.4, "window")], "wall"),
]
FENCE_H = 1.1


def wall_pieces(wall):
    """Solid pieces of a wall as boxes (centre x, y, z, size x, y, z), and its openings as
    (kind, centre x, z, width) -- the collider boxes stand the whole wall high except at doors
    and gates."""
    axis, fixed, a, b, t, openings, style = wall
    cuts = sorted(openings)
    solid, holes = [], []
    cur = a
    for c, w, kind in cuts:
        lo, hi = c - w / 2, c + w / 2
        if kind in ("door", "gate"):
            if lo > cur:
                solid.append((cur, lo))
            holes.append((kind, c, w))
            cur = hi
        else:
            holes.append((kind, c, w))
    if b > cur:
        solid.append((cur, b))

    def at(u0, u1, y0, y1):
        u, du = (u0 + u1) / 2, u1 - u0
        if axis == "x":
            return (u, (y0 + y1) / 2, fixed, du, y1 - y0, t)
        return (fixed, (y0 + y1) / 2, u, t, y1 - y0, du)
    boxes = [at(u0, u1, 0.0, WALL_H) for u0, u1 in solid]
    openings_xz = []
    for kind, c, w in holes:
        x, z = (c, fixed) if axis == "x" else (fixed, c)
        openings_xz.append((kind, x, z, w))
    return boxes, openings_xz, at


# Static furniture (part of the house model, solid, on the map layer): (kind, x, z, yaw[, y]).
FURNITURE = [
    # storeroom
    ("shelf", -15.45, -11.2, 90), ("shelf", -14.0, -5.3, 90), ("workbench", -9.0, -12.35, 0),
    ("logs", -4.2, -3.9, 180), ("sacks", -12.6, -3.7, 180), ("crate_stack", -3.2, -5.8, 90), ("ladder", -2.95, -11.0, -90),
    # kitchen
    ("counter", 10.3, -12.5, 0), ("stove", 12.1, -12.5, 0), ("sink", 8.3, -12.5, 0), ("fridge", 13.05, -12.45, 0),
    ("counter", 15.35, -10.0, -90), ("island", 13.2, -7.2, 0), ("sideboard", 13.0, -2.95, 180), ("kitchen_rug", 8.5, -7.0, 0),
    # living room
    ("tv_stand", -15.35, 8.0, 90), ("sofa_rug", -11.0, 8.0, 0), ("coffee_table", -11.5, 8.0, 90),
    ("bookshelf", -9.6, 12.52, 180), ("bookshelf", -8.4, 12.52, 180), ("loft_bed", -14.88, 4.6, 0), ("den_rug", -14.95, 4.5, 0),
    ("side_table", -15.4, 6.55, 90), ("armchair", -6.0, 5.8, 210), ("side_table", -5.5, 2.97, 0), ("screen", -4.2, 5.3, 0),
    ("desk", -13.0, 12.45, 180), ("wardrobe", -12.4, 3.05, 0), ("plant_big", -3.3, 10.6, 0), ("floor_lamp", -7.0, 4.6, 0),
    # hall
    ("altar", 0.0, 0.0, 0), ("runner", 0.0, -8.0, 0), ("runner", 0.0, 8.0, 0), ("runner_x", -9.0, 0.0, 0),
    ("runner_x", 9.0, 0.0, 0), ("bench", -2.2, -6.0, 90), ("clock", 2.25, -5.0, -90), ("plant_big", -2.0, -12.3, 0),
    ("plant_big", 2.0, -12.3, 0), ("coat_rack", 2.0, -10.5, 0), ("console", -15.5, 0.0, 90), ("console", 15.5, 0.0, -90),
    ("plant_big", 2.0, 12.4, 0), ("plant_big", -2.0, 12.4, 0), ("doormat", 0.0, -12.4, 0),
    # garden
    ("garden_bench", 10.0, 12.3, 180), ("path", 9.5, 4.5, 0), ("path_x", 4.5, 8.0, 0), ("flowerbed", 15.3, 9.5, -90),
    ("flowerbed", 6.5, 12.4, 180), ("pond", 11.5, 8.5, 0),
    ("shed", 13.1, 5.9, -90),  # clear of the fence: a gap to hide in, wide enough to pass one standing in it
]

# The underside of the loft bed's deck: a character stands under it, so the walkable surface
# (baked for a 2 m agent) goes on beneath.
LOFT_H = 2.15

# Collider boxes of each kind, in its own frame (centre x, y, z, size x, y, z); kinds without an
# entry are flat or hang on a wall and block nothing.
FURNITURE_COLLIDERS = {
    "shelf": [(0, 1.0, 0, 2.2, 2.0, 0.5)],
    "workbench": [(0, 0.45, 0, 2.0, 0.9, 0.7)],
    "logs": [(0, 0.4, 0, 1.4, 0.8, 0.6)],
    "sacks": [(0, 0.35, 0, 1.6, 0.7, 0.7)],
    "counter": [(0, 0.45, 0, 2.8, 0.9, 0.6)],
    "stove": [(0, 0.45, 0, 0.8, 0.9, 0.6)],
    "sink": [(0, 0.45, 0, 1.2, 0.9, 0.6)],
    "fridge": [(0, 0.9, 0, 0.75, 1.8, 0.7)],
    "sideboard": [(0, 0.4, 0, 1.8, 0.8, 0.45)],
    "tv_stand": [(0, 0.25, 0, 1.8, 0.5, 0.45), (0, 0.95, -0.08, 1.3, 0.8, 0.1)],
    "crate_stack": [(0, 0.8, 0, 1.7, 1.6, 0.85)],
    "island": [(0, 0.45, 0, 2.8, 0.9, 0.6)],
    "wardrobe": [(0, 1.0, 0, 1.3, 2.0, 0.6)],
    "floor_lamp": [(0, 0.8, 0, 0.4, 1.6, 0.4)],
    "coffee_table": [(0, 0.22, 0, 1.1, 0.44, 0.6)],
    "bookshelf": [(0, 1.0, 0, 1.2, 2.0, 0.35)],
    # the sleeping deck and its corner posts, the ladder across the foot end: open below
    "loft_bed": [(0, LOFT_H + 0.2, 0, 1.6, 0.4, 2.1)] + [(sx * 0.76, 1.375, sz * 1.01, 0.08, 2.75, 0.08)
                                                        for sx in (-1, 1) for sz in (-1, 1)]
                + [(0, (LOFT_H + 0.6) / 2, 1.08, 0.5, LOFT_H + 0.6, 0.06)],
    "side_table": [(0, 0.3, 0, 0.5, 0.6, 0.5)],
    "armchair": [(0, 0.45, 0, 0.9, 0.9, 0.85)],
    "desk": [(0, 0.38, 0, 1.4, 0.76, 0.6)],
    "altar": [(0, 0.4, 0, 2.0, 0.8, 2.0)],
    "bench": [(0, 0.25, 0, 1.4, 0.5, 0.45)],
    "clock": [(0, 1.0, 0, 0.5, 2.0, 0.35)],
    "plant_big": [(0, 0.5, 0, 0.6, 1.0, 0.6)],
    "coat_rack": [(0, 0.9, 0, 0.4, 1.8, 0.4)],
    "console": [(0, 0.4, 0, 1.2, 0.8, 0.4)],
    "garden_bench": [(0, 0.3, 0, 1.6, 0.6, 0.6)],
    "flowerbed": [(0, 0.15, 0, 3.0, 0.3, 0.6)],
    "pond": [(0, 0.12, 0, 2.6, 0.24, 1.8)],
    "shed": [(0, 1.2, 0, 2.2, 2.4, 1.6)],
    "screen": [(0, 0.9, 0, 0.25, 1.8, 2.1)],
}


def turn(yaw, x, z):
    """Rotates a local (x, z) by `yaw` (+z turns towards +x)."""
    a = math.radians(yaw)
    return x * math.cos(a) + z * math.sin(a), -x * math.sin(a) + z * math.cos(a)


# Prop slots, one group per area; each slot lists its variants (prop name, x, z, yaw[, y]).  A
# slot of three shows two of them, a slot of two or one shows one (the match draws them).
TOP_COUNTER, TOP_SIDEBOARD, TOP_SIDE_TABLE = 0.92, 0.82, 0.62
PROP_GROUPS = [
    (1, [
        [("xiangzi", -12.3, -5.6, 10), ("xiangzi", -11.2, -4.2, -8), ("xiangzi", -6.0, -12.2, 25)],
        [("mutong", -15.2, -12.3, 0), ("mutong", -7.4, -4.0, 0), ("mutong", -3.6, -12.3, 0)],
        [("huapen", -12.0, -12.45, 0), ("huapen", -15.5, -8.5, 0)],
        [("shitou", -5.0, -7.0, 30)],
    ]),
    (2, [
        [("yizi", 7.65, -7.0, 90), ("yizi", 9.35, -7.0, -90), ("yizi", 8.5, -6.1, 180)],
        [("guo", 12.1, -12.5, 0, TOP_COUNTER), ("guo", 15.35, -9.3, -90, TOP_COUNTER), ("guo", 10.0, -12.5, 0, TOP_COUNTER)],
        [("pingzi", 12.4, -2.95, 0, TOP_SIDEBOARD), ("pingzi", 13.6, -2.95, 0, TOP_SIDEBOARD)],
        [("zhuozi", 8.5, -7.0, 0)],
        [("bingxiang", 14.5, -3.06, 180), ("bingxiang", 15.34, -4.0, -90)],
        [("zuozhong", 2.9, -11.0, 90), ("zuozhong", 6.5, -2.9, 180)],
    ]),
    (3, [
        [("zhentou", -15.2, 4.0, 10), ("zhentou", -14.8, 5.0, 70), ("zhentou", -6.0, 5.8, 200, 0.51)],
        [("taideng", -15.4, 6.55, 90, TOP_SIDE_TABLE), ("taideng", -5.5, 2.97, 200, TOP_SIDE_TABLE), ("taideng", -13.4, 12.45, 180, 0.78)],
        [("shafa", -9.6, 8.0, -90), ("shafa", -11.5, 5.7, 0)],
        [("guizi", -3.7, 12.45, 180)],
        [("shujia", -7.2, 12.52, 180), ("shujia", -11.0, 12.52, 180)],
        [("dianshi", -5.4, 12.45, 180), ("dianshi", -7.3, 2.95, 0)],
    ]),
    (4, [
        [("shu", 5.5, 11.0, 0), ("shu", 14.3, 11.7, 40), ("shu", 13.0, 3.6, 80)],
        [("caocong", 12.0, 12.3, 0), ("caocong", 11.8, 6.0, 20), ("caocong", 4.2, 4.3, 0)],
        [("lajitong", 15.1, 3.6, -90), ("lajitong", 3.7, 12.2, 90)],
        [("youtong", 12.0, 3.9, 0)],
        [("caocong", 7.0, 6.5, 50)],
    ]),
]

# Hiding places a character fits in: (kind, x, z) with kind "under" (furniture overhead) or
# "behind" (furniture between the place and the middle of its room).
HIDING_PLACES = [
    ("under", -14.9, 4.6),    # the den under the living room's loft bed
    ("behind", -14.97, -5.3),  # the aisle behind the storeroom's free-standing shelf
    ("behind", 14.8, 5.9),     # the gap between the garden shed and the fence
    ("behind", -3.45, 5.3),    # the corner behind the living room's folding screen
]

# Where the hunters wait (the altar) and the hiders enter (area 1 draws their places).
ALTAR = (0.0, 0.0)
HUNTER_SLOT = (0.0, 5.5)
