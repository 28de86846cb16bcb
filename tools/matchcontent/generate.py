#!/usr/bin/env python3
"""Writes the match content: scene 1 (assets/Builtin/Scenes/Battle.json), the character bodies,
the disguise props, the statue, the weapon, emojis, materials and the animation controller with
its clips.  The files are committed; rerun this after changing it:

    python3 tools/matchcontent/generate.py
"""
import json
import os
import xml.etree.ElementTree as ET

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
RES = os.path.join(ROOT, "assets", "GameRes")
BUILTIN = os.path.join(ROOT, "assets", "Builtin")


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
    "mask": {"shader": "Standard", "colors": {"_Color": [0.45, 0.4, 0.55, 1]}},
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


def prop_body(name, collider_trigger):
    prim, scale, colour = PROP_LOOK.get(name, ("Cube", [0.7, 0.7, 0.7], [0.6, 0.6, 0.6]))
    MATERIALS["prop_" + name] = {"shader": "Standard", "colors": {"_Color": colour + [1]}}
    h = scale[1]
    mesh = obj("mesh", visual(prim, "prop_" + name), position=[0, h / 2, 0], scale=scale)
    box = {"type": "BoxCollider", "center": [0, h / 2, 0], "size": [max(scale[0], 0.4), max(h, 0.4), max(scale[2], 0.4)],
           "isTrigger": collider_trigger}
    return box, mesh


# ---------------------------------------------------------------- animation
def clip(length, loop, curves=(), events=()):
    return {"length": length, "frameRate": 30, "loop": loop, "curves": list(curves), "events": list(events)}


def key(t, v):
    return {"t": t, "v": v}


CLIPS = {
    "idle": clip(1.0, True),
    "run": clip(0.6, True, [{"path": "Body", "property": "localPosition", "keys": [key(0, [0, 0.9, 0]), key(0.3, [0, 0.97, 0]), key(0.6, [0, 0.9, 0])]}],
                [{"time": 0.15, "function": "Walk"}, {"time": 0.45, "function": "Walk2"}]),
    "attack_before": clip(0.1, False),
    "charge": clip(0.5, True, [{"path": "Weapon", "property": "localEulerAngles", "keys": [key(0, [0, -80, 0]), key(0.5, [0, -80, 0])]}]),
    # The swing: the weapon sweeps from the left through the front to the right.
    "attack": clip(0.5, False, [{"path": "Weapon", "property": "localEulerAngles",
                                 "keys": [key(0, [0, -80, 0]), key(0.25, [0, 80, 0]), key(0.5, [0, 0, 0])]}]),
    "look": clip(1.0, False, [{"path": "Head", "property": "localEulerAngles", "keys": [key(0, [0, 0, 0]), key(0.5, [30, 0, 0]), key(1, [0, 0, 0])]}]),
    "laugh": clip(1.5, False, [{"path": "Body", "property": "localScale", "keys": [key(0, [0.7, 0.9, 0.7]), key(0.75, [0.8, 1.0, 0.8]), key(1.5, [0.7, 0.9, 0.7])]}]),
}


def transition(to, conditions=(), exit_time=None):
    t = {"to": to, "duration": 0, "conditions": list(conditions)}
    if exit_time is not None:
        t["hasExitTime"] = True
        t["exitTime"] = exit_time
    return t


