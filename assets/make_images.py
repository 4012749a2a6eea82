#!/usr/bin/env python3
"""Draws every picture of the game as SVG and renders it with rsvg-convert.

Usage: make_images.py OUT_DIR          (writes OUT_DIR/img/...)
       make_images.py --icon FILE.svg  (the program's icon)

Cell sizes follow the loader's tables: a divided picture is exactly
columns x cell width wide and rows x cell height high.
"""
import math
import os
import subprocess
import sys
import tempfile

OUT = sys.argv[1] if len(sys.argv) > 1 else "dat"
FONT = "IPAPGothic, VL PGothic, sans-serif"
FONT_BOLD = "VL PGothic, IPAPGothic, sans-serif"


def render(svg, path, width, height):
    full = os.path.join(OUT, "img", path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    doc = ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" '
           'viewBox="0 0 %d %d">%s</svg>' % (width, height, width, height, svg))
    with tempfile.NamedTemporaryFile("w", suffix=".svg", delete=False, encoding="utf-8") as f:
        f.write(doc)
        name = f.name
    try:
        subprocess.run(["rsvg-convert", "-w", str(width), "-h", str(height), "-o", full, name], check=True)
    finally:
        os.unlink(name)


def cells(cols, rows, cw, ch, draw):
    """Lays out cols x rows cells; draw(index, cx, cy) returns SVG for a cell centred at cx, cy."""
    parts = []
    for r in range(rows):
        for c in range(cols):
            parts.append('<g>%s</g>' % draw(r * cols + c, c * cw + cw / 2, r * ch + ch / 2))
    return "".join(parts)


# --- Sky ------------------------------------------------------------------------

SKY_DEFS = '''
<defs>
  <linearGradient id="sky" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="#2f6fc0"/>
    <stop offset="0.55" stop-color="#78b6ea"/>
    <stop offset="1" stop-color="#d8f0ff"/>
  </linearGradient>
  <radialGradient id="sun" cx="0.5" cy="0.5" r="0.5">
    <stop offset="0" stop-color="#fffbe6" stop-opacity="0.95"/>
    <stop offset="0.25" stop-color="#fff3c0" stop-opacity="0.55"/>
    <stop offset="1" stop-color="#fff3c0" stop-opacity="0"/>
  </radialGradient>
  <filter id="soft" x="-30%" y="-30%" width="160%" height="160%"><feGaussianBlur stdDeviation="6"/></filter>
  <filter id="softer" x="-30%" y="-30%" width="160%" height="160%"><feGaussianBlur stdDeviation="14"/></filter>
</defs>'''


def cloud(x, y, s, opacity, blur="soft"):
    puffs = [(-40, 6, 26), (-14, -8, 32), (18, -4, 28), (44, 8, 22), (0, 12, 30)]
    body = "".join('<circle cx="%.1f" cy="%.1f" r="%.1f"/>' % (x + dx * s, y + dy * s, r * s) for dx, dy, r in puffs)
    return '<g fill="#ffffff" opacity="%.2f" filter="url(#%s)">%s</g>' % (opacity, blur, body)


def sky(width=640, height=480, with_clouds=True):
    svg = SKY_DEFS + '<rect width="%d" height="%d" fill="url(#sky)"/>' % (width, height)
    svg += '<circle cx="540" cy="70" r="150" fill="url(#sun)"/>'
    if with_clouds:
        for x, y, s, o, b in [(90, 120, 1.2, 0.55, "softer"), (330, 80, 0.8, 0.45, "softer"),
                              (520, 210, 1.4, 0.5, "softer"), (170, 330, 1.8, 0.6, "soft"),
                              (470, 400, 2.2, 0.75, "soft"), (30, 440, 2.0, 0.8, "soft")]:
            svg += cloud(x, y, s, o, b)
    # A far band of cloud tops along the bottom.
    svg += '<g fill="#ffffff" opacity="0.85" filter="url(#soft)">'
    for i in range(12):
        svg += '<circle cx="%d" cy="%d" r="%d"/>' % (i * 60 - 10, 500 - (i * 37 % 23), 48 + (i * 13 % 17))
    svg += '</g>'
    return svg


