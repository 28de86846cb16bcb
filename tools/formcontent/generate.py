#!/usr/bin/env python3
"""Writes the screens' content: the form templates (assets/Builtin/UIForms/<Name>.prefab) and
scene 0 (assets/Builtin/Scenes/Main.json).  Layouts use a 1920 x 1080 reference canvas.  The
files are committed; rerun this after changing it:

    python3 tools/formcontent/generate.py

Texts are set by key (I18NText) from "i18nAppStrings"; localised pictures and item icons are
set by sprite name at run time by the forms themselves; fixed pictures (tiles, stars, badges)
name their sprite in the template (NamedSprite).
"""
import json
import os

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILTIN = os.path.join(ROOT, "assets", "Builtin")

# Panels are opaque: nothing of the screen below shows through a form.  A modal form dims the
# rest of the screen with DIM.
PANEL = (0.13, 0.16, 0.24, 1)
DIM = (0, 0, 0, 0.6)
BTN = (0.95, 0.62, 0.2, 1)
BTN2 = (0.25, 0.55, 0.85, 1)
RED = (0.85, 0.3, 0.3, 1)
GREEN = (0.3, 0.7, 0.35, 1)
GREY = (0.4, 0.4, 0.45, 1)
WHITE = (1, 1, 1, 1)
GOLD = (1, 0.84, 0.2, 1)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        json.dump(data, f, ensure_ascii=False, indent=1)
        f.write("\n")


def rect(pos=(0, 0), size=(100, 100), anchor=(0.5, 0.5), pivot=(0.5, 0.5), stretch=False):
    if stretch:
        return {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "pivot": [0.5, 0.5],
                "anchoredPosition": [0, 0], "sizeDelta": [0, 0]}
    return {"type": "RectTransform", "anchorMin": list(anchor), "anchorMax": list(anchor), "pivot": list(pivot),
            "anchoredPosition": list(pos), "sizeDelta": list(size)}


def ui(name, comps=(), children=(), pos=(0, 0), size=(100, 100), anchor=(0.5, 0.5), pivot=(0.5, 0.5),
       active=True, stretch=False):
    o = {"name": name, "layer": 5, "components": [rect(pos, size, anchor, pivot, stretch)] + list(comps)}
    if children:
        o["children"] = list(children)
    if not active:
        o["active"] = False
    return o


def image(color=WHITE, raycast=True, **kw):
    c = {"type": "Image", "color": list(color)}
    if not raycast:
        c["raycastTarget"] = False
    c.update(kw)
    return c


def picture(sprite, raycast=False, **kw):
    """An image showing a sprite of the sprite table by name (drawn by tools/atlasgen)."""
    return [image(WHITE, raycast, **kw), {"type": "NamedSprite", "spriteName": sprite}]


def text(t="", size=36, color=WHITE, align=4, key=None):
    c = {"type": "I18NText" if key is not None else "Text", "text": t, "fontSize": size, "color": list(color),
         "alignment": align, "raycastTarget": False}
    if key is not None:
        c["i18NId"] = key
    return c


def label(name="Text", t="", size=36, key=None, pos=(0, 0), box=(300, 80), color=WHITE, align=4, active=True):
    return ui(name, [text(t, size, color, align, key)], pos=pos, size=box, active=active)


# Buttons of these colours are drawn plates (sprites that stretch by their middle).
PLATES = {BTN: "plate_orange", BTN2: "plate_blue", GREEN: "plate_green", GREY: "plate_grey", RED: "plate_red"}


def button(name, pos, size, color=BTN, caption=None, key=None, children=(), anchor=(0.5, 0.5), font=36,
           active=True, sprite=None):
    kids = []
    if caption is not None or key is not None:
        kids.append(label("Text", caption or "", font, key, box=size))
    sprite = sprite or PLATES.get(color)
    looks = picture(sprite, raycast=True) if sprite else [image(color)]
    return ui(name, looks + [{"type": "Button"}], kids + list(children), pos=pos, size=size, anchor=anchor,
              active=active)


def close_button(name, pos, anchor=(0.5, 0.5)):
    return button(name, pos, (90, 90), anchor=anchor, sprite="btn_close")


