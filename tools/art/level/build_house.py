"""Builds the match house (floors, walls with doors and windows, static furniture) as one .glb.

    blender -b --factory-startup -P tools/art/level/build_house.py -- OUT_DIR

Writes OUT_DIR/house.glb and OUT_DIR/altar_mask.glb (the curtained booth that hides the hunters'
altar while the hiders run).

The plan comes from layout.py (the game's axes); the model is written in glTF's axes, which the
game reads with z mirrored.  Surfaces that share a material share one mesh primitive.
"""
import math
import os
import sys

import bmesh
import bpy
import numpy as np
from mathutils import Matrix, Vector

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "props"))
import household  # noqa: E402
import kit  # noqa: E402
import layout as L  # noqa: E402
import textures  # noqa: E402
from kit import CORNERS, ball, box, cyl, grain, lathe, rgb, shade_up, speckle, torus  # noqa: E402


def to_blender(x, y, z):
    """Game axes -> Blender's: the game reads glTF (x, y, z) as (x, y, -z), and glTF's (x, y, z)
    is Blender's (x, -z, y)."""
    return (x, z, y)


def place_matrix(x, z, yaw, y=0.0):
    """A piece modelled facing Blender's -y, turned to face the game's +z, then put at (x, y, z)
    turned by `yaw`."""
    return (Matrix.Translation(Vector(to_blender(x, y, z))) @ Matrix.Rotation(math.radians(-yaw), 4, "Z")
            @ Matrix.Rotation(math.pi, 4, "Z"))


# -- materials -------------------------------------------------------------------------------------
IMAGES = {}
REPEAT = {}


def load_textures():
    for name, (pix, repeat) in textures.all_textures().items():
        n = pix.shape[0]
        img = bpy.data.images.new("tex_" + name, n, n, alpha=False)
        rgba = np.concatenate([pix[::-1], np.ones((n, n, 1))], axis=2).astype(np.float32)
        img.pixels.foreach_set(rgba.ravel())
        img.file_format = "PNG"
        img.pack()
        IMAGES[name] = img
        REPEAT[name] = repeat


def surface(name):
    return kit.material("m_" + name, roughness=0.9, image=IMAGES[name])


def furniture_mat():
    return kit.material("m_furniture", roughness=0.7)


def glass_mat():
    return kit.material("m_glass", color=(0.75, 0.88, 0.95, 1.0), roughness=0.1, alpha=0.35)


OBJECTS = []
COUNTS = {}
GROUP = ["floor"]  # the model node the next pieces join: floor, walls, furniture, rugs, glass
GROUPS = {}


def _record(ob):
    OBJECTS.append(ob)
    GROUPS.setdefault(GROUP[0], []).append(ob)


def add(ob, mat):
    kit.assign(ob, mat)
    _record(ob)
    return ob


class CellMesh:
    """Axis-aligned faces cut into texture-repeat cells, each mapped 0..1, so tiling surfaces
    need no repeating sampler (the game clamps textures)."""

    def __init__(self, name, kinds):
        self.name = name
        self.kinds = kinds
        self.bm = bmesh.new()
        self.uv = self.bm.loops.layers.uv.new("UVMap")
        self.col = self.bm.verts.layers.color.new(kit.COLOR_ATTR)

    def rect(self, axis, sign, fixed, lo, hi, kind):
        """A face with normal sign * axis (0 x, 1 y, 2 z in Blender's axes) at `fixed`, spanning
        lo..hi on the other two axes (in increasing axis order)."""
        rep = REPEAT[kind]
        a, b = [i for i in range(3) if i != axis]
        cuts = []
        for k in range(2):
            c = [lo[k]]
            v = math.floor(lo[k] / rep + 1e-6) * rep + rep
            while v < hi[k] - 1e-4:
                c.append(v)
                v += rep
            c.append(hi[k])
            cuts.append(c)
        mi = self.kinds.index(kind)
        for i in range(len(cuts[0]) - 1):
            for j in range(len(cuts[1]) - 1):
                u0, u1, w0, w1 = cuts[0][i], cuts[0][i + 1], cuts[1][j], cuts[1][j + 1]
                base_u = math.floor((u0 + u1) / 2 / rep) * rep
                base_w = math.floor((w0 + w1) / 2 / rep) * rep
                quad = [(u0, w0), (u1, w0), (u1, w1), (u0, w1)]
                # counter-clockwise seen from the side the normal points to
                if sign * (1 if (b - a) % 3 == 1 else -1) < 0:
                    quad.reverse()
                verts = []
                for u, w in quad:
                    co = [0.0, 0.0, 0.0]
                    co[axis], co[a], co[b] = fixed, u, w
                    v = self.bm.verts.new(co)
                    v[self.col] = (1, 1, 1, 1)
                    verts.append((v, ((u - base_u) / rep, (w - base_w) / rep)))
                f = self.bm.faces.new([v for v, _ in verts])
                f.material_index = mi
                for loop, (_, uvv) in zip(f.loops, verts):
                    loop[self.uv].uv = uvv

    def box(self, b, kind_of_face, faces="all"):
        """A box in the game's axes (centre, size); `kind_of_face(centre, normal)` in Blender's."""
        cx, cy, cz, sx, sy, sz = b
        c = Vector(to_blender(cx, cy, cz))
        h = Vector((sx / 2, sz / 2, sy / 2))
        for axis in range(3):
            for sign in (-1, 1):
                if faces == "top" and not (axis == 2 and sign == 1):
                    continue
                a, bb = [i for i in range(3) if i != axis]
                centre = c.copy()
                centre[axis] += sign * h[axis]
                normal = Vector((0, 0, 0))
                normal[axis] = sign
                kind = kind_of_face(centre, normal)
                if kind is None:
                    continue
                self.rect(axis, sign, centre[axis], (c[a] - h[a], c[bb] - h[bb]), (c[a] + h[a], c[bb] + h[bb]), kind)

    def finish(self):
        me = bpy.data.meshes.new(self.name)
        self.bm.to_mesh(me)
        self.bm.free()
        ob = bpy.data.objects.new(self.name, me)
        bpy.context.scene.collection.objects.link(ob)
        for k in self.kinds:
            me.materials.append(surface(k))
        _record(ob)
        return ob


