#!/usr/bin/env python3
"""Writes the match content: scene 1 (assets/Builtin/Scenes/Battle.json), the character bodies,
the disguise props, the statue, the weapon, emojis, materials and the animation controller with
its clips.  The files are committed; rerun this after changing it:

    python3 tools/matchcontent/generate.py
"""
import json
import os
import sys
import xml.etree.ElementTree as ET

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
RES = os.path.join(ROOT, "assets", "GameRes")
BUILTIN = os.path.join(ROOT, "assets", "Builtin")
sys.path.insert(0, os.path.join(ROOT, "tools", "art", "level"))
import layout  # noqa: E402  (the house plan the level model is built from)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        json.dump(data, f, ensure_ascii=False, indent=1)
        f.write("\n")


def obj(name, components=(), children=(), **kw):
    o = {"name": name}
    o.update(kw)
    if components:
        o["components"] = list(components)
    if children:
        o["children"] = list(children)
    return o


def visual(primitive, material, static=False):
    return [{"type": "MeshFilter", "primitive": primitive},
            {"type": "MeshRenderer", "materials": [{"asset": "3D/Materials/%s.mat" % material}], "isStatic": static}]


# ---------------------------------------------------------------- materials
MATERIALS = {
    "floor": {"shader": "Standard", "colors": {"_Color": [0.55, 0.62, 0.45, 1]}},
    "wall": {"shader": "Standard", "colors": {"_Color": [0.62, 0.58, 0.52, 1]}},
    "altar": {"shader": "Standard", "colors": {"_Color": [0.7, 0.68, 0.8, 1]}},
    "hunter": {"shader": "Dissolve", "colors": {"_Color": [0.8, 0.25, 0.2, 1]}, "floats": {"_DisslveAmount": -1}},
    "hider": {"shader": "Dissolve", "colors": {"_Color": [0.25, 0.55, 0.85, 1]}, "floats": {"_DisslveAmount": -1}},
    "club": {"shader": "Standard", "colors": {"_Color": [0.45, 0.3, 0.15, 1]}},
    "marker": {"shader": "Unlit", "colors": {"_Color": [1, 0.9, 0.1, 1]}},
    "alpha": {"shader": "Transparent", "colors": {"_Color": [1, 1, 1, 0.25]}, "renderQueue": 3000},
    "statue": {"shader": "Standard", "colors": {"_Color": [0.6, 0.6, 0.62, 1]}},
    "weapon": {"shader": "Standard", "colors": {"_Color": [0.9, 0.8, 0.2, 1]}},
}
PROP_LOOK = {  # primitive, scale, colour
    "xiangzi": ("Cube", [0.8, 0.8, 0.8], [0.6, 0.4, 0.2]),
    "mutong": ("Cylinder", [0.7, 0.45, 0.7], [0.55, 0.35, 0.2]),
    "huapen": ("Cylinder", [0.5, 0.3, 0.5], [0.75, 0.35, 0.25]),
    "shitou": ("Sphere", [0.8, 0.6, 0.7], [0.5, 0.5, 0.5]),
    "guo": ("Cylinder", [0.6, 0.15, 0.6], [0.3, 0.3, 0.3]),
    "pingzi": ("Capsule", [0.3, 0.35, 0.3], [0.3, 0.7, 0.4]),
    "yizi": ("Cube", [0.5, 0.9, 0.5], [0.7, 0.5, 0.3]),
    "zhuozi": ("Cube", [1.2, 0.7, 0.8], [0.6, 0.45, 0.3]),
    "zhentou": ("Cube", [0.6, 0.25, 0.4], [0.95, 0.95, 0.9]),
    "taideng": ("Capsule", [0.3, 0.6, 0.3], [0.95, 0.85, 0.5]),
    "shafa": ("Cube", [1.4, 0.7, 0.7], [0.55, 0.25, 0.35]),
    "guizi": ("Cube", [0.9, 1.4, 0.5], [0.45, 0.3, 0.2]),
    "shu": ("Cylinder", [0.5, 1.6, 0.5], [0.2, 0.55, 0.2]),
    "caocong": ("Sphere", [0.9, 0.6, 0.9], [0.3, 0.65, 0.25]),
    "lajitong": ("Cylinder", [0.55, 0.9, 0.55], [0.35, 0.45, 0.5]),
    "youtong": ("Cylinder", [0.6, 1.0, 0.6], [0.7, 0.2, 0.15]),
}