def slider(name, path, pos, size=(600, 40), value=0.0, interactable=True, handle=True):
    # The fill and the handle are authored at `value`, as the slider would place them.
    fill = ui("Fill", [image(GOLD, raycast=False)], stretch=True)
    fill["components"][0]["anchorMax"] = [value, 1]
    kids = [ui("Fill Area", [], [fill], stretch=True)]
    comp = {"type": "Slider", "minValue": 0, "maxValue": 1, "value": value, "interactable": interactable,
            "fillRect": {"ref": path + "/Fill Area/Fill", "component": "RectTransform"}}
    if handle:
        kids.append(ui("Handle Slide Area", [], [ui("Handle", picture("slider_knob", preserveAspect=True), size=(64, 64),
                                                    anchor=(value, 0.5))], stretch=True))
        comp["handleRect"] = {"ref": path + "/Handle Slide Area/Handle", "component": "RectTransform"}
    return ui(name, [image((0.1, 0.1, 0.12, 1)), comp], kids, pos=pos, size=size)


def form_root(name, cls, children, dim=True):
    """A pushed form: a full-screen root that blocks the screen below it."""
    return ui(name, [image(DIM if dim else (0, 0, 0, 0))] + [{"type": cls}], children, stretch=True)


def scroll_list(name, path, size, rows, pos=(0, 0), grid=None):
    content_layout = ({"type": "GridLayoutGroup", "cellSize": list(grid[0]), "spacing": list(grid[1]),
                       "constraintCount": grid[2], "fitContent": True, "padding": [20, 20, 20, 20]}
                      if grid else {"type": "VerticalLayoutGroup", "spacing": 16, "fitContent": True,
                                    "padding": [10, 10, 10, 10]})
    content = ui("Content", [content_layout], rows, pos=(0, 0), size=(size[0], size[1]), anchor=(0.5, 1),
                 pivot=(0.5, 1))
    viewport = ui("Viewport", [image((1, 1, 1, 0.04)), {"type": "RectMask2D"}], [content], stretch=True)
    return ui(name, [image((0, 0, 0, 0.25)),
                     {"type": "ScrollRect", "content": {"ref": path + "/Viewport/Content", "component": "RectTransform"},
                      "viewport": {"ref": path + "/Viewport", "component": "RectTransform"}, "horizontal": False,
                      "vertical": True}], [viewport], pos=pos, size=size)


def panel(name, size, children, title_key=None, color=PANEL, pos=(0, 0)):
    kids = []
    if title_key is not None:
        kids.append(label("title", "", 52, title_key, pos=(0, size[1] / 2 - 60), box=(size[0] - 200, 90), color=GOLD))
    return ui(name, [image(color)], kids + list(children), pos=pos, size=size)


# ---------------------------------------------------------------- texts appended to i18nAppStrings
T = {
    "agreement_title": 100, "agreement": 101, "privacy_title": 102, "privacy": 103, "help_title": 104, "help": 105,
    "consent": 106, "agree": 107, "disagree": 108, "read_agree": 109, "age_title": 110, "age": 111,
    "health": 112, "health2": 113, "close": 114, "sign_title": 115, "task_title": 116, "dan_title": 117,
    "wheel_title": 118, "shop_title": 119, "role_title": 120, "info_title": 121, "music": 122, "sound": 123,
    "on": 124, "off": 125, "rename": 126, "ok": 127, "cancel": 128, "spin": 129, "buy": 130, "todo": 132,
    "done": 133, "tap_close": 134, "task": 135, "sign": 136, "prop": 137, "dan": 138, "wheel": 139, "role": 140,
    "area1": 141, "area2": 142, "area3": 143, "area0": 144, "agreement_link": 145, "privacy_link": 146,
    "age_btn": 147, "name_hint": 148, "wins": 149, "task_row": 150, "dan_row": 151, "role_text": 152,
    "id_label": 153, "loading": 154, "settings": 155, "language": 156, "logo": 162, "hunter": 163, "hider": 164,
}
# "第N天" of the sign-in calendar, day 1 to 7.
DAY_KEYS = [165, 166, 167, 168, 169, 170, 171]

# Rank rows: name key, the range of wins it spans (key), lit stars, and the reward (sprite,
# amount).  Row i shows the badge "dan_badge_<i+1>".
DAN_ROWS = [
    (180, 186, 1, "gold", "x100"),
    (181, 187, 2, "gold", "x200"),
    (182, 188, 3, "gold", "x500"),
    (183, 189, 4, "diamond", "x5"),
    (151, 190, 5, "diamond", "x10"),
    (185, 191, 6, "chest", "x1"),
]

# Task rows: text key, progress done / needed, reward (sprite, amount).
TASK_ROWS = [
    (150, 1, 1, "coin", "x100"),
    (192, 2, 3, "coin", "x200"),
    (193, 3, 5, "coin", "x300"),
    (194, 0, 2, "diamond", "x2"),
    (195, 4, 10, "coin", "x500"),
]