CONTROLLER = {
    "parameters": [{"name": "Speed", "type": "float", "default": 0}, {"name": "isAttack", "type": "trigger"},
                   {"name": "isLook", "type": "trigger"}, {"name": "Laugh", "type": "trigger"},
                   {"name": "PressureEnd", "type": "bool"}, {"name": "IsPressure", "type": "float", "default": 0}],
    "defaultState": "Idle",
    "states": [
        {"name": "Idle", "motion": "3D/Anims/idle.anim", "behaviours": [{"type": "IdleState"}],
         "transitions": [transition("Run", [{"parameter": "Speed", "mode": "greater", "threshold": 0.1}])]},
        {"name": "Run", "motion": "3D/Anims/run.anim",
         "transitions": [transition("Idle", [{"parameter": "Speed", "mode": "less", "threshold": 0.1}])]},
        {"name": "AttackBefore", "motion": "3D/Anims/attack_before.anim", "behaviours": [{"type": "AttackBeforeState"}],
         "transitions": [transition("Charge", exit_time=1)]},
        {"name": "Charge", "motion": "3D/Anims/charge.anim", "behaviours": [{"type": "ChargeState"}],
         "transitions": [transition("Attack", [{"parameter": "PressureEnd", "mode": "if"}])]},
        {"name": "Attack", "motion": "3D/Anims/attack.anim",
         "behaviours": [{"type": "AttackState", "count": 1, "effect_hit": 28}],
         "transitions": [transition("Idle", exit_time=1)]},
        {"name": "Look", "motion": "3D/Anims/look.anim", "behaviours": [{"type": "LookState"}],
         "transitions": [transition("Idle", exit_time=1)]},
        {"name": "Laugh", "motion": "3D/Anims/laugh.anim", "behaviours": [{"type": "LaughState"}],
         "transitions": [transition("Idle", exit_time=1)]},
    ],
    "anyStateTransitions": [transition("AttackBefore", [{"parameter": "isAttack", "mode": "if"}]),
                            transition("Look", [{"parameter": "isLook", "mode": "if"}]),
                            transition("Laugh", [{"parameter": "Laugh", "mode": "if"}])],
}


# ---------------------------------------------------------------- bodies
def body(name, material, scale, weapon_len, is_look):
    points = [obj("p%d" % i, position=[0, 0, round(0.15 + i * (weapon_len - 0.15) / 3, 3)]) for i in range(4)]
    weapon = obj("Weapon", children=[obj("Club", visual("Cylinder", "club"), position=[0, 0, weapon_len / 2],
                                         rotation=[90, 0, 0], scale=[0.08, weapon_len / 2, 0.08])] + points,
                 position=[0.25, 1.1, 0.1])
    return obj(name, [
        {"type": "Animator", "runtimeAnimatorController": {"asset": "3D/Anims/role.controller"}},
        {"type": "AnimatorMono", "attack_points1": ["Weapon/p%d" % i for i in range(4)], "spine": "Spine",
         "IsLook": is_look, "mesh": ["Body", "Head"], "mesh_CutOut": ["Weapon/Club"]},
        {"type": "BlobShadow", "radius": 0.45},
    ], [
        obj("Body", [{"type": "MeshFilter", "primitive": "Capsule"},
                     {"type": "SkinnedMeshRenderer", "materials": [{"asset": "3D/Materials/%s.mat" % material}]}],
            position=[0, 0.9, 0], scale=scale),
        obj("Head", visual("Sphere", material), position=[0, 1.75, 0], scale=[0.4, 0.4, 0.4]),
        obj("Spine", position=[0, 1.2, 0]),
        weapon,
    ])


def main():
    write(os.path.join(RES, "3D/Roles/1.prefab"), body("hunter", "hunter", [0.7, 0.9, 0.7], 1.3, True))
    write(os.path.join(RES, "3D/Roles/2.prefab"), body("hider", "hider", [0.6, 0.8, 0.6], 1.0, False))
    for name, c in CLIPS.items():
        write(os.path.join(RES, "3D/Anims/%s.anim" % name), c)
    write(os.path.join(RES, "3D/Anims/role.controller"), CONTROLLER)

    rows = prop_rows()
    for name, area in rows:
        box, mesh = prop_body(name, True)
        write(os.path.join(RES, "3D/Props/%s.prefab" % name),
              obj(name, [{"type": "Prop"}, {"type": "Rigidbody", "isKinematic": True, "useGravity": False}, box],
                  [mesh], layer="Camp1"))
    write(os.path.join(RES, "3D/Props/zhutai.prefab"),
          obj("zhutai", children=[obj("base", visual("Cylinder", "statue"), position=[0, 0.2, 0], scale=[0.8, 0.2, 0.8]),
                                  obj("figure", visual("Capsule", "statue"), position=[0, 1.1, 0], scale=[0.6, 0.8, 0.6])]))
    write(os.path.join(RES, "3D/Props/0-1.prefab"),
          obj("weapon", [{"type": "Weapon"}, {"type": "SphereCollider", "radius": 0.6, "isTrigger": True},
                         {"type": "Rigidbody", "isKinematic": True, "useGravity": False}],
              [obj("mesh", visual("Cylinder", "weapon"), rotation=[0, 0, 60], scale=[0.12, 0.6, 0.12])]))
    for i, sprite in enumerate(["emoji0", "emoji1"]):
        write(os.path.join(RES, "UIPrefabs/Emoji/emoji%d.prefab" % i),
              obj("emoji%d" % i, [{"type": "RectTransform", "sizeDelta": [0.8, 0.8]},
                                  {"type": "Image"}, {"type": "Button"},
                                  {"type": "Billboard"}]))

    write(os.path.join(BUILTIN, "Scenes/Battle.json"), scene(rows))
    for name, m in MATERIALS.items():
        write(os.path.join(RES, "3D/Materials/%s.mat" % name), m)


