"""Builds every disguise prop as a .glb plus the collider that fits it.

    blender -b --factory-startup -P tools/art/props/build_props.py -- OUT_DIR COLLIDERS_JSON

One model per row of the prop table (named for what it shows), plus the statue.  Models stand
on their origin, +Y up, their front towards the game's +z (glTF's -z: the game mirrors z).  The
collider file lists, per prop, a box or an upright capsule in the game's axes, as the templates
use it.
"""
import json
import math
import os
import sys

import bmesh
import bpy
from mathutils import Matrix, Vector

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import household  # noqa: E402
import kit  # noqa: E402
from kit import CORNERS, ball, bands, box, cyl, grain, lathe, rgb, shade_up, speckle, torus  # noqa: E402

WOOD = rgb("#a8743f")
WOOD_DARK = rgb("#6b4424")
WOOD_LIGHT = rgb("#c9995c")
METAL = rgb("#9aa3a8")
METAL_DARK = rgb("#4a5055")


def legs(w, d, h, r=0.025, inset=0.04, color=WOOD_DARK, square=True):
    out = []
    for sx in (-1, 1):
        for sy in (-1, 1):
            x, y = sx * (w / 2 - inset), sy * (d / 2 - inset)
            if square:
                out.append(box((2 * r, 2 * r, h), (x, y, h / 2), grain(color), bevel=0.006))
            else:
                out.append(cyl(r, h, (x, y, 0), color, r2=r * 0.75, segs=10, bevel=0))
    return out


# -- the props ------------------------------------------------------------------------------------
def yizi():  # chair
    seat_h, w, d = 0.46, 0.46, 0.46
    parts = legs(w, d, seat_h - 0.04, color=WOOD_DARK)
    parts.append(box((w, d, 0.05), (0, 0, seat_h - 0.02), grain(WOOD, "y"), bevel=0.015))
    parts.append(box((w - 0.04, d - 0.06, 0.035), (0, 0.01, seat_h + 0.02), speckle(rgb("#b8423a")), bevel=0.015))
    # back: two posts and three slats, at the back edge (+Y is the back)
    for sx in (-1, 1):
        parts.append(box((0.045, 0.045, 0.5), (sx * (w / 2 - 0.04), d / 2 - 0.035, seat_h + 0.25), grain(WOOD_DARK), bevel=0.008))
    for i, z in enumerate((0.18, 0.32, 0.46)):
        parts.append(box((w - 0.08, 0.025, 0.07 if i < 2 else 0.1), (0, d / 2 - 0.035, seat_h + z), grain(WOOD, "x"), bevel=0.008))
    # rails between the legs
    for sy in (-1, 1):
        parts.append(box((w - 0.1, 0.02, 0.03), (0, sy * (d / 2 - 0.04), 0.15), WOOD_DARK, bevel=0.005))
    return parts, ("hull",)


def zhuozi():  # table
    w, d, h = 1.2, 0.8, 0.76
    parts = legs(w, d, h - 0.05, r=0.035, inset=0.08, color=WOOD_DARK)
    parts.append(box((w, d, 0.05), (0, 0, h - 0.025), grain(WOOD, "x", 14), bevel=0.02, segments=3))
    # apron under the top
    parts.append(box((w - 0.16, d - 0.16, 0.08), (0, 0, h - 0.09), WOOD_DARK, bevel=0.006))
    # a runner cloth across the middle
    parts.append(box((0.3, d + 0.04, 0.006), (0, 0, h + 0.003), bands([rgb("#e8e2cf"), rgb("#c0392b"), rgb("#e8e2cf")], [h, h + 0.004]), bevel=0))
    return parts, ("box", (0, h / 2, 0), (w, h, d))