def textured_boxes(name, boxes, tex):
    """Floors: the tops of boxes in the game's axes, tiled with a texture."""
    cm = CellMesh(name, [tex])
    for b in boxes:
        cm.box(b, lambda c, n: tex, faces="top")
    return cm.finish()


# -- floors ----------------------------------------------------------------------------------------
def floors():
    for num, name, x0, z0, x1, z1, floor, wall in L.ROOMS:
        textured_boxes("floor_" + name, [((x0 + x1) / 2, -0.05, (z0 + z1) / 2, x1 - x0 + 0.3, 0.1, z1 - z0 + 0.3)], floor)
    t = L.OUTER_T
    hall = [(0, -0.05, 0, 2 * L.HALL + 0.2, 0.1, L.Z1 - L.Z0 - 2 * t + 0.2),
            ((L.X0 + t - L.HALL) / 2, -0.05, 0, -L.HALL - (L.X0 + t) + 0.1, 0.1, 2 * L.HALL + 0.2),
            ((L.X1 - t + L.HALL) / 2, -0.05, 0, (L.X1 - t) - L.HALL + 0.1, 0.1, 2 * L.HALL + 0.2)]
    textured_boxes("floor_hall", hall, L.HALL_FLOOR)
    # the lawn all round, a little lower so it never shows through the floors
    textured_boxes("lawn", [(0, -0.13, 0, 90, 0.2, 90)], "grass")


# -- walls -----------------------------------------------------------------------------------------
WALL_KINDS = sorted({r[7] for r in L.ROOMS} | {L.HALL_WALL, L.OUTSIDE_WALL})


def face_kind(centre, normal):
    """The surface a wall face shows: that of the room it faces (outside: brick)."""
    # back to the game's axes
    gx, gy, gz = centre.x, centre.z, centre.y
    nx, ny, nz = normal.x, normal.z, normal.y
    if abs(ny) > 0.5:
        return L.HALL_WALL
    px, pz = gx + nx * 0.2, gz + nz * 0.2
    r = L.room_at(px, pz)
    if r:
        return r[7]
    return L.HALL_WALL if L.in_house(px, pz) else L.OUTSIDE_WALL


def walls():
    cm = CellMesh("walls", WALL_KINDS)
    frames = []
    glass = []
    fence = []
    for wall in L.WALLS:
        boxes, openings, at = wall_boxes(wall)
        style = wall[6]
        if style == "fence":
            fence_parts(wall, fence)
            continue
        for b in boxes:
            cm.box(b, face_kind)
        for kind, x, z, w in openings:
            opening_parts(wall, kind, x, z, w, cm, frames, glass)
    cm.finish()
    GROUP[0] = "furniture"
    add(kit.build("frames", frames + fence), furniture_mat())
    if glass:
        GROUP[0] = "glass"
        add(kit.build("glass", glass), glass_mat())


def wall_boxes(wall):
    return L.wall_pieces(wall)


FRAME = rgb("#f1ece1")
DOOR_WOOD = rgb("#7a4a28")


def opening_parts(wall, kind, x, z, w, cm, frames, glass):
    axis, fixed, a, b, t = wall[:5]
    along_x = axis == "x"

    def piece(u, y, du, dy, dt, color=None, target=None, off=0.0):
        # a box centred on the opening at along-offset u, height y
        if along_x:
            g = (x + u, y, z + off, du, dy, dt)
        else:
            g = (x + off, y, z + u, dt, dy, du)
        if target is None:
            cm.box(g, face_kind)
        else:
            cx, cy, cz, sx, sy, sz = g
            target.append(box((sx, sz, sy), to_blender(cx, cy, cz), color, bevel=0))
    if kind in ("window", "frontdoor"):
        lo, hi = (L.SILL, L.LINTEL) if kind == "window" else (0.0, L.DOOR_H)
        if lo > 0:
            piece(0, lo / 2, w, lo, t)
        piece(0, (hi + L.WALL_H) / 2, w, L.WALL_H - hi, t)
    elif kind == "door":
        piece(0, (L.DOOR_H + L.WALL_H) / 2, w, L.WALL_H - L.DOOR_H, t)
    # frames
    fw = 0.07
    top = L.LINTEL if kind == "window" else (L.DOOR_H if kind in ("door", "frontdoor") else L.WALL_H)
    bottom = L.SILL if kind == "window" else 0.0
    for s in (-1, 1):
        piece(s * (w / 2 + fw / 2 - 0.02), (bottom + top) / 2, fw, top - bottom, t + 0.06, FRAME, frames)
    if kind != "gate":
        piece(0, top + fw / 2 - 0.02, w + 2 * fw, fw, t + 0.06, FRAME, frames)
    if kind == "window":
        piece(0, bottom - 0.02, w + 0.2, 0.05, t + 0.14, FRAME, frames)
        piece(0, (bottom + top) / 2, 0.04, top - bottom, 0.05, FRAME, frames)
        piece(0, (bottom + top) / 2 + 0.15, w, 0.04, 0.05, FRAME, frames)
        piece(0, (bottom + top) / 2, w, top - bottom, 0.02, (0.8, 0.9, 1.0), glass)
        # curtains either side on the room side
        for s in (-1, 1):
            side = 1 if along_x and fixed < 0 else -1
            if not along_x:
                side = 1 if fixed < 0 else -1
            piece(s * (w / 2 + 0.18), (bottom + top) / 2 + 0.1, 0.3, top - bottom + 0.3, 0.06, rgb("#b8474f"), frames,
                  off=side * (t / 2 + 0.06))
    if kind == "frontdoor":
        piece(0, L.DOOR_H / 2, w, L.DOOR_H, 0.08, grain(DOOR_WOOD, "z"), frames)
        piece(w * 0.35, 1.0, 0.08, 0.08, 0.16, rgb("#d4af37"), frames)