# The prop shop: each prop's name (key) and price in coins, in the order of the prop table.
PROP_SHOP = {
    "xiangzi": (200, 200), "mutong": (201, 300), "huapen": (202, 300), "shitou": (203, 200),
    "guo": (204, 400), "pingzi": (205, 500), "yizi": (206, 400), "zhuozi": (207, 600),
    "zhentou": (208, 500), "taideng": (209, 600), "shafa": (210, 800), "guizi": (211, 800),
    "shu": (212, 1000), "caocong": (213, 600), "lajitong": (214, 500), "youtong": (215, 700),
    "shujia": (216, 900), "dianshi": (217, 800), "bingxiang": (218, 900), "zuozhong": (219, 700),
}
# One tab per map area (1 to 4).
AREA_KEYS = [141, 142, 143, 144]
# The languages of "i18nAppStrings", each shown by its own name.
LANGUAGES = ["简体中文", "繁體中文", "English"]


def prop_table():
    import xml.etree.ElementTree as ET
    root = ET.parse(os.path.join(ROOT, "assets", "NormalCfg", "propConfig.xml")).getroot()
    return [(i.get("name"), int(i.get("area"))) for i in root.iter("item")]


# ---------------------------------------------------------------- forms
def login_form():
    # The panels' controls are direct children of the panels ("Panel/btn_yes", "xieyi/Button").
    doc = lambda name, title, body: ui(name, [image(DIM)], [
        panel("bg", (1300, 860), [
            ui("scroll", [], [label("body", "", 30, body, box=(1180, 620), align=0)], pos=(0, -20),
               size=(1180, 620))], title),
        button("Button", (0, -370), (300, 90), BTN, key=T["close"]),
    ], stretch=True, active=False)
    return ui("LoginForm", [image((0.09, 0.12, 0.2, 1)), {"type": "LoginForm"}], [
        label("logo", "", 110, T["logo"], pos=(0, 200), box=(1400, 200), color=GOLD),
        label("Text", "", 26, T["health"], pos=(0, -380), box=(1700, 50), color=(0.8, 0.8, 0.85, 1)),
        label("Text (1)", "", 26, T["health2"], pos=(0, -430), box=(1700, 50), color=(0.8, 0.8, 0.85, 1)),
        ui("Slider", [image((0.1, 0.1, 0.12, 1)),
                      {"type": "Slider", "minValue": 0, "maxValue": 1, "value": 0, "interactable": False,
                       "fillRect": {"ref": "Slider/Fill Area/Fill", "component": "RectTransform"}}], [
            ui("Fill Area", [], [ui("Fill", [image(GOLD, raycast=False)], stretch=True)], stretch=True),
            label("Text", "0%", 30, None, pos=(0, 50), box=(200, 50)),
        ], pos=(0, -250), size=(1200, 36)),
        ui("Toggle", [image((0, 0, 0, 0)), {"type": "Toggle", "isOn": False,
                                              "graphic": {"ref": "Toggle/Background/Checkmark", "component": "Image"}}], [
            ui("Background", [image(WHITE)], [ui("Checkmark", [image(GREEN, raycast=False)], size=(34, 34))],
               pos=(-330, 0), size=(46, 46)),
            label("Label", "", 30, T["read_agree"], pos=(-160, 0), box=(260, 60)),
            button("btn_agreement", (70, 0), (200, 60), (0, 0, 0, 0), key=T["agreement_link"], font=30),
            button("btn_privacy", (280, 0), (200, 60), (0, 0, 0, 0), key=T["privacy_link"], font=30),
        ], pos=(0, -320), size=(800, 60)),
        button("btn_age", (-80, 80), (140, 140), GREEN, key=T["age_btn"], anchor=(1, 0), font=30),
        ui("Panel", [image(DIM)], [
            panel("bg", (1100, 700), [
                label("Text", "", 34, T["consent"], pos=(0, 60), box=(960, 300), align=0)], T["privacy_title"]),
            button("btn1", (-200, -130), (320, 70), (0, 0, 0, 0), key=T["agreement_link"], font=32),
            button("btn2", (200, -130), (320, 70), (0, 0, 0, 0), key=T["privacy_link"], font=32),
            button("btn_no", (-220, -260), (300, 100), GREY, key=T["disagree"]),
            button("btn_yes", (220, -260), (300, 100), BTN, key=T["agree"]),
        ], stretch=True, active=False),
        doc("xieyi", T["agreement_title"], T["agreement"]),
        doc("yinsi", T["privacy_title"], T["privacy"]),
        ui("age", [image(DIM)], [panel("bg", (1100, 700), [
            label("body", "", 32, T["age"], pos=(0, -10), box=(960, 460), align=0),
        ], T["age_title"]), close_button("close", (600, 300))], stretch=True, active=False),
    ], stretch=True)