def prop_rows():
    tree = ET.parse(os.path.join(ROOT, "assets", "NormalCfg", "propConfig.xml"))
    return [(i.get("name"), int(i.get("area"))) for i in tree.getroot().iter("item")]


# ---------------------------------------------------------------- props
# Models and fitted colliders come from tools/art (regenerate.sh).
with open(os.path.join(ROOT, "tools", "art", "props", "colliders.json"), encoding="utf-8") as _f:
    PROP_SHAPES = json.load(_f)


def prop_collider(name, trigger):
    """The collider that fits the prop's model: a box or an upright capsule."""
    shape = PROP_SHAPES[name]
    if shape["kind"] == "box":
        return {"type": "BoxCollider", "center": shape["center"], "size": shape["size"], "isTrigger": trigger}
    return {"type": "CapsuleCollider", "center": shape["center"], "radius": shape["radius"], "height": shape["height"],
            "isTrigger": trigger}


def prop_model(name):
    return {"type": "ModelRoot", "model": "3D/Models/Props/" + PROP_SHAPES[name]["model"]}


def prop_body(name, collider_trigger):
    """(root components, children) of a prop: its collider and its model.  A standing scene prop
    gets the match's own capsule trigger on its root, so its solid capsule rides on a child."""
    collider = prop_collider(name, collider_trigger)
    if collider["type"] == "CapsuleCollider" and not collider_trigger:
        return [prop_model(name)], [obj("shape", [collider], layer="Camp1")]
    return [collider, prop_model(name)], []


def prop_template(name):
    comps, children = prop_body(name, True)
    return obj(name, [{"type": "Prop"}, {"type": "Rigidbody", "isKinematic": True, "useGravity": False}] + comps,
               children, layer="Camp1")


# ---------------------------------------------------------------- animation
# The characters' clips live in their models (tools/art/characters.py); each character has its
# own controller over the same states.
sys.path.insert(0, os.path.join(ROOT, "tools", "art"))
import characters  # noqa: E402

ROLE_MODELS = {"hunter": "3D/Models/Roles/hunter.glb", "hider": "3D/Models/Roles/hider.glb"}


def transition(to, conditions=(), exit_time=None, duration=0):
    t = {"to": to, "duration": duration, "conditions": list(conditions)}
    if exit_time is not None:
        t["hasExitTime"] = True
        t["exitTime"] = exit_time
    return t