def fence_parts(wall, out):
    axis, fixed, a, b, t = wall[:5]
    n = int((b - a) / 1.2)
    wood = rgb("#c8a06a")
    for i in range(n + 1):
        u = a + (b - a) * i / n
        x, z = (u, fixed) if axis == "x" else (fixed, u)
        out.append(box((0.1, 0.1, L.FENCE_H + 0.1), to_blender(x, (L.FENCE_H + 0.1) / 2, z), grain(rgb("#a8804a"), "z"), bevel=0.01))
    for y in (0.35, 0.85):
        cx, cz = ((a + b) / 2, fixed) if axis == "x" else (fixed, (a + b) / 2)
        sx, sz = ((b - a), 0.05) if axis == "x" else (0.05, (b - a))
        out.append(box((sx, sz, 0.1), to_blender(cx, y, cz), grain(wood, "x" if axis == "x" else "y"), bevel=0.01))
    # pickets
    m = int((b - a) / 0.2)
    for i in range(m):
        u = a + (b - a) * (i + 0.5) / m
        x, z = (u, fixed) if axis == "x" else (fixed, u)
        out.append(box((0.09 if axis == "x" else 0.03, 0.03 if axis == "x" else 0.09, L.FENCE_H - 0.1),
                       to_blender(x, (L.FENCE_H - 0.1) / 2, z), wood, bevel=0))


def skirting():
    """Dark skirting boards along every inside wall face."""
    parts = []
    for wall in L.WALLS:
        if wall[6] == "fence":
            continue
        boxes, openings, at = L.wall_pieces(wall)
        axis, fixed, a, b, t = wall[:5]
        for cx, cy, cz, sx, sy, sz in boxes:
            for s in (-1, 1):
                if axis == "x":
                    px, pz = cx, cz + s * (t / 2 + 0.01)
                    size = (sx, 0.12, 0.02)
                else:
                    px, pz = cx + s * (t / 2 + 0.01), cz
                    size = (0.02, 0.12, sz)
                if not L.in_house(px + (0 if axis == "x" else s * 0.1), pz + (s * 0.1 if axis == "x" else 0)):
                    continue
                r = L.room_at(px + (0 if axis == "x" else s * 0.1), pz + (s * 0.1 if axis == "x" else 0))
                if r and r[1] == "garden":
                    continue
                parts.append(box((size[0], size[2], size[1]), to_blender(px, 0.06, pz), rgb("#5b3a22"), bevel=0))
    add(kit.build("skirting", parts), furniture_mat())


# -- furniture ---------------------------------------------------------------------------------------
# Builders model in Blender's axes around the origin, the front towards -y (their back at +y).
WOOD = rgb("#a8743f")
DARK = rgb("#6b4424")
LIGHT = rgb("#c9995c")
WHITE = rgb("#f2f0ea")
STEEL = rgb("#b8bec3")


def f_shelf():
    p = []
    for sx in (-1, 1):
        p.append(box((0.05, 0.5, 2.0), (sx * 1.075, 0, 1.0), grain(DARK), bevel=0.008))
    for z in (0.1, 0.6, 1.1, 1.6, 1.97):
        p.append(box((2.2, 0.5, 0.04), (0, 0, z), grain(WOOD, "x"), bevel=0.006))
    # jars, tins and boxes on the shelves
    colors = [rgb("#c9a227"), rgb("#7d9c4a"), rgb("#b5523b"), rgb("#5a7fa8"), rgb("#d8d0b8")]
    k = 0
    for z in (0.12, 0.62, 1.12, 1.62):
        x = -0.95
        while x < 0.9:
            c = colors[k % len(colors)]
            if k % 3 == 0:
                p.append(box((0.3, 0.35, 0.3), (x + 0.15, 0, z + 0.17), grain(rgb("#c2a171"), "x"), bevel=0.01))
                x += 0.38
            else:
                p.append(cyl(0.07, 0.2 + 0.05 * (k % 2), (x + 0.08, -0.05, z + 0.02), c, segs=10, bevel=0))
                x += 0.2
            k += 1
    return p