def get_form():
    return form_root("GetForm", "GetForm", [
        ui("bg", [image((0, 0, 0, 0.6)), {"type": "Button"}], [
            ui("img_zi", [image(WHITE, raycast=False)], pos=(0, 260), size=(240, 100)),
            ui("GameObject", [image(PANEL, raycast=False)], [
                ui("icon", [image(WHITE, raycast=False, preserveAspect=True)], pos=(0, 30), size=(200, 200)),
                label("num", "", 56, None, pos=(0, -120), box=(360, 80), color=GOLD),
            ], size=(420, 420)),
            label("tip", "", 28, T["tap_close"], pos=(0, -300), box=(800, 60), color=(0.8, 0.8, 0.8, 1)),
        ], size=(1920, 1080)),
    ], dim=False)


def task_row(i):
    key, done, need, reward, amount = TASK_ROWS[i]
    return ui("item%d" % i, [image((0.2, 0.24, 0.34, 1))], [
        label("Text", "", 32, key, pos=(-400, 0), box=(460, 80), align=3),
        ui("img_jindu", [], [
            slider("Slider", "img_bg/img_bg/list/Viewport/Content/item%d/img_jindu/Slider" % i, (0, 0), (360, 30),
                   value=done / need, interactable=False, handle=False),
            ui("slider", [], [ui("Image", [image(GOLD, raycast=False)], size=(10, 10))], size=(10, 10),
               active=False),
            label("Text", str(done), 28, None, pos=(-30, 40), box=(60, 40), align=5),
            label("Text (2)", "/%d" % need, 28, None, pos=(30, 40), box=(60, 40), align=3),
        ], pos=(60, 0), size=(360, 60)),
        ui("img_jiangli", [], [ui("Image", picture(reward), size=(60, 60)),
                               label("Text", amount, 28, None, pos=(0, -42), box=(120, 36))],
           pos=(320, 0), size=(100, 100)),
        ui("zhuangtai", [], [
            button("btn_lingqu", (0, 0), (200, 80), BTN, key=10),
            label("txt_weiwancheng", "", 30, T["todo"], box=(200, 80), color=(0.7, 0.7, 0.7, 1)),
            label("txt_yiwancheng", "", 30, T["done"], box=(200, 80), color=GREEN),
        ], pos=(520, 0), size=(200, 80)),
    ], size=(1300, 120))


def task_form():
    return form_root("TaskForm", "TaskForm", [
        panel("img_bg", (1500, 900), [
            ui("img_bg", [image((0, 0, 0, 0.2))], [
                scroll_list("list", "img_bg/img_bg/list", (1340, 680), [task_row(i) for i in range(len(TASK_ROWS))]),
            ], pos=(0, -40), size=(1360, 700)),
            close_button("btn_return", (730, 430)),
        ], T["task_title"]),
    ])


def dan_row(i):
    name, span, stars, reward, amount = DAN_ROWS[i]
    lit = [ui("xing%d" % k, picture("star_on" if k < stars else "star_off"), pos=(-100 + 40 * k, 0), size=(36, 36))
           for k in range(6)]
    return ui("item%d" % i, [image((0.2, 0.24, 0.34, 1))], [
        ui("img_dan", picture("dan_badge_%d" % (i + 1), raycast=True), pos=(-560, 0), size=(90, 90)),
        label("name", "", 32, name, pos=(-360, 18), box=(260, 50), align=3),
        label("range", "", 26, span, pos=(-360, -24), box=(260, 40), color=(0.75, 0.78, 0.85, 1), align=3),
        ui("xing", [], lit, pos=(-40, 0), size=(240, 40)),
        ui("img_award", picture(reward, raycast=True), [ui("Image", [image((0, 0, 0, 0.5), raycast=False)], size=(90, 90))],
           pos=(200, 0), size=(90, 90)),
        label("num", amount, 28, None, pos=(290, 0), box=(90, 40), color=GOLD, align=3),
        label("zhuangtai", "", 28, None, pos=(420, 0), box=(160, 60)),
        button("btn_lingqu", (520, 0), (200, 80), BTN, key=10),
    ], size=(1300, 120))


def dan_form():
    return form_root("DanForm", "DanForm", [
        panel("img_bg", (1500, 900), [
            scroll_list("list", "img_bg/list", (1340, 700), [dan_row(i) for i in range(len(DAN_ROWS))], pos=(0, -40)),
            close_button("btn_return", (730, 430)),
        ], T["dan_title"]),
    ])


