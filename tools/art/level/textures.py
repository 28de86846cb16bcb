"""Procedural, tileable surface textures for the house (numpy; sRGB values in 0..1).

Every texture is a pure function of its name and a fixed seed, so a rebuild gives the same
pixels.  SIZE pixels cover the repeat length the house script gives each one.
"""
import numpy as np

SIZE = 256


def _rng(name):
    return np.random.default_rng(abs(hash_name(name)))


def hash_name(name):
    h = 2166136261
    for ch in name.encode():
        h = ((h ^ ch) * 16777619) & 0xFFFFFFFF
    return h


def _noise(rng, n=SIZE, octaves=(4, 8, 16, 32), weights=(0.5, 0.25, 0.15, 0.1)):
    """Smooth tileable value noise in 0..1."""
    out = np.zeros((n, n))
    for o, w in zip(octaves, weights):
        g = rng.random((o, o))
        x = np.linspace(0, o, n, endpoint=False)
        i0 = np.floor(x).astype(int)
        f = x - i0
        f = f * f * (3 - 2 * f)
        i1 = (i0 + 1) % o
        a = g[np.ix_(i0, i0)] * (1 - f)[None, :] + g[np.ix_(i0, i1)] * f[None, :]
        b = g[np.ix_(i1, i0)] * (1 - f)[None, :] + g[np.ix_(i1, i1)] * f[None, :]
        out += w * (a * (1 - f)[:, None] + b * f[:, None])
    return out / sum(weights)


def _col(hexstr):
    h = hexstr.lstrip("#")
    return np.array([int(h[i:i + 2], 16) / 255.0 for i in (0, 2, 4)])


def _mix(a, b, t):
    return a[None, None, :] * (1 - t[..., None]) + b[None, None, :] * t[..., None]


def _bond(y, x, rows, per_row, shift, seed):
    """Running bond (bricks, slabs): every other row shifted.  Returns each pixel's unit tone in
    0..1 and its place inside its unit (fy, fx in 0..1)."""
    row = np.floor(y * rows).astype(int)
    u = (x + (row % 2) * shift) % 1.0
    unit = np.floor(u * per_row).astype(int) + row * per_row
    tone = (np.sin(unit * seed) * 43758.5453) % 1.0
    return tone, (y * rows) % 1.0, (u * per_row) % 1.0


def planks(name, light, dark, rows=4, plank_len=2, gap_col="#3a2816", grain=40.0):
    rng = _rng(name)
    n = SIZE
    y, x = np.mgrid[0:n, 0:n] / n
    row = np.floor(y * rows).astype(int)
    offs = (row % 2) * 0.5 / plank_len + (row * 0.37 % 1.0) * 0.0
    u = (x + offs) % 1.0
    plank = np.floor(u * plank_len).astype(int) + row * 7
    tone = (np.sin(plank * 12.9898) * 43758.5453) % 1.0
    noise = _noise(rng)
    g = 0.5 + 0.5 * np.sin((y * rows * 2 + noise * 3.0 + tone * 5) * grain * 0.25)
    t = np.clip(0.25 + 0.4 * tone + 0.25 * g * noise, 0, 1)
    img = _mix(_col(light), _col(dark), t)
    edge_y = (y * rows) % 1.0
    edge_x = (u * plank_len) % 1.0
    seam = (edge_y < 0.025) | (edge_y > 0.975) | (edge_x < 0.006) | (edge_x > 0.994)
    img[seam] = _col(gap_col)
    return img


def tiles(name, a, b, count=4, grout="#d8d2c4", checker=True, jitter=0.05):
    rng = _rng(name)
    n = SIZE
    y, x = np.mgrid[0:n, 0:n] / n
    ix, iy = np.floor(x * count).astype(int), np.floor(y * count).astype(int)
    which = ((ix + iy) % 2) if checker else np.zeros_like(ix)
    base = np.where(which[..., None] == 1, _col(b)[None, None, :], _col(a)[None, None, :])
    noise = _noise(rng, octaves=(8, 16, 32, 64))
    img = base * (1 - jitter + 2 * jitter * noise[..., None])
    fx, fy = (x * count) % 1.0, (y * count) % 1.0
    line = (fx < 0.04) | (fx > 0.96) | (fy < 0.04) | (fy > 0.96)
    img[line] = _col(grout)
    return img


def stone(name):
    rng = _rng(name)
    n = SIZE
    y, x = np.mgrid[0:n, 0:n] / n
    # large slabs in running bond, 3 rows, two slabs per row
    tone, fy, fx = _bond(y, x, rows=3, per_row=2, shift=0.25, seed=78.233)
    noise = _noise(rng, octaves=(4, 16, 32, 64), weights=(0.3, 0.3, 0.2, 0.2))
    t = np.clip(0.3 * tone + 0.5 * noise, 0, 1)
    img = _mix(_col("#d9cdb8"), _col("#a89a84"), t)
    img[(fy < 0.015) | (fy > 0.985) | (fx < 0.008) | (fx > 0.992)] = _col("#6e6455")
    return img