def controller(model):
    clip = lambda name: model + "#" + name  # noqa: E731
    return {
        "parameters": [{"name": "Speed", "type": "float", "default": 0}, {"name": "isAttack", "type": "trigger"},
                       {"name": "isLook", "type": "trigger"}, {"name": "Laugh", "type": "trigger"},
                       {"name": "isJump", "type": "trigger"},
                       {"name": "PressureEnd", "type": "bool"}, {"name": "IsPressure", "type": "float", "default": 0}],
        "defaultState": "Idle",
        "states": [
            {"name": "Idle", "motion": clip("Idle"), "behaviours": [{"type": "IdleState"}],
             "transitions": [transition("Run", [{"parameter": "Speed", "mode": "greater", "threshold": 0.1}], duration=0.15)]},
            {"name": "Run", "motion": clip("Run"),
             "transitions": [transition("Idle", [{"parameter": "Speed", "mode": "less", "threshold": 0.1}], duration=0.15)]},
            {"name": "Jump", "motion": clip("Jump"), "transitions": [transition("Idle", exit_time=1, duration=0.1)]},
            {"name": "AttackBefore", "motion": clip("AttackBefore"), "behaviours": [{"type": "AttackBeforeState"}],
             "transitions": [transition("Charge", exit_time=1)]},
            {"name": "Charge", "motion": clip("Charge"), "behaviours": [{"type": "ChargeState"}],
             "transitions": [transition("Attack", [{"parameter": "PressureEnd", "mode": "if"}])]},
            {"name": "Attack", "motion": clip("Attack"),
             "behaviours": [{"type": "AttackState", "count": 1, "effect_hit": 28}],
             "transitions": [transition("Idle", exit_time=1)]},
            {"name": "Look", "motion": clip("Look"), "behaviours": [{"type": "LookState"}],
             "transitions": [transition("Idle", exit_time=1, duration=0.1)]},
            {"name": "Laugh", "motion": clip("Laugh"), "behaviours": [{"type": "LaughState"}],
             "transitions": [transition("Idle", exit_time=1, duration=0.1)]},
        ],
        "anyStateTransitions": [transition("AttackBefore", [{"parameter": "isAttack", "mode": "if"}]),
                                transition("Look", [{"parameter": "isLook", "mode": "if"}]),
                                transition("Laugh", [{"parameter": "Laugh", "mode": "if"}]),
                                transition("Jump", [{"parameter": "isJump", "mode": "if"}], duration=0.05)],
    }


# ---------------------------------------------------------------- bodies
def path_stub(path, leaves):
    """Objects along `path` ("A/B/C") ending in `leaves`: the model fills in their poses and
    meshes when it is built, and template references can name them now."""
    parts = path.split("/")
    node = obj(parts[-1], children=leaves)
    for name in reversed(parts[:-1]):
        node = obj(name, children=[node])
    return node


def body(name, is_look):
    weapon = characters.WEAPON_PATH
    # The weapon's stub carries the club and the four sample points.
    stub = path_stub(weapon, [obj("Club")] + [obj("p%d" % i) for i in range(4)])
    return obj(name, [
        {"type": "ModelRoot", "model": ROLE_MODELS[name]},
        {"type": "Animator", "runtimeAnimatorController": {"asset": "3D/Anims/%s.controller" % name}},
        {"type": "AnimatorMono", "attack_points1": [weapon + "/p%d" % i for i in range(4)],
         # The club stays in the hand in both views; only the body hides in first person.
         "spine": characters.bone_path("Chest"), "IsLook": is_look, "mesh": ["Body"], "mesh_CutOut": []},
        {"type": "BlobShadow", "radius": 0.45},
    ], [obj("Body"), stub])


def write_roles():
    write(os.path.join(RES, "3D/Roles/1.prefab"), body("hunter", True))
    write(os.path.join(RES, "3D/Roles/2.prefab"), body("hider", False))
    for name, model in ROLE_MODELS.items():
        write(os.path.join(RES, "3D/Anims/%s.controller" % name), controller(model))


def main():
    write_roles()

    rows = prop_rows()
    write_prop_templates(rows)
    write(os.path.join(RES, "3D/Props/0-1.prefab"),
          obj("weapon", [{"type": "Weapon"}, {"type": "SphereCollider", "radius": 0.6, "isTrigger": True},
                         {"type": "Rigidbody", "isKinematic": True, "useGravity": False}],
              [obj("mesh", visual("Cylinder", "weapon"), rotation=[0, 0, 60], scale=[0.12, 0.6, 0.12])]))
    for i, sprite in enumerate(["emoji0", "emoji1"]):
        write(os.path.join(RES, "UIPrefabs/Emoji/emoji%d.prefab" % i),
              obj("emoji%d" % i, [{"type": "RectTransform", "sizeDelta": [0.8, 0.8]},
                                  {"type": "Image"}, named_sprite(sprite), {"type": "Button"},
                                  {"type": "Billboard"}]))

    write(os.path.join(BUILTIN, "Scenes/Battle.json"), scene(rows))
    for name, m in MATERIALS.items():
        write(os.path.join(RES, "3D/Materials/%s.mat" % name), m)