def shafa():  # sofa
    w, d = 1.7, 0.85
    fabric = rgb("#3f6e8c")
    dark = rgb("#2f5269")
    parts = [box((w, d, 0.28), (0, 0, 0.22), speckle(dark), bevel=0.04, segments=3)]
    parts.append(box((w, 0.22, 0.55), (0, d / 2 - 0.11, 0.55), speckle(fabric), bevel=0.06, segments=3))
    for sx in (-1, 1):
        parts.append(box((0.2, d, 0.36), (sx * (w / 2 - 0.1), 0, 0.52), speckle(fabric), bevel=0.06, segments=3))
    for sx in (-1, 1):
        parts.append(box((w / 2 - 0.22, d - 0.28, 0.14), (sx * (w / 4 - 0.05), -0.1, 0.42), speckle(rgb("#4d82a3")), bevel=0.05, segments=3))
        parts.append(box((w / 2 - 0.24, 0.14, 0.38), (sx * (w / 4 - 0.05), d / 2 - 0.28, 0.66), speckle(rgb("#4d82a3")), bevel=0.05, segments=3, rot=(-10, 0, 0)))
    parts += [cyl(0.03, 0.08, (sx * (w / 2 - 0.08), sy * (d / 2 - 0.08), 0), WOOD_DARK, r2=0.02, segs=8, bevel=0) for sx, sy in CORNERS]
    parts.append(box((0.32, 0.12, 0.3), (0.45, d / 2 - 0.34, 0.62), speckle(rgb("#e0b23c")), bevel=0.05, segments=3, rot=(-15, 0, 12)))
    return parts, ("hull",)


def taideng():  # desk lamp
    parts = [cyl(0.13, 0.04, (0, 0, 0), WOOD_DARK, r2=0.11, segs=24, bevel=0.01)]
    parts.append(lathe([(0.06, 0.04), (0.07, 0.1), (0.05, 0.2), (0.02, 0.25)], speckle(rgb("#c9b48a")), segs=18))
    parts.append(cyl(0.012, 0.15, (0, 0, 0.24), METAL, segs=8, bevel=0))
    shade = lathe([(0.2, 0.36), (0.2, 0.37), (0.11, 0.56), (0.1, 0.565)], shade_up(rgb("#f3e2b3"), 0.1, 0.1, 0.36, 0.56), segs=24)
    parts.append(shade)
    parts.append(ball(0.05, (0, 0, 0.4), rgb("#fff3c4")))
    return parts, ("cylinder", 0.2, 0.6)


def mutong():  # barrel
    prof = [(0.27, 0.0), (0.31, 0.15), (0.34, 0.45), (0.31, 0.75), (0.27, 0.9)]
    parts = [lathe(prof, grain(WOOD, "z", 40, 0.2), segs=24, smooth=True, cap_top=True)]
    for z, r in ((0.1, 0.30), (0.3, 0.335), (0.6, 0.335), (0.8, 0.30)):
        parts.append(torus(r + 0.004, 0.014, (0, 0, z), METAL_DARK, segs=24, ring=6))
    parts.append(cyl(0.25, 0.01, (0, 0, 0.895), grain(WOOD_DARK, "y", 30), segs=24, bevel=0))
    return parts, ("cylinder", 0.34, 0.9)


def xiangzi():  # wooden crate
    s = 0.8
    parts = [box((s - 0.04, s - 0.04, s - 0.04), (0, 0, s / 2), grain(WOOD_LIGHT, "x", 30, 0.15), bevel=0.01)]
    # frame strips on every edge of the front and back, and diagonals
    t = 0.07
    for y in (-s / 2 + 0.01, s / 2 - 0.01):
        for z in (t / 2, s - t / 2):
            parts.append(box((s, 0.04, t), (0, y, z), grain(WOOD, "x"), bevel=0.01))
        for x in (-s / 2 + t / 2, s / 2 - t / 2):
            parts.append(box((t, 0.04, s), (x, y, s / 2), grain(WOOD, "z"), bevel=0.01))
        parts.append(box((t, 0.035, s * 1.2), (0, y, s / 2), grain(WOOD, "z"), bevel=0.01, rot=(0, 45, 0)))
    for x in (-s / 2 + 0.01, s / 2 - 0.01):
        for z in (t / 2, s - t / 2):
            parts.append(box((0.04, s, t), (x, 0, z), grain(WOOD, "y"), bevel=0.01))
    return parts, ("box", (0, s / 2, 0), (s, s, s))