def sign_form():
    days = []
    for i in range(7):
        x = -540 + (i % 4) * 360 if i < 4 else -360 + (i - 4) * 360
        y = 120 if i < 4 else -170
        days.append(ui("day%d" % (i + 1), [image((0.22, 0.27, 0.4, 1)), {"type": "Button"}], [
            label("title", "", 30, DAY_KEYS[i], pos=(0, 100), box=(240, 50), color=GOLD),
            ui("di", [image((0, 0, 0, 0.25), raycast=False)], [
                ui("icon", [image(WHITE, raycast=False, preserveAspect=True)], pos=(0, 10), size=(120, 120)),
                label("num", "", 30, None, pos=(0, -60), box=(200, 40)),
            ], pos=(0, 0), size=(200, 160)),
            label("Text", "", 28, None, pos=(0, -100), box=(240, 40)),
            ui("mark", [image((0.1, 0.3, 0.15, 0.55), raycast=False)],
               [ui("check", picture("mark_check"), size=(150, 150))], size=(260, 260), active=False),
        ], pos=(x, y), size=(280, 260)))
    return form_root("SignInForm", "SignInForm", [
        panel("bg", (1600, 900), [
            ui("list", [], days, pos=(0, -30), size=(1500, 700)),
            close_button("btn_close", (780, 430)),
        ], T["sign_title"]),
    ])


def gift_form():
    import math
    sectors = []
    for i in range(10):
        # Sector i sits at the pointer's angle for it: -36 i + 18 degrees (clockwise from the top).
        ang = math.radians(90 + (-36 * i + 18))
        x, y = 272 * math.cos(ang), 272 * math.sin(ang)
        # The amount below the icon (which the form sizes to its sprite), not on it.
        sectors.append(ui("item%d" % i, [image((0, 0, 0, 0), raycast=False)], [
            ui("icon", [image(WHITE, raycast=False)], pos=(0, 22), size=(72, 72)),
            label("num", "", 26, None, pos=(0, -62), box=(140, 34), color=(0.2, 0.1, 0, 1)),
        ], pos=(round(x), round(y)), size=(150, 130)))
    # The panel stays below the menu bar (its coin counter shows).
    return form_root("GiftForm", "GiftForm", [
        panel("img_bg", (1300, 860), [
            ui("wheel", picture("wheel"), size=(744, 744), pos=(0, -45)),
            ui("list", [], sectors, pos=(0, -45), size=(744, 744)),
            ui("img_zhizhen", [], [ui("needle", picture("wheel_needle"), pos=(0, 82), size=(41, 164))],
               pos=(0, -45), size=(60, 60)),
            button("btn_choujiang", (0, -45), (150, 150), BTN, key=T["spin"], font=34),
            label("txt_time", "", 34, None, pos=(0, -160), box=(300, 50), color=(0.25, 0.1, 0, 1)),
            close_button("btn_return", (630, 410)),
        ], T["wheel_title"]),
    ])


def settle_form():
    stars = [ui("xing%d" % i, picture("star_off", raycast=True), [ui("lit", picture("star_on"), size=(62, 62))],
                pos=(-200 + 100 * i, 0), size=(70, 70)) for i in range(6)]
    return form_root("SettleForm", "SettleForm", [
        panel("bg", (1300, 800), [
            ui("result", [image(WHITE, raycast=False)], pos=(0, 300), size=(420, 140)),
            label("name", "", 34, None, pos=(0, 190), box=(400, 50), color=GOLD),
            ui("xing", [], stars, pos=(0, 100), size=(600, 80)),
            button("winCount", (0, -10), (360, 70), (0, 0, 0, 0.3), children=[
                label("label", "", 30, T["wins"], pos=(-60, 0), box=(220, 60)),
                label("num", "", 30, None, pos=(110, 0), box=(100, 60), color=GOLD)]),
            # The caption ends left of the centre and the amount starts right of it: they never meet.
            label("shouyi", "", 40, None, pos=(-100, -110), box=(300, 60), align=5),
            label("money", "+3000", 40, None, pos=(160, -110), box=(200, 60), color=GOLD, align=3),
            ui("tips", [image((0, 0, 0, 0.85))], [label("Text", "", 28, None, box=(480, 120))],
               pos=(0, 80), size=(520, 140), active=False),
        ]),
        button("btn_return", (-420, -330), (300, 110), GREY, ""),
        button("btn_double", (0, -330), (360, 110), GREEN, ""),
        button("btn_next", (420, -330), (300, 110), BTN, ""),
    ])


