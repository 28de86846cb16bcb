#!/usr/bin/env python3
"""Writes the two characters: the hunter and the hider body (assets/GameRes/3D/Models/Roles/),
each a skinned model with a skeleton, a capped weapon in the right hand with four swing sample
points, and the clips the animation controller plays (Idle, Run, Jump, AttackBefore, Charge,
Attack, Look, Laugh) with the events the match relies on.

    python3 tools/art/characters.py [out_dir]

Everything is built from rounded boxes (superellipsoids) coloured per vertex; every part follows
one bone, and the torso and limbs blend across their joints so bends stay closed.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from glb import Glb, quat_euler, translation_matrix  # noqa: E402

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
OUT = os.path.join(ROOT, "assets", "GameRes", "3D", "Models", "Roles")


# ---------------------------------------------------------------- shapes
def rounded_box(center, half, roundness=0.45, rings=5, segs=8):
    """A superellipsoid: a box whose edges are rounded by `roundness` (0 sharp, 1 ellipsoid)."""
    e = max(0.08, roundness)
    pos, idx = [], []
    for i in range(rings + 1):
        v = -math.pi / 2 + math.pi * i / rings
        for j in range(segs + 1):
            u = 2 * math.pi * j / segs
            cv, sv, cu, su = math.cos(v), math.sin(v), math.cos(u), math.sin(u)
            f = lambda c: math.copysign(abs(c) ** e, c)  # noqa: E731
            x, y, z = f(cv) * f(cu), f(sv), f(cv) * f(su)
            pos.append([center[0] + half[0] * x, center[1] + half[1] * y, center[2] + half[2] * z])
    row = segs + 1
    for i in range(rings):
        for j in range(segs):
            a, b, c, d = i * row + j, i * row + j + 1, (i + 1) * row + j, (i + 1) * row + j + 1
            if i > 0:
                idx += [a, c, b]
            if i < rings - 1:
                idx += [b, c, d]
    return pos, idx


def cylinder(p0, p1, radius, segs=10):
    """A closed tube along z from p0 to p1 (both on the same x, y)."""
    pos, idx = [], []
    for z in (p0[2], p1[2]):
        for j in range(segs):
            a = 2 * math.pi * j / segs
            pos.append([p0[0] + radius * math.cos(a), p0[1] + radius * math.sin(a), z])
    for j in range(segs):
        a, b, c, d = j, (j + 1) % segs, segs + j, segs + (j + 1) % segs
        idx += [a, b, c, b, d, c]
    c0, c1 = len(pos), len(pos) + 1
    pos += [list(p0), list(p1)]
    for j in range(segs):
        idx += [c0, (j + 1) % segs, j, c1, segs + j, segs + (j + 1) % segs]
    return pos, idx


def face_normal(a, b, c):
    """(b - a) x (c - a), unnormalised: the side a triangle faces."""
    u = [b[k] - a[k] for k in range(3)]
    v = [c[k] - a[k] for k in range(3)]
    return [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]]


def normals_of(pos, idx):
    n = [[0.0, 0.0, 0.0] for _ in pos]
    for t in range(0, len(idx), 3):
        f = face_normal(*(pos[i] for i in idx[t:t + 3]))
        for i in idx[t:t + 3]:
            for k in range(3):
                n[i][k] += f[k]
    out = []
    for v in n:
        l = math.sqrt(sum(c * c for c in v)) or 1
        out.append([c / l for c in v])
    return out


def fix_winding(pos, idx, center):
    """Turns every triangle so it faces away from `center` (the engine's front faces)."""
    for t in range(0, len(idx), 3):
        a, b, c = (pos[i] for i in idx[t:t + 3])
        f = face_normal(a, b, c)
        m = [(a[k] + b[k] + c[k]) / 3 - center[k] for k in range(3)]
        if sum(f[k] * m[k] for k in range(3)) < 0:
            idx[t + 1], idx[t + 2] = idx[t + 2], idx[t + 1]


class MeshBuilder:
    def __init__(self):
        self.pos, self.nor, self.col, self.joints, self.weights, self.idx = [], [], [], [], [], []

    def add(self, shape, color, bone, blend=None, center=None):
        """blend: (other_bone, axis, start, end): weight moves to other_bone along axis between
        start and end (world coordinates), so a bend at the joint stays closed."""
        pos, idx = shape
        fix_winding(pos, idx, center if center is not None else [sum(p[k] for p in pos) / len(pos) for k in range(3)])
        base = len(self.pos)
        nor = normals_of(pos, idx)
        for p, n in zip(pos, nor):
            self.pos.append(p)
            self.nor.append(n)
            self.col.append(list(color) + [1.0] if len(color) == 3 else list(color))
            if blend:
                other, axis, s, e = blend
                w = min(1.0, max(0.0, (p[axis] - s) / (e - s)))
                w = w * w * (3 - 2 * w)
                self.joints.append([bone, other, 0, 0])
                self.weights.append([round(1 - w, 4), round(w, 4), 0, 0])
            else:
                self.joints.append([bone, 0, 0, 0])
                self.weights.append([1.0, 0, 0, 0])
        self.idx += [base + i for i in idx]

    def prim(self, material, skinned=True):
        p = {"positions": self.pos, "normals": self.nor, "colors": self.col, "indices": self.idx, "material": material}
        if skinned:
            p["joints"], p["weights"] = self.joints, self.weights
        return p


# ---------------------------------------------------------------- the skeleton
# name, parent, position in the bind pose (world, metres, before the character's scale)
SKELETON = [
    ("Hips", None, (0, 0.95, 0)),
    ("Spine", "Hips", (0, 1.06, 0)),
    ("Chest", "Spine", (0, 1.24, 0)),
    ("Neck", "Chest", (0, 1.44, 0)),
    ("Head", "Neck", (0, 1.52, 0)),
    ("Shoulder_L", "Chest", (-0.2, 1.38, 0)),
    ("UpperArm_L", "Shoulder_L", (-0.26, 1.38, 0)),
    ("LowerArm_L", "UpperArm_L", (-0.26, 1.12, 0)),
    ("Hand_L", "LowerArm_L", (-0.26, 0.88, 0)),
    ("Shoulder_R", "Chest", (0.2, 1.38, 0)),
    ("UpperArm_R", "Shoulder_R", (0.26, 1.38, 0)),
    ("LowerArm_R", "UpperArm_R", (0.26, 1.12, 0)),
    ("Hand_R", "LowerArm_R", (0.26, 0.88, 0)),
    ("UpperLeg_L", "Hips", (-0.1, 0.9, 0)),
    ("LowerLeg_L", "UpperLeg_L", (-0.1, 0.5, 0)),
    ("Foot_L", "LowerLeg_L", (-0.1, 0.1, 0)),
    ("UpperLeg_R", "Hips", (0.1, 0.9, 0)),
    ("LowerLeg_R", "UpperLeg_R", (0.1, 0.5, 0)),
    ("Foot_R", "LowerLeg_R", (0.1, 0.1, 0)),
]
BONE = {name: i for i, (name, _, _) in enumerate(SKELETON)}


def bone_path(name):
    """The object path of a bone below the model root ("Armature/Hips/...")."""
    chain = []
    while name:
        chain.append(name)
        name = dict((n, p) for n, p, _ in SKELETON)[name]
    return "Armature/" + "/".join(reversed(chain))


WEAPON_PATH = bone_path("Hand_R") + "/Weapon"


# ---------------------------------------------------------------- looks
LOOKS = {
    "hunter": {
        "scale": 1.0, "skin": (0.93, 0.74, 0.6), "top": (0.78, 0.18, 0.14), "bottom": (0.2, 0.22, 0.3),
        "shoes": (0.12, 0.1, 0.1), "hat": (0.15, 0.15, 0.18), "belt": (0.35, 0.22, 0.1), "eyes": (0.08, 0.08, 0.1),
        "hat_kind": "helmet", "weapon_len": 1.3, "weapon": (0.45, 0.3, 0.16), "weapon_cap": (0.55, 0.55, 0.6),
        "girth": 1.0,
    },
    "hider": {
        "scale": 0.86, "skin": (0.98, 0.82, 0.66), "top": (0.2, 0.55, 0.9), "bottom": (0.95, 0.8, 0.25),
        "shoes": (0.9, 0.92, 0.95), "hat": (0.25, 0.8, 0.45), "belt": (0.1, 0.3, 0.6), "eyes": (0.08, 0.08, 0.1),
        "hat_kind": "beanie", "weapon_len": 1.0, "weapon": (0.6, 0.42, 0.22), "weapon_cap": (0.85, 0.3, 0.3),
        "girth": 1.15,
    },
}


def body_mesh(look):
    s, g = look["scale"], look["girth"]
    m = MeshBuilder()

    def part(center, half, color, bone, blend=None, roundness=0.45, detail=(5, 8)):
        c = [center[0] * s, center[1] * s, center[2] * s]
        h = [half[0] * s * g, half[1] * s, half[2] * s * g]
        if blend:
            other, axis, a, b = blend
            blend = (BONE[other], axis, a * s, b * s)
        m.add(rounded_box(c, h, roundness, *detail), color, BONE[bone], blend)

    # torso: belly blends into the chest, the pelvis into the belly
    part((0, 0.96, 0), (0.17, 0.11, 0.12), look["bottom"], "Hips")
    part((0, 1.02, 0), (0.175, 0.035, 0.125), look["belt"], "Hips", roundness=0.3)
    part((0, 1.12, 0), (0.18, 0.1, 0.125), look["top"], "Spine", ("Chest", 1, 1.1, 1.2))
    part((0, 1.29, 0), (0.21, 0.15, 0.13), look["top"], "Chest")
    part((0, 1.45, 0), (0.06, 0.05, 0.06), look["skin"], "Neck")
    # head with eyes, a nose and a hat
    part((0, 1.64, 0.0), (0.15, 0.15, 0.145), look["skin"], "Head", roundness=0.6, detail=(7, 10))
    for x in (-0.055, 0.055):
        part((x, 1.66, 0.135), (0.022, 0.03, 0.012), look["eyes"], "Head", roundness=0.8, detail=(3, 6))
    part((0, 1.615, 0.15), (0.02, 0.025, 0.02), [c * 0.92 for c in look["skin"]], "Head", roundness=0.7, detail=(3, 6))
    if look["hat_kind"] == "helmet":
        part((0, 1.745, -0.01), (0.16, 0.075, 0.16), look["hat"], "Head", roundness=0.55)
        part((0, 1.71, 0.12), (0.155, 0.015, 0.07), look["hat"], "Head", roundness=0.3)
    else:
        part((0, 1.75, -0.01), (0.155, 0.08, 0.155), look["hat"], "Head", roundness=0.75)
        part((0, 1.845, -0.01), (0.04, 0.035, 0.04), (1, 1, 1), "Head", roundness=0.9, detail=(3, 6))
    # arms: sleeve, forearm, hand
    for side, sx in (("L", -1), ("R", 1)):
        part((0.225 * sx, 1.37, 0), (0.07, 0.06, 0.07), look["top"], "Shoulder_" + side)
        part((0.26 * sx, 1.25, 0), (0.06, 0.14, 0.06), look["top"], "UpperArm_" + side, ("LowerArm_" + side, 1, 1.16, 1.08))
        part((0.26 * sx, 1.0, 0), (0.05, 0.13, 0.05), look["skin"], "LowerArm_" + side)
        part((0.26 * sx, 0.83, 0.01), (0.055, 0.065, 0.055), look["skin"], "Hand_" + side, roundness=0.6)
        # legs: thigh, shin, shoe
        part((0.1 * sx, 0.71, 0), (0.085, 0.21, 0.085), look["bottom"], "UpperLeg_" + side, ("LowerLeg_" + side, 1, 0.56, 0.46))
        part((0.1 * sx, 0.3, 0), (0.075, 0.2, 0.075), look["bottom"], "LowerLeg_" + side)
        part((0.1 * sx, 0.055, 0.045), (0.075, 0.055, 0.13), look["shoes"], "Foot_" + side, roundness=0.4)
    return m


def weapon_mesh(look):
    """A club along +z from the grip: a handle and a rounded cap at the end (closed shapes)."""
    L = look["weapon_len"] * look["scale"]
    m = MeshBuilder()
    m.add(cylinder((0, 0, -0.08), (0, 0, L * 0.7), 0.028), look["weapon"], 0)
    m.add(rounded_box((0, 0, L * 0.82), (0.085, 0.085, L * 0.18), 0.5), look["weapon_cap"], 0)
    m.add(rounded_box((0, 0, -0.09), (0.04, 0.04, 0.025), 0.6), look["weapon_cap"], 0)
    return m, L


# ---------------------------------------------------------------- clips
def key_track(keys, length, fps=15):
    """keys: list of (time, euler) -> sampled (times, quats) with smooth easing between keys."""
    times, quats = [], []
    n = max(2, int(round(length * fps)) + 1)
    for i in range(n):
        t = length * i / (n - 1)
        for k in range(len(keys) - 1):
            if keys[k][0] <= t <= keys[k + 1][0]:
                a, b = keys[k], keys[k + 1]
                u = 0 if b[0] == a[0] else (t - a[0]) / (b[0] - a[0])
                u = u * u * (3 - 2 * u)
                e = [a[1][j] + (b[1][j] - a[1][j]) * u for j in range(3)]
                break
        else:
            e = keys[-1][1] if t > keys[-1][0] else keys[0][1]
        times.append(round(t, 5))
        quats.append(quat_euler(*e))
    return times, quats


REST = (0, 0, 0)
ARM_L_REST, ARM_R_REST = (0, 0, -6), (0, 0, 6)
SWING_START, SWING_END = (-88, -75, 0), (-88, 75, 0)
# Between strikes the wrist holds the club raised in front (60 degrees up) instead of letting it
# hang to the floor; the strike clips key their own wrist.
HAND_R_HOLD = (-105, 0, 0)


def clips(scale):
    hips_y = 0.95 * scale

    def bob(keys):
        return [(t, [0, hips_y + dy, 0]) for t, dy in keys]

    c = {}
    c["Idle"] = dict(length=1.0, loop=True, rot={
        "Chest": [(0, (0, 0, 0)), (0.5, (-3, 0, 0)), (1.0, (0, 0, 0))],
        "Head": [(0, (0, 0, 0)), (0.5, (2, 4, 0)), (1.0, (0, 0, 0))],
        "UpperArm_L": [(0, ARM_L_REST), (0.5, (-4, 0, -8)), (1.0, ARM_L_REST)],
        "UpperArm_R": [(0, ARM_R_REST), (0.5, (-4, 0, 8)), (1.0, ARM_R_REST)],
    }, pos=bob([(0, 0), (0.5, -0.01), (1.0, 0)]))
    run = {}
    for side, ph in (("L", 1), ("R", -1)):
        run["UpperLeg_" + side] = [(0, (-40 * ph, 0, 0)), (0.3, (40 * ph, 0, 0)), (0.6, (-40 * ph, 0, 0))]
        run["LowerLeg_" + side] = [(0, (20, 0, 0)), (0.15, (70 if ph > 0 else 10, 0, 0)), (0.3, (20, 0, 0)),
                                   (0.45, (10 if ph > 0 else 70, 0, 0)), (0.6, (20, 0, 0))]
        run["UpperArm_" + side] = [(0, (35 * ph, 0, -8 * ph)), (0.3, (-35 * ph, 0, -8 * ph)), (0.6, (35 * ph, 0, -8 * ph))]
        run["LowerArm_" + side] = [(0, (-45, 0, 0)), (0.6, (-45, 0, 0))]
    run["Chest"] = [(0, (6, 8, 0)), (0.3, (6, -8, 0)), (0.6, (6, 8, 0))]
    c["Run"] = dict(length=0.6, loop=True, rot=run, pos=bob([(0, 0), (0.15, 0.06), (0.3, 0), (0.45, 0.06), (0.6, 0)]),
                    events=[{"time": 0.15, "function": "Walk"}, {"time": 0.45, "function": "Walk2"}])
    jump = {}
    for side in ("L", "R"):
        jump["UpperLeg_" + side] = [(0, REST), (0.2, (-50, 0, 0)), (0.6, (-50, 0, 0)), (0.8, REST)]
        jump["LowerLeg_" + side] = [(0, REST), (0.2, (80, 0, 0)), (0.6, (80, 0, 0)), (0.8, REST)]
    jump["UpperArm_L"] = [(0, ARM_L_REST), (0.2, (0, 0, -70)), (0.6, (0, 0, -70)), (0.8, ARM_L_REST)]
    jump["UpperArm_R"] = [(0, ARM_R_REST), (0.2, (0, 0, 70)), (0.6, (0, 0, 70)), (0.8, ARM_R_REST)]
    c["Jump"] = dict(length=0.8, loop=False, rot=jump, pos=bob([(0, 0), (0.2, 0.1), (0.6, 0.1), (0.8, 0)]))
    # The strike: the right arm comes across to the left, holds there while charging, then
    # sweeps through the front to the right with the body turning behind it.
    c["AttackBefore"] = dict(length=0.1, loop=False, rot={
        "UpperArm_R": [(0, ARM_R_REST), (0.1, SWING_START)],
        "Hand_R": [(0, HAND_R_HOLD), (0.1, (40, 0, 0))],
        "Chest": [(0, REST), (0.1, (0, -25, 0))],
    })
    c["Charge"] = dict(length=0.5, loop=True, rot={
        "UpperArm_R": [(0, SWING_START), (0.25, (-92, -78, 0)), (0.5, SWING_START)],
        "Hand_R": [(0, (40, 0, 0)), (0.5, (40, 0, 0))],
        "Chest": [(0, (0, -25, 0)), (0.25, (0, -28, 0)), (0.5, (0, -25, 0))],
    })
    c["Attack"] = dict(length=0.5, loop=False, rot={
        "UpperArm_R": [(0, SWING_START), (0.25, SWING_END), (0.5, ARM_R_REST)],
        "Hand_R": [(0, (40, 0, 0)), (0.25, (40, 0, 0)), (0.5, REST)],
        "Chest": [(0, (0, -25, 0)), (0.25, (0, 25, 0)), (0.5, REST)],
    })
    c["Look"] = dict(length=1.0, loop=False, rot={
        "Head": [(0, REST), (0.5, (30, 0, 0)), (1.0, REST)],
        "Chest": [(0, REST), (0.5, (15, 0, 0)), (1.0, REST)],
        "UpperArm_L": [(0, ARM_L_REST), (0.5, (-30, 0, -15)), (1.0, ARM_L_REST)],
    })
    c["Laugh"] = dict(length=1.5, loop=False, rot={
        "Head": [(0, REST), (0.3, (-25, 0, 0)), (0.6, (-15, 0, 0)), (0.9, (-25, 0, 0)), (1.5, REST)],
        "Chest": [(0, REST), (0.3, (-8, 0, 0)), (0.6, (4, 0, 0)), (0.9, (-8, 0, 0)), (1.5, REST)],
        "UpperArm_L": [(0, ARM_L_REST), (0.3, (-30, 0, 20)), (1.2, (-30, 0, 20)), (1.5, ARM_L_REST)],
        "UpperArm_R": [(0, ARM_R_REST), (0.3, (-30, 0, -20)), (1.2, (-30, 0, -20)), (1.5, ARM_R_REST)],
        "LowerArm_L": [(0, REST), (0.3, (-60, 0, 0)), (1.2, (-60, 0, 0)), (1.5, REST)],
        "LowerArm_R": [(0, REST), (0.3, (-60, 0, 0)), (1.2, (-60, 0, 0)), (1.5, REST)],
    }, pos=bob([(0, 0), (0.3, -0.03), (0.45, 0), (0.6, -0.03), (0.75, 0), (0.9, -0.03), (1.5, 0)]))
    return c


# ---------------------------------------------------------------- the model
def build(name, look):
    s = look["scale"]
    g = Glb()
    bone_nodes = {}
    world = {n: [p[0] * s, p[1] * s, p[2] * s] for n, _, p in SKELETON}
    for n, parent, _ in SKELETON:
        pw = world[parent] if parent else [0, 0, 0]
        t = [world[n][k] - pw[k] for k in range(3)]
        rest = ARM_L_REST if n == "UpperArm_L" else ARM_R_REST if n == "UpperArm_R" else None
        bone_nodes[n] = g.node(n, t=t, r=quat_euler(*rest) if rest else None)
    for n, parent, _ in SKELETON:
        if parent:
            g.add_child(bone_nodes[parent], bone_nodes[n])
    # Materials: colours ride on the vertices; the base colour stays white.
    skin_mat = g.material(name + "_body", [1, 1, 1, 1], metallic=0.0, roughness=0.75)
    wood_mat = g.material(name + "_weapon", [1, 1, 1, 1], metallic=0.2, roughness=0.5)
    body = body_mesh(look)
    body_mesh_index = g.mesh(name + "_body", [body.prim(skin_mat)])
    inverse_bind = [translation_matrix([-c for c in world[n]]) for n, _, _ in SKELETON]
    skin = g.skin(name + "_skeleton", [bone_nodes[n] for n, _, _ in SKELETON], inverse_bind)
    # The weapon: in the right hand, tipped forward and down; its sample points lie along it.
    wm, L = weapon_mesh(look)
    club = g.node("Club", mesh=g.mesh(name + "_club", [wm.prim(wood_mat, skinned=False)]))
    points = [g.node("p%d" % i, t=[0, 0, round(0.15 + i * (L - 0.15) / 3, 4)]) for i in range(4)]
    hand_to_grip = [0, -0.06 * s, 0.01 * s]
    weapon = g.node("Weapon", t=hand_to_grip, r=quat_euler(45, 0, 0), children=[club] + points)
    g.add_child(bone_nodes["Hand_R"], weapon)
    g.node("Armature", children=[bone_nodes["Hips"]], root=True)
    g.node("Body", mesh=body_mesh_index, skin=skin, root=True)
    all_clips = clips(s)
    # Every clip keys every bone any clip moves, so no pose is left behind by the one before.
    moved = sorted({b for c in all_clips.values() for b in c["rot"]})
    rest = {"UpperArm_L": ARM_L_REST, "UpperArm_R": ARM_R_REST, "Hand_R": HAND_R_HOLD}
    for clip_name, c in all_clips.items():
        channels = []
        for bone in moved:
            keys = c["rot"].get(bone) or [(0, rest.get(bone, REST)), (c["length"], rest.get(bone, REST))]
            times, quats = key_track(keys, c["length"])
            channels.append((bone_nodes[bone], "rotation", times, quats, "LINEAR"))
        pos = c.get("pos") or [(0, [0, 0.95 * s, 0]), (c["length"], [0, 0.95 * s, 0])]
        channels.append((bone_nodes["Hips"], "translation", [k[0] for k in pos], [k[1] for k in pos], "LINEAR"))
        g.animation(clip_name, channels, loop=c["loop"], events=c.get("events", ()), length=c["length"])
    return g


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else OUT
    os.makedirs(out, exist_ok=True)
    for name, look in LOOKS.items():
        build(name, look).write(os.path.join(out, name + ".glb"))
        print("wrote", os.path.join(out, name + ".glb"))


if __name__ == "__main__":
    main()
