"""A small glTF 2.0 binary (.glb) writer for our content tools.

Content is authored in the engine's own space (left-handed, y up, z forward, x right); the
writer mirrors z on the way out, as glTF is right-handed: positions and normals (x, y, -z),
rotations (-x, -y, z, w), matrices S*M*S, and every triangle's winding turned over.  The
engine's loader mirrors back, so what is written here is what the game shows.

Only the standard library is used, and output is byte-for-byte reproducible.
"""
import json
import math
import struct

FLOAT, UBYTE, USHORT, UINT = 5126, 5121, 5123, 5125


def mirror_v(v):
    return [v[0], v[1], -v[2]]


def mirror_q(q):  # (x, y, z, w)
    return [-q[0], -q[1], q[2], q[3]]


def mirror_m(m):  # column-major 16 floats
    out = list(m)
    for col in range(4):
        for row in range(4):
            if (row == 2) != (col == 2):
                out[col * 4 + row] = -m[col * 4 + row]
    return out


def r6(x):
    """Rounded floats keep files stable across platforms' last-bit differences."""
    return float("%.6g" % x)


class Glb:
    def __init__(self, generator="hideseek tools/art"):
        self.bin = bytearray()
        self.doc = {"asset": {"version": "2.0", "generator": generator}, "scene": 0, "scenes": [{"nodes": []}],
                    "nodes": [], "meshes": [], "materials": [], "accessors": [], "bufferViews": [], "buffers": []}
        self.images = []

    # ------------------------------------------------------------ raw data
    def _view(self, data, target=None):
        while len(self.bin) % 4:
            self.bin.append(0)
        view = {"buffer": 0, "byteOffset": len(self.bin), "byteLength": len(data)}
        if target:
            view["target"] = target
        self.bin.extend(data)
        self.doc["bufferViews"].append(view)
        return len(self.doc["bufferViews"]) - 1

    def accessor(self, values, kind, comp=FLOAT, normalized=False, target=None, minmax=False):
        """values: list of tuples (or scalars) of the accessor's type ("SCALAR", "VEC3", ...)."""
        n = {"SCALAR": 1, "VEC2": 2, "VEC3": 3, "VEC4": 4, "MAT4": 16}[kind]
        flat = []
        for v in values:
            flat.extend([v] if n == 1 else v)
        fmt = {FLOAT: "f", UBYTE: "B", USHORT: "H", UINT: "I"}[comp]
        if comp == FLOAT:
            flat = [r6(x) for x in flat]
        data = struct.pack("<%d%s" % (len(flat), fmt), *flat)
        acc = {"bufferView": self._view(data, target), "componentType": comp, "count": len(values), "type": kind}
        if normalized:
            acc["normalized"] = True
        if minmax:
            cols = [flat[i::n] for i in range(n)]
            acc["min"] = [min(c) for c in cols]
            acc["max"] = [max(c) for c in cols]
        self.doc["accessors"].append(acc)
        return len(self.doc["accessors"]) - 1

    # ------------------------------------------------------------ content
    def material(self, name, color, metallic=0.0, roughness=0.8, emissive=None, texture=None, double_sided=False):
        m = {"name": name, "pbrMetallicRoughness": {"baseColorFactor": [r6(c) for c in color],
                                                     "metallicFactor": metallic, "roughnessFactor": roughness}}
        if emissive:
            m["emissiveFactor"] = [r6(c) for c in emissive]
        if texture is not None:
            m["pbrMetallicRoughness"]["baseColorTexture"] = {"index": texture}
        if double_sided:
            m["doubleSided"] = True
        self.doc["materials"].append(m)
        return len(self.doc["materials"]) - 1

    def texture_png(self, name, png_bytes):
        view = self._view(png_bytes)
        self.doc.setdefault("images", []).append({"name": name, "bufferView": view, "mimeType": "image/png"})
        self.doc.setdefault("samplers", [{"magFilter": 9729, "minFilter": 9729}])
        self.doc.setdefault("textures", []).append({"sampler": 0, "source": len(self.doc["images"]) - 1})
        return len(self.doc["textures"]) - 1

    def mesh(self, name, prims):
        """prims: list of dicts with positions, normals, indices and optional uv, colors, joints,
        weights (engine space), material."""
        out = []
        for p in prims:
            attrs = {"POSITION": self.accessor([mirror_v(v) for v in p["positions"]], "VEC3", target=34962, minmax=True)}
            if p.get("normals"):
                attrs["NORMAL"] = self.accessor([mirror_v(v) for v in p["normals"]], "VEC3", target=34962)
            if p.get("uv"):
                # The engine's v runs up the image, glTF's down.
                attrs["TEXCOORD_0"] = self.accessor([(u, 1 - v) for u, v in p["uv"]], "VEC2", target=34962)
            if p.get("colors"):
                attrs["COLOR_0"] = self.accessor([tuple(c) for c in p["colors"]], "VEC4", target=34962)
            if p.get("joints"):
                attrs["JOINTS_0"] = self.accessor([tuple(j) for j in p["joints"]], "VEC4", comp=UBYTE, target=34962)
                attrs["WEIGHTS_0"] = self.accessor([tuple(w) for w in p["weights"]], "VEC4", target=34962)
            idx = list(p["indices"])
            for i in range(0, len(idx) - 2, 3):
                idx[i + 1], idx[i + 2] = idx[i + 2], idx[i + 1]
            comp = USHORT if len(p["positions"]) < 65536 else UINT
            prim = {"attributes": attrs, "indices": self.accessor(idx, "SCALAR", comp=comp, target=34963)}
            if p.get("material") is not None:
                prim["material"] = p["material"]
            out.append(prim)
        self.doc["meshes"].append({"name": name, "primitives": out})
        return len(self.doc["meshes"]) - 1

    def node(self, name, t=None, r=None, s=None, mesh=None, skin=None, children=(), root=False):
        n = {"name": name}
        if t is not None and any(abs(x) > 1e-9 for x in t):
            n["translation"] = [r6(x) for x in mirror_v(t)]
        if r is not None and (abs(r[3] - 1) > 1e-9 or any(abs(x) > 1e-9 for x in r[:3])):
            n["rotation"] = [r6(x) for x in mirror_q(r)]
        if s is not None and any(abs(x - 1) > 1e-9 for x in s):
            n["scale"] = [r6(x) for x in s]
        if mesh is not None:
            n["mesh"] = mesh
        if skin is not None:
            n["skin"] = skin
        if children:
            n["children"] = list(children)
        self.doc["nodes"].append(n)
        i = len(self.doc["nodes"]) - 1
        if root:
            self.doc["scenes"][0]["nodes"].append(i)
        return i

    def add_child(self, parent, child):
        self.doc["nodes"][parent].setdefault("children", []).append(child)

    def skin(self, name, joints, inverse_bind):
        """inverse_bind: column-major 4x4 matrices in engine space, one per joint."""
        acc = self.accessor([mirror_m(m) for m in inverse_bind], "MAT4")
        self.doc.setdefault("skins", []).append({"name": name, "joints": list(joints), "inverseBindMatrices": acc})
        return len(self.doc["skins"]) - 1

    def animation(self, name, channels, loop=False, events=(), length=None):
        """channels: list of (node, "translation"|"rotation"|"scale", times, values, "LINEAR"|"STEP")
        with values in engine space."""
        anim = {"name": name, "channels": [], "samplers": []}
        for node, path, times, values, interp in channels:
            if path == "rotation":
                vals = [tuple(mirror_q(q)) for q in values]
                kind = "VEC4"
            elif path == "translation":
                vals = [tuple(mirror_v(v)) for v in values]
                kind = "VEC3"
            else:
                vals = [tuple(v) for v in values]
                kind = "VEC3"
            inp = self.accessor(times, "SCALAR", minmax=True)
            out = self.accessor(vals, kind)
            anim["samplers"].append({"input": inp, "output": out, "interpolation": interp})
            anim["channels"].append({"sampler": len(anim["samplers"]) - 1, "target": {"node": node, "path": path}})
        extras = {"loop": bool(loop)}
        if events:
            extras["events"] = list(events)
        if length is not None:
            extras["length"] = length
        anim["extras"] = extras
        self.doc.setdefault("animations", []).append(anim)

    # ------------------------------------------------------------ output
    def to_bytes(self, buffers=True):
        doc = dict(self.doc)
        for key in ("meshes", "materials"):
            if not doc[key]:
                del doc[key]
        while len(self.bin) % 4:
            self.bin.append(0)
        if buffers:
            doc["buffers"] = [{"byteLength": len(self.bin)}]
        js = json.dumps(doc, separators=(",", ":"), sort_keys=True).encode()
        while len(js) % 4:
            js += b" "
        chunks = struct.pack("<I4s", len(js), b"JSON") + js
        if buffers:
            chunks += struct.pack("<I4s", len(self.bin), b"BIN\0") + bytes(self.bin)
        return struct.pack("<4sII", b"glTF", 2, 12 + len(chunks)) + chunks

    def write(self, path):
        with open(path, "wb") as f:
            f.write(self.to_bytes())


# ---------------------------------------------------------------- maths for authors
def quat_axis(axis, degrees):
    a = math.radians(degrees) / 2
    n = math.sqrt(sum(c * c for c in axis))
    s = math.sin(a) / n
    return [axis[0] * s, axis[1] * s, axis[2] * s, math.cos(a)]


def quat_mul(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return [aw * bx + ax * bw + ay * bz - az * by, aw * by - ax * bz + ay * bw + az * bx,
            aw * bz + ax * by - ay * bx + az * bw, aw * bw - ax * bx - ay * by - az * bz]


def quat_euler(x, y, z):
    """Degrees, applied z, then x, then y (the engine's order)."""
    return quat_mul(quat_axis((0, 1, 0), y), quat_mul(quat_axis((1, 0, 0), x), quat_axis((0, 0, 1), z)))


def translation_matrix(t):
    return [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, t[0], t[1], t[2], 1]