# --- The heroine ------------------------------------------------------------------

HAIR = "#7a3b1e"
SKIN = "#ffe0c8"
DRESS = "#ff8fb0"
DRESS_DARK = "#d9577f"
BALLOON = "#ffd23f"


def balloon(cx, cy, stretch):
    rx, ry = 15, 17 * stretch
    return ('<ellipse cx="%.1f" cy="%.1f" rx="%.1f" ry="%.1f" fill="%s" stroke="#b8860b" stroke-width="1.2"/>'
            '<ellipse cx="%.1f" cy="%.1f" rx="5" ry="7" fill="#ffffff" opacity="0.7"/>'
            '<path d="M%.1f %.1f l-3 5 h6 z" fill="#e0a800"/>'
            % (cx, cy, rx, ry, BALLOON, cx - 6, cy - 7 * stretch, cx, cy + ry))


def girl(cx, top, pose, t):
    """pose: 'drift' (holding the string, legs swaying), 'rise' (pulling, knees up),
    'fall' (arms up, skirt flying)."""
    head_y = top + 13
    s = []
    sway = math.sin(t * math.pi / 2) * 3
    # Hair behind the head, with a ponytail that trails.
    tail = -8 if pose != "fall" else 0
    tail_y = 6 if pose != "fall" else -10
    s.append('<path d="M%.1f %.1f q%.1f %.1f %.1f %.1f" stroke="%s" stroke-width="6" fill="none" stroke-linecap="round"/>'
             % (cx - 6, head_y - 2, tail - 4, tail_y, tail - 10 + sway, tail_y + 8, HAIR))
    # Arms.
    if pose == "fall":
        s.append('<path d="M%.1f %.1f l-12 -16 M%.1f %.1f l12 -16" stroke="%s" stroke-width="4" stroke-linecap="round"/>'
                 % (cx - 5, head_y + 16, cx + 5, head_y + 16, SKIN))
    else:
        lift = -16 if pose == "rise" else -13
        s.append('<path d="M%.1f %.1f L%.1f %.1f M%.1f %.1f L%.1f %.1f" stroke="%s" stroke-width="4" stroke-linecap="round"/>'
                 % (cx - 6, head_y + 17, cx - 1, head_y + lift, cx + 6, head_y + 17, cx + 1, head_y + lift, SKIN))
    # Legs.
    if pose == "rise":
        s.append('<path d="M%.1f %.1f l-4 10 l6 6 M%.1f %.1f l4 10 l-2 8" stroke="%s" stroke-width="4" fill="none" stroke-linecap="round"/>'
                 % (cx - 4, head_y + 40, cx + 4, head_y + 40, SKIN))
    elif pose == "fall":
        s.append('<path d="M%.1f %.1f l-8 14 M%.1f %.1f l7 15" stroke="%s" stroke-width="4" stroke-linecap="round"/>'
                 % (cx - 4, head_y + 40, cx + 4, head_y + 40, SKIN))
    else:
        s.append('<path d="M%.1f %.1f l%.1f 18 M%.1f %.1f l%.1f 18" stroke="%s" stroke-width="4" stroke-linecap="round"/>'
                 % (cx - 4, head_y + 40, -2 + sway, cx + 4, head_y + 40, 2 + sway, SKIN))
    # Shoes.
    # Dress.
    flare = 14 if pose == "fall" else 11
    s.append('<path d="M%.1f %.1f L%.1f %.1f Q%.1f %.1f %.1f %.1f Z" fill="%s" stroke="%s" stroke-width="1.5"/>'
             % (cx - 6, head_y + 12, cx - flare + sway * 0.5, head_y + 42, cx, head_y + 47,
                cx + flare + sway * 0.5, head_y + 42, DRESS, DRESS_DARK))
    s.append('<path d="M%.1f %.1f L%.1f %.1f" stroke="#ffffff" stroke-width="2"/>'
             % (cx - flare + 2 + sway * 0.5, head_y + 40, cx + flare - 2 + sway * 0.5, head_y + 40))
    # Head, fringe and face (facing right).
    s.append('<circle cx="%.1f" cy="%.1f" r="11" fill="%s" stroke="#c89a80" stroke-width="1"/>' % (cx, head_y, SKIN))
    s.append('<path d="M%.1f %.1f a11 11 0 0 1 22 0 q-6 -5 -11 -1 q-5 -4 -11 1 z" fill="%s"/>' % (cx - 11, head_y - 1, HAIR))
    s.append('<circle cx="%.1f" cy="%.1f" r="3" fill="#ffb020"/>' % (cx - 8, head_y - 7))  # yuzu hair clip
    eye = "M%.1f %.1f v3" if pose != "fall" else "M%.1f %.1f l2 2 m0 -2 l-2 2"
    s.append(('<path d="' + eye + '" stroke="#3a2a20" stroke-width="1.6" stroke-linecap="round"/>') % (cx + 5, head_y))
    mouth = "M%.1f %.1f q2 2 4 0" if pose != "fall" else "M%.1f %.1f a2 2 0 1 0 3 0"
    s.append(('<path d="' + mouth + '" stroke="#a0404a" stroke-width="1.2" fill="none"/>') % (cx + 3, head_y + 5))
    s.append('<ellipse cx="%.1f" cy="%.1f" rx="2.5" ry="1.5" fill="#ff9aa8" opacity="0.7"/>' % (cx + 1, head_y + 4))
    return "".join(s)