def write_prop_templates(rows):
    for name, area in rows:
        write(os.path.join(RES, "3D/Props/%s.prefab" % name), prop_template(name))
    # The statue a hunter is frozen into: drawn only, it takes no strikes.
    write(os.path.join(RES, "3D/Props/zhutai.prefab"), obj("zhutai", [prop_model("zhutai")]))


# ---------------------------------------------------------------- scene 1
def collider_box(name, centre, size, yaw=0.0):
    return obj(name, [{"type": "BoxCollider", "size": [round(v, 3) for v in size]}], layer="Map",
               position=[round(v, 3) for v in centre], rotation=[0, yaw, 0])


def level_map():
    """The house: one model draws it; plain colliders (walls, floor, furniture) make it solid
    and are what the navigation mesh bakes from."""
    L = layout
    solids = [collider_box("floor", [(L.X0 + L.X1) / 2, -0.5, (L.Z0 + L.Z1) / 2], [L.X1 - L.X0, 1, L.Z1 - L.Z0])]
    for wi, wall in enumerate(L.WALLS):
        boxes, _, _ = L.wall_pieces(wall)
        for bi, (cx, cy, cz, sx, sy, sz) in enumerate(boxes):
            solids.append(collider_box("wall%d_%d" % (wi, bi), [cx, cy, cz], [sx, sy, sz]))
    for fi, entry in enumerate(L.FURNITURE):
        kind, x, z, yaw = entry[:4]
        if kind == "altar":
            continue  # the altar is its own object (the hunters' mask hangs under it)
        for ci, (cx, cy, cz, sx, sy, sz) in enumerate(L.FURNITURE_COLLIDERS.get(kind, [])):
            ox, oz = L.turn(yaw, cx, cz)
            solids.append(collider_box("%s%d_%d" % (kind, fi, ci), [x + ox, cy, z + oz], [sx, sy, sz], yaw))
    ax, az = L.ALTAR
    cx, cy, cz, sx, sy, sz = L.FURNITURE_COLLIDERS["altar"][0]
    altar = obj("Altar", [{"type": "BoxCollider", "center": [cx, cy, cz], "size": [sx, sy, sz]}], layer="Map",
                position=[ax, 0, az], children=[
                    obj("JiTanMask", [{"type": "ModelRoot", "model": "3D/Models/Level/altar_mask.glb"}],
                        position=[0, sy, 0])])
    # Hiding places, named for their kind ("under2": the third place under furniture): empty
    # markers the level's own test walks to; the match does not read them.
    hiding = [obj("%s%d" % (kind, i), position=[x, 0, z]) for i, (kind, x, z) in enumerate(L.HIDING_PLACES)]
    house = obj("House", [{"type": "ModelRoot", "model": "3D/Models/Level/house.glb", "isStatic": True}], layer="Map")
    return obj("Map", [{"type": "NavMeshSurface", "agentRadius": 0.35}], [house, altar, obj("Colliders", children=solids),
                                                                         obj("HidingPlaces", children=hiding)])


def level_areas():
    # Area boxes only answer "is this point inside": they take no part in the physics.
    out = []
    for n, name, x0, z0, x1, z1, _, _ in sorted(layout.ROOMS):
        out.append(obj("area%d" % n, [{"type": "BoxCollider", "size": [1, 6, 1], "isTrigger": True, "enabled": False},
                                      {"type": "Area", "Num": n}],
                       layer=2, position=[round((x0 + x1) / 2, 3), 0, round((z0 + z1) / 2, 3)],
                       scale=[round(x1 - x0, 3), 1, round(z1 - z0, 3)]))
    return out