def f_workbench():
    p = [box((2.0, 0.7, 0.08), (0, 0, 0.86), grain(LIGHT, "x"), bevel=0.01)]
    p += [box((0.08, 0.08, 0.82), (sx * 0.9, sy * 0.28, 0.41), DARK, bevel=0.008) for sx, sy in CORNERS]
    p.append(box((1.9, 0.6, 0.04), (0, 0, 0.2), grain(WOOD, "x"), bevel=0.005))
    p.append(box((0.5, 0.06, 0.06), (0.4, -0.1, 0.93), rgb("#2e5d9c"), bevel=0.01))
    p.append(cyl(0.03, 0.3, (-0.5, 0.05, 0.9), rgb("#8a5a2e"), segs=8, rot=(0, 90, 20), bevel=0))
    p.append(box((0.12, 0.05, 0.05), (-0.5, 0.05, 0.93), STEEL, bevel=0.01))
    p.append(box((1.8, 0.04, 0.8), (0, 0.36, 1.4), grain(rgb("#b89066"), "x"), bevel=0.005))  # tool board
    for i in range(5):
        p.append(box((0.05, 0.04, 0.25), (-0.7 + i * 0.35, 0.32, 1.45), [STEEL, DARK, rgb("#c0392b")][i % 3], bevel=0.005))
    return p


def f_logs():
    p = []
    for row, n in ((0, 5), (1, 4), (2, 3)):
        for i in range(n):
            x = -0.56 + i * 0.28 + row * 0.14
            p.append(cyl(0.13, 0.6, (x, 0.3, 0.13 + row * 0.23), speckle(rgb("#8b5e34"), 0.1), segs=10, bevel=0, rot=(90, 0, 0)))
    return p


def f_sacks():
    p = []
    for i, x in enumerate((-0.5, 0.1, 0.6)):
        p.append(ball(0.33, (x, 0, 0.3), speckle(rgb("#cdb68a"), 0.06), scale=(0.8, 0.9, 1.0), subdiv=2, jitter=0.05, seed=40 + i))
    p.append(ball(0.3, (-0.2, 0.05, 0.68), speckle(rgb("#c2aa7e"), 0.06), scale=(0.9, 0.8, 0.6), subdiv=2, seed=50))
    return p


def f_ladder():
    p = []
    for sx in (-1, 1):
        p.append(box((0.06, 0.05, 2.4), (sx * 0.22, 0.25, 1.15), grain(LIGHT, "z"), bevel=0.006, rot=(-12, 0, 0)))
    for i in range(7):
        z = 0.25 + i * 0.32
        p.append(box((0.44, 0.04, 0.04), (0, 0.25 - (z - 1.15) * math.tan(math.radians(12)) * -1 * -1, z), LIGHT, bevel=0.005))
    return p


def f_counter(width=2.8, top=rgb("#e6e0d4"), uppers=True):
    p = [box((width, 0.58, 0.84), (0, 0.01, 0.44), WHITE, bevel=0.01)]
    p.append(box((width, 0.62, 0.05), (0, 0, 0.885), speckle(top, 0.05), bevel=0.01))
    p.append(box((width - 0.04, 0.5, 0.08), (0, 0.02, 0.04), rgb("#3a3a3a"), bevel=0))
    n = max(1, int(width / 0.6))
    for i in range(n):
        x = -width / 2 + width * (i + 0.5) / n
        p.append(box((width / n - 0.03, 0.02, 0.7), (x, -0.3, 0.45), rgb("#8fb3a0"), bevel=0.008))
        p.append(box((0.12, 0.02, 0.02), (x, -0.32, 0.75), STEEL, bevel=0.004))
    if not uppers:
        return p
    # upper cabinets on the wall
    p.append(box((width, 0.35, 0.7), (0, 0.12, 1.85), WHITE, bevel=0.01))
    for i in range(n):
        x = -width / 2 + width * (i + 0.5) / n
        p.append(box((width / n - 0.03, 0.02, 0.64), (x, -0.06, 1.85), rgb("#8fb3a0"), bevel=0.008))
    return p


def f_island():
    p = f_counter(2.8, rgb("#c9a27a"), uppers=False)
    # the back shows doors as well
    for i in range(4):
        x = -1.4 + 2.8 * (i + 0.5) / 4
        p.append(box((0.67, 0.02, 0.7), (x, 0.3, 0.45), rgb("#8fb3a0"), bevel=0.008))
    p.append(ball(0.12, (0.8, 0.05, 1.0), rgb("#e8c547"), subdiv=2, scale=(1, 1, 0.8)))  # a bowl of lemons
    p.append(cyl(0.16, 0.08, (0.8, 0.05, 0.91), rgb("#f2f2f2"), r2=0.2, segs=16, bevel=0))
    p.append(box((0.4, 0.3, 0.03), (-0.6, 0.0, 0.925), grain(LIGHT, "x"), bevel=0.005))  # chopping board
    return p


def f_crate_stack():
    p = []
    for x, z, r in ((-0.42, 0.0, 0), (0.42, 0.0, 5), (0.0, 0.8, -8)):
        s = 0.8
        p.append(box((s - 0.04, s - 0.04, s - 0.04), (x, 0, z + s / 2), grain(LIGHT, "x", 30, 0.15), bevel=0.01, rot=(0, 0, r)))
        for y in (-s / 2 + 0.01, s / 2 - 0.01):
            p.append(box((s, 0.04, 0.07), (x, y, z + 0.04), grain(WOOD, "x"), bevel=0.005))
            p.append(box((s, 0.04, 0.07), (x, y, z + s - 0.04), grain(WOOD, "x"), bevel=0.005))
            p.append(box((0.07, 0.035, s * 1.2), (x, y, z + s / 2), grain(WOOD, "z"), bevel=0.005, rot=(0, 45, 0)))
    return p