def heroine_cell(index, cx, cy):
    top = cy - 58  # the cell's top edge; everything stays inside 73 x 116
    if index < 4:
        bob = math.sin(index * math.pi / 2) * 1.5
        parts = ['<path d="M%.1f %.1f Q%.1f %.1f %.1f %.1f" stroke="#ffffff" stroke-width="1" fill="none"/>'
                 % (cx, top + 44, cx + 2, top + 40, cx, top + 37 + bob)]
        parts.append(balloon(cx, top + 19 + bob, 1.0))
        parts.append('<g transform="translate(%.1f %.1f) scale(0.95) translate(%.1f %.1f)">%s</g>'
                     % (cx, top + 42, -cx, -(top + 42), girl(cx, top + 42 + bob * 0.5, "drift", index)))
    elif index < 6:
        k = index - 4
        parts = ['<path d="M%.1f %.1f L%.1f %.1f" stroke="#ffffff" stroke-width="1"/>' % (cx, top + 43, cx, top + 37)]
        parts.append(balloon(cx, top + 19 - k, 1.06 + 0.03 * k))
        parts.append('<g transform="translate(%.1f %.1f) scale(0.95) translate(%.1f %.1f)">%s</g>'
                     % (cx, top + 40, -cx, -(top + 40), girl(cx, top + 40 + k, "rise", index)))
    else:
        k = index - 6
        parts = [girl(cx + (k * 2 - 1), top + 34 + k * 2, "fall", index)]
        # Speed lines above her.
        parts.append('<path d="M%.1f %.1f v-14 M%.1f %.1f v-10" stroke="#ffffff" stroke-width="1.5" opacity="0.8"/>'
                     % (cx - 14, top + 26, cx + 14, top + 30))
    return "".join(parts)


# --- Bullets ------------------------------------------------------------------------

BULLET_COLOURS = ["#ff3040", "#ff8a20", "#ffe020", "#40e040", "#20e0e0",
                  "#3a70ff", "#a040ff", "#ff40c0", "#f0f0f0", "#ff90a0"]
# kind: (y0, w, h)
BULLET_ROWS = [(0, 21, 21), (22, 20, 19), (41, 21, 22), (63, 12, 20), (83, 11, 12), (95, 13, 20),
               (131, 28, 48), (163, 12, 20), (183, 17, 32), (215, 17, 22), (237, 13, 14),
               (251, 19, 20), (271, 30, 31)]