def level_prop_groups():
    """One group per room; each slot holds the places a prop may stand (the match shows two of
    three, or one)."""
    groups = []
    for n, slots in layout.PROP_GROUPS:
        slot_objs = []
        for si, variants in enumerate(slots):
            cx = sum(v[1] for v in variants) / len(variants)
            cz = sum(v[2] for v in variants) / len(variants)
            objs = []
            for vi, v in enumerate(variants):
                name, x, z, yaw = v[:4]
                y = v[4] if len(v) > 4 else 0.0
                comps, children = prop_body(name, False)
                objs.append(obj("%s_%d" % (name, vi), comps, children, layer="Camp1",
                                position=[round(x - cx, 3), round(y, 3), round(z - cz, 3)], rotation=[0, yaw, 0]))
            slot_objs.append(obj("slot%d" % si, children=objs, position=[round(cx, 3), 0, round(cz, 3)]))
        groups.append(obj("group%d" % n, children=slot_objs))
    return groups


def scene(rows):
    map_root = level_map()
    areas = level_areas()
    groups = level_prop_groups()

    slot = obj("Player0", [
        {"type": "PlayerBase"},
        {"type": "NavMeshAgent", "speed": 3.5, "radius": 0.35, "height": 1.8, "acceleration": 30, "angularSpeed": 360,
         "stoppingDistance": 0.1},  # brisk round the corners of a furnished house
        {"type": "CapsuleCollider", "center": [0, 0.9, 0], "radius": 0.35, "height": 1.8, "isTrigger": True},
    ], [
        obj("wo", visual("Sphere", "marker"), position=[0, 2.3, 0], scale=[0.2, 0.2, 0.2]),
        obj("emoji", position=[0, 2.6, 0]),
    ], layer="Camp1", position=[layout.HUNTER_SLOT[0], 0, layout.HUNTER_SLOT[1]])

    camera = obj("Main Camera", [{"type": "Camera", "fieldOfView": 60, "clearFlags": 1, "backgroundColor": [0.55, 0.7, 0.9, 1]}],
                 tag="MainCamera", position=[0, 8, -12], rotation=[30, 0, 0])
    rig = obj("CameraFollow", [{"type": "CameraFollow", "virtualCamera": "VCam"}], [
        obj("VCam", [{"type": "VirtualCamera", "follow": "/CameraFollow"},
                     {"type": "ThirdPersonFollow", "cameraDistance": 3, "shoulderOffset": [0.4, 0.3, 0],
                      "cameraCollisionFilter": 1 << 10, "cameraRadius": 0.25},  # walls (layer "Map") pull it in
                     {"type": "PerlinNoise", "amplitudeGain": 0.5, "frequencyGain": 0.3}])], position=[0, 1, 0])
    battle = obj("Battle", [{"type": "Battle", "PlayerParent": "/PlayerParent", "JiTanMask": "/Map/Altar/JiTanMask",
                             "areaParent": "/areaParent", "scenePropParent": "/scenePropParent",
                             "alphaMaterial": {"asset": "3D/Materials/alpha.mat"}},
                            {"type": "Obstacle2Transparente", "alphaMaterial": {"asset": "3D/Materials/alpha.mat"}}])
    hud = battle_form()
    canvas = obj("Canvas", [{"type": "RectTransform"}, {"type": "Canvas", "scaleWithScreenSize": True,
                                                        "referenceResolution": [1920, 1080]}, {"type": "UiStack"}],
                 [hud], layer=5)
    events = obj("EventSystem", [{"type": "EventSystem"}])
    return {"objects": [camera, rig, map_root, obj("areaParent", children=areas),
                        obj("scenePropParent", children=groups), obj("PlayerParent", children=[slot]),
                        battle, canvas, events]}