def f_wardrobe():
    p = [box((1.3, 0.6, 1.9), (0, 0, 1.0), grain(DARK, "z", 20), bevel=0.015)]
    p.append(box((1.36, 0.64, 0.06), (0, 0, 1.97), grain(WOOD, "x"), bevel=0.01))
    for sx in (-1, 1):
        p.append(box((0.62, 0.02, 1.7), (sx * 0.32, -0.305, 1.0), grain(WOOD, "z", 24), bevel=0.01))
        p.append(box((0.025, 0.03, 0.3), (sx * 0.05, -0.32, 1.05), rgb("#d4af37"), bevel=0.006))
    for sx in (-1, 1):
        p.append(box((0.08, 0.5, 0.05), (sx * 0.6, 0, 0.025), DARK, bevel=0.005))
    p.append(box((0.4, 0.3, 0.25), (0.2, 0.05, 2.12), grain(rgb("#c2a171"), "x"), bevel=0.01))  # a box on top
    return p


def f_floor_lamp():
    p = [cyl(0.18, 0.04, (0, 0, 0), DARK, r2=0.15, segs=16, bevel=0.008)]
    p.append(cyl(0.02, 1.3, (0, 0, 0.04), rgb("#b08d57"), segs=8, bevel=0))
    p.append(lathe([(0.26, 1.25), (0.26, 1.26), (0.16, 1.6), (0.15, 1.605)], shade_up(rgb("#f3e2b3"), 0.1, 0.1, 1.25, 1.6), segs=20))
    p.append(ball(0.06, (0, 0, 1.35), rgb("#fff3c4"), subdiv=1))
    return p


def f_stove():
    p = f_counter(0.8, rgb("#2b2b2b"))[:2]
    p.append(box((0.78, 0.02, 0.5), (0, -0.3, 0.5), rgb("#3b3b3b"), bevel=0.01))
    p.append(box((0.6, 0.02, 0.3), (0, -0.31, 0.5), rgb("#111111"), bevel=0.01))
    p += [torus(0.08, 0.012, (sx * 0.18, sy * 0.14, 0.915), rgb("#555555"), segs=12, ring=4) for sx, sy in CORNERS]
    p.append(box((0.7, 0.45, 0.35), (0, 0.08, 1.95), STEEL, bevel=0.02))  # hood
    return p


def f_sink():
    p = f_counter(1.2)
    p.append(box((0.55, 0.4, 0.02), (0, 0, 0.912), rgb("#9aa3a8"), bevel=0.01))
    p.append(cyl(0.02, 0.25, (0, 0.22, 0.9), STEEL, segs=8, bevel=0))
    p.append(cyl(0.015, 0.15, (0, 0.22, 1.14), STEEL, segs=8, rot=(90, 0, 0), bevel=0))
    return p


def f_sideboard():
    p = [box((1.8, 0.45, 0.72), (0, 0, 0.44), grain(DARK, "x"), bevel=0.012)]
    p.append(box((1.84, 0.48, 0.04), (0, 0, 0.8), grain(WOOD, "x"), bevel=0.01))
    for i in range(3):
        x = -0.6 + i * 0.6
        p.append(box((0.56, 0.02, 0.6), (x, -0.23, 0.44), grain(WOOD, "z"), bevel=0.01))
        p.append(ball(0.025, (x, -0.25, 0.55), rgb("#d4af37"), subdiv=1))
    for sx in (-1, 1):
        p.append(box((0.05, 0.4, 0.08), (sx * 0.85, 0, 0.04), DARK, bevel=0.005))
    return p


def f_tv_stand():
    return household.tv_unit(1.8, 1.3)[0]


def f_rug(tex, w, d):
    def make():
        return []
    return ("rug", tex, w, d)


def f_coffee_table():
    p = [box((1.1, 0.6, 0.05), (0, 0, 0.42), grain(WOOD, "x"), bevel=0.015)]
    p += [box((0.05, 0.05, 0.4), (sx * 0.48, sy * 0.24, 0.2), DARK, bevel=0.006) for sx, sy in CORNERS]
    p.append(box((0.9, 0.45, 0.02), (0, 0, 0.12), grain(WOOD, "x"), bevel=0.004))
    p.append(box((0.3, 0.22, 0.03), (0.2, 0.05, 0.46), rgb("#c0392b"), bevel=0.004))  # a book
    p.append(cyl(0.05, 0.1, (-0.25, -0.05, 0.445), rgb("#f2f2f2"), segs=12, bevel=0))  # a mug
    return p


def f_bed():
    p = [box((1.6, 2.1, 0.3), (0, 0, 0.2), grain(WOOD, "y"), bevel=0.02)]
    p.append(box((1.54, 2.0, 0.2), (0, -0.02, 0.45), WHITE, bevel=0.05, segments=3))

    def quilt(co, n):
        return rgb("#4f7fb5") if math.sin(co.x * 14) > -0.2 else rgb("#e8eef5")
    p.append(box((1.6, 1.4, 0.08), (0, -0.32, 0.57), quilt, bevel=0.03, segments=2))
    p.append(box((1.6, 0.1, 1.1), (0, 1.0, 0.55), grain(DARK, "x"), bevel=0.02))
    p += [box((0.08, 0.08, 0.12), (sx * 0.74, sy * 0.98, 0.06), DARK, bevel=0.005) for sx, sy in CORNERS]
    return p