def bullet_shape(kind, cx, cy, w, h, colour):
    rim = 'stroke="#202030" stroke-width="1.2"'
    if kind in (0, 11, 12, 4, 10):  # balls and rings
        r = min(w, h) / 2 - 1.2
        core = r * (0.45 if kind != 10 else 0.6)
        return ('<circle cx="%.1f" cy="%.1f" r="%.1f" fill="%s" %s/>'
                '<circle cx="%.1f" cy="%.1f" r="%.1f" fill="#ffffff"/>' % (cx, cy, r, colour, rim, cx, cy, core))
    if kind in (3, 7, 8):  # rice grains and long ovals, pointing up
        rx, ry = w / 2 - 1.2, h / 2 - 1.2
        return ('<ellipse cx="%.1f" cy="%.1f" rx="%.1f" ry="%.1f" fill="%s" %s/>'
                '<ellipse cx="%.1f" cy="%.1f" rx="%.1f" ry="%.1f" fill="#ffffff"/>'
                % (cx, cy, rx, ry, colour, rim, cx, cy, rx * 0.4, ry * 0.55))
    if kind == 6:  # a large oval kept in the top two thirds of its cell
        cy = cy - 8
        return ('<ellipse cx="%.1f" cy="%.1f" rx="12" ry="15" fill="%s" %s/>'
                '<ellipse cx="%.1f" cy="%.1f" rx="5" ry="7" fill="#ffffff"/>' % (cx, cy, colour, rim, cx, cy))
    if kind == 1:  # star
        pts = []
        for i in range(10):
            a = -math.pi / 2 + i * math.pi / 5
            r = (w / 2 - 1) if i % 2 == 0 else (w / 4.5)
            pts.append("%.1f,%.1f" % (cx + r * math.cos(a), cy + r * math.sin(a)))
        return '<polygon points="%s" fill="%s" %s/><circle cx="%.1f" cy="%.1f" r="2.5" fill="#fff"/>' % (
            " ".join(pts), colour, rim, cx, cy)
    if kind == 2:  # flower
        petals = "".join('<circle cx="%.1f" cy="%.1f" r="4.2" fill="%s" %s/>' % (
            cx + 5.5 * math.cos(i * 2 * math.pi / 5 - math.pi / 2), cy + 5.5 * math.sin(i * 2 * math.pi / 5 - math.pi / 2),
            colour, rim) for i in range(5))
        return petals + '<circle cx="%.1f" cy="%.1f" r="3.5" fill="#ffffff"/>' % (cx, cy)
    if kind == 5:  # kunai
        return ('<path d="M%.1f %.1f L%.1f %.1f L%.1f %.1f L%.1f %.1f Z" fill="%s" %s/>'
                '<path d="M%.1f %.1f v9" stroke="#ffffff" stroke-width="2"/>'
                % (cx, cy - h / 2 + 1, cx + w / 2 - 1, cy + 2, cx, cy + h / 2 - 1, cx - w / 2 + 1, cy + 2, colour, rim,
                   cx, cy - 6))
    # 9: drop
    return ('<path d="M%.1f %.1f Q%.1f %.1f %.1f %.1f A%.1f %.1f 0 1 1 %.1f %.1f Q%.1f %.1f %.1f %.1f Z" fill="%s" %s/>'
            '<circle cx="%.1f" cy="%.1f" r="3" fill="#ffffff"/>'
            % (cx, cy - h / 2 + 1, cx + 2, cy - 2, cx + w / 2 - 1.5, cy + 3, w / 2 - 1.5, w / 2 - 1.5,
               cx - w / 2 + 1.5, cy + 3, cx - 2, cy - 2, cx, cy - h / 2 + 1, colour, rim, cx, cy + 4))


def bullet_sheet():
    parts = []
    for kind in reversed(range(13)):  # later rows under earlier ones where they overlap
        y0, w, h = BULLET_ROWS[kind]
        for c, colour in enumerate(BULLET_COLOURS):
            parts.append(bullet_shape(kind, c * w + w / 2, y0 + h / 2, w, h, colour))
    return "".join(parts)


# --- Small pictures ------------------------------------------------------------------

def digits(count, cw, ch, size, fill, extra=""):
    text = "0123456789" + extra

    def cell(i, cx, cy):
        return ('<text x="%.1f" y="%.1f" font-family="%s" font-weight="bold" font-size="%d" text-anchor="middle" '
                'fill="%s" stroke="#1a2040" stroke-width="%.1f" paint-order="stroke">%s</text>'
                % (cx, cy + size * 0.36, FONT_BOLD, size, fill, max(1.5, size / 9), text[i]))
    return cells(count, 1, cw, ch, cell)