# ---------------------------------------------------------------- the HUD
def rect(pos=(0, 0), size=(100, 100), anchor=(0.5, 0.5), pivot=(0.5, 0.5)):
    return {"type": "RectTransform", "anchorMin": list(anchor), "anchorMax": list(anchor), "pivot": list(pivot),
            "anchoredPosition": list(pos), "sizeDelta": list(size)}


# A layer over the whole screen at any aspect (the HUD's root, full-screen tints and panels).
FULL = "full"


def ui(name, comps=(), children=(), pos=(0, 0), size=(100, 100), anchor=(0.5, 0.5), active=True, **kw):
    r = rect(pos, size, anchor)
    if size == FULL:
        r.update(anchorMin=[0, 0], anchorMax=[1, 1], sizeDelta=[0, 0])
    o = obj(name, [r] + list(comps), children, layer=5, **kw)
    if not active:
        o["active"] = False
    return o


def image(color=(1, 1, 1, 1), **kw):
    # Sprites are set by name at run time (SpriteManager); templates give colours only.
    c = {"type": "Image", "color": list(color)}
    c.update(kw)
    return c


def text(t="", size=36, color=(1, 1, 1, 1), align=4):
    return {"type": "Text", "text": t, "fontSize": size, "color": list(color), "alignment": align}


def button():
    return {"type": "Button"}


# A modal pop-up's dim: larger than the canvas at any aspect from 4:3 to 21:9.
MODAL = (4000, 3000)

# Prompts rest invisible: their animation fades them in and out through this group.
HIDDEN = {"type": "CanvasGroup", "alpha": 0}


def prompt_anim(clip, event=None, loop=False, unscaled=False, length=2.0):
    keys = [{"time": 0, "scale": [0.3, 0.3, 1], "alpha": 0}, {"time": 0.3, "scale": [1, 1, 1], "alpha": 1},
            {"time": length, "alpha": 0}]
    if event:
        keys[-1]["event"] = event
    return {"type": "UIAnimation", "clip": clip, "loop": loop, "unscaledTime": unscaled, "keys": keys}


def named_sprite(sprite):
    # A sprite of the sprite table, by name (drawn by tools/atlasgen from assets/Atlas/atlases.json).
    return {"type": "NamedSprite", "spriteName": sprite}


# Buttons labelled with a pictogram show its drawn icon instead (the UI font has none of them).
BUTTON_ICONS = {"⚔": "hud_attack", "⤒": "hud_jump", "👁": "hud_camera", "⌂": "hud_home", "☺": "hud_emoji"}


def labelled_button(name, label, pos, size=(160, 160), anchor=(1, 0), children=()):
    looks = [image(), named_sprite("plate_blue")]
    if label in BUTTON_ICONS:
        looks, label = [image(), named_sprite(BUTTON_ICONS[label])], ""
    return ui(name, looks + [button()], [ui("Text", [text(label, 30)], size=size)] + list(children),
              pos=pos, size=size, anchor=anchor)


def skill_button(i, pos):
    # A radial cool-down overlay: the HUD makes it a filled image when it binds it.
    overlay = ui("Image", [image(color=(0, 0, 0, 0.6), fillMethod=4, fillAmount=1), named_sprite("hud_plate")],
                 [ui("Text", [text("60", 40)], size=(120, 120))], size=(120, 120), active=False)
    return ui("btn_skill%d" % i, [image(), named_sprite("hud_plate"), button()],
              [ui("label", [text(str(i), 32)], size=(120, 120)), overlay], pos=pos, size=(120, 120), anchor=(1, 0))