def huapen():  # potted plant
    pot = lathe([(0.15, 0.0), (0.2, 0.26), (0.23, 0.27), (0.23, 0.32), (0.2, 0.32)], speckle(rgb("#c0603a"), 0.06), segs=20)
    parts = [pot, cyl(0.195, 0.01, (0, 0, 0.29), rgb("#4a3020"), segs=20, bevel=0)]
    green = rgb("#3f8f3a")
    import random
    rnd = random.Random(7)
    for i in range(9):
        a = i * 2.4
        r = 0.06 + 0.06 * (i % 3)
        z = 0.42 + 0.08 * (i % 4)
        parts.append(ball(0.09, (r * math.cos(a), r * math.sin(a), z), shade_up(green, 0.25, 0.3, 0.3, 0.7),
                          scale=(1.0, 0.45, 1.4), subdiv=1, rot=(rnd.uniform(-30, 30), 0, math.degrees(a))))
    for i in range(4):
        a = i * 1.57 + 0.4
        parts.append(ball(0.035, (0.12 * math.cos(a), 0.12 * math.sin(a), 0.62), rgb("#e84a6f"), subdiv=1))
    parts.append(cyl(0.015, 0.25, (0, 0, 0.3), rgb("#3b6b2a"), segs=6, bevel=0))
    return parts, ("cylinder", 0.23, 0.72)


def shitou():  # rock
    parts = [ball(0.4, (0, 0, 0.25), shade_up(rgb("#8d8a84"), 0.2, 0.3, 0.0, 0.55), scale=(1.0, 0.85, 0.7), subdiv=2,
                  jitter=0.14, seed=3)]
    parts.append(ball(0.2, (0.3, -0.15, 0.12), shade_up(rgb("#7e7b75"), 0.2, 0.3, 0.0, 0.3), scale=(1, 0.9, 0.7),
                      subdiv=1, jitter=0.15, seed=9))
    parts.append(ball(0.12, (-0.3, 0.2, 0.08), shade_up(rgb("#6f8a55"), 0.1, 0.2, 0.0, 0.2), scale=(1.3, 1.1, 0.5),
                      subdiv=1, jitter=0.1, seed=4))
    return parts, ("hull",)


def guo():  # cooking pot
    steel = rgb("#b9c0c5")
    body = lathe([(0.2, 0.0), (0.23, 0.02), (0.24, 0.2), (0.25, 0.21), (0.24, 0.22)], speckle(steel, 0.03), segs=24, cap_top=True)
    parts = [body]
    parts.append(lathe([(0.25, 0.215), (0.22, 0.25), (0.12, 0.28), (0.04, 0.29), (0.0, 0.29)], speckle(rgb("#d0d5d8"), 0.02), segs=24))
    parts.append(ball(0.035, (0, 0, 0.31), rgb("#222222"), subdiv=1, scale=(1, 1, 0.7)))
    for sx in (-1, 1):
        parts.append(box((0.09, 0.05, 0.03), (sx * 0.28, 0, 0.17), rgb("#222222"), bevel=0.01))
    return parts, ("cylinder", 0.28, 0.33)


def pingzi():  # porcelain vase
    white, blue = rgb("#eef1f4"), rgb("#2c58a8")
    prof = [(0.09, 0.0), (0.11, 0.02), (0.17, 0.14), (0.18, 0.22), (0.14, 0.34), (0.07, 0.42), (0.06, 0.48),
            (0.085, 0.52)]
    col = bands([white, blue, white, blue, white, blue, white], [0.04, 0.07, 0.16, 0.26, 0.38, 0.44])

    def painted(co, n):
        c = col(co, n)
        # a wavy blue pattern around the belly
        if 0.16 <= co[2] < 0.26:
            a = math.atan2(co[1], co[0])
            return blue if math.sin(a * 6 + co[2] * 60) > 0.3 else white
        return c
    return [lathe(prof, painted, segs=28)], ("cylinder", 0.18, 0.52)


def zhentou():  # pillow
    bm = bmesh.new()
    bmesh.ops.create_cube(bm, size=1.0)
    bmesh.ops.subdivide_edges(bm, edges=bm.edges, cuts=4, use_grid_fill=True)
    for v in bm.verts:
        x, y, z = v.co
        # puff: the middle swells, the corners stay pinched
        puff = (1 - (2 * x) ** 2) * (1 - (2 * y) ** 2)
        v.co.z = z * (0.35 + 0.65 * puff)
    bmesh.ops.scale(bm, vec=Vector((0.62, 0.42, 0.22)), verts=bm.verts)
    bmesh.ops.translate(bm, vec=Vector((0, 0, 0.11)), verts=bm.verts)

    def stripes(co, n):
        return rgb("#f4f1ea") if math.sin(co[0] * 60) > -0.4 else rgb("#9bbfe0")
    part = kit.Part(bm, stripes, 0.0, 1, True)
    return [part], ("box", (0, 0.11, 0), (0.62, 0.22, 0.42))