def label_cells():
    def cell(i, cx, cy):
        word = ["HISCORE", "SCORE"][i]
        return ('<text x="%.1f" y="%.1f" font-family="%s" font-weight="bold" font-size="13" text-anchor="middle" '
                'fill="#fff4b0" stroke="#402a10" stroke-width="2.2" paint-order="stroke" letter-spacing="0.5">%s</text>'
                % (cx, cy + 5, FONT_BOLD, word))
    return cells(2, 1, 55, 18, cell)


def fog_cells():
    def cell(i, cx, cy):
        puffs = []
        seed = i * 7919
        for k in range(5 + i % 4):
            seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
            dx = (seed % 90) - 45
            seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
            dy = (seed % 60) - 30
            seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
            r = 28 + seed % 30
            puffs.append('<circle cx="%.1f" cy="%.1f" r="%d"/>' % (cx + dx, cy + dy, r))
        return '<g fill="#ffffff" filter="url(#fogblur)">%s</g>' % "".join(puffs)
    defs = '<defs><filter id="fogblur" x="-50%" y="-50%" width="200%" height="200%"><feGaussianBlur stdDeviation="18"/></filter></defs>'
    return defs + cells(4, 4, 256, 256, cell)


def burst_cells():
    defs = ('<defs><radialGradient id="burst"><stop offset="0" stop-color="#ffffff"/>'
            '<stop offset="0.35" stop-color="#fff2a0" stop-opacity="0.9"/>'
            '<stop offset="1" stop-color="#ff9040" stop-opacity="0"/></radialGradient></defs>')

    def cell(i, cx, cy):
        rays = []
        n = 6 + i
        for k in range(n):
            a = k * 2 * math.pi / n + i * 0.3
            r1, r2 = 12, 62 - (k % 2) * 18
            rays.append('<path d="M%.1f %.1f L%.1f %.1f L%.1f %.1f Z"/>' % (
                cx + r1 * math.cos(a - 0.18), cy + r1 * math.sin(a - 0.18), cx + r2 * math.cos(a), cy + r2 * math.sin(a),
                cx + r1 * math.cos(a + 0.18), cy + r1 * math.sin(a + 0.18)))
        return ('<circle cx="%.1f" cy="%.1f" r="%d" fill="url(#burst)"/><g fill="#fffbe0" opacity="0.85">%s</g>'
                % (cx, cy, 44 + i * 4, "".join(rays)))
    return defs + cells(5, 1, 140, 140, cell)


def graze_cells():
    def cell(i, cx, cy):
        r = 6.5 - i * 1.2
        o = 1.0 - i * 0.2
        return ('<path d="M%.1f %.1f L%.1f %.1f L%.1f %.1f L%.1f %.1f Z" fill="#ffffff" opacity="%.2f"/>'
                '<circle cx="%.1f" cy="%.1f" r="%.1f" fill="#a0f0ff" opacity="%.2f"/>'
                % (cx, cy - r, cx + r * 0.45, cy, cx, cy + r, cx - r * 0.45, cy, o, cx, cy, r * 0.35, o))
    return cells(4, 1, 15, 15, cell)


def atari():
    return ('<circle cx="8" cy="8" r="5.5" fill="none" stroke="#ffffff" stroke-width="2"/>'
            '<circle cx="8" cy="8" r="2.6" fill="#ff2050" stroke="#ffffff" stroke-width="0.8"/>'
            '<path d="M8 0.5 v3 M8 12.5 v3" stroke="#ff2050" stroke-width="1.6"/>')