def setting_form():
    def row(name, key, y, path):
        return ui(name, [image((0, 0, 0, 0.2))], [
            label("label", "", 40, key, pos=(-420, 0), box=(200, 80)),
            slider("Slider", path + "/Slider", (0, 0), (520, 40), value=1),
            button("btn_off", (390, 0), (150, 80), GREY, key=T["off"]),
            button("btn_on", (390, 0), (150, 80), GREEN, key=T["on"], active=False),
        ], pos=(0, y), size=(1100, 140))

    def language(i, name):
        # A tab of the language choice; the plate lights while it is the language in use.
        return ui("lang%d" % i, picture("plate_grey", raycast=True) + [
            {"type": "Toggle", "isOn": False, "group": {"ref": "bg/img_language", "component": "ToggleGroup"},
             "graphic": {"ref": "bg/img_language/lang%d/on" % i, "component": "Image"}}], [
            ui("on", picture("plate_orange"), stretch=True),
            label("Text", name, 32, None, box=(230, 80)),
        ], pos=(-130 + 250 * i, 0), size=(230, 80))
    return form_root("SettingForm", "SettingForm", [
        panel("bg", (1300, 800), [
            ui("img_tou", [image(WHITE, raycast=False)], pos=(0, 300), size=(260, 110)),
            row("img_yinyue", T["music"], 140, "bg/img_yinyue"),
            row("img_sound", T["sound"], -40, "bg/img_sound"),
            ui("img_language", [image((0, 0, 0, 0.2)), {"type": "ToggleGroup", "allowSwitchOff": False}], [
                label("label", "", 40, T["language"], pos=(-420, 0), box=(200, 80)),
            ] + [language(i, n) for i, n in enumerate(LANGUAGES)], pos=(0, -220), size=(1100, 140)),
        ]),
        close_button("btn_return", (680, 430)),
    ])


def message_form():
    return form_root("MessageForm", "MessageForm", [
        panel("img_bg", (1300, 800), [
            ui("head", picture("avatar", raycast=True), pos=(-400, 120), size=(220, 220)),
            ui("ID_Name", [], [
                label("id", "", 34, T["id_label"], pos=(-150, 60), box=(300, 60), align=3),
                ui("Image", [image((0, 0, 0, 0.25))], [
                    label("Text", "", 34, T["name_hint"], box=(400, 70)),
                    button("btn_rename", (300, 0), (180, 70), BTN, key=T["rename"], font=30),
                ], pos=(0, -40), size=(500, 80)),
            ], pos=(150, 120), size=(700, 240)),
            close_button("btn_return", (640, 390)),
            ui("Image", [image((0.1, 0.12, 0.18, 1))], [
                label("title", "", 40, T["rename"], pos=(0, 120), box=(400, 60), color=GOLD),
                ui("field", [image(WHITE)], [label("Text", "", 32, None, box=(500, 60), color=(0.1, 0.1, 0.1, 1))],
                   pos=(0, 20), size=(540, 80)),
                button("btn_quxiao", (-150, -120), (220, 80), GREY, key=T["cancel"]),
                button("btn_queding", (150, -120), (220, 80), BTN, key=T["ok"]),
            ], size=(700, 400), active=False),
        ], T["info_title"]),
    ])


def popup_form():
    return form_root("PopupForm", "popupForm", [
        panel("bg", (1400, 900), [
            label("Text", "", 32, T["help"], pos=(0, -30), box=(1240, 700), align=0),
            close_button("btn_return", (680, 430)),
        ], T["help_title"]),
    ])


def role_form():
    return form_root("RoleForm", "RoleFrom", [
        panel("bg", (1400, 900), [
            ui("hunter", picture("role_hunter", raycast=True), [label("Text", "", 36, T["hunter"], pos=(0, -190), box=(240, 60))],
               pos=(-300, 40), size=(260, 320)),
            ui("hider", picture("role_hider", raycast=True), [label("Text", "", 36, T["hider"], pos=(0, -190), box=(240, 60))],
               pos=(300, 40), size=(260, 320)),
            label("Text", "", 30, T["role_text"], pos=(0, -320), box=(1200, 120)),
            close_button("btn_return", (680, 430)),
        ], T["role_title"]),
    ])


