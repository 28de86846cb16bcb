"""Modelling kit shared by the prop and level scripts (run inside Blender's Python).

Parts are built as bmesh shapes with a vertex colour each (a constant or a function of the
position), bevelled by a modifier, then baked and joined into one mesh per material so a model
draws in as few calls as possible.  Exported models keep glTF's axes: +Y up, the front of a model
faces +Z (modelled facing Blender's -Y).
"""
import math
import random

import bmesh
import bpy
from mathutils import Matrix, Vector

COLOR_ATTR = "Col"
# The four corners (legs, feet, posts) as signs of x and y.
CORNERS = ((-1, -1), (-1, 1), (1, -1), (1, 1))
# Bevels narrower than this are left off: at play distance they are under a pixel, and a
# bevelled box costs 44 triangles instead of 12.
FINEST_BEVEL = 0.012


def reset_scene():
    bpy.ops.wm.read_factory_settings(use_empty=True)


def rgb(hexstr):
    h = hexstr.lstrip("#")
    return tuple(int(h[i:i + 2], 16) / 255.0 for i in (0, 2, 4))


class Part:
    """One shape: a bmesh in model space, its colour and its bevel."""

    def __init__(self, bm, color, bevel=0.0, segments=2, smooth=False):
        self.bm = bm
        self.color = color
        self.bevel = bevel
        self.segments = segments
        self.smooth = smooth


def _transform(bm, loc=(0, 0, 0), rot=(0, 0, 0), scale=(1, 1, 1)):
    m = (Matrix.Translation(Vector(loc)) @ Matrix.Rotation(math.radians(rot[2]), 4, "Z")
         @ Matrix.Rotation(math.radians(rot[1]), 4, "Y") @ Matrix.Rotation(math.radians(rot[0]), 4, "X")
         @ Matrix.Diagonal(Vector(scale).to_4d()))
    bmesh.ops.transform(bm, matrix=m, verts=bm.verts)
    return bm


def box(size, loc=(0, 0, 0), color=(0.5, 0.5, 0.5), bevel=0.015, rot=(0, 0, 0), segments=1):
    """A box of `size` (x, y, z) centred at `loc`."""
    bm = bmesh.new()
    bmesh.ops.create_cube(bm, size=1.0)
    _transform(bm, loc, rot, size)
    return Part(bm, color, bevel, segments)


def cyl(r, h, loc=(0, 0, 0), color=(0.5, 0.5, 0.5), r2=None, segs=20, bevel=0.01, rot=(0, 0, 0), smooth=True):
    """A cylinder (or cone with `r2`) of height `h` along Z whose base centre is at `loc`."""
    bm = bmesh.new()
    bmesh.ops.create_cone(bm, cap_ends=True, cap_tris=False, segments=segs, radius1=r,
                          radius2=r if r2 is None else r2, depth=h)
    bmesh.ops.translate(bm, vec=Vector((0, 0, h / 2)), verts=bm.verts)
    _transform(bm, loc, rot)
    return Part(bm, color, bevel, 2, smooth)


def ball(r, loc=(0, 0, 0), color=(0.5, 0.5, 0.5), scale=(1, 1, 1), subdiv=2, jitter=0.0, seed=0, rot=(0, 0, 0)):
    """An icosphere, optionally roughened (stones, leaves)."""
    bm = bmesh.new()
    bmesh.ops.create_icosphere(bm, subdivisions=subdiv, radius=r)
    if jitter:
        rnd = random.Random(seed)
        for v in bm.verts:
            v.co *= 1.0 + rnd.uniform(-jitter, jitter)
    _transform(bm, loc, rot, scale)
    return Part(bm, color, 0.0, 1, True)