def guizi():  # cabinet
    w, d, h = 0.9, 0.5, 1.4
    parts = [box((w, d, h - 0.1), (0, 0, 0.1 + (h - 0.1) / 2), grain(WOOD_DARK, "z", 20), bevel=0.015)]
    parts.append(box((w + 0.04, d + 0.04, 0.04), (0, 0, h + 0.02), grain(WOOD, "x"), bevel=0.012))
    for sx in (-1, 1):
        parts.append(box((w / 2 - 0.04, 0.02, h - 0.42), (sx * (w / 4), -d / 2 - 0.005, 0.15 + (h - 0.42) / 2 + 0.02), grain(WOOD, "z", 24), bevel=0.01))
        parts.append(box((0.025, 0.03, 0.12), (sx * 0.05, -d / 2 - 0.02, 0.75), rgb("#d4af37"), bevel=0.006))
    parts.append(box((w - 0.08, 0.02, 0.18), (0, -d / 2 - 0.005, h - 0.16), grain(WOOD, "x", 24), bevel=0.01))
    parts.append(box((0.12, 0.03, 0.025), (0, -d / 2 - 0.02, h - 0.16), rgb("#d4af37"), bevel=0.006))
    parts += [box((0.06, 0.06, 0.1), (sx * (w / 2 - 0.05), sy * (d / 2 - 0.05), 0.05), WOOD_DARK, bevel=0.01) for sx, sy in CORNERS]
    return parts, ("box", (0, h / 2, 0), (w, h, d))


def shu():  # garden tree
    bark = rgb("#6e4a2c")
    parts = [cyl(0.09, 1.0, (0, 0, 0), speckle(bark, 0.12), r2=0.06, segs=10, bevel=0)]
    parts.append(cyl(0.03, 0.35, (0, 0, 0.65), bark, r2=0.02, segs=6, bevel=0, rot=(0, 40, 0)))
    parts.append(cyl(0.03, 0.35, (0, 0, 0.75), bark, r2=0.02, segs=6, bevel=0, rot=(0, -40, 30)))
    leaf = rgb("#4f9a3a")
    for i, (x, y, z, r) in enumerate([(0, 0, 1.35, 0.45), (0.3, 0.1, 1.15, 0.32), (-0.28, -0.05, 1.2, 0.33),
                                      (0.05, 0.28, 1.2, 0.3), (0.0, -0.25, 1.25, 0.3), (0.05, 0.0, 1.7, 0.3)]):
        parts.append(ball(r, (x, y, z), shade_up(leaf, 0.3, 0.35, 0.8, 2.0), subdiv=2, jitter=0.12, seed=i + 1))
    parts.append(cyl(0.18, 0.06, (0, 0, 0), rgb("#5a4030"), r2=0.12, segs=12, bevel=0))
    return parts, ("cylinder", 0.5, 2.0)


def caocong():  # bush
    leaf = rgb("#3d8a34")
    parts = []
    for i, (x, y, z, r) in enumerate([(0, 0, 0.3, 0.38), (0.3, 0.05, 0.22, 0.28), (-0.3, 0.05, 0.22, 0.3),
                                      (0.05, 0.28, 0.24, 0.27), (0.0, -0.27, 0.22, 0.26), (0.1, 0.05, 0.5, 0.22)]):
        parts.append(ball(r, (x, y, z), shade_up(leaf, 0.35, 0.4, 0.0, 0.7), subdiv=2, jitter=0.15, seed=20 + i))
    for i, a in enumerate((0.3, 1.9, 3.5, 5.0)):
        parts.append(ball(0.04, (0.33 * math.cos(a), 0.33 * math.sin(a), 0.45 - 0.05 * i), rgb("#f2d94e"), subdiv=1))
    return parts, ("hull",)