def boss():
    return '''
<defs>
  <radialGradient id="bcl" cx="0.45" cy="0.4" r="0.6">
    <stop offset="0" stop-color="#8c7ab8"/><stop offset="1" stop-color="#3a2e5c"/>
  </radialGradient>
</defs>
<g stroke="#1e1634" stroke-width="2">
  <g fill="url(#bcl)">
    <circle cx="40" cy="70" r="28"/><circle cx="68" cy="50" r="34"/><circle cx="100" cy="64" r="28"/>
    <circle cx="62" cy="86" r="26"/><circle cx="92" cy="90" r="20"/>
  </g>
  <path d="M46 104 l-8 18 l10 -6 l-4 16 M86 106 l-6 14 l9 -5 l-3 14" stroke="#ffe040" stroke-width="4"
        fill="none" stroke-linejoin="round"/>
</g>
<path d="M48 62 q8 -8 16 0" stroke="#fff" stroke-width="3" fill="none"/>
<path d="M76 62 q8 -8 16 0" stroke="#fff" stroke-width="3" fill="none"/>
<ellipse cx="56" cy="70" rx="5" ry="7" fill="#ffffff"/><ellipse cx="84" cy="70" rx="5" ry="7" fill="#ffffff"/>
<circle cx="55" cy="71" r="3" fill="#ff3050"/><circle cx="83" cy="71" r="3" fill="#ff3050"/>
<path d="M60 86 q10 6 20 0" stroke="#ffffff" stroke-width="2.5" fill="none"/>
'''


def aura(kind):
    if kind == 1:  # a turning magic circle, 160 x 160
        marks = "".join('<circle cx="%.1f" cy="%.1f" r="3"/>' % (80 + 62 * math.cos(a), 80 + 62 * math.sin(a))
                        for a in [i * math.pi / 6 for i in range(12)])
        return ('<g fill="none" stroke="#d0a0ff" stroke-width="2" opacity="0.9"><circle cx="80" cy="80" r="74"/>'
                '<circle cx="80" cy="80" r="56"/><polygon points="80,10 140,114 20,114"/>'
                '<polygon points="80,150 140,46 20,46"/></g><g fill="#f0d8ff">%s</g>' % marks)
    if kind == 2:  # a soft halo, 256 x 256
        return ('<defs><radialGradient id="halo"><stop offset="0" stop-color="#c080ff" stop-opacity="0.55"/>'
                '<stop offset="1" stop-color="#c080ff" stop-opacity="0"/></radialGradient></defs>'
                '<circle cx="128" cy="128" r="128" fill="url(#halo)"/>')
    # 3: an orb, 48 x 48
    return ('<defs><radialGradient id="orb"><stop offset="0" stop-color="#ffffff"/>'
            '<stop offset="0.4" stop-color="#e0b0ff" stop-opacity="0.8"/>'
            '<stop offset="1" stop-color="#a050ff" stop-opacity="0"/></radialGradient></defs>'
            '<circle cx="24" cy="24" r="24" fill="url(#orb)"/>')


def glow():
    return ('<defs><radialGradient id="g"><stop offset="0.55" stop-color="#ffffff" stop-opacity="0"/>'
            '<stop offset="0.8" stop-color="#fff0c0" stop-opacity="0.9"/>'
            '<stop offset="1" stop-color="#ffc060" stop-opacity="0"/></radialGradient></defs>'
            '<circle cx="256" cy="256" r="256" fill="url(#g)"/>')


def frame_upper():
    return ('<defs><linearGradient id="fu" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#10204a" stop-opacity="0.75"/>'
            '<stop offset="1" stop-color="#10204a" stop-opacity="0"/></linearGradient></defs>'
            '<rect width="640" height="44" fill="url(#fu)"/><rect y="0" width="640" height="2" fill="#ffd870"/>')


def frame_lower():
    return ('<defs><linearGradient id="fl" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#10204a" stop-opacity="0"/>'
            '<stop offset="1" stop-color="#10204a" stop-opacity="0.45"/></linearGradient></defs>'
            '<rect y="60" width="640" height="40" fill="url(#fl)"/><rect y="98" width="640" height="2" fill="#ffd870"/>')