def prop_form():
    def row(i, name):
        key, price = PROP_SHOP[name]
        return ui("item%d" % i, [image((0.22, 0.27, 0.4, 1))], [
            ui("icon", [image(WHITE, raycast=False, preserveAspect=True)], pos=(0, 50), size=(140, 140)),
            label("name", "", 28, key, pos=(0, -38), box=(210, 40)),
            ui("price", [], [ui("coin", picture("coin"), pos=(-36, 0), size=(34, 34)),
                             label("Text", str(price), 28, None, pos=(36, 0), box=(90, 40), color=GOLD, align=3)],
               pos=(0, -78), size=(200, 40)),
            button("btn_buy", (0, -128), (180, 56), BTN, key=T["buy"], font=28),
        ], size=(220, 320))
    tabs = []
    for i, key in enumerate(AREA_KEYS):
        tabs.append(ui("tab%d" % (i + 1), [image((0.2, 0.2, 0.25, 1)),
                                             {"type": "Toggle", "isOn": False, "group": {"ref": "area",
                                                                                          "component": "ToggleGroup"},
                                              "graphic": {"ref": "area/tab%d/on" % (i + 1), "component": "Image"}}], [
            ui("on", [image(BTN, raycast=False)], stretch=True),
            label("Text", "", 34, key, box=(220, 80)),
        ], pos=(-390 + 260 * i, 0), size=(240, 80)))
    return form_root("PropForm", "PropFrom", [
        panel("panel", (1600, 960), [], T["shop_title"]),
        ui("area", [{"type": "ToggleGroup", "allowSwitchOff": True}], tabs, pos=(0, 320), size=(1040, 90)),
        scroll_list("list", "list", (1500, 640), [row(i, n) for i, (n, _) in enumerate(prop_table())], pos=(0, -130),
                    grid=((220, 320), (24, 24), 6)),
        close_button("btn_return", (780, 460)),
    ])


# ---------------------------------------------------------------- scene 0
# The main screen's character stands on a layer only its own camera sees.
PREVIEW_LAYER = 12