def lajitong():  # wheelie bin
    green = rgb("#2f7d4a")
    w, d, h = 0.58, 0.66, 0.95
    bm = bmesh.new()
    bmesh.ops.create_cube(bm, size=1.0)
    for v in bm.verts:  # wider at the top
        k = 0.85 if v.co.z < 0 else 1.0
        v.co.x *= k
        v.co.y *= k
    bmesh.ops.scale(bm, vec=Vector((w, d, h - 0.12)), verts=bm.verts)
    bmesh.ops.translate(bm, vec=Vector((0, 0, 0.06 + (h - 0.12) / 2)), verts=bm.verts)
    parts = [kit.Part(bm, speckle(green, 0.04), 0.03, 2, False)]
    parts.append(box((w + 0.05, d + 0.06, 0.06), (0, 0.01, h - 0.03), speckle(rgb("#25663c"), 0.04), bevel=0.02))
    parts.append(cyl(0.015, w - 0.08, (-(w - 0.08) / 2, d / 2 + 0.04, h - 0.08), rgb("#222222"), segs=8, bevel=0, rot=(0, 90, 0)))
    for sx in (-1, 1):
        parts.append(cyl(0.1, 0.05, (sx * (w / 2 - 0.02), d / 2 - 0.1, 0.1), rgb("#222222"), segs=16, bevel=0.01, rot=(0, 90, 0)))
    parts.append(box((0.2, 0.01, 0.2), (0, -d * 0.85 / 2 - 0.02, 0.55), rgb("#f0f0f0"), bevel=0.004, rot=(-4, 0, 0)))
    return parts, ("hull",)


def youtong():  # oil drum
    red = rgb("#b8322a")
    parts = [cyl(0.29, 0.9, (0, 0, 0), speckle(red, 0.05), segs=24, bevel=0.015)]
    for z in (0.3, 0.6):
        parts.append(torus(0.293, 0.014, (0, 0, z), rgb("#8f2620"), segs=24, ring=6))
    for z in (0.015, 0.885):
        parts.append(torus(0.288, 0.018, (0, 0, z), rgb("#7a7f84"), segs=24, ring=6))
    parts.append(cyl(0.04, 0.02, (0.15, 0.05, 0.9), rgb("#7a7f84"), segs=10, bevel=0))
    parts.append(box((0.22, 0.01, 0.2), (0, -0.293, 0.45), bands([rgb("#f2c230"), rgb("#1d1d1d"), rgb("#f2c230")], [0.41, 0.49]), bevel=0))
    return parts, ("cylinder", 0.3, 0.92)


# The household pieces the house also stands as furniture: the same builders, so a disguised
# hider matches the fixed ones.
def fitted_box(w, d, h):
    return ("box", (0, h / 2, 0), (w, h, d))


def shujia():  # bookshelf
    return household.bookshelf(), fitted_box(*household.BOOKSHELF)


def bingxiang():  # fridge
    return household.fridge(), fitted_box(*household.FRIDGE)


def zuozhong():  # grandfather clock
    return household.clock(), fitted_box(*household.CLOCK)


def dianshi():  # television on its low cabinet
    parts, size = household.tv_unit(1.0, 0.9)
    return parts, fitted_box(*size)


def zhutai():  # the statue a hunter is frozen into: a stone figure on a plinth
    stone = rgb("#a5a39c")
    lit = lambda z0, z1: shade_up(stone, 0.15, 0.2, z0, z1)
    parts = [box((0.9, 0.9, 0.3), (0, 0, 0.15), speckle(rgb("#8a8880")), bevel=0.03)]
    parts.append(box((0.8, 0.8, 0.06), (0, 0, 0.33), speckle(rgb("#9a978f")), bevel=0.015))
    for sx in (-1, 1):  # legs and feet
        parts.append(cyl(0.085, 0.55, (sx * 0.12, 0, 0.36), lit(0.36, 0.9), r2=0.1, segs=10, bevel=0))
        parts.append(box((0.14, 0.22, 0.07), (sx * 0.12, -0.04, 0.39), stone, bevel=0.02))
    parts.append(lathe([(0.2, 0.88), (0.24, 1.0), (0.26, 1.25), (0.22, 1.42), (0.1, 1.5), (0.0, 1.5)], lit(0.9, 1.5), segs=16))
    for sx in (-1, 1):  # arms down the sides
        parts.append(ball(0.08, (sx * 0.28, 0, 1.38), stone, subdiv=1))
        parts.append(cyl(0.06, 0.5, (sx * 0.3, 0, 0.9), lit(0.9, 1.4), r2=0.075, segs=8, bevel=0, rot=(0, sx * -6, 0)))
        parts.append(ball(0.07, (sx * 0.31, 0, 0.88), stone, subdiv=1))
    parts.append(cyl(0.06, 0.08, (0, 0, 1.48), stone, segs=8, bevel=0))
    parts.append(ball(0.16, (0, 0, 1.7), lit(1.55, 1.86), subdiv=2))
    parts.append(lathe([(0.18, 1.76), (0.17, 1.8), (0.1, 1.9), (0.0, 1.92)], speckle(rgb("#8f8d86")), segs=14))  # a cap
    return parts, ("box", (0, 0.96, 0), (0.9, 1.92, 0.9))