def title():
    svg = sky(with_clouds=True)
    svg += ('<g font-family="%s" font-weight="bold" text-anchor="middle">'
            '<text x="320" y="150" font-size="64" fill="#ffffff" stroke="#2a4a8a" stroke-width="10" '
            'stroke-linejoin="round" paint-order="stroke">フロートホップ</text>'
            '<text x="320" y="208" font-size="40" fill="#ffd23f" stroke="#8a5a10" stroke-width="8" '
            'stroke-linejoin="round" paint-order="stroke">（柚）</text>'
            '<text x="320" y="420" font-size="20" fill="#ffffff" stroke="#2a4a8a" stroke-width="4" '
            'paint-order="stroke">Z / Enter でスタート　　Esc / X で終了</text></g>') % FONT_BOLD
    svg += '<g transform="translate(460 230) scale(1.6)">%s</g>' % heroine_cell(0, 36.5, 58)
    svg += '<g transform="translate(100 260) scale(1.1)">%s</g>' % bullet_shape(12, 15, 15, 30, 31, "#ff8a20")
    svg += '<g transform="translate(150 300)">%s</g>' % bullet_shape(11, 10, 10, 19, 20, "#20e0e0")
    svg += '<g transform="translate(70 320)">%s</g>' % bullet_shape(11, 10, 10, 19, 20, "#ff40c0")
    return svg


def subject():
    return ('<rect x="2" y="2" width="396" height="60" rx="14" fill="#10204a" fill-opacity="0.7" stroke="#ffd870" stroke-width="2"/>'
            '<g font-family="%s" font-weight="bold" text-anchor="middle">'
            '<text x="200" y="28" font-size="16" fill="#ffd870">ステージ１</text>'
            '<text x="200" y="52" font-size="20" fill="#ffffff">風船ひとつで雲の上へ</text></g>') % FONT_BOLD


def icon():
    """The program's icon: the heroine rising under her balloon on a patch of sky."""
    return ('<defs><linearGradient id="isky" x1="0" y1="0" x2="0" y2="1">'
            '<stop offset="0" stop-color="#2f6fc0"/><stop offset="1" stop-color="#a8dcff"/>'
            '</linearGradient></defs>'
            '<rect x="4" y="4" width="120" height="120" rx="22" fill="url(#isky)"/>'
            '<circle cx="30" cy="32" r="12" fill="#fff3c0" opacity="0.8"/>'
            '<g transform="translate(64 66) scale(1.0) translate(-36.5 -58)">%s</g>' % heroine_cell(4, 36.5, 58))


def write_icon(path):
    """Writes the icon as a 128 x 128 SVG document to path."""
    with open(path, "w", encoding="utf-8") as f:
        f.write('<svg xmlns="http://www.w3.org/2000/svg" width="128" height="128" viewBox="0 0 128 128">%s</svg>\n'
                % icon())


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--icon":
        write_icon(sys.argv[2])
        return
    render(sky(), "back/0/back0.png", 640, 480)
    render(fog_cells(), "back/0/fog.png", 1024, 1024)
    render(title(), "board/title.png", 640, 480)
    render(label_cells(), "board/status.png", 110, 18)
    render(subject(), "board/subject0.png", 400, 64)
    render(frame_upper(), "board/frame_upper.png", 640, 44)
    render(frame_lower(), "board/frame_lower.png", 640, 100)
    render(digits(10, 49, 88, 72, "#ffffff"), "num/1.png", 490, 88)
    render(digits(10, 16, 18, 17, "#ffffff"), "num/2.png", 160, 18)
    render(digits(11, 33, 54, 44, "#ffe070", ":"), "num/3.png", 363, 54)
    render(digits(10, 16, 18, 17, "#ffe070"), "num/4.png", 160, 18)
    render(digits(11, 33, 54, 44, "#a0e8ff", ":"), "num/5.png", 363, 54)
    render(digits(10, 16, 18, 17, "#a0e8ff"), "num/6.png", 160, 18)
    render(cells(4, 2, 73, 116, heroine_cell), "char/0.png", 292, 232)
    render(graze_cells(), "char/graze.png", 60, 15)
    render(atari(), "char/atari.png", 16, 16)
    render(burst_cells(), "enemy/hit_effect.png", 700, 140)
    render(boss(), "enemy/boss.png", 140, 140)
    render(aura(1), "enemy/aura1.png", 160, 160)
    render(aura(2), "enemy/aura2.png", 256, 256)
    render(aura(3), "enemy/aura3.png", 48, 48)
    render(glow(), "enemy/glow.png", 512, 512)
    render(bullet_sheet(), "bullet/kShot.png", 300, 302)


if __name__ == "__main__":
    main()