def lathe(profile, color, segs=24, loc=(0, 0, 0), smooth=True, cap_top=False):
    """A surface of revolution about Z from (radius, height) points, bottom first; the bottom
    is closed."""
    bm = bmesh.new()
    rings = []
    for i in range(segs):
        a = 2 * math.pi * i / segs
        rings.append([bm.verts.new((r * math.cos(a), r * math.sin(a), z)) for r, z in profile])
    n = len(profile)
    for i in range(segs):
        a, b = rings[i], rings[(i + 1) % segs]
        for k in range(n - 1):
            bm.faces.new((a[k], b[k], b[k + 1], a[k + 1]))
    bm.faces.new([rings[i][0] for i in reversed(range(segs))])
    if cap_top:
        bm.faces.new([rings[i][n - 1] for i in range(segs)])
    bmesh.ops.remove_doubles(bm, verts=bm.verts, dist=1e-5)
    bmesh.ops.recalc_face_normals(bm, faces=bm.faces)
    bmesh.ops.translate(bm, vec=Vector(loc), verts=bm.verts)
    return Part(bm, color, 0.0, 1, smooth)


def torus(r_major, r_minor, loc=(0, 0, 0), color=(0.5, 0.5, 0.5), segs=24, ring=8, rot=(0, 0, 0)):
    bm = bmesh.new()
    verts = []
    for i in range(segs):
        a = 2 * math.pi * i / segs
        ring_v = []
        for j in range(ring):
            b = 2 * math.pi * j / ring
            rr = r_major + r_minor * math.cos(b)
            ring_v.append(bm.verts.new((rr * math.cos(a), rr * math.sin(a), r_minor * math.sin(b))))
        verts.append(ring_v)
    for i in range(segs):
        for j in range(ring):
            bm.faces.new((verts[i][j], verts[(i + 1) % segs][j], verts[(i + 1) % segs][(j + 1) % ring],
                          verts[i][(j + 1) % ring]))
    bmesh.ops.recalc_face_normals(bm, faces=bm.faces)
    _transform(bm, loc, rot)
    return Part(bm, color, 0.0, 1, True)


def _color_at(color, co, normal):
    if callable(color):
        return color(co, normal)
    return color


def _part_object(part, name):
    me = bpy.data.meshes.new(name)
    part.bm.to_mesh(me)
    part.bm.free()
    ob = bpy.data.objects.new(name, me)
    bpy.context.scene.collection.objects.link(ob)
    if part.bevel >= FINEST_BEVEL:
        mod = ob.modifiers.new("bevel", "BEVEL")
        mod.width = part.bevel
        mod.segments = part.segments
        mod.limit_method = "ANGLE"
        mod.angle_limit = math.radians(40)
        mod.harden_normals = False
    for p in me.polygons:
        p.use_smooth = part.smooth
    return ob


def _bake(ob):
    """The object's mesh with its modifiers applied, as a new mesh datablock."""
    dg = bpy.context.evaluated_depsgraph_get()
    ev = ob.evaluated_get(dg)
    me = bpy.data.meshes.new_from_object(ev)
    return me


def _paint(me, part_color):
    # Per vertex: Blender 3.4's glTF exporter reads corner colours by vertex index.
    attr = me.color_attributes.get(COLOR_ATTR) or me.color_attributes.new(COLOR_ATTR, "BYTE_COLOR", "POINT")
    for v in me.vertices:
        c = _color_at(part_color, v.co, v.normal)
        # The game draws vertex colours as they are stored (no linear-to-display step), so the
        # exported values are the display colours themselves.
        attr.data[v.index].color = (c[0], c[1], c[2], 1.0)


def uv_box(me, scale=1.0, origin=(0, 0, 0)):
    """Planar UVs by each face's dominant axis (tiling textures on floors and walls)."""
    uv = me.uv_layers.get("UVMap") or me.uv_layers.new(name="UVMap")
    ox, oy, oz = origin
    for poly in me.polygons:
        n = poly.normal
        ax = max(range(3), key=lambda i: abs(n[i]))
        for li in poly.loop_indices:
            co = me.vertices[me.loops[li].vertex_index].co
            x, y, z = co.x - ox, co.y - oy, co.z - oz
            if ax == 2:
                u, v = x, y
            elif ax == 0:
                u, v = y, z
            else:
                u, v = x, z
            uv.data[li].uv = (u / scale, v / scale)