def battle_form():
    xia = ui("xia", [], [
        labelled_button("btn_attack", "⚔", (-200, 200)),
        labelled_button("btn_change", "⤒", (-420, 140)),
        labelled_button("btn_changeCam", "👁", (-200, 420), size=(120, 120)),
        ui("zhun", [image(color=(1, 1, 1, 0.8)), named_sprite("hud_crosshair")], size=(24, 24), anchor=(0.5, 0.5)),
        skill_button(1, (-620, 120)), skill_button(2, (-760, 120)), skill_button(3, (-900, 120)),
    ], size=FULL)
    choose_side = lambda name: ui(name, [prompt_anim("choose", "ModeEnd", length=2.5), {"type": "CampChoose"}], [
        ui("tao", [], [ui("Image", [image()], size=(300, 300))], pos=(-200, 0), size=(300, 300)),
        ui("zhui", [], [ui("Image", [image()], size=(300, 300))], pos=(200, 0), size=(300, 300)),
    ], size=(800, 400), active=False)
    item = ui("item0", [image(color=(0, 0, 0, 0.4)), named_sprite("hud_plate")], [ui("Image", [], [ui("icon", [image(), named_sprite("hud_role")],
                                                                          size=(50, 50), active=False)], size=(60, 60))],
              size=(60, 60))
    prop_panel = ui("prop", [image(color=(0, 0, 0, 0.6))], [ui("bg", [image(color=(0.2, 0.2, 0.3, 1))], [
        ui("Text", [text("", 40)], pos=(0, 180), size=(600, 80)),
        ui("img_prop1", [], [ui("Image", [image()], size=(150, 150))], pos=(-250, 0), size=(160, 160)),
        ui("img_prop2", [], [ui("Image", [image()], size=(150, 150))], pos=(0, 0), size=(160, 160)),
        ui("img_prop3", [], [ui("Image", [image()], size=(150, 150))], pos=(250, 0), size=(160, 160)),
        labelled_button("btn1", "", (-250, -180), size=(200, 80), anchor=(0.5, 0.5)),
        labelled_button("btn2", "", (0, -180), size=(200, 80), anchor=(0.5, 0.5)),
        labelled_button("btn3", "", (250, -180), size=(200, 80), anchor=(0.5, 0.5)),
    ], size=(900, 500))], size=FULL, active=False)
    over = ui("over", [image(color=(0, 0, 0, 0.6))], [
        ui("Image", [image()], size=(500, 200), pos=(0, 150)),
        labelled_button("btn_return", "", (-200, -150), size=(260, 100), anchor=(0.5, 0.5)),
        labelled_button("btn_next", "", (200, -150), size=(260, 100), anchor=(0.5, 0.5)),
    ], size=FULL, active=False)
    emoji_list = ui("emojiList", [image(color=(0, 0, 0, 0.4)), {"type": "ScrollRect", "content": "BattleForm/emojiList/Viewport/Content",
                                                                  "viewport": "BattleForm/emojiList/Viewport"}], [
        ui("Viewport", [image(color=(1, 1, 1, 0.05)), {"type": "RectMask2D"}],
           [ui("Content", [{"type": "HorizontalLayoutGroup", "spacing": 20}], size=(400, 120))], size=(400, 120))],
        pos=(-300, -160), size=(400, 120), anchor=(1, 1), active=False)
    return ui("BattleForm", [{"type": "BattleForm"}], [
        ui("pingshan", [image(color=(1, 0, 0, 0.25))], size=FULL, active=False),
        labelled_button("btn_zhu", "⌂", (80, -80), size=(100, 100), anchor=(0, 1)),
        ui("Countdown", [image(color=(0, 0, 0, 0.4))], [ui("Text", [text("3:05", 44)], size=(200, 70))],
           pos=(0, -60), size=(200, 70), anchor=(0.5, 1)),
        # The character dots: a row as wide as its dots, centred under the clock.
        ui("list", [{"type": "HorizontalLayoutGroup", "spacing": 8, "fitContent": True}], [item], pos=(0, -140),
           size=(700, 60), anchor=(0.5, 1)),
        ui("jiantouList", [], [ui("jiantou0", [image(color=(1, 1, 0, 0.7))], size=(40, 40), active=False)], size=(10, 10)),
        ui("zhuan", [image()], size=(300, 300), active=False),
        ui("txt_prompt", [text("", 48), HIDDEN, prompt_anim("prompt")], pos=(0, 200), size=(900, 80)),
        ui("img_prompt", [HIDDEN, prompt_anim("img_prompt")], [ui("Image", [image()], size=(600, 150))], pos=(0, 250),
           size=(600, 150)),
        ui("img_prompt2", [image(), HIDDEN, prompt_anim("img_prompt2")], pos=(0, 100), size=(500, 120)),
        # The goal lines stack under the dots (the dots end 170 below the top).
        ui("img_prompt3", [image()], pos=(0, -235), size=(700, 100), anchor=(0.5, 1), active=False),
        ui("img_prompt4", [image()], pos=(0, -320), size=(700, 100), anchor=(0.5, 1), active=False),
        ui("txt_time", [text("", 120, (1, 0.9, 0.3, 1))], pos=(0, 0), size=(300, 160), active=False),
        ui("img_prompt5", [image(), HIDDEN, prompt_anim("img_prompt5")], pos=(0, -100), size=(200, 200)),
        emoji_list,
        labelled_button("btn_emoji", "☺", (-80, -80), size=(100, 100), anchor=(1, 1)),
        ui("joy", [image(), named_sprite("hud_joy_ring"), {"type": "JoystickController", "controlRadius": 50}], [
            ui("center", [image(), named_sprite("hud_joy_knob")], size=(80, 80)),
            ui("pointer", [image(color=(1, 1, 0.5, 0.6))], size=(30, 120), active=False)],
           pos=(300, 300), size=(200, 200), anchor=(0, 0)),
        xia,
        # Counters left of the emoji button, clear of it.
        ui("txt_prop", [text("29/29", 36)], pos=(-260, -60), size=(200, 60), anchor=(1, 1)),
        ui("txt_attack", [text("8/8", 36)], pos=(-260, -120), size=(200, 60), anchor=(1, 1)),
        ui("choose", [image(color=(0, 0, 0, 0.5))], [choose_side("zhui"), choose_side("Tao")], size=FULL,
           active=False),
        prop_panel,
        ui("areaPrompt", [image(color=(1, 0.6, 0, 0.35)), prompt_anim("area", loop=True)], pos=(0, -300),
           size=(700, 80), active=False),
        ui("RandomProp", [image(color=(0, 0, 0, 0.6))], [
            ui("Text", [text("", 48)], pos=(0, 200), size=(600, 80)),
            ui("Image", [image(color=(1, 1, 1, 0.2))], [ui("icon", [image()], size=(200, 200))], size=(220, 220))],
           size=FULL, active=False),
        # The pop-ups that pause the match come last: drawn above every control, their dim takes
        # the touches meant for what lies under it.
        ui("prompt6", [image(color=(0, 0, 0, 0.5))], [
            ui("DJ", [image(color=(1, 1, 1, 0.9)), prompt_anim("DJ", loop=True, unscaled=True)], size=(200, 200)),
            labelled_button("btn_changeCam", "OK", (0, -300), size=(240, 100), anchor=(0.5, 0.5))],
           size=MODAL, active=False),
        ui("tips", [image(color=(0, 0, 0, 0.7))], [
            ui("Text", [text("", 40)], pos=(0, 200), size=(800, 80)),
            ui("content", [text("", 36)], size=(800, 300)),
            labelled_button("btn_confirm", "OK", (0, -250), size=(240, 100), anchor=(0.5, 0.5))],
           size=MODAL, active=False),
        over,
        disguise_badge(),
    ], size=FULL)


def disguise_badge():
    # The local hider's own disguise: the icon of the prop it has become, under the home button.
    return ui("disguise", [{"type": "DisguiseBadge"}], [
        ui("icon", [image()], size=(140, 140)),
    ], pos=(95, -230), size=(150, 150), anchor=(0, 1))


if __name__ == "__main__":
    main()