def f_side_table():
    p = [box((0.5, 0.5, 0.45), (0, 0, 0.35), grain(WOOD, "x"), bevel=0.012)]
    p.append(box((0.46, 0.02, 0.16), (0, -0.25, 0.48), grain(LIGHT, "x"), bevel=0.006))
    p.append(ball(0.02, (0, -0.27, 0.48), rgb("#d4af37"), subdiv=1))
    p += [box((0.05, 0.05, 0.13), (sx * 0.21, sy * 0.21, 0.065), DARK, bevel=0.004) for sx, sy in CORNERS]
    return p


def f_armchair():
    c = rgb("#8a4b3a")
    p = [box((0.9, 0.85, 0.3), (0, 0, 0.25), speckle(c), bevel=0.05, segments=3)]
    p.append(box((0.9, 0.2, 0.6), (0, 0.33, 0.6), speckle(c), bevel=0.06, segments=3))
    for sx in (-1, 1):
        p.append(box((0.16, 0.85, 0.3), (sx * 0.37, 0, 0.5), speckle(c), bevel=0.05, segments=3))
    p.append(box((0.58, 0.6, 0.12), (0, -0.08, 0.45), speckle(rgb("#a35d49")), bevel=0.04, segments=3))
    p += [cyl(0.025, 0.1, (sx * 0.38, sy * 0.36, 0), DARK, segs=8, bevel=0) for sx, sy in CORNERS]
    return p


def f_desk():
    p = [box((1.4, 0.6, 0.04), (0, 0, 0.74), grain(WOOD, "x"), bevel=0.01)]
    p.append(box((0.45, 0.56, 0.7), (0.45, 0, 0.36), grain(DARK, "z"), bevel=0.008))
    for sy in (-1, 1):
        p.append(box((0.05, 0.05, 0.72), (-0.64, sy * 0.25, 0.36), DARK, bevel=0.006))
    for i in range(3):
        p.append(box((0.41, 0.02, 0.2), (0.45, -0.285, 0.15 + i * 0.22), grain(WOOD, "x"), bevel=0.005))
    p.append(box((0.35, 0.25, 0.02), (-0.3, -0.05, 0.77), WHITE, bevel=0.002))
    return p


def f_altar():
    st = rgb("#b9b2a6")
    p = [box((2.0, 2.0, 0.25), (0, 0, 0.125), speckle(rgb("#8f877a")), bevel=0.03)]
    p.append(box((1.7, 1.7, 0.35), (0, 0, 0.42), speckle(st), bevel=0.03))
    p.append(box((1.9, 1.9, 0.06), (0, 0, 0.77), speckle(rgb("#cfc8bb")), bevel=0.015))
    for sx in (-1, 1):
        for sy in (-1, 1):
            p.append(lathe([(0.09, 0.8), (0.07, 0.95), (0.09, 1.05), (0.04, 1.15), (0.0, 1.16)],
                           rgb("#c79a3a"), segs=10, loc=(sx * 0.85, sy * 0.85, 0)))
    return p


def f_bench():
    p = [box((1.4, 0.42, 0.05), (0, 0, 0.45), grain(WOOD, "x"), bevel=0.012)]
    for sx in (-1, 1):
        p.append(box((0.06, 0.38, 0.43), (sx * 0.62, 0, 0.215), DARK, bevel=0.008))
    p.append(box((1.3, 0.03, 0.05), (0, 0, 0.12), DARK, bevel=0.004))
    return p


def f_plant_big():
    p = [lathe([(0.2, 0.0), (0.26, 0.4), (0.29, 0.42), (0.29, 0.46), (0.26, 0.46)], speckle(rgb("#3e5f7a"), 0.05), segs=16)]
    p.append(cyl(0.25, 0.02, (0, 0, 0.43), rgb("#4a3020"), segs=16, bevel=0))
    leaf = rgb("#3f8f3a")
    for i in range(10):
        a = i * 2.4
        r = 0.05 + 0.04 * (i % 3)
        p.append(ball(0.14, (r * math.cos(a), r * math.sin(a), 0.7 + 0.12 * (i % 4)),
                      shade_up(leaf, 0.25, 0.3, 0.5, 1.2), scale=(1.0, 0.35, 1.8), subdiv=1, rot=(20 * (i % 3 - 1), 0, math.degrees(a))))
    return p


def f_coat_rack():
    p = [cyl(0.18, 0.04, (0, 0, 0), DARK, r2=0.15, segs=16, bevel=0.008)]
    p.append(cyl(0.025, 1.75, (0, 0, 0.04), grain(WOOD, "z"), segs=8, bevel=0))
    for i in range(4):
        a = i * math.pi / 2
        p.append(cyl(0.012, 0.2, (0.05 * math.cos(a), 0.05 * math.sin(a), 1.65), DARK, segs=6, bevel=0,
                     rot=(0, 50, math.degrees(a))))
    p.append(ball(0.2, (0.1, 0, 1.35), speckle(rgb("#6b7f3a")), scale=(0.7, 0.5, 1.5), subdiv=2, seed=61))
    p.append(ball(0.1, (-0.08, 0.05, 1.66), rgb("#8e2b2b"), scale=(1.2, 1.2, 0.6), subdiv=2, seed=62))
    return p