PROPS = {
    "yizi": yizi, "zhuozi": zhuozi, "shafa": shafa, "taideng": taideng, "mutong": mutong, "xiangzi": xiangzi,
    "huapen": huapen, "shitou": shitou, "guo": guo, "pingzi": pingzi, "zhentou": zhentou, "guizi": guizi,
    "shu": shu, "caocong": caocong, "lajitong": lajitong, "youtong": youtong, "zhutai": zhutai,
    "shujia": shujia, "bingxiang": bingxiang, "zuozhong": zuozhong, "dianshi": dianshi,
}
METALLIC = {"guo": 0.6, "youtong": 0.3}
# Model files are named for what they show.
MODEL_FILES = {
    "yizi": "chair", "zhuozi": "table", "shafa": "sofa", "taideng": "lamp", "mutong": "barrel", "xiangzi": "crate",
    "huapen": "flowerpot", "shitou": "stone", "guo": "pot", "pingzi": "vase", "zhentou": "pillow",
    "guizi": "cabinet", "shu": "tree", "caocong": "bush", "lajitong": "bin", "youtong": "oildrum", "zhutai": "statue",
    "shujia": "bookshelf", "bingxiang": "fridge", "zuozhong": "clock", "dianshi": "television",
}


# -- colliders -------------------------------------------------------------------------------------
def to_game(v):
    """Blender model space -> the game's axes: glTF (x, z, -y) with z mirrored."""
    return [v[0], v[2], v[1]]


def collider_of(name, ob, spec):
    """A box for boxy props, an upright capsule for round ones, else the box of the model's own
    bounds.  (Convex hulls on moving scene props made matches play differently under load.)"""
    if spec[0] == "box":
        return {"kind": "box", "center": [round(c, 4) for c in spec[1]], "size": [round(c, 4) for c in spec[2]]}
    if spec[0] == "cylinder":
        r, h = spec[1], spec[2]
        return {"kind": "capsule", "center": [0, round(h / 2, 4), 0], "radius": r, "height": round(max(h, 2 * r), 4)}
    lo = [min(to_game(v.co)[i] for v in ob.data.vertices) for i in range(3)]
    hi = [max(to_game(v.co)[i] for v in ob.data.vertices) for i in range(3)]
    return {"kind": "box", "center": [round((a + b) / 2, 4) for a, b in zip(lo, hi)],
            "size": [round(b - a, 4) for a, b in zip(lo, hi)]}


def main():
    args = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
    if len(args) != 2:
        raise SystemExit("usage: blender -b --factory-startup -P build_props.py -- OUT_DIR COLLIDERS_JSON")
    out_dir, colliders_path = args
    os.makedirs(out_dir, exist_ok=True)
    colliders = {}
    for name, fn in PROPS.items():
        kit.reset_scene()
        parts, spec = fn()
        ob = kit.build(name, parts)
        # Modelled facing Blender's -y; turned so the front faces the game's +z.
        ob.data.transform(Matrix.Rotation(math.pi, 4, "Z"))
        kit.assign(ob, kit.material(name, roughness=0.5 if name in METALLIC else 0.8, metallic=METALLIC.get(name, 0.0)))
        kit.export_glb(os.path.join(out_dir, MODEL_FILES[name] + ".glb"), [ob])
        lo = [min(v.co[i] for v in ob.data.vertices) for i in range(3)]
        hi = [max(v.co[i] for v in ob.data.vertices) for i in range(3)]
        c = collider_of(name, ob, spec)
        c["model"] = MODEL_FILES[name] + ".glb"
        a, b = to_game(lo), to_game(hi)
        c["bounds"] = {"min": [round(min(a[i], b[i]), 4) for i in range(3)],
                       "max": [round(max(a[i], b[i]), 4) for i in range(3)]}
        colliders[name] = c
        print("prop %-9s %5d verts  collider %s" % (name, len(ob.data.vertices), c["kind"]))
    with open(colliders_path, "w") as f:
        json.dump(colliders, f, indent=1, sort_keys=True)
        f.write("\n")


main()