# ---------------------------------------------------------------- scene 1
AREAS = [(1, [-9, 0, -9]), (2, [9, 0, -9]), (3, [-9, 0, 9]), (4, [9, 0, 9])]


def scene(rows):
    by_area = {}
    for name, area in rows:
        by_area.setdefault(area, []).append(name)
    walls = []
    for i, (pos, size) in enumerate([([0, 1.5, 20], [40, 3, 1]), ([0, 1.5, -20], [40, 3, 1]),
                                     ([20, 1.5, 0], [1, 3, 40]), ([-20, 1.5, 0], [1, 3, 40]),
                                     ([0, 1, 9], [6, 2, 0.6]), ([0, 1, -9], [6, 2, 0.6]),
                                     ([9, 1, 0], [0.6, 2, 6]), ([-9, 1, 0], [0.6, 2, 6])]):
        walls.append(obj("wall%d" % i, [{"type": "BoxCollider", "size": [1, 1, 1]}] + visual("Cube", "wall", True),
                         layer="Map", position=pos, scale=size))
    map_root = obj("Map", [{"type": "NavMeshSurface", "agentRadius": 0.35}], [
        obj("floor", [{"type": "BoxCollider", "size": [1, 1, 1]}] + visual("Cube", "floor", True),
            layer="Map", position=[0, -0.5, 0], scale=[40, 1, 40]),
        obj("Altar", [{"type": "BoxCollider", "size": [1, 1, 1]}] + visual("Cube", "altar", True), layer="Map",
            position=[0, 0.4, 0], scale=[2, 0.8, 2], children=[
                obj("JiTanMask", visual("Cube", "mask"), position=[0, 0.9, 0], scale=[1.1, 1, 1.1])]),
    ] + walls)

    # Area boxes only answer "is this point inside": they take no part in the physics.
    areas = [obj("area%d" % n, [{"type": "BoxCollider", "size": [1, 6, 1], "isTrigger": True, "enabled": False}, {"type": "Area", "Num": n}],
                 layer=2, position=pos, scale=[14, 1, 14]) for n, pos in AREAS]

    # Prop groups, one per area: slots of 3, 3, 2 and 1 variants (2 + 2 + 1 + 1 shown), plus one
    # single slot in the last group: 25 props on the map.
    groups = []
    for gi, (n, centre) in enumerate(AREAS):
        names = by_area.get(n, ["xiangzi"])
        slots = []
        counts = [3, 3, 2, 1] + ([1] if gi == len(AREAS) - 1 else [])
        k = 0
        for si, cnt in enumerate(counts):
            variants = []
            for vi in range(cnt):
                name = names[k % len(names)]
                k += 1
                box, mesh = prop_body(name, False)
                variants.append(obj("%s_%d" % (name, vi), [box] + [], [mesh], layer="Camp1",
                                    position=[((vi - 1) * 1.6), 0, 0]))
            sx = centre[0] + (si % 3 - 1) * 4.0
            sz = centre[2] + (si // 3 * 2 - 0.5) * 4.0
            slots.append(obj("slot%d" % si, children=variants, position=[sx, 0, sz]))
        groups.append(obj("group%d" % n, children=slots))

    slot = obj("Player0", [
        {"type": "PlayerBase"},
        {"type": "NavMeshAgent", "speed": 3.5, "radius": 0.35, "height": 1.8, "acceleration": 12, "stoppingDistance": 0.1},
        {"type": "CapsuleCollider", "center": [0, 0.9, 0], "radius": 0.35, "height": 1.8, "isTrigger": True},
    ], [
        obj("wo", visual("Sphere", "marker"), position=[0, 2.3, 0], scale=[0.2, 0.2, 0.2]),
        obj("emoji", position=[0, 2.6, 0]),
    ], layer="Camp1", position=[0, 0, 3])

    camera = obj("Main Camera", [{"type": "Camera", "fieldOfView": 60, "backgroundColor": [0.55, 0.7, 0.9, 1]}],
                 tag="MainCamera", position=[0, 8, -12], rotation=[30, 0, 0])
    rig = obj("CameraFollow", [{"type": "CameraFollow", "virtualCamera": "VCam"}], [
        obj("VCam", [{"type": "VirtualCamera", "follow": "/CameraFollow"},
                     {"type": "ThirdPersonFollow", "cameraDistance": 3, "shoulderOffset": [0.4, 0.3, 0]},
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


def ui(name, comps=(), children=(), pos=(0, 0), size=(100, 100), anchor=(0.5, 0.5), active=True, **kw):
    o = obj(name, [rect(pos, size, anchor)] + list(comps), children, layer=5, **kw)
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


def labelled_button(name, label, pos, size=(160, 160), anchor=(1, 0), color=(0.2, 0.2, 0.25, 0.85), children=()):
    return ui(name, [image(color=color), button()], [ui("Text", [text(label, 30)], size=size)] + list(children),
              pos=pos, size=size, anchor=anchor)


def skill_button(i, pos):
    # A radial cool-down overlay: the HUD makes it a filled image when it binds it.
    overlay = ui("Image", [image(color=(0, 0, 0, 0.6), fillMethod=4, fillAmount=1)],
                 [ui("Text", [text("60", 40)], size=(120, 120))], size=(120, 120), active=False)
    return ui("btn_skill%d" % i, [image(color=(0.3, 0.45, 0.7, 0.9)), button()],
              [ui("label", [text(str(i), 32)], size=(120, 120)), overlay], pos=pos, size=(120, 120), anchor=(1, 0))


def battle_form():
    xia = ui("xia", [], [
        labelled_button("btn_attack", "⚔", (-200, 200)),
        labelled_button("btn_change", "⤒", (-420, 140)),
        labelled_button("btn_changeCam", "👁", (-200, 420), size=(120, 120)),
        ui("zhun", [image(color=(1, 1, 1, 0.8))], size=(24, 24), anchor=(0.5, 0.5)),
        skill_button(1, (-620, 120)), skill_button(2, (-760, 120)), skill_button(3, (-900, 120)),
    ], size=(1920, 1080))
    choose_side = lambda name: ui(name, [prompt_anim("choose", "ModeEnd", length=2.5), {"type": "CampChoose"}], [
        ui("tao", [], [ui("Image", [image()], size=(300, 300))], pos=(-200, 0), size=(300, 300)),
        ui("zhui", [], [ui("Image", [image()], size=(300, 300))], pos=(200, 0), size=(300, 300)),
    ], size=(800, 400), active=False)
    item = ui("item0", [image(color=(0, 0, 0, 0.4))], [ui("Image", [], [ui("icon", [image(color=(1, 0.3, 0.2, 1))],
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
    ], size=(900, 500))], size=(1920, 1080), active=False)
    over = ui("over", [image(color=(0, 0, 0, 0.6))], [
        ui("Image", [image()], size=(500, 200), pos=(0, 150)),
        labelled_button("btn_return", "", (-200, -150), size=(260, 100), anchor=(0.5, 0.5)),
        labelled_button("btn_next", "", (200, -150), size=(260, 100), anchor=(0.5, 0.5)),
    ], size=(1920, 1080), active=False)
    emoji_list = ui("emojiList", [image(color=(0, 0, 0, 0.4)), {"type": "ScrollRect", "content": "BattleForm/emojiList/Viewport/Content",
                                                                  "viewport": "BattleForm/emojiList/Viewport"}], [
        ui("Viewport", [image(color=(1, 1, 1, 0.05)), {"type": "RectMask2D"}],
           [ui("Content", [{"type": "HorizontalLayoutGroup", "spacing": 20}], size=(400, 120))], size=(400, 120))],
        pos=(-300, -160), size=(400, 120), anchor=(1, 1), active=False)
    return ui("BattleForm", [{"type": "BattleForm"}], [
        ui("pingshan", [image(color=(1, 0, 0, 0.25))], size=(1920, 1080), active=False),
        labelled_button("btn_zhu", "⌂", (80, -80), size=(100, 100), anchor=(0, 1)),
        ui("Countdown", [image(color=(0, 0, 0, 0.4))], [ui("Text", [text("3:05", 44)], size=(200, 70))],
           pos=(0, -60), size=(200, 70), anchor=(0.5, 1)),
        ui("list", [{"type": "HorizontalLayoutGroup", "spacing": 8}], [item], pos=(0, -140), size=(700, 60),
           anchor=(0.5, 1)),
        ui("jiantouList", [], [ui("jiantou0", [image(color=(1, 1, 0, 0.7))], size=(40, 40), active=False)], size=(10, 10)),
        ui("zhuan", [image()], size=(300, 300), active=False),
        ui("txt_prompt", [text("", 48), HIDDEN, prompt_anim("prompt")], pos=(0, 200), size=(900, 80)),
        ui("img_prompt", [HIDDEN, prompt_anim("img_prompt")], [ui("Image", [image()], size=(600, 150))], pos=(0, 250),
           size=(600, 150)),
        ui("img_prompt2", [image(), HIDDEN, prompt_anim("img_prompt2")], pos=(0, 100), size=(500, 120)),
        ui("img_prompt3", [image()], pos=(0, 380), size=(700, 100), active=False),
        ui("img_prompt4", [image()], pos=(0, 300), size=(700, 100), active=False),
        ui("txt_time", [text("", 120, (1, 0.9, 0.3, 1))], pos=(0, 0), size=(300, 160), active=False),
        ui("img_prompt5", [image(), HIDDEN, prompt_anim("img_prompt5")], pos=(0, -100), size=(200, 200)),
        emoji_list,
        labelled_button("btn_emoji", "☺", (-80, -80), size=(100, 100), anchor=(1, 1)),
        ui("joy", [image(color=(1, 1, 1, 0.15)), {"type": "JoystickController", "controlRadius": 50}], [
            ui("center", [image(color=(1, 1, 1, 0.5))], size=(80, 80)),
            ui("pointer", [image(color=(1, 1, 0.5, 0.6))], size=(30, 120), active=False)],
           pos=(300, 300), size=(200, 200), anchor=(0, 0)),
        xia,
        # Counters left of the emoji button, clear of it.
        ui("txt_prop", [text("29/29", 36)], pos=(-260, -60), size=(200, 60), anchor=(1, 1)),
        ui("txt_attack", [text("8/8", 36)], pos=(-260, -120), size=(200, 60), anchor=(1, 1)),
        ui("choose", [image(color=(0, 0, 0, 0.5))], [choose_side("zhui"), choose_side("Tao")], size=(1920, 1080),
           active=False),
        prop_panel,
        ui("areaPrompt", [image(color=(1, 0.6, 0, 0.35)), prompt_anim("area", loop=True)], pos=(0, -300),
           size=(700, 80), active=False),
        ui("RandomProp", [image(color=(0, 0, 0, 0.6))], [
            ui("Text", [text("", 48)], pos=(0, 200), size=(600, 80)),
            ui("Image", [image(color=(1, 1, 1, 0.2))], [ui("icon", [image()], size=(200, 200))], size=(220, 220))],
           size=(1920, 1080), active=False),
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
    ], size=(1920, 1080))


if __name__ == "__main__":
    main()
