"""Renders a still of the house with a prop in every prop place, to look content over without
the game (every variant of a slot shows at once, unlike in a match).

    blender -b --factory-startup -P tools/art/level/preview.py -- OUT.png CX CY CZ LX LY LZ [LENS]

The camera stands at (CX, CY, CZ) looking at (LX, LY, LZ), in the game's axes (metres, y up);
LENS is the focal length in millimetres (default 20).  It reads the committed models and the
match scene, so run it after tools/art/regenerate.sh.
"""
import json
import math
import os
import sys

import bpy
import numpy
from mathutils import Vector

# Blender 3.4's glTF importer still names numpy.bool, which newer numpy dropped.
if not hasattr(numpy, "bool"):
    numpy.bool = bool

ASSETS = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "assets"))


def to_blender(x, y, z):
    return Vector((x, z, y))


def import_glb(uri):
    before = set(bpy.data.objects)
    bpy.ops.import_scene.gltf(filepath=os.path.join(ASSETS, "GameRes", uri))
    return [o for o in bpy.data.objects if o not in before and o.parent is None]


def place_props(scene):
    for top in scene["objects"]:
        if top["name"] != "scenePropParent":
            continue
        for group in top.get("children", []):
            for slot in group.get("children", []):
                sx, _, sz = slot.get("position", [0, 0, 0])
                for v in slot.get("children", []):
                    models = [c["model"] for c in v.get("components", []) if c["type"] == "ModelRoot"]
                    if not models:
                        continue
                    x, y, z = v.get("position", [0, 0, 0])
                    yaw = v.get("rotation", [0, 0, 0])[1]
                    for ob in import_glb(models[0]):
                        ob.location = to_blender(sx + x, y, sz + z)
                        ob.rotation_mode = "XYZ"
                        ob.rotation_euler[2] = math.radians(-yaw)


def main():
    args = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
    if len(args) not in (7, 8):
        raise SystemExit("usage: blender -b --factory-startup -P preview.py -- OUT.png CX CY CZ LX LY LZ [LENS]")
    out = args[0]
    eye, target = [float(v) for v in args[1:4]], [float(v) for v in args[4:7]]
    lens = float(args[7]) if len(args) == 8 else 20.0
    bpy.ops.wm.read_factory_settings(use_empty=True)
    import_glb("3D/Models/Level/house.glb")
    with open(os.path.join(ASSETS, "Builtin", "Scenes", "Battle.json"), encoding="utf-8") as f:
        place_props(json.load(f))

    sc = bpy.context.scene
    sun = bpy.data.objects.new("sun", bpy.data.lights.new("sun", "SUN"))
    sun.data.energy = 3
    sun.rotation_euler = (0.6, 0.3, 0.8)
    sc.collection.objects.link(sun)
    sc.world = bpy.data.worlds.new("sky")
    sc.world.use_nodes = True
    cam = bpy.data.objects.new("camera", bpy.data.cameras.new("camera"))
    cam.data.lens = lens
    sc.collection.objects.link(cam)
    cam.location = to_blender(*eye)
    cam.rotation_euler = (to_blender(*target) - cam.location).to_track_quat("-Z", "Y").to_euler()
    sc.camera = cam
    sc.render.engine = "CYCLES"
    sc.cycles.device = "CPU"
    sc.cycles.samples = 24
    sc.cycles.use_denoising = False  # Debian's build has no denoiser
    sc.render.resolution_x, sc.render.resolution_y = 960, 600
    sc.render.filepath = os.path.abspath(out)
    bpy.ops.render.render(write_still=True)


main()