def build(name, parts, uv_scale=None):
    """Bakes and joins parts into one object (one mesh) named `name`."""
    baked = []
    for i, part in enumerate(parts):
        color = part.color
        ob = _part_object(part, "%s_part%d" % (name, i))
        me = _bake(ob)
        bpy.data.objects.remove(ob)
        _paint(me, color)
        if uv_scale:
            uv_box(me, uv_scale)
        baked.append(me)
    bm = bmesh.new()
    for me in baked:
        bm.from_mesh(me)
        bpy.data.meshes.remove(me)
    out = bpy.data.meshes.new(name)
    bm.to_mesh(out)
    bm.free()
    out.use_auto_smooth = True
    out.auto_smooth_angle = math.radians(40)
    ob = bpy.data.objects.new(name, out)
    bpy.context.scene.collection.objects.link(ob)
    return ob


def material(name, color=(1, 1, 1, 1), roughness=0.8, metallic=0.0, image=None, emissive=None, alpha=None):
    """A principled material; vertex colours multiply its base colour in glTF."""
    mat = bpy.data.materials.get(name)
    if mat:
        return mat
    mat = bpy.data.materials.new(name)
    mat.use_nodes = True
    nt = mat.node_tree
    bsdf = nt.nodes["Principled BSDF"]
    bsdf.inputs["Base Color"].default_value = color
    bsdf.inputs["Roughness"].default_value = roughness
    bsdf.inputs["Metallic"].default_value = metallic
    if image is not None:
        tex = nt.nodes.new("ShaderNodeTexImage")
        tex.image = image
        nt.links.new(tex.outputs["Color"], bsdf.inputs["Base Color"])
    if emissive is not None:
        bsdf.inputs["Emission"].default_value = emissive + (1.0,)
        bsdf.inputs["Emission Strength"].default_value = 1.0
    if alpha is not None:
        bsdf.inputs["Alpha"].default_value = alpha
        mat.blend_method = "BLEND"
    return mat


def assign(ob, mat):
    ob.data.materials.clear()
    ob.data.materials.append(mat)


def export_glb(path, objects):
    bpy.ops.object.select_all(action="DESELECT")
    for ob in objects:
        ob.select_set(True)
    bpy.context.view_layer.objects.active = objects[0]
    bpy.ops.export_scene.gltf(filepath=path, export_format="GLB", use_selection=True, export_apply=True,
                              export_yup=True, export_colors=True, export_normals=True, export_texcoords=True,
                              export_materials="EXPORT", export_animations=False, export_skins=False,
                              export_morph=False, export_extras=False, export_cameras=False, export_lights=False)


# -- colour helpers -----------------------------------------------------------------------------
def _hash(*v):
    x = math.sin(sum(a * b for a, b in zip(v, (12.9898, 78.233, 37.719)))) * 43758.5453
    return x - math.floor(x)


def grain(base, along="z", scale=18.0, depth=0.12):
    """Wood: bands of light and dark along an axis, with a little per-vertex noise."""
    idx = "xyz".index(along)

    def f(co, n):
        other = [co[i] for i in range(3) if i != idx]
        t = math.sin((other[0] * 1.7 + other[1] * 0.6) * scale + math.sin(co[idx] * 3.0) * 2.0)
        k = 1.0 + depth * t + (_hash(co[0], co[1], co[2]) - 0.5) * 0.06
        return tuple(min(1.0, c * k) for c in base)
    return f


def speckle(base, amount=0.08):
    def f(co, n):
        k = 1.0 + (_hash(co[0] * 7, co[1] * 7, co[2] * 7) - 0.5) * 2 * amount
        return tuple(min(1.0, max(0.0, c * k)) for c in base)
    return f


def shade_up(base, top_light=0.15, bottom_dark=0.2, z0=0.0, z1=1.0):
    """Lighter towards the top (foliage, stones), darker near the base."""
    def f(co, n):
        t = max(0.0, min(1.0, (co[2] - z0) / max(1e-6, z1 - z0)))
        k = (1.0 - bottom_dark) + (bottom_dark + top_light) * t + (_hash(co[0] * 5, co[1] * 5, co[2] * 5) - 0.5) * 0.1
        return tuple(min(1.0, max(0.0, c * k)) for c in base)
    return f


def bands(colors, z_edges):
    """Horizontal colour bands: colors[i] below z_edges[i], the last colour above."""
    def f(co, n):
        for c, z in zip(colors, z_edges):
            if co[2] < z:
                return c
        return colors[-1]
    return f