def f_console():
    p = [box((1.2, 0.4, 0.04), (0, 0, 0.78), grain(WOOD, "x"), bevel=0.01)]
    p += [box((0.04, 0.04, 0.76), (sx * 0.55, sy * 0.17, 0.38), DARK, bevel=0.005) for sx, sy in CORNERS]
    p.append(box((1.1, 0.34, 0.02), (0, 0, 0.2), grain(WOOD, "x"), bevel=0.004))
    p.append(lathe([(0.06, 0.8), (0.1, 0.9), (0.05, 1.05), (0.06, 1.1)], rgb("#3f7fb5"), segs=14))
    p.append(box((0.6, 0.04, 0.5), (0.2, 0.15, 1.35), rgb("#d4af37"), bevel=0.01))  # a picture
    p.append(box((0.52, 0.02, 0.42), (0.2, 0.13, 1.35), lambda co, n: (0.4, 0.6 + 0.2 * math.sin(co.x * 8), 0.85 - 0.3 * (co.z - 1.14) / 0.42), bevel=0))
    return p


def f_garden_bench():
    p = []
    for i in range(3):
        p.append(box((1.6, 0.12, 0.04), (0, -0.15 + i * 0.14, 0.45), grain(rgb("#b07a45"), "x"), bevel=0.008))
    for i in range(2):
        p.append(box((1.6, 0.03, 0.1), (0, 0.26, 0.65 + i * 0.16), grain(rgb("#b07a45"), "x"), bevel=0.008))
    for sx in (-1, 1):
        p.append(box((0.06, 0.5, 0.43), (sx * 0.7, 0, 0.215), rgb("#333333"), bevel=0.006))
        p.append(box((0.06, 0.04, 0.5), (sx * 0.7, 0.26, 0.65), rgb("#333333"), bevel=0.006))
    return p


def f_flowerbed():
    p = [box((3.0, 0.6, 0.3), (0, 0, 0.15), speckle(rgb("#8a7f70")), bevel=0.02)]
    p.append(box((2.85, 0.45, 0.04), (0, 0, 0.29), rgb("#4a3020"), bevel=0))
    cols = [rgb("#e84a6f"), rgb("#f2d94e"), rgb("#ffffff"), rgb("#9b59b6")]
    for i in range(12):
        x = -1.3 + i * 0.235
        p.append(cyl(0.01, 0.18, (x, 0, 0.3), rgb("#3b6b2a"), segs=5, bevel=0))
        p.append(ball(0.07, (x, 0.02 * (i % 3 - 1), 0.5), cols[i % 4], subdiv=1))
        p.append(ball(0.09, (x + 0.1, 0.08 * (i % 2 * 2 - 1), 0.38), shade_up(rgb("#3f8f3a"), 0.2, 0.2, 0.3, 0.5), subdiv=1))
    return p


def f_pond():
    p = []
    import random
    rnd = random.Random(5)
    for i in range(16):
        a = 2 * math.pi * i / 16
        p.append(ball(0.22, (1.2 * math.cos(a), 0.82 * math.sin(a), 0.08), shade_up(rgb("#9a958b"), 0.2, 0.2, 0.0, 0.25),
                      scale=(1.2, 1.0, 0.6), subdiv=1, jitter=0.15, seed=70 + i, rot=(0, 0, math.degrees(a))))
    for i in range(3):
        p.append(cyl(0.14, 0.01, (-0.4 + i * 0.35, 0.1 * (i - 1), 0.06), rgb("#3f8f3a"), segs=10, bevel=0))
    p.append(ball(0.04, (-0.05, 0.0, 0.08), rgb("#f2a0c0"), subdiv=1))
    return p


FURNITURE_BUILDERS = {
    "shelf": f_shelf, "workbench": f_workbench, "logs": f_logs, "sacks": f_sacks, "ladder": f_ladder,
    "counter": f_counter, "island": f_island, "crate_stack": f_crate_stack, "wardrobe": f_wardrobe,
    "floor_lamp": f_floor_lamp, "stove": f_stove, "sink": f_sink, "fridge": household.fridge, "sideboard": f_sideboard,
    "tv_stand": f_tv_stand, "coffee_table": f_coffee_table, "bookshelf": household.bookshelf, "bed": f_bed,
    "side_table": f_side_table, "armchair": f_armchair, "desk": f_desk, "altar": f_altar, "bench": f_bench,
    "clock": household.clock, "plant_big": f_plant_big, "coat_rack": f_coat_rack, "console": f_console,
    "garden_bench": f_garden_bench, "flowerbed": f_flowerbed, "pond": f_pond,
}
# Flat things: (texture, width, depth, height); drawn with their own texture, no collider.
FLATS = {
    "kitchen_rug": ("rug_red", 2.6, 2.2, 0.012), "sofa_rug": ("rug_blue", 3.0, 2.4, 0.012),
    "runner": ("runner", 1.6, 6.0, 0.012), "runner_x": ("runner", 7.0, 1.6, 0.012), "doormat": ("runner", 1.2, 0.6, 0.015),
    "path": ("paving", 1.3, 3.8, 0.02), "path_x": ("paving", 3.6, 1.3, 0.02),
}
WATER = ("water", 2.2, 1.45, 0.05)


def flat(name, tex, w, d, h, x, z, yaw, y=0.0):
    """A rug, mat or path: one texture across it (tiling ones repeat by cells)."""
    if REPEAT.get(tex) and tex != "water":
        sx, sz = (w, d) if yaw % 180 == 0 else (d, w)
        cm = CellMesh(name, [tex])
        cm.box((x, y + h / 2, z, sx, h, sz), lambda c, n: tex)
        return cm.finish()
    part = box((w, d, h), (0, 0, y + h / 2), (1, 1, 1), bevel=0)
    ob = kit.build(name, [part])
    uv = ob.data.uv_layers.new(name="UVMap")
    for poly in ob.data.polygons:
        for li in poly.loop_indices:
            co = ob.data.vertices[ob.data.loops[li].vertex_index].co
            uv.data[li].uv = (co.x / w + 0.5, co.y / d + 0.5)
    ob.data.transform(place_matrix(x, z, yaw))
    return add(ob, surface(tex))