def grass(name):
    rng = _rng(name)
    n1 = _noise(rng, octaves=(4, 8, 16, 32))
    n2 = _noise(rng, octaves=(32, 64, 128, 128), weights=(0.3, 0.3, 0.2, 0.2))
    t = np.clip(0.6 * n1 + 0.5 * n2 - 0.05, 0, 1)
    img = _mix(_col("#5f9e3b"), _col("#3c7526"), t)
    flowers = rng.random((SIZE, SIZE)) > 0.9985
    img[flowers] = _col("#f4e66a")
    return img


def wallpaper(name):
    rng = _rng(name)
    n = SIZE
    y, x = np.mgrid[0:n, 0:n] / n
    stripes = ((x * 8) % 1.0 < 0.5).astype(float)
    img = _mix(_col("#e9dcc2"), _col("#dcc9a6"), stripes)
    # small diamonds in the light stripes
    cx, cy = (x * 8) % 1.0 - 0.25, (y * 8) % 1.0 - 0.5
    diamond = (np.abs(cx) + np.abs(cy) < 0.12) & (stripes < 0.5)
    img[diamond] = _col("#b7875a")
    img *= 0.96 + 0.08 * _noise(rng, octaves=(16, 32, 64, 64))[..., None]
    return img


def kitchen_wall(name):
    return tiles(name, "#f4f1e8", "#e8efe9", count=8, grout="#c9c4b8", checker=False, jitter=0.03)


def plaster(name, color):
    rng = _rng(name)
    noise = _noise(rng, octaves=(8, 16, 64, 128), weights=(0.3, 0.3, 0.2, 0.2))
    c = _col(color)
    return c[None, None, :] * (0.92 + 0.12 * noise[..., None])


def brick(name):
    rng = _rng(name)
    n = SIZE
    y, x = np.mgrid[0:n, 0:n] / n
    tone, fy, fx = _bond(y, x, rows=8, per_row=4, shift=0.125, seed=12.9898)
    noise = _noise(rng, octaves=(16, 32, 64, 128))
    img = _mix(_col("#b0553a"), _col("#7e3a26"), np.clip(0.5 * tone + 0.4 * noise, 0, 1))
    img[(fy < 0.07) | (fx < 0.025)] = _col("#cfc6b4")
    return img


def carpet(name, field, border, motif):
    n = SIZE
    y, x = np.mgrid[0:n, 0:n] / n
    img = np.ones((n, n, 3)) * _col(field)[None, None, :]
    d = np.minimum(np.minimum(x, 1 - x), np.minimum(y, 1 - y))
    img[d < 0.1] = _col(border)
    img[(d > 0.06) & (d < 0.075)] = _col(motif)
    cx, cy = x - 0.5, y - 0.5
    img[(np.abs(cx) + np.abs(cy) < 0.2) & (np.abs(cx) + np.abs(cy) > 0.17)] = _col(motif)
    img[np.abs(cx) + np.abs(cy) < 0.06] = _col(border)
    rng = _rng(name)
    img *= 0.93 + 0.1 * _noise(rng, octaves=(32, 64, 128, 128))[..., None]
    return img


def paving(name):
    rng = _rng(name)
    n = SIZE
    y, x = np.mgrid[0:n, 0:n] / n
    count = 3
    fx, fy = (x * count) % 1.0, (y * count) % 1.0
    idx = np.floor(x * count) + 3 * np.floor(y * count)
    tone = (np.sin(idx * 45.164) * 43758.5453) % 1.0
    noise = _noise(rng, octaves=(8, 16, 32, 64))
    img = _mix(_col("#c4bfb2"), _col("#8d877b"), np.clip(0.4 * tone + 0.5 * noise, 0, 1))
    img[(fx < 0.05) | (fx > 0.95) | (fy < 0.05) | (fy > 0.95)] = _col("#5d7f3a")
    return img


def water(name):
    rng = _rng(name)
    t = _noise(rng, octaves=(4, 8, 16, 32))
    return _mix(_col("#5aa3c8"), _col("#2f6f9a"), t)


# name -> (pixels, metres per repeat)
def all_textures():
    return {
        "parquet": (planks("parquet", "#c08a52", "#8a5a2e", rows=8, plank_len=2), 2.0),
        "boards": (planks("boards", "#9a8a72", "#6c5d48", rows=5, plank_len=1, gap_col="#3b3227"), 2.5),
        "tiles": (tiles("tiles", "#efe6d2", "#b9553c", count=4), 1.6),
        "stone": (stone("stone"), 3.0),
        "grass": (grass("grass"), 4.0),
        "wallpaper": (wallpaper("wallpaper"), 1.6),
        "kitchen": (kitchen_wall("kitchen"), 1.2),
        "whitewash": (plaster("whitewash", "#e6e1d6"), 3.0),
        "plaster": (plaster("plaster", "#e8d9bd"), 3.0),
        "brick": (brick("brick"), 2.0),
        "rug_red": (carpet("rug_red", "#9c2f2f", "#e0b45a", "#2f3f7a"), None),
        "rug_blue": (carpet("rug_blue", "#35507d", "#d9cfb6", "#a33b2e"), None),
        "runner": (carpet("runner", "#6e2a3a", "#d7b76b", "#2d4a3e"), None),
        "paving": (paving("paving"), 1.5),
        "water": (water("water"), 2.0),
    }
