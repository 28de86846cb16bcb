"""Household pieces that stand both as the house's own furniture and as disguise props: one
builder each, so a hider disguised as one looks exactly like the fixed ones beside it.

Builders model in Blender's axes around the origin, standing on it, the front towards -y.
"""
from kit import box, cyl, grain, rgb

WOOD = rgb("#a8743f")
DARK = rgb("#6b4424")
WHITE = rgb("#f2f0ea")
STEEL = rgb("#b8bec3")
BOOKS = [rgb(h) for h in ("#8e2b2b", "#2b4f8e", "#2f7a45", "#c9a227", "#6b3f8e", "#c26a2b", "#3a3a3a", "#d8d0b8")]

# Sizes (width x, depth y, height z) the colliders are fitted to.
BOOKSHELF = (1.2, 0.35, 2.0)
FRIDGE = (0.74, 0.68, 1.8)
CLOCK = (0.5, 0.36, 1.98)


def bookshelf():
    w, d, h = BOOKSHELF
    p = []
    for sx in (-1, 1):
        p.append(box((0.04, d, h), (sx * (w / 2 - 0.02), 0, h / 2), grain(DARK, "z"), bevel=0.006))
    p.append(box((w, 0.02, h), (0, d / 2 - 0.01, h / 2), DARK, bevel=0))
    for z in (0.05, 0.45, 0.85, 1.25, 1.65, 1.98):
        p.append(box((w - 0.06, d - 0.02, 0.03), (0, 0, z), grain(WOOD, "x"), bevel=0.004))
    k = 0
    for z in (0.065, 0.465, 0.865, 1.265, 1.665):
        x = -w / 2 + 0.06
        while x < w / 2 - 0.1:
            bw = 0.04 + 0.025 * ((k * 7) % 3)
            bh = 0.24 + 0.04 * ((k * 5) % 3)
            p.append(box((bw, 0.24, bh), (x + bw / 2, 0.02, z + bh / 2), BOOKS[(k * 3) % len(BOOKS)], bevel=0))
            x += bw + 0.005
            k += 1
            if k % 11 == 0:
                x += 0.12
    return p


def fridge():
    w, d, h = FRIDGE
    p = [box((w, d, h), (0, 0, h / 2), rgb("#e9edf0"), bevel=0.04, segments=3)]
    p.append(box((w - 0.04, 0.02, 0.01), (0, -d / 2 - 0.005, 1.2), rgb("#b0b6ba"), bevel=0))
    p.append(box((0.04, 0.04, 0.35), (0.28, -d / 2 - 0.02, 1.45), STEEL, bevel=0.01))
    p.append(box((0.04, 0.04, 0.35), (0.28, -d / 2 - 0.02, 0.85), STEEL, bevel=0.01))
    for i, c in enumerate((rgb("#e74c3c"), rgb("#f1c40f"), rgb("#3498db"))):
        p.append(box((0.06, 0.01, 0.06), (-0.15 + i * 0.1, -d / 2 - 0.005, 1.5 - i * 0.05), c, bevel=0))
    return p


def clock():
    """A grandfather clock: plinth, trunk with its pendulum, hood with the dial."""
    p = [box((0.5, 0.35, 0.12), (0, 0, 0.06), grain(DARK), bevel=0.01)]
    p.append(box((0.42, 0.3, 1.3), (0, 0, 0.77), grain(WOOD, "z"), bevel=0.012))
    p.append(box((0.5, 0.36, 0.5), (0, 0, 1.65), grain(DARK, "z"), bevel=0.015))
    p.append(box((0.46, 0.34, 0.08), (0, 0, 1.94), grain(WOOD), bevel=0.01))
    p.append(cyl(0.17, 0.02, (0, -0.18, 1.65), WHITE, segs=20, bevel=0, rot=(90, 0, 0)))
    p.append(box((0.012, 0.01, 0.12), (0, -0.2, 1.7), rgb("#111111"), bevel=0))
    p.append(box((0.09, 0.01, 0.012), (0.04, -0.2, 1.65), rgb("#111111"), bevel=0))
    p.append(box((0.24, 0.01, 0.7), (0, -0.155, 0.8), rgb("#2a1a10"), bevel=0))
    p.append(cyl(0.07, 0.015, (0, -0.17, 0.6), rgb("#d4af37"), segs=16, bevel=0, rot=(90, 0, 0)))
    p.append(box((0.015, 0.01, 0.45), (0, -0.17, 0.85), rgb("#d4af37"), bevel=0))
    return p


def tv_unit(width=1.8, screen=1.3):
    """A low cabinet with the television on its foot on top; returns the parts and the overall
    size (width, depth, height)."""
    h_cab, d = 0.5, 0.45
    p = [box((width, d, h_cab), (0, 0, h_cab / 2), grain(DARK, "x"), bevel=0.012)]
    doors = 2
    for i in range(doors):
        dw = width / doors
        p.append(box((dw - 0.05, 0.02, h_cab - 0.1), (-width / 2 + dw * (i + 0.5), -d / 2, h_cab / 2), grain(WOOD, "x"),
                     bevel=0.008))
    sh = screen * 0.577  # a 16:9 panel with its frame
    foot = 0.1
    p.append(box((screen * 0.27, 0.22, 0.03), (0, 0.05, h_cab + 0.015), rgb("#222222"), bevel=0.01))
    p.append(box((0.06, 0.04, foot + 0.02), (0, 0.08, h_cab + 0.03 + foot / 2), rgb("#222222"), bevel=0.005))
    zc = h_cab + 0.03 + foot + sh / 2
    p.append(box((screen, 0.07, sh), (0, 0.08, zc), rgb("#1c1c1e"), bevel=0.015))

    def glow(co, n):
        t = max(0.0, min(1.0, (co.z - (zc - sh / 2)) / sh))
        return (0.15 + 0.25 * t, 0.35 + 0.3 * t, 0.55 + 0.3 * t)
    p.append(box((screen - 0.08, 0.01, sh - 0.08), (0, 0.04, zc), glow, bevel=0))
    return p, (width, d, zc + sh / 2)
