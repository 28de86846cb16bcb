#!/usr/bin/env python3
"""Writes the small model files the loader tests read (tests/data/models/):

  skinned.glb             two joints ("Root" at the origin, "Tip" 1 m up) skinning a 2 m bar,
                          a clip "Bend" (Tip turns 90 degrees about z, linear; Root jumps 1 m
                          along x at 0.5 s, step) with an event "Ping" at 0.25 s
  textured.glb            a quad with uv and vertex colours, a 2 x 2 texture and a material
  truncated.glb           skinned.glb cut in half
  missing_buffer.glb      a model whose binary chunk is absent
  index_out_of_range.glb  a triangle naming vertex 7 of 3
  too_many_joints.glb     a skin of 65 joints

    python3 tools/art/fixtures.py
"""
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(__file__))
from glb import Glb, quat_axis, translation_matrix  # noqa: E402

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
OUT = os.path.join(ROOT, "tests", "data", "models")


def png(w, h, rgba_rows):
    raw = b"".join(b"\0" + bytes(sum(row, [])) for row in rgba_rows)
    chunk = lambda t, d: struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xffffffff)  # noqa: E731
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def bar():
    """A 0.2 m square bar from y = 0 to y = 2, in four rings (y = 0, 0.5, 1.5, 2)."""
    pos, idx, joints, weights = [], [], [], []
    ys = [0, 0.5, 1.5, 2]
    for y in ys:
        for x, z in ((-0.1, -0.1), (0.1, -0.1), (0.1, 0.1), (-0.1, 0.1)):
            pos.append([x, y, z])
            joints.append([0, 1, 0, 0])
            w = 0.0 if y < 1 else 1.0
            weights.append([1 - w, w, 0, 0])
    for r in range(len(ys) - 1):
        for k in range(4):
            a, b = r * 4 + k, r * 4 + (k + 1) % 4
            c, d = a + 4, b + 4
            idx += [a, c, b, b, c, d]
    normals = [[p[0] * 7.07, 0, p[2] * 7.07] for p in pos]
    return {"positions": pos, "normals": normals, "indices": idx, "joints": joints, "weights": weights}


def skinned():
    g = Glb("hideseek test fixture")
    tip = g.node("Tip", t=[0, 1, 0])
    root = g.node("Root", children=[tip])
    g.node("Skeleton", children=[root], root=True)
    mat = g.material("grey", [0.5, 0.5, 0.5, 1])
    prim = bar()
    prim["material"] = mat
    skin = g.skin("bar", [root, tip], [translation_matrix([0, 0, 0]), translation_matrix([0, -1, 0])])
    g.node("Bar", mesh=g.mesh("bar", [prim]), skin=skin, root=True)
    g.animation("Bend", [
        (tip, "rotation", [0, 1], [[0, 0, 0, 1], quat_axis((0, 0, 1), 90)], "LINEAR"),
        (root, "translation", [0, 0.5], [[0, 0, 0], [1, 0, 0]], "STEP"),
    ], loop=True, events=[{"time": 0.25, "function": "Ping", "string": "hello"}])
    g.animation("Still", [(tip, "rotation", [0, 1], [[0, 0, 0, 1], [0, 0, 0, 1]], "LINEAR")])
    return g


def textured():
    g = Glb("hideseek test fixture")
    # Rows top first: red, green / blue, white.
    tex = g.texture_png("checker", png(2, 2, [[[255, 0, 0, 255], [0, 255, 0, 255]], [[0, 0, 255, 255], [255, 255, 255, 255]]]))
    mat = g.material("painted", [0.8, 0.6, 0.4, 1], metallic=0.25, roughness=0.4, emissive=[0.1, 0.2, 0.3], texture=tex)
    quad = {"positions": [[-1, -1, 0], [1, -1, 0], [1, 1, 0], [-1, 1, 0]],
            "normals": [[0, 0, -1]] * 4,
            "uv": [[0, 0], [1, 0], [1, 1], [0, 1]],
            "colors": [[1, 0, 0, 1], [0, 1, 0, 1], [0, 0, 1, 1], [1, 1, 1, 0.5]],
            "indices": [0, 2, 1, 0, 3, 2], "material": mat}
    g.node("Quad", t=[0, 0, 2], mesh=g.mesh("quad", [quad]), root=True)
    return g


def index_out_of_range():
    g = Glb("hideseek test fixture")
    tri = {"positions": [[0, 0, 0], [1, 0, 0], [0, 1, 0]], "indices": [0, 1, 7]}
    g.node("Tri", mesh=g.mesh("tri", [tri]), root=True)
    return g.to_bytes()


def too_many_joints():
    g = Glb("hideseek test fixture")
    joints = [g.node("j%d" % i, root=True) for i in range(65)]
    g.skin("big", joints, [translation_matrix([0, 0, 0])] * 65)
    return g.to_bytes()


def missing_buffer():
    g = skinned()
    data = g.to_bytes(buffers=False)
    # Claim the buffer the accessors need, without the chunk that holds it.
    import json
    js_len = struct.unpack("<I", data[12:16])[0]
    doc = json.loads(data[20:20 + js_len])
    doc["buffers"] = [{"byteLength": len(g.bin)}]
    js = json.dumps(doc, separators=(",", ":"), sort_keys=True).encode()
    while len(js) % 4:
        js += b" "
    body = struct.pack("<I4s", len(js), b"JSON") + js
    return struct.pack("<4sII", b"glTF", 2, 12 + len(body)) + body


def main():
    os.makedirs(OUT, exist_ok=True)
    files = {
        "skinned.glb": skinned().to_bytes(),
        "textured.glb": textured().to_bytes(),
        "index_out_of_range.glb": index_out_of_range(),
        "too_many_joints.glb": too_many_joints(),
        "missing_buffer.glb": missing_buffer(),
    }
    files["truncated.glb"] = files["skinned.glb"][:len(files["skinned.glb"]) // 2]
    for name, data in files.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)
        print("wrote", os.path.join(OUT, name), len(data), "bytes")


if __name__ == "__main__":
    main()