def furniture():
    parts_by_mat = []
    for entry in L.FURNITURE:
        kind, x, z, yaw = entry[:4]
        y = entry[4] if len(entry) > 4 else 0.0
        if kind in FLATS:
            tex, w, d, h = FLATS[kind]
            GROUP[0] = "rugs"
            flat(kind, tex, w, d, h, x, z, yaw, y)
            continue
        parts = FURNITURE_BUILDERS[kind]()
        ob = kit.build(kind, parts)
        COUNTS[kind] = COUNTS.get(kind, 0) + sum(len(p.vertices) - 2 for p in ob.data.polygons)
        ob.data.transform(place_matrix(x, z, yaw, y))
        parts_by_mat.append(ob)
        if kind == "pond":
            tex, w, d, h = WATER
            GROUP[0] = "rugs"
            flat("water", tex, w, d, h, x, z, yaw, 0.0)
    GROUP[0] = "furniture"
    for ob in parts_by_mat:
        add(ob, furniture_mat())


def join_groups():
    """One model node per group (its materials are its primitives)."""
    out = []
    for name in ("floor", "walls", "furniture", "rugs", "glass"):
        obs = GROUPS.get(name)
        if not obs:
            continue
        bpy.ops.object.select_all(action="DESELECT")
        for ob in obs:
            ob.select_set(True)
        bpy.context.view_layer.objects.active = obs[0]
        if len(obs) > 1:
            bpy.ops.object.join()
        node = bpy.context.view_layer.objects.active
        node.name = name
        node.data.name = name
        node.data.use_auto_smooth = True
        node.data.auto_smooth_angle = math.radians(40)
        out.append(node)
    return out


def altar_mask():
    """A booth over the altar: gilded posts, red curtains on every side, a dome on top; it stands
    on the altar's top (its origin) and reaches 2.2 m above it."""
    gold, red, dark_red = rgb("#d4a537"), rgb("#a3262e"), rgb("#7e1b22")
    w, h = 1.9, 2.2
    p = []
    for sx, sy in CORNERS:
        p.append(cyl(0.05, h, (sx * w / 2, sy * w / 2, 0), gold, segs=10, bevel=0))
        p.append(ball(0.08, (sx * w / 2, sy * w / 2, h + 0.05), gold, subdiv=1))
    for axis in (0, 1):
        for s in (-1, 1):
            for k in range(6):
                t = -w / 2 + 0.04 + (w - 0.08) * (k + 0.5) / 6
                # curtain folds: alternate panels stand a little out
                off = s * (w / 2 - 0.02 + (0.025 if k % 2 else 0.0))
                size = ((w - 0.08) / 6 + 0.01, 0.04, h - 0.1)
                loc = (t, off, (h - 0.1) / 2 + 0.02) if axis == 0 else (off, t, (h - 0.1) / 2 + 0.02)
                if axis == 1:
                    size = (size[1], size[0], size[2])
                p.append(box(size, loc, red if k % 2 else dark_red, bevel=0))
            loc = (0, s * w / 2, h) if axis == 0 else (s * w / 2, 0, h)
            p.append(box((w + 0.1, 0.08, 0.12) if axis == 0 else (0.08, w + 0.1, 0.12), loc, gold, bevel=0.01))
    p.append(box((w + 0.1, w + 0.1, 0.04), (0, 0, h + 0.04), dark_red, bevel=0.01))
    p.append(lathe([(w / 2, h + 0.05), (w * 0.42, h + 0.35), (w * 0.25, h + 0.6), (0.06, h + 0.75), (0.0, h + 0.76)],
                   shade_up(gold, 0.15, 0.15, h, h + 0.8), segs=20))
    p.append(ball(0.1, (0, 0, h + 0.82), gold, subdiv=2))
    ob = kit.build("altar_mask", p)
    kit.assign(ob, furniture_mat())
    return ob


def main():
    args = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
    if len(args) != 1:
        raise SystemExit("usage: blender -b --factory-startup -P build_house.py -- OUT_DIR")
    out_dir = args[0]
    os.makedirs(out_dir, exist_ok=True)
    kit.reset_scene()
    kit.export_glb(os.path.join(out_dir, "altar_mask.glb"), [altar_mask()])
    kit.reset_scene()
    OBJECTS.clear()
    GROUPS.clear()
    GROUP[0] = "floor"
    load_textures()
    floors()
    GROUP[0] = "walls"
    walls()
    GROUP[0] = "walls"
    skirting()
    furniture()
    for ob in OBJECTS:
        COUNTS.setdefault(ob.name, sum(len(p.vertices) - 2 for p in ob.data.polygons))
    print("triangles by piece:", sorted(COUNTS.items(), key=lambda kv: -kv[1])[:12])
    nodes = join_groups()
    kit.export_glb(os.path.join(out_dir, "house.glb"), nodes)
    print("house: %s" % ", ".join("%s %d vertices %d materials" % (n.name, len(n.data.vertices), len(n.data.materials))
                                  for n in nodes))


main()