def main_scene():
    modes = [("btn_random", -260, 170), ("btn_escape", 260, 170), ("btn_butcher", -260, 0),
             ("btn_multiplay", 260, 0), ("btn_singleton", -260, -170), ("btn_hide", 260, -170)]
    mode_buttons = [ui(n, [image(WHITE), {"type": "Button"}], pos=(x, y), size=(480, 150)) for n, x, y in modes]

    def side(name, key, pos, sprite):
        return button(name, pos, (150, 150), children=[label("Text", "", 28, key, pos=(0, -100), box=(200, 50))],
                      sprite=sprite)
    main = ui("MainForm", [{"type": "MainForm"}], [
        # The backdrop fills the screen at any aspect; "RawImage" (scaled to the aspect) only
        # holds the character.
        ui("backdrop", [image((0.2, 0.45, 0.35, 1), raycast=False)], stretch=True),
        ui("RawImage", [{"type": "RawImage", "color": [1, 1, 1, 0], "raycastTarget": False}], [
            # The drawn figure shows until the live one (RolePreview, the real model) replaces it.
            ui("model", picture("role_preview", preserveAspect=True) + [{"type": "RolePreview", "layer": PREVIEW_LAYER}],
               pos=(-660, -60), size=(240, 360)),
        ], size=(1920, 1080)),
        ui("Image", [], mode_buttons, pos=(40, -20), size=(1040, 560)),
        button("btn_role", (-660, -330), (260, 90), BTN2, key=T["role"]),
        ui("GameObject", [], [
            # The caption sits on the tile's lower band, under the picture; the countdown or the
            # claim on a dark pill below the tile.
            button("btn_award", (110, -220), (170, 170), sprite="tile_award", children=[
                label("Text", "", 24, None, pos=(0, -50), box=(170, 50)),
                ui("state", [image((0.05, 0.08, 0.14, 0.85), raycast=False)], pos=(0, -112), size=(150, 44)),
                label("Text1", "", 30, None, pos=(0, -112), box=(170, 44), color=GOLD)], anchor=(0, 1)),
            button("btn_gold", (110, -470), (170, 170), sprite="tile_gold", children=[
                label("Text", "", 28, None, pos=(0, -50), box=(170, 50))], anchor=(0, 1)),
            side("btn_sign", T["sign"], (-110, -220), "tile_sign"),
            side("btn_task", T["task"], (-110, -420), "tile_task"),
            side("btn_choujiang", T["wheel"], (-110, -620), "tile_wheel"),
            side("btn_prop", T["prop"], (-290, -220), "tile_prop"),
            side("btn_duanwei", T["dan"], (-290, -420), "tile_dan"),
        ], stretch=True),
    ], stretch=True)

    for b in main["children"][4]["children"]:
        if b["name"] not in ("btn_award", "btn_gold"):
            b["components"][0]["anchorMin"] = b["components"][0]["anchorMax"] = [1, 1]
    stars = [ui("xing%d" % i, picture("star_off"), [ui("lit", picture("star_on"), size=(40, 40))],
                pos=(-80 + 40 * i, 0), size=(44, 44))
             for i in range(5)]
    # The bar spans the screen's width; "zoom" (its controls, scaled to the aspect) hangs from the
    # top edge, so on a wide screen they stay in the bar.
    bar = ui("bar", [image((0.05, 0.08, 0.14, 0.8), raycast=False)], pos=(0, -60), size=(0, 120), anchor=(0.5, 1))
    bar["components"][0]["anchorMin"], bar["components"][0]["anchorMax"] = [0, 1], [1, 1]
    menu = ui("MenuForm", [{"type": "MenuForm"}], [
        bar,
        ui("zoom", [], [
            ui("head", [], [button("icon", (0, 0), (100, 100), sprite="avatar")], pos=(80, -60), size=(100, 100),
               anchor=(0, 1)),
            label("name", "", 34, None, pos=(300, -40), box=(300, 50), align=3),
            ui("img_dan", picture("dan_badge"), [
                ui("Image", [image((1, 1, 1, 0), raycast=False)], size=(30, 30))], pos=(180, -95), size=(44, 44),
               anchor=(0, 1)),
            ui("xing", [], stars, pos=(330, -95), size=(240, 44), anchor=(0, 1)),
            ui("money", [image((0, 0, 0, 0.35), raycast=False)], [
                ui("icon", picture("coin"), pos=(-110, 0), size=(50, 50)),
                label("num", "0", 36, None, pos=(30, 0), box=(220, 60))], pos=(0, -60), size=(300, 70),
               anchor=(0.5, 1)),
            button("btn_yiwen", (-210, -60), (90, 90), anchor=(1, 1), sprite="btn_help"),
            button("btn_shezhi", (-90, -60), (90, 90), anchor=(1, 1), sprite="btn_settings"),
        ], stretch=True),
        ui("mask", [image((0, 0, 0, 0.5))], [label("Text", "", 40, 8, box=(600, 80))], stretch=True, active=False),
    ], stretch=True)
    menu["children"][1]["components"][0]["pivot"] = [0.5, 1]
    for c in menu["children"][1]["children"]:
        if c["name"] in ("name",):
            c["components"][0]["anchorMin"] = c["components"][0]["anchorMax"] = [0, 1]
    def canvas(name, order, extra, children):
        return {"name": name, "layer": 5, "components": [
            {"type": "RectTransform"},
            {"type": "Canvas", "sortingOrder": order, "scaleWithScreenSize": True, "referenceResolution": [1920, 1080],
             "matchWidthOrHeight": 1}] + extra, "children": children}
    # Creation order matters: the form stack's canvas first (the start-up pushes the login form
    # onto it), then the ads bridge and the start-up (which loads the texts), then the main
    # screen and the menu bar, whose texts by key are looked up as they are created.  The stack's
    # canvas sorts above the main screen's, so pushed forms cover it.
    return {"objects": [
        {"name": "Main Camera", "tag": "MainCamera", "components": [{"type": "Camera", "backgroundColor": [0.1, 0.14, 0.22, 1],
                                                                     "cullingMask": -1 & ~(1 << PREVIEW_LAYER)}]},
        canvas("Canvas", 10, [{"type": "UiStack"}], []),
        {"name": "AdMgr", "components": [{"type": "AdMgr"}]},
        {"name": "StartUp", "components": [{"type": "StartUp"}]},
        # The scripting bridge starts after the start-up and pumps the scripts every frame.
        {"name": "LuaClient", "components": [{"type": "LuaClient"}, {"type": "ScriptBridgeStarter"}]},
        canvas("MainCanvas", 0, [], [main, menu]),
        {"name": "EventSystem", "components": [{"type": "EventSystem"}]},
    ]}


FORMS = {
    "LoginForm": login_form, "GetForm": get_form, "TaskForm": task_form, "SignInForm": sign_form,
    "PropForm": prop_form, "DanForm": dan_form, "RoleForm": role_form, "GiftForm": gift_form,
    "MessageForm": message_form, "PopupForm": popup_form, "SettingForm": setting_form, "SettleForm": settle_form,
}


def main():
    for name, build in FORMS.items():
        write(os.path.join(BUILTIN, "UIForms", name + ".prefab"), build())
    write(os.path.join(BUILTIN, "Scenes", "Main.json"), main_scene())


if __name__ == "__main__":
    main()
