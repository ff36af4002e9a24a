#!/usr/bin/env python3
"""Writes the drawings of the story selection map into assets/images/.

The map screen has many pictures that share their pieces (the paper grain, the thatched
houses, trees, waves, the region banners) and that come in three languages, so they are
composed here instead of being kept by hand in two dozen near-identical SVG files. The
SVGs this writes are ordinary drawings of the asset build: run this again after changing
it and commit its output together with it.

  map_pictures.py [--out DIR]     (default: the assets/images directory of this tree)

Pictures (sizes in design pixels, as the screen places them at resolution class 6):
  bg_map                 1280 x 720  the sea and sky paper behind the whole screen
  menubar_story(_kn,_en) 1280 x 110  the wooden top bar with the screen's title
  menubar_btm            1280 x 81   the wooden bottom bar
  map_01                  945 x 558  the whole island of pack 1 with its eight regions
  map_01_region_01..08    945 x 558  a closer view of each region, with its name banner
         (_kn, _en)
  map_icon_1               72 x 72   a story icon: an open picture book with a star
  change_cloud           1400 x 800  the cloud bank that closes over the screen
  bt_menu_setting_0/1     102 x 59   the settings button (a gear)
  bt_menu_help_0/1        102 x 59   the help button (a question mark)

Only the standard library is used.
"""

import argparse
import math
import os
import sys

OUT = "#6b4a2f"
FONT = "font-family=\"Noto Sans CJK JP\" font-weight=\"bold\""
HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_OUT = os.path.normpath(os.path.join(HERE, "..", "..", "assets", "images"))

MAP_W, MAP_H = 945, 558

# The eight regions of pack 1: kana, kanji and English names, and the colour of their
# banner. The name plates of the whole map carry the same names (assets/buttons.tsv).
REGIONS = {
    1: ("ももの むら", "桃の村", "Peach Village", "#e98f9c"),
    2: ("うみべ", "海辺", "Seaside", "#6fb3c9"),
    3: ("みやこへの みち", "都への道", "Road to the Capital", "#e0895a"),
    4: ("ゆきの さと", "雪の里", "Snow Village", "#8fa9c9"),
    5: ("たけやぶ", "竹やぶ", "Bamboo Grove", "#7fb069"),
    6: ("おやま", "お山", "Mountain", "#a08a6a"),
    7: ("もり", "森", "Forest", "#5f9a5a"),
    8: ("ちいさな しま", "小さな島", "Little Island", "#e0b24f"),
}
LANGS = (("", 0), ("_kn", 1), ("_en", 2))


# ----------------------------------------------------------------------------------------
# small helpers

def f(v):
    """A number as SVG text: at most two decimals, no trailing zeros."""
    s = f"{v:.2f}".rstrip("0").rstrip(".")
    return "0" if s == "-0" else s


def smooth(points, closed=True, tension=0.5):
    """A smooth path through the points (Catmull-Rom turned into cubic Beziers)."""
    n = len(points)
    if closed:
        pts = points
    else:
        pts = [points[0]] + points + [points[-1]]
    d = [f"M {f(points[0][0])} {f(points[0][1])}"]
    count = n if closed else n - 1
    for i in range(count):
        if closed:
            p0, p1, p2, p3 = (pts[(i - 1) % n], pts[i], pts[(i + 1) % n], pts[(i + 2) % n])
        else:
            p0, p1, p2, p3 = pts[i], pts[i + 1], pts[i + 2], pts[i + 3]
        c1 = (p1[0] + (p2[0] - p0[0]) * tension / 3, p1[1] + (p2[1] - p0[1]) * tension / 3)
        c2 = (p2[0] - (p3[0] - p1[0]) * tension / 3, p2[1] - (p3[1] - p1[1]) * tension / 3)
        d.append(f"C {f(c1[0])} {f(c1[1])} {f(c2[0])} {f(c2[1])} {f(p2[0])} {f(p2[1])}")
    if closed:
        d.append("Z")
    return " ".join(d)


def svg(w, h, body, comment, defs=""):
    return (f'<?xml version="1.0" encoding="UTF-8"?>\n'
            f"<!-- {comment}\n     Written by tools/assets/map_pictures.py: edit that, not this. "
            "-->\n"
            f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" '
            f'viewBox="0 0 {w} {h}">\n<defs>\n{PAPER_FILTER}{defs}</defs>\n{body}</svg>\n')


def text_width(text, size):
    """Roughly how wide the bold font sets the text."""
    width = 0.0
    for ch in text:
        if ord(ch) > 0x2e80:
            width += size
        elif ch == " ":
            width += size * 0.3
        elif ch.isupper():
            width += size * 0.68
        else:
            width += size * 0.56
    return width


def esc(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


PAPER_FILTER = """<filter id="paper" x="0" y="0" width="1" height="1"
    color-interpolation-filters="sRGB">
  <feTurbulence type="fractalNoise" baseFrequency="0.8" numOctaves="3" seed="7"
    stitchTiles="stitch"/>
  <feColorMatrix type="matrix" values="0 0 0 0 0.48  0 0 0 0 0.34  0 0 0 0 0.2  1.4 0 0 0 -0.55"/>
</filter>
<filter id="woodgrain" x="0" y="0" width="1" height="1" color-interpolation-filters="sRGB">
  <feTurbulence type="fractalNoise" baseFrequency="0.012 0.5" numOctaves="3" seed="7"
    stitchTiles="stitch"/>
  <feColorMatrix type="matrix" values="0 0 0 0 0.45  0 0 0 0 0.28  0 0 0 0 0.14  1.6 0 0 0 -0.62"/>
</filter>
<filter id="soft" x="-0.2" y="-0.2" width="1.4" height="1.4">
  <feGaussianBlur stdDeviation="3"/></filter>
"""


def grain(w, h, opacity=0.5):
    return f'<rect width="{w}" height="{h}" filter="url(#paper)" opacity="{opacity}"/>\n'


# ----------------------------------------------------------------------------------------
# the pieces of the pictures; each is drawn about its foot (x, y) at scale s

def house(x, y, s=1.0, snow=False, roof="#d8b264"):
    """A thatched farmhouse like the one of the demonstration scene (172 x 122 at s = 1)."""
    snowcap = ""
    if snow:
        snowcap = ('<path d="M 2 76 L 30 20 Q 86 -6 142 20 L 170 76 Q 156 68 144 74 '
                   'Q 128 64 112 72 Q 96 62 78 72 Q 60 62 44 72 Q 28 64 16 72 Q 8 70 2 76 Z" '
                   'fill="#fbfcff" '
                   'stroke="#9fb3c8" stroke-width="2.5"/>'
                   '<path d="M 36 22 Q 36 2 86 2 Q 136 2 136 22 Q 86 14 36 22 Z" fill="#ffffff" '
                   'stroke="#9fb3c8" stroke-width="2.5"/>')
    return (f'<g transform="translate({f(x - 86 * s)} {f(y - 122 * s)}) scale({f(s)})" '
            f'stroke="{OUT}" stroke-width="3" stroke-linejoin="round">'
            '<rect x="22" y="70" width="128" height="52" fill="#f1dfb8"/>'
            '<path d="M 22 70 V 122 M 62 70 V 122 M 110 70 V 122 M 150 70 V 122 M 22 96 H 62 '
            'M 110 96 H 150" fill="none" stroke-width="2.5"/>'
            '<rect x="70" y="82" width="32" height="40" fill="#7d5435"/>'
            '<path d="M 70 82 H 102 V 94 H 70 Z" fill="#4f7ea6" stroke-width="2"/>'
            f'<path d="M 0 80 L 30 20 Q 86 -6 142 20 L 172 80 Q 86 92 0 80 Z" fill="{roof}"/>'
            '<g fill="none" stroke="#b08a45" stroke-width="2" stroke-linecap="round">'
            '<path d="M 22 70 L 40 30 M 46 76 L 58 26 M 72 80 L 78 22 M 100 80 L 96 22 '
            'M 126 76 L 114 26 M 150 70 L 132 30"/></g>'
            '<rect x="40" y="8" width="92" height="16" rx="7" fill="#8a6a3a"/>'
            f'{snowcap}</g>\n')


def round_tree(x, y, s=1.0, leaf="#7fae5e", dark="#5e7f45", fruit=None, fruit_edge=None):
    """A round leafy tree; with fruit colours it carries fruit (peaches, persimmons)."""
    fr = ""
    if fruit:
        fr = (f'<g fill="{fruit}" stroke="{fruit_edge}" stroke-width="2">'
              '<circle cx="-12" cy="-52" r="6"/><circle cx="14" cy="-44" r="6"/>'
              '<circle cx="-24" cy="-28" r="6"/><circle cx="24" cy="-24" r="6"/>'
              '<circle cx="2" cy="-28" r="6"/></g>')
    return (f'<g transform="translate({f(x)} {f(y)}) scale({f(s)})">'
            '<rect x="-6" y="-18" width="12" height="18" rx="4" fill="#8f6240" stroke="#6e4a30" '
            'stroke-width="2.5"/>'
            f'<g fill="{leaf}" stroke="{dark}" stroke-width="3">'
            '<circle cx="0" cy="-42" r="30"/><circle cx="-22" cy="-28" r="19"/>'
            '<circle cx="22" cy="-26" r="19"/></g>'
            f'<circle cx="-2" cy="-38" r="26" fill="{leaf}"/>'
            '<circle cx="-10" cy="-54" r="9" fill="#ffffff" opacity="0.18"/>'
            f'{fr}</g>\n')


def pine(x, y, s=1.0, snow=False):
    """A layered pine, as on the demonstration hill."""
    cap = ""
    if snow:
        cap = ('<g fill="#fbfcff" stroke="#a9bccf" stroke-width="2">'
               '<path d="M -30 -30 Q 0 -44 30 -30 Q 14 -26 0 -29 Q -14 -26 -30 -30 Z"/>'
               '<path d="M -22 -48 Q 2 -60 26 -48 Q 12 -44 2 -46 Q -10 -44 -22 -48 Z"/>'
               '<path d="M -14 -64 Q -2 -72 12 -64 Q 4 -60 -2 -62 Q -8 -60 -14 -64 Z"/></g>')
    return (f'<g transform="translate({f(x)} {f(y)}) scale({f(s)})" stroke="#5e7f45" '
            'stroke-width="2.5" stroke-linejoin="round">'
            '<rect x="-5" y="-20" width="10" height="20" rx="4" fill="#8f6240" stroke="#6e4a30"/>'
            '<ellipse cx="0" cy="-26" rx="38" ry="13" fill="#6f9e57"/>'
            '<ellipse cx="2" cy="-44" rx="28" ry="11" fill="#79a860"/>'
            '<ellipse cx="-1" cy="-60" rx="18" ry="9" fill="#84b268"/>'
            f'{cap}</g>\n')


def cone_tree(x, y, s=1.0, c="#5f9a5a"):
    """A tall dark forest tree."""
    return (f'<g transform="translate({f(x)} {f(y)}) scale({f(s)})" stroke="#46703f" '
            'stroke-width="2.5" stroke-linejoin="round">'
            '<rect x="-4" y="-14" width="8" height="14" rx="3" fill="#8f6240" stroke="#6e4a30"/>'
            f'<path d="M 0 -80 Q 6 -60 22 -44 Q 14 -44 10 -42 Q 22 -28 30 -16 Q 0 -8 -30 -16 '
            f'Q -22 -28 -10 -42 Q -14 -44 -22 -44 Q -6 -60 0 -80 Z" fill="{c}"/>'
            '<path d="M -2 -70 Q -8 -56 -14 -48" fill="none" stroke="#ffffff" stroke-opacity="0.3" '
            'stroke-linecap="round"/></g>\n')


def bamboo(x, y, h, s=1.0, lean=0.0, glow=False):
    """One bamboo stalk of height h with its joints and a few leaves."""
    parts = [f'<g transform="translate({f(x)} {f(y)}) rotate({f(lean)}) scale({f(s)})">']
    fill = "#f6e27a" if glow else "#8cc26a"
    edge = "#c9a93a" if glow else "#5e8f45"
    if glow:
        parts.append(f'<ellipse cx="0" cy="{f(-h * 0.3)}" rx="28" ry="40" fill="#fff3b0" '
                     'opacity="0.7" filter="url(#soft)"/>')
    parts.append(f'<rect x="-6" y="{f(-h)}" width="12" height="{f(h)}" rx="5" fill="{fill}" '
                 f'stroke="{edge}" stroke-width="2.5"/>')
    seg = 34
    k = seg
    while k < h - 8:
        parts.append(f'<path d="M -7 {f(-k)} H 7" stroke="{edge}" stroke-width="3" '
                     'stroke-linecap="round"/>')
        k += seg
    for i, k in enumerate(range(int(seg * 1.5), int(h) - 10, seg * 2)):
        side = 1 if i % 2 == 0 else -1
        parts.append(f'<path d="M 0 {f(-k)} q {18 * side} -14 {36 * side} -8 q {-18 * side} 10 '
                     f'{-36 * side} 8 Z" fill="#79b05a" stroke="#5e8f45" stroke-width="2"/>')
    parts.append(f'<path d="M 0 {f(-h)} q 14 -16 30 -14 q -12 12 -30 14 Z M 0 {f(-h)} '
                 f'q -12 -18 -28 -18 q 10 14 28 18 Z" fill="#79b05a" stroke="#5e8f45" '
                 'stroke-width="2"/></g>\n')
    return "".join(parts)


def jizo(x, y, s=1.0, hat=True, snow=False):
    """A little stone statue with a red bib and a straw hat."""
    hatp = ""
    if hat:
        hatp = ('<path d="M -19 -40 Q 0 -60 19 -40 Q 0 -36 -19 -40 Z" fill="#d9b567" '
                'stroke="#8a6a3a" '
                'stroke-width="2"/><path d="M -12 -44 L 12 -44 M -6 -50 L 6 -50" stroke="#b08a45" '
                'stroke-width="1.5"/>')
        if snow:
            hatp += ('<path d="M -13 -48 Q 0 -62 13 -48 Q 6 -50 0 -48 Q -6 -50 -13 -48 Z" '
                     'fill="#fbfcff" stroke="#a9bccf" stroke-width="1.5"/>')
    return (f'<g transform="translate({f(x)} {f(y)}) scale({f(s)})" stroke="#6f7476" '
            'stroke-width="2" stroke-linejoin="round">'
            '<ellipse cx="0" cy="0" rx="14" ry="4" fill="#000000" opacity="0.12" stroke="none"/>'
            '<path d="M -12 0 Q -14 -22 -8 -28 L 8 -28 Q 14 -22 12 0 Z" fill="#b9bcb4"/>'
            '<circle cx="0" cy="-34" r="9" fill="#c4c7bf"/>'
            '<path d="M -3 -34 q 1.5 1 3 0 M 1.5 -34 q 1.5 1 3 0" fill="none" stroke="#5a5f61" '
            'stroke-width="1.3" stroke-linecap="round" transform="translate(-0.7 0)"/>'
            '<path d="M -9 -26 Q 0 -14 9 -26 Z" fill="#e0574f" stroke="#a8403a"/>'
            f'{hatp}</g>\n')


def mountain(x, y, w, h, cap=True, c1="#98b9c2", c2="#bfd6cf", edge="#7d9ea8"):
    """A soft mountain with its foot centred at (x, y)."""
    gid = f"mtn{abs(hash((x, y, w, h))) % 100000}"
    top = y - h
    d = (f"M {f(x - w / 2)} {f(y)} Q {f(x - w * 0.2)} {f(top + h * 0.25)} {f(x - w * 0.06)} "
         f"{f(top + h * 0.04)} Q {f(x)} {f(top - h * 0.02)} {f(x + w * 0.06)} {f(top + h * 0.04)} "
         f"Q {f(x + w * 0.2)} {f(top + h * 0.25)} {f(x + w / 2)} {f(y)} Z")
    out = [f'<linearGradient id="{gid}" x1="0" y1="0" x2="0" y2="1"><stop offset="0" '
           f'stop-color="{c1}"/><stop offset="1" stop-color="{c2}"/></linearGradient>'
           f'<path d="{d}" fill="url(#{gid})" stroke="{edge}" stroke-width="3" '
           'stroke-linejoin="round"/>']
    if cap:
        cw = w * 0.15
        cy = top + h * 0.2
        waves = " ".join(f"q {f(-cw / 4)} {f(h * 0.05)} {f(-cw / 4 * 2)} 0" for _ in range(4))
        out.append(f'<path d="M {f(x - w * 0.06)} {f(top + h * 0.04)} Q {f(x)} {f(top - h * 0.02)} '
                   f'{f(x + w * 0.06)} {f(top + h * 0.04)} L {f(x + cw)} {f(cy)} {waves} Z" '
                   'fill="#fbfaf4" stroke="#9ab5bd" stroke-width="2.5" stroke-linejoin="round"/>')
    return "".join(out) + "\n"


def waves(points, color="#ffffff", opacity=0.75, size=14):
    return ("".join(f'<path d="M {f(x)} {f(y)} q {f(size / 2)} {f(-size / 3)} {f(size)} 0 '
                    f'q {f(size / 2)} {f(size / 3)} {f(size)} 0" fill="none" stroke="{color}" '
                    f'stroke-width="3" stroke-linecap="round" opacity="{opacity}"/>'
                    for x, y in points) + "\n")


def turtle(x, y, s=1.0, rot=0):
    """A friendly sea turtle seen from above."""
    return (f'<g transform="translate({f(x)} {f(y)}) rotate({f(rot)}) scale({f(s)})" '
            f'stroke="#4f6e3c" stroke-width="2.5" stroke-linejoin="round">'
            '<g fill="#9cc27a"><ellipse cx="-20" cy="-14" rx="10" ry="6" transform="rotate(-30 '
            '-20 -14)"/>'
            '<ellipse cx="20" cy="-14" rx="10" ry="6" transform="rotate(30 20 -14)"/>'
            '<ellipse cx="-18" cy="14" rx="8" ry="5" transform="rotate(30 -18 14)"/>'
            '<ellipse cx="18" cy="14" rx="8" ry="5" transform="rotate(-30 18 14)"/>'
            '<circle cx="0" cy="-28" r="9"/></g>'
            '<circle cx="-3.5" cy="-31" r="1.8" fill="#3c3a30" stroke="none"/>'
            '<circle cx="3.5" cy="-31" r="1.8" fill="#3c3a30" stroke="none"/>'
            '<path d="M -3 -25 q 3 2.5 6 0" fill="none" stroke-width="1.5"/>'
            '<ellipse cx="0" cy="0" rx="19" ry="22" fill="#6f9a55"/>'
            '<path d="M 0 -14 L 8 -6 L 8 6 L 0 13 L -8 6 L -8 -6 Z M 0 -14 V -21 M 8 -6 L 16 -10 '
            'M 8 6 L 16 10 M 0 13 V 21 M -8 6 L -16 10 M -8 -6 L -16 -10" fill="#86b066" '
            'stroke-width="2"/></g>\n')


def gate(x, y, s=1.0):
    """The vermilion gate of the capital, with a tiled roof."""
    return (f'<g transform="translate({f(x)} {f(y)}) scale({f(s)})" stroke="{OUT}" '
            'stroke-width="3" stroke-linejoin="round">'
            '<rect x="-60" y="-70" width="14" height="70" fill="#e06a48"/>'
            '<rect x="46" y="-70" width="14" height="70" fill="#e06a48"/>'
            '<rect x="-24" y="-70" width="10" height="70" fill="#e06a48"/>'
            '<rect x="14" y="-70" width="10" height="70" fill="#e06a48"/>'
            '<rect x="-66" y="-84" width="132" height="16" fill="#e87a55"/>'
            '<rect x="-46" y="-96" width="92" height="14" fill="#f4e6c6"/>'
            '<path d="M -86 -92 Q -40 -104 0 -106 Q 40 -104 86 -92 L 70 -120 Q 0 -134 -70 -120 Z" '
            'fill="#6d7d8c"/>'
            '<path d="M -62 -118 Q 0 -130 62 -118" fill="none" stroke="#97a6b3" stroke-width="2"/>'
            '<rect x="-10" y="-140" width="20" height="14" fill="#6d7d8c"/>'
            '<rect x="-14" y="-36" width="28" height="36" fill="#7d5435" opacity="0.35" '
            'stroke="none"/>'
            '</g>\n')


def bowl_boat(x, y, s=1.0):
    """Issun-boshi's rice bowl boat, the little boy inside with his chopstick oar."""
    return (f'<g transform="translate({f(x)} {f(y)}) scale({f(s)})" stroke="{OUT}" '
            'stroke-width="2.5" stroke-linejoin="round" stroke-linecap="round">'
            '<path d="M 22 -6 L 44 16" stroke="#c98f58" stroke-width="4"/>'
            '<circle cx="0" cy="-22" r="7" fill="#f6dcc0"/>'
            '<path d="M -7 -24 Q 0 -34 7 -24 Q 0 -27 -7 -24 Z" fill="#3c3a30"/>'
            '<path d="M -6 -14 L 6 -14 L 8 -4 L -8 -4 Z" fill="#5b86b0"/>'
            '<path d="M 6 -12 L 24 -6" stroke="#c98f58" stroke-width="3"/>'
            '<path d="M -26 -6 Q -24 12 0 14 Q 24 12 26 -6 Z" fill="#c94c3c"/>'
            '<path d="M -22 2 Q 0 8 22 2" fill="none" stroke="#f2c66b" stroke-width="2"/>'
            '<path d="M -14 -18 L -22 -30" stroke="#cfd6da" stroke-width="2"/>'
            '</g>\n')


def peach(x, y, s=1.0):
    """The big peach, with two leaves."""
    return (f'<g transform="translate({f(x)} {f(y)}) scale({f(s)})" stroke="#c9686f" '
            'stroke-width="2.5" stroke-linejoin="round">'
            '<path d="M 0 -20 C 18 -22 22 2 14 10 C 8 16 -8 16 -14 10 C -22 2 -18 -22 0 -20 Z" '
            'fill="#f7a8a8"/>'
            '<path d="M 0 -18 C 4 -6 2 6 -2 14" fill="none" stroke-width="1.8" stroke="#d97c84"/>'
            '<path d="M -4 -8 C -10 -12 -10 -2 -6 2" fill="none" stroke="#fde0dc" stroke-width="3" '
            'stroke-opacity="0.8"/>'
            '<path d="M 0 -20 q -12 -10 -20 -2 q 10 6 20 2 Z M 0 -20 q 10 -12 20 -6 q -8 8 -20 6 '
            'Z" '
            'fill="#8cc26a" stroke="#5e8f45" stroke-width="2"/></g>\n')


def star(x, y, r, fill="#ffd66e", edge="#d79a2a", width=2.5):
    pts = []
    for i in range(10):
        a = -math.pi / 2 + i * math.pi / 5
        rr = r if i % 2 == 0 else r * 0.48
        pts.append(f"{f(x + rr * math.cos(a))},{f(y + rr * math.sin(a))}")
    return (f'<polygon points="{" ".join(pts)}" fill="{fill}" stroke="{edge}" '
            f'stroke-width="{width}" stroke-linejoin="round"/>\n')


def flowers(points, petal="#f7c5cf", heart="#fbe6a2"):
    out = []
    for x, y in points:
        out.append(f'<g transform="translate({f(x)} {f(y)})"><g fill="{petal}" stroke="#c98d98" '
                   'stroke-width="1"><circle cx="0" cy="-3" r="3"/><circle cx="3" cy="0" r="3"/>'
                   '<circle cx="0" cy="3" r="3"/><circle cx="-3" cy="0" r="3"/></g>'
                   f'<circle r="1.8" fill="{heart}"/></g>')
    return "".join(out) + "\n"


def grass_tufts(points, color="#7fa860"):
    return ("".join(f'<path d="M {f(x - 6)} {f(y)} l 3 -9 M {f(x)} {f(y)} l 0 -12 M {f(x + 6)} '
                    f'{f(y)} l -3 -9" fill="none" stroke="{color}" stroke-width="2.2" '
                    'stroke-linecap="round"/>' for x, y in points) + "\n")


def clearing(x, y, w=96, h=60, fill="#e6dca8", edge="#c9b77e"):
    """A flat open patch of ground where a story icon stands (centred at x, y)."""
    return (f'<ellipse cx="{f(x)}" cy="{f(y)}" rx="{f(w / 2)}" ry="{f(h / 2)}" fill="{fill}" '
            f'stroke="{edge}" stroke-width="2.5" opacity="0.9"/>\n')


def path_band(points, width=26, fill="#ead6a6", edge="#c9ad78"):
    """A walking path along the points."""
    d = smooth(points, closed=False)
    return (f'<path d="{d}" fill="none" stroke="{edge}" stroke-width="{width + 5}" '
            'stroke-linecap="round" stroke-linejoin="round"/>'
            f'<path d="{d}" fill="none" stroke="{fill}" stroke-width="{width}" '
            'stroke-linecap="round" stroke-linejoin="round"/>\n')


def river_band(points, width=40, fill="#a9d8df", edge="#76aebb", shine=True):
    d = smooth(points, closed=False)
    out = (f'<path d="{d}" fill="none" stroke="{edge}" stroke-width="{width + 6}" '
           'stroke-linecap="round" stroke-linejoin="round"/>'
           f'<path d="{d}" fill="none" stroke="{fill}" stroke-width="{width}" '
           'stroke-linecap="round" stroke-linejoin="round"/>')
    if shine:
        out += (f'<path d="{d}" fill="none" stroke="#ffffff" stroke-width="3" '
                f'stroke-dasharray="14 {int(width * 2.2)}" stroke-linecap="round" opacity="0.7"/>')
    return out + "\n"


def bird(x, y, s=1.0):
    return (f'<path d="M {f(x)} {f(y)} q {f(8 * s)} {f(-8 * s)} {f(16 * s)} 0 q {f(8 * s)} '
            f'{f(-8 * s)} {f(16 * s)} 0" fill="none" stroke="#8a6a4c" stroke-width="2.5" '
            'stroke-linecap="round"/>\n')


def cloud_puff(x, y, s=1.0):
    c = ('<circle cx="0" cy="0" r="30"/><circle cx="36" cy="-14" r="36"/>'
         '<circle cx="76" cy="-2" r="30"/><circle cx="-28" cy="10" r="20"/>'
         '<rect x="-34" y="4" width="142" height="26" rx="13"/>')
    return (f'<g transform="translate({f(x)} {f(y)}) scale({f(s)})">'
            f'<g fill="none" stroke="#d9c3a0" stroke-width="7" stroke-linejoin="round">{c}</g>'
            f'<g fill="#fffaf0">{c}</g></g>\n')


def boat(x, y, s=1.0):
    """A small fishing boat with a sail."""
    return (f'<g transform="translate({f(x)} {f(y)}) scale({f(s)})" stroke="{OUT}" '
            'stroke-width="2.5" stroke-linejoin="round">'
            '<path d="M 0 -8 V -58" stroke-width="3"/>'
            '<path d="M 3 -56 Q 30 -36 4 -14 Z" fill="#fbf3df"/>'
            '<path d="M -34 -10 H 34 Q 28 6 -26 6 Z" fill="#c98f58"/></g>\n')


def torii(x, y, s=1.0):
    return (f'<g transform="translate({f(x)} {f(y)}) scale({f(s)})" stroke="{OUT}" '
            'stroke-width="2.5" stroke-linejoin="round">'
            '<rect x="-22" y="-44" width="7" height="44" fill="#e06a48"/>'
            '<rect x="15" y="-44" width="7" height="44" fill="#e06a48"/>'
            '<rect x="-26" y="-36" width="52" height="6" fill="#e06a48"/>'
            '<path d="M -34 -50 Q 0 -44 34 -50 L 32 -42 Q 0 -38 -32 -42 Z" fill="#3c3a30"/></g>\n')


def rock(x, y, s=1.0):
    return (f'<path transform="translate({f(x)} {f(y)}) scale({f(s)})" d="M -16 0 Q -18 -14 -6 -18 '
            'Q 6 -24 14 -12 Q 20 -4 16 0 Z" fill="#b7b2a4" stroke="#857e6e" stroke-width="2.5" '
            'stroke-linejoin="round"/>\n')


def mushroom(x, y, s=1.0):
    return (f'<g transform="translate({f(x)} {f(y)}) scale({f(s)})" stroke="{OUT}" '
            'stroke-width="2">'
            '<rect x="-3" y="-10" width="6" height="10" rx="2" fill="#f4e6c6"/>'
            '<path d="M -11 -9 Q 0 -24 11 -9 Z" fill="#e0574f"/>'
            '<circle cx="-4" cy="-14" r="1.8" fill="#ffffff" stroke="none"/>'
            '<circle cx="4" cy="-12" r="1.5" fill="#ffffff" stroke="none"/></g>\n')


def rabbit(x, y, s=1.0):
    return (f'<g transform="translate({f(x)} {f(y)}) scale({f(s)})" stroke="#8a7a6a" '
            'stroke-width="2" stroke-linejoin="round">'
            '<ellipse cx="-5" cy="-30" rx="4" ry="11" fill="#fbf7ef"/>'
            '<ellipse cx="5" cy="-30" rx="4" ry="11" fill="#fbf7ef"/>'
            '<ellipse cx="0" cy="-8" rx="13" ry="10" fill="#fbf7ef"/>'
            '<circle cx="0" cy="-20" r="9" fill="#fbf7ef"/>'
            '<circle cx="-3" cy="-21" r="1.4" fill="#3c3a30" stroke="none"/>'
            '<circle cx="3" cy="-21" r="1.4" fill="#3c3a30" stroke="none"/>'
            '<ellipse cx="-5" cy="-17" rx="2" ry="1.2" fill="#f4b3bd" stroke="none"/>'
            '<ellipse cx="5" cy="-17" rx="2" ry="1.2" fill="#f4b3bd" stroke="none"/></g>\n')


def crab(x, y, s=1.0):
    return (f'<g transform="translate({f(x)} {f(y)}) scale({f(s)})" stroke="#a8403a" '
            'stroke-width="2" stroke-linecap="round" stroke-linejoin="round">'
            '<path d="M -10 0 l -8 6 M 10 0 l 8 6 M -9 -4 l -9 0 M 9 -4 l 9 0" fill="none"/>'
            '<circle cx="-14" cy="-14" r="4" fill="#e8705c"/><circle cx="14" cy="-14" r="4" '
            'fill="#e8705c"/>'
            '<ellipse cx="0" cy="-4" rx="12" ry="8" fill="#e8705c"/>'
            '<circle cx="-4" cy="-10" r="1.6" fill="#3c3a30" stroke="none"/>'
            '<circle cx="4" cy="-10" r="1.6" fill="#3c3a30" stroke="none"/></g>\n')


def shell(x, y, s=1.0):
    return (f'<g transform="translate({f(x)} {f(y)}) scale({f(s)})" stroke="#c98d98" '
            'stroke-width="1.8">'
            '<path d="M -8 0 Q -8 -12 0 -12 Q 8 -12 8 0 Z" fill="#fbe3e0"/>'
            '<path d="M 0 0 V -11 M -4 0 L -6 -9 M 4 0 L 6 -9" fill="none"/></g>\n')


def framed(body, w=MAP_W, h=MAP_H, rx=22):
    """A picture with rounded corners and a soft brown edge, like a page in the book."""
    return (f'<clipPath id="page"><rect x="2" y="2" width="{w - 4}" height="{h - 4}" '
            f'rx="{rx}"/></clipPath>',
            f'<g clip-path="url(#page)">{body}{grain(w, h, 0.45)}'
            f'<rect x="2" y="2" width="{w - 4}" height="{h - 4}" rx="{rx}" fill="none" '
            f'stroke="#fbf0d8" stroke-width="10" opacity="0.55"/></g>'
            f'<rect x="2" y="2" width="{w - 4}" height="{h - 4}" rx="{rx}" fill="none" '
            f'stroke="#7a4d2e" stroke-width="4"/>\n')


# ----------------------------------------------------------------------------------------
# the whole map of pack 1

SEA_DEFS = """<linearGradient id="sea" x1="0" y1="0" x2="0" y2="1">
  <stop offset="0" stop-color="#bfe2e6"/><stop offset="1" stop-color="#9fd0da"/></linearGradient>
<linearGradient id="land" x1="0" y1="0" x2="0" y2="1">
  <stop offset="0" stop-color="#c6dc98"/><stop offset="1" stop-color="#a9cd82"/></linearGradient>
"""

MAINLAND = [(215, 150), (300, 70), (430, 42), (560, 30), (700, 32), (830, 44), (905, 82),
            (926, 170), (906, 258), (852, 298), (782, 312), (742, 348), (728, 402), (704, 462),
            (676, 522), (606, 540), (500, 534), (400, 532), (300, 537), (232, 530), (202, 494),
            (200, 430), (188, 342), (192, 246)]
ISLET = [(56, 432), (70, 372), (112, 336), (162, 344), (184, 398), (182, 468), (152, 514),
         (88, 516), (54, 488)]


def whole_map():
    b = []
    b.append(f'<rect width="{MAP_W}" height="{MAP_H}" fill="url(#sea)"/>')
    # the waves of the open sea
    b.append(waves([(40, 40), (120, 90), (60, 180), (140, 250), (30, 300), (820, 360),
                    (880, 420), (780, 470), (860, 520), (740, 536), (900, 300), (250, 548),
                    (440, 552), (610, 20), (900, 20), (300, 18)], opacity=0.6))
    # the shallow water around the coasts
    b.append(f'<path d="{smooth(MAINLAND)}" fill="#d6eeea" stroke="#d6eeea" stroke-width="26" '
             'stroke-linejoin="round" opacity="0.8"/>')
    b.append(f'<path d="{smooth(ISLET)}" fill="#d6eeea" stroke="#d6eeea" stroke-width="22" '
             'stroke-linejoin="round" opacity="0.8"/>')
    land = smooth(MAINLAND)
    defs_extra = f'<clipPath id="mainland"><path d="{land}"/></clipPath>'
    b.append(f'<path d="{land}" fill="url(#land)" stroke="#e9d9a8" stroke-width="10" '
             'stroke-linejoin="round"/>')
    b.append(f'<path d="{land}" fill="url(#land)" stroke="#86ab62" stroke-width="3" '
             'stroke-linejoin="round"/>')
    # the grounds of the regions, inside the coast
    g = ['<g clip-path="url(#mainland)">']
    # 6 mountain and 7 forest in the west; 5 bamboo; 4 snow; 2 beach; 1 village meadow
    grounds = [
        ([(180, 120), (420, 60), (470, 200), (440, 320), (330, 350), (200, 380)],
         'fill="#c9c9a2" opacity="0.75"'),
        ([(170, 400), (230, 410), (318, 440), (330, 520), (240, 560), (170, 540)],
         'fill="#8fbb72"'),
        ([(308, 330), (380, 300), (410, 380), (404, 500), (330, 545), (300, 470)],
         'fill="#b3d68a"'),
        ([(400, 300), (470, 270), (512, 330), (505, 420), (500, 500), (440, 545), (396, 480),
          (396, 380)], 'fill="#f5f8fb" stroke="#c8d6e4" stroke-width="3"'),
        ([(890, 262), (770, 290), (650, 296), (596, 330), (612, 400), (650, 450), (630, 545),
          (720, 560), (760, 430), (800, 340)], 'fill="#efdcae"'),
        ([(600, 30), (940, 20), (940, 270), (830, 290), (690, 260), (610, 200)],
         'fill="#cfe3a0" opacity="0.9"'),
    ]
    for points, look in grounds:
        g.append(f'<path d="{smooth(points)}" {look}/>')
    g.append("</g>")
    b += g
    # the little island
    b.append(f'<path d="{smooth(ISLET)}" fill="#efdcae" stroke="#c9ad78" stroke-width="3" '
             'stroke-linejoin="round"/>')
    islet_meadow = [(80, 420), (96, 372), (132, 356), (164, 378), (168, 440), (140, 490), (96, 488)]
    b.append(f'<path d="{smooth(islet_meadow)}" fill="#b9d68e" stroke="#8fb070" '
             'stroke-width="2.5"/>')
    # the river from the hills down past the village and the capital's road to the sea
    river = [(596, 64), (588, 130), (566, 232), (552, 318), (582, 400), (612, 470), (624, 552)]
    b.append(river_band(river, width=22, shine=False))
    b.append('<ellipse cx="600" cy="62" rx="30" ry="14" fill="#a9d8df" stroke="#76aebb" '
             'stroke-width="3"/>')
    b.append(waves([(590, 110), (556, 280), (596, 440)], size=9, opacity=0.8))
    # mountains of region 6 and the hills behind
    b.append(ground(smooth([(300, 250), (330, 170), (380, 130), (430, 150), (470, 120), (520, 150),
                            (545, 230), (520, 280), (420, 290)]), "#b5cf9a", "#8fb070"))
    b.append(round_tree(420, 200, 0.45) + round_tree(490, 180, 0.4) + pine(380, 230, 0.45))
    b.append(mountain(282, 352, 186, 230))
    b.append(pine(210, 352, 0.55) + pine(320, 352, 0.5))
    # region 7, the forest, around and below its plate
    for x, y, s in [(206, 420, 0.5), (222, 532, 0.45), (256, 536, 0.45), (290, 534, 0.45),
                    (316, 514, 0.45), (306, 440, 0.4), (200, 506, 0.42)]:
        b.append(cone_tree(x, y, s))
    # region 5, the bamboo grove
    for x, h, lean in [(322, 110, -4), (340, 130, 2), (358, 118, -2), (376, 134, 3),
                       (394, 112, -3), (350, 96, 5)]:
        b.append(bamboo(x, 406, h, 0.75, lean))
    # region 4, the snowy hamlet: a snow-roofed house and six statues
    b.append(house(456, 360, 0.42, snow=True))
    for i in range(6):
        b.append(jizo(414 + i * 15, 400, 0.5, snow=True))
    b.append(f'<g fill="#ffffff" stroke="#c8d6e4" stroke-width="1">'
             + "".join(f'<circle cx="{x}" cy="{y}" r="2.5"/>'
                       for x, y in [(410, 300), (440, 290), (480, 310), (500, 350), (420, 330),
                                    (470, 285), (395, 360), (505, 300)]) + "</g>\n")
    # region 3: the road, the bridge, the gate and the bowl boat on the river
    b.append(path_band([(710, 218), (650, 262), (600, 300), (556, 318), (530, 350)], width=9))
    b.append(path_band([(530, 350), (560, 400), (566, 470), (560, 530)], width=9))
    b.append(f'<path d="M 540 314 Q 556 304 574 314" fill="none" stroke="#a8703f" stroke-width="6" '
             'stroke-linecap="round"/><path d="M 540 314 Q 556 304 574 314" fill="none" '
             'stroke="#c98f58" stroke-width="3" stroke-linecap="round"/>')
    b.append(gate(534, 410, 0.42))
    b.append(bowl_boat(590, 402, 0.6))
    # region 1: the peach village by the river
    b.append(round_tree(650, 118, 0.5, leaf="#8fbf6a", fruit="#f7a8a8", fruit_edge="#c9686f"))
    b.append(house(700, 212, 0.5))
    b.append(house(760, 118, 0.38))
    b.append(round_tree(880, 250, 0.45, leaf="#8fbf6a", fruit="#f7a8a8", fruit_edge="#c9686f"))
    b.append(round_tree(890, 116, 0.42))
    b.append(peach(586, 180, 0.7))
    b.append(flowers([(640, 250), (662, 232), (830, 220), (736, 260), (870, 80)]))
    # region 2: the seaside, with pines, the beach and the turtle
    b.append(pine(700, 300, 0.5) + pine(740, 336, 0.45))
    b.append(turtle(770, 440, 0.8, rot=-30))
    b.append(waves([(752, 470), (800, 400)], size=10))
    b.append(boat(840, 500, 0.7))
    # region 8: the little island with its pine and shrine gate
    b.append(pine(116, 384, 0.55))
    b.append(torii(150, 416, 0.5))
    # a compass rose and a few gulls on the open sea
    b.append('<g transform="translate(70 96)" stroke="#7a4d2e" stroke-width="2" '
             'stroke-linejoin="round">'
             '<circle r="30" fill="#fbf0d8" opacity="0.85"/>'
             '<path d="M 0 -26 L 7 0 L 0 26 L -7 0 Z" fill="#e98f9c"/>'
             '<path d="M -26 0 L 0 -7 L 26 0 L 0 7 Z" fill="#f4e6c6"/>'
             f'<text y="-34" text-anchor="middle" font-size="14" {FONT} fill="#7a4d2e" '
             'stroke="none">N</text></g>')
    b.append(bird(100, 200) + bird(140, 186, 0.8) + bird(860, 340, 0.8))
    defs, body = framed("".join(b))
    return svg(MAP_W, MAP_H, body, "The whole map of pack 1: an island in the sea with the "
               "eight regions under their name plates.", SEA_DEFS + defs_extra + defs)


# ----------------------------------------------------------------------------------------
# the region maps

def banner(region, lang):
    """The small ribbon with the region's name in the map's top-left corner."""
    name = REGIONS[region][lang]
    color = REGIONS[region][3]
    size = 26
    tw = text_width(name, size)
    w = tw + 64
    x, y, h = 18, 40, 50
    return (f'<g stroke="{OUT}" stroke-width="3" stroke-linejoin="round">'
            f'<path d="M {x} {y + 8} h 22 v {h - 4} h -22 l 10 {f(-(h - 4) / 2)} Z" '
            f'fill="{color}"/>'
            f'<path d="M {f(x + w)} {y + 8} h -22 v {h - 4} h 22 l -10 {f(-(h - 4) / 2)} Z" '
            f'fill="{color}"/>'
            f'<rect x="{x + 12}" y="{y}" width="{f(w - 24)}" height="{h}" rx="10" fill="#fbf3df"/>'
            f'<rect x="{x + 18}" y="{y + 6}" width="{f(w - 36)}" height="{h - 12}" rx="7" '
            'fill="none" '
            f'stroke="{color}" stroke-width="2"/></g>'
            f'<text x="{f(x + w / 2)}" y="{f(y + h / 2 + size * 0.36)}" text-anchor="middle" '
            f'font-size="{size}" {FONT} fill="#6b4a2f">{esc(name)}</text>\n')


def sky(horizon, top="#b9dde6", bottom="#fbf0d8", sid="sky"):
    return (f'<linearGradient id="{sid}" x1="0" y1="0" x2="0" y2="1"><stop offset="0" '
            f'stop-color="{top}"/><stop offset="1" stop-color="{bottom}"/></linearGradient>',
            f'<rect width="{MAP_W}" height="{horizon + 40}" fill="url(#{sid})"/>\n')


def ground(d, fill, edge):
    return (f'<path d="{d}" fill="{fill}" stroke="{edge}" stroke-width="3" '
            'stroke-linejoin="round"/>\n')


def icon_spot(ix, iy, fill="#e9dcae", edge="#c9b77e"):
    """The open patch under a story icon whose top-left corner is at (ix, iy) in the 420 x 248
    map space; the icon covers 72 x 72 pixels from (ix, iy) * 2.25."""
    x, y = ix * 2.25 + 36, iy * 2.25 + 36
    return clearing(x, y + 26, 116, 52, fill, edge)


def region_1():
    d, s = sky(120)
    b = [s, cloud_puff(150, 70, 0.7), cloud_puff(760, 56, 0.6)]
    b.append(mountain(250, 160, 380, 110, cap=False, c1="#a9c3c4", c2="#c9dacf"))
    b.append(ground("M 0 150 C 200 120 420 130 600 150 C 760 166 860 140 945 130 V 558 H 0 Z",
                    "#c6dc98", "#86ab62"))
    b.append(ground("M 0 300 C 220 280 420 330 620 320 C 780 312 880 290 945 300 V 558 H 0 Z",
                    "#b3d388", "#8fb070"))
    # the river runs down the left side, with the big peach floating on it
    b.append(river_band([(120, 140), (150, 230), (120, 330), (170, 440), (140, 570)], width=70))
    b.append(peach(150, 400, 1.4))
    b.append(waves([(122, 430), (160, 436)], size=10))
    # the path from the river past the two story spots to the house
    b.append(path_band([(200, 520), (300, 440), (373, 330), (480, 360), (600, 420), (688, 420),
                        (760, 320), (790, 260)], width=22))
    b.append(path_band([(0, 500), (60, 505), (110, 506)], width=22))
    b.append(f'<g stroke="{OUT}" stroke-width="3" stroke-linejoin="round" stroke-linecap="round">'
             '<path d="M 96 512 Q 150 482 210 510 L 208 524 Q 150 498 98 526 Z" fill="#c98f58"/>'
             '<path d="M 112 510 V 522 M 136 500 V 512 M 162 498 V 510 M 188 504 V 516" '
             'fill="none" '
             'stroke-width="2"/>'
             '<path d="M 100 496 Q 152 468 206 494" fill="none" stroke="#a8703f" '
             'stroke-width="3.5"/>'
             '<path d="M 112 504 V 490 M 152 488 V 478 M 194 500 V 488" fill="none" '
             'stroke-width="2.5"/>'
             '</g>')
    b.append(icon_spot(150, 110) + icon_spot(290, 150))
    # grandfather's and grandmother's house, and the peach trees
    b.append(house(790, 262, 1.0))
    b.append(house(640, 220, 0.55))
    b.append(round_tree(540, 250, 1.0, leaf="#8fbf6a", fruit="#f7a8a8", fruit_edge="#c9686f"))
    b.append(round_tree(880, 470, 1.1, leaf="#8fbf6a", fruit="#f7a8a8", fruit_edge="#c9686f"))
    b.append(round_tree(470, 520, 0.9, leaf="#8fbf6a", fruit="#f7a8a8", fruit_edge="#c9686f"))
    b.append(round_tree(300, 200, 0.8))
    b.append(round_tree(920, 230, 0.7))
    b.append(flowers([(250, 300), (460, 300), (560, 380), (840, 360), (620, 500), (330, 500),
                      (720, 520), (280, 380)]))
    b.append(grass_tufts([(240, 340), (520, 460), (800, 400), (400, 540), (900, 540), (600, 300)]))
    b.append(bird(400, 60) + bird(440, 46, 0.8))
    return d, "".join(b)


def region_2():
    d, s = sky(160, sid="sky2")
    b = [s, cloud_puff(600, 60, 0.8), cloud_puff(180, 90, 0.5)]
    b.append('<linearGradient id="sea2" x1="0" y1="0" x2="0" y2="1"><stop offset="0" '
             'stop-color="#9fd0da"/><stop offset="1" stop-color="#7fbfcf"/></linearGradient>')
    b.append(ground("M 0 160 H 945 V 558 H 0 Z", "url(#sea2)", "#76aebb"))
    b.append(waves([(560, 200), (700, 230), (840, 190), (620, 280), (780, 320), (880, 400),
                    (700, 480), (860, 520), (420, 190), (300, 210)]))
    # the beach, from the pines on the left round to the front
    b.append(ground("M 0 190 C 120 200 240 230 330 250 C 470 280 560 340 640 400 C 720 460 780 500 "
                    "820 558 H 0 Z", "#f3e2b5", "#c9ad78"))
    b.append(f'<path d="M 330 252 C 470 282 560 342 640 402 C 720 462 780 502 820 558" fill="none" '
             'stroke="#ffffff" stroke-width="6" stroke-linecap="round" opacity="0.8" '
             'stroke-dasharray="40 16"/>')
    b.append(ground("M 0 180 C 80 176 160 190 230 220 C 170 260 90 280 0 290 Z", "#b9d68e",
                    "#8fb070"))
    b.append(pine(60, 260, 1.2) + pine(160, 240, 1.0) + pine(110, 330, 0.9))
    # Urashima Taro's turtle on the sand, and the boat pulled up the beach
    b.append(turtle(600, 470, 1.5, rot=20))
    b.append(boat(250, 430, 1.2))
    b.append(icon_spot(180, 120, "#f8ecc8", "#d8c08c"))
    b.append(crab(150, 500, 1.2) + shell(360, 520) + shell(520, 540, 0.9) + shell(90, 420))
    b.append(f'<g transform="translate(830 160)"><path d="M -40 0 Q -30 -30 0 -34 Q 30 -30 40 0" '
             f'fill="#ffd98f" stroke="#f1b866" stroke-width="3"/></g>')
    b.append(bird(500, 80) + bird(540, 66, 0.8) + bird(700, 110, 0.7))
    return d, "".join(b)


def region_3():
    d, s = sky(130, sid="sky3")
    b = [s, cloud_puff(380, 60, 0.6)]
    b.append(mountain(150, 160, 300, 90, cap=False, c1="#a9c3c4", c2="#c9dacf"))
    b.append(ground("M 0 150 C 300 130 600 150 945 140 V 558 H 0 Z", "#c6dc98", "#86ab62"))
    # the capital behind its gate: roofs and a pagoda on the right
    for x, y in [(690, 170), (760, 160), (840, 175), (900, 165), (620, 185)]:
        b.append(f'<g transform="translate({x} {y})" stroke="{OUT}" stroke-width="2.5" '
                 'stroke-linejoin="round"><rect x="-26" y="-10" width="52" height="26" '
                 'fill="#f4e6c6"/>'
                 '<path d="M -38 -6 Q 0 -16 38 -6 L 24 -28 H -24 Z" fill="#6d7d8c"/></g>')
    b.append(f'<g transform="translate(880 150)" stroke="{OUT}" stroke-width="2.5" '
             'stroke-linejoin="round">'
             '<rect x="-14" y="-100" width="28" height="100" fill="#e87a55"/>'
             + "".join(f'<path d="M -36 {-y} Q 0 {-y - 8} 36 {-y} L 22 {-y - 18} H -22 Z" '
                       'fill="#6d7d8c"/>'
                       for y in (0, 30, 60, 90)) + '<path d="M 0 -108 V -130" '
                                                   'stroke-width="3"/></g>')
    b.append(gate(760, 280, 1.0))
    # the river, wide and slow, from the left to the front
    b.append(river_band([(-20, 330), (200, 380), (420, 440), (640, 450), (980, 420)], width=90))
    b.append(bowl_boat(330, 418, 1.6))
    b.append(waves([(380, 450), (560, 470), (760, 440)], size=12))
    # the road along the river to the gate
    b.append(path_band([(0, 270), (200, 280), (486, 300), (650, 290), (760, 280)], width=30))
    b.append(icon_spot(200, 100))
    b.append(pine(120, 250, 0.9) + pine(330, 240, 0.7) + round_tree(560, 230, 0.8))
    b.append(ground("M 0 520 C 200 490 500 520 945 500 V 558 H 0 Z", "#b3d388", "#8fb070"))
    b.append(flowers([(100, 540), (300, 530), (600, 540), (820, 530)]))
    b.append(grass_tufts([(60, 320), (250, 330), (620, 330), (880, 320)]))
    return d, "".join(b)


def region_4():
    d, s = sky(130, top="#c9d6e4", bottom="#eef2f6", sid="sky4")
    b = [s]
    b.append(mountain(700, 170, 420, 130, cap=False, c1="#b9c9d9", c2="#dde6ef", edge="#9fb3c8"))
    b.append(ground("M 0 150 C 300 130 600 160 945 140 V 558 H 0 Z", "#f5f8fb", "#b9c9d9"))
    b.append(ground("M 0 400 C 300 380 600 420 945 390 V 558 H 0 Z", "#eef3f8", "#c8d6e4"))
    # the old couple's house under snow, and snowy pines
    b.append(house(180, 290, 1.0, snow=True))
    b.append(pine(60, 300, 1.0, snow=True) + pine(330, 230, 0.7, snow=True)
             + pine(900, 280, 1.0, snow=True) + pine(860, 500, 0.9, snow=True))
    # the six statues in a row, each with its straw hat
    for i in range(6):
        b.append(jizo(556 + i * 58, 336, 1.35, snow=True))
    # footprints along the path to the statues
    b.append(path_band([(150, 540), (260, 420), (418, 360), (540, 350), (800, 340)], width=30,
                       fill="#e3ebf3", edge="#c8d6e4"))
    b.append(icon_spot(170, 120, "#e3ebf3", "#b9c9d9"))
    b.append('<g fill="#b9c9d9">' + "".join(
        f'<ellipse cx="{x}" cy="{y}" rx="4" ry="6" transform="rotate(40 {x} {y})"/>'
        for x, y in [(170, 520), (190, 500), (206, 478), (226, 458), (244, 436)]) + "</g>")
    # falling snow
    b.append('<g fill="#ffffff" stroke="#b9c9d9" stroke-width="1">' + "".join(
        f'<circle cx="{(37 * i * 7) % 945}" cy="{(53 * i * 11) % 540 + 10}" r="{3 + i % 3}"/>'
        for i in range(1, 46)) + "</g>\n")
    return d, "".join(b)


def region_5():
    d, s = sky(110, top="#cfe6c4", bottom="#f3f1d6", sid="sky5")
    b = [s]
    b.append(ground("M 0 120 H 945 V 558 H 0 Z", "#c6dc98", "#86ab62"))
    b.append(path_band([(470, 560), (440, 440), (480, 330), (470, 200), (480, 120)], width=60))
    for x, h, lean in [(40, 420, -2), (90, 470, 1), (150, 400, 3), (200, 450, -3), (250, 380, 2),
                       (320, 440, -1), (690, 430, 2), (740, 470, -2), (800, 410, 1), (860, 460, -3),
                       (910, 400, 2), (630, 380, -2)]:
        b.append(bamboo(x, 558, h, 1.0, lean))
    b.append(bamboo(760, 330, 200, 1.0, 2, glow=True))
    for x, h in [(120, 300), (260, 330), (360, 280), (590, 320), (830, 300)]:
        b.append(bamboo(x, 400, h, 0.7))
    b.append(star(760, 250, 10, "#fff7c2", "#e8c75a") + star(740, 224, 6, "#fff7c2", "#e8c75a"))
    b.append(grass_tufts([(400, 500), (560, 520), (380, 300), (560, 260)]))
    b.append(rabbit(560, 480, 1.2))
    return d, "".join(b)


def region_6():
    d, s = sky(120, sid="sky6")
    b = [s, cloud_puff(150, 80, 0.6), cloud_puff(760, 60, 0.7)]
    b.append(mountain(480, 330, 760, 300, cap=True))
    b.append(mountain(150, 330, 360, 160, cap=False, c1="#a9c3c4", c2="#c9dacf"))
    b.append(mountain(820, 330, 340, 140, cap=False, c1="#a9c3c4", c2="#c9dacf"))
    b.append(ground("M 0 320 C 300 300 600 330 945 310 V 558 H 0 Z", "#c6dc98", "#86ab62"))
    b.append(path_band([(470, 560), (420, 450), (520, 380), (470, 320), (520, 250), (490, 150)],
                       width=24))
    b.append(pine(120, 380, 1.1) + pine(220, 360, 0.8) + pine(780, 380, 1.0) + pine(880, 420, 1.2)
             + pine(320, 520, 0.9))
    b.append(rock(640, 420) + rock(300, 420, 1.2) + rock(700, 520, 0.8))
    b.append(torii(496, 350, 0.8) + rabbit(780, 540, 1.1))
    b.append(round_tree(330, 300, 0.6) + round_tree(640, 290, 0.55))
    b.append(flowers([(380, 500), (620, 480), (560, 540), (180, 480)]))
    b.append(bird(600, 100) + bird(640, 86, 0.8))
    return d, "".join(b)


def region_7():
    d, s = sky(100, top="#cfe6c4", bottom="#eef0d4", sid="sky7")
    b = [s]
    b.append(ground("M 0 110 H 945 V 558 H 0 Z", "#a9cd82", "#7fa860"))
    for i in range(14):
        b.append(cone_tree(30 + i * 68, 170 + (i % 3) * 8, 1.2 + (i % 2) * 0.2, "#6fa25f"))
    b.append(path_band([(460, 560), (430, 430), (480, 320), (460, 200)], width=60))
    for x, y, s in [(60, 330, 1.6), (150, 420, 1.8), (60, 540, 1.7), (250, 300, 1.3),
                    (250, 540, 1.4), (700, 300, 1.3), (800, 380, 1.8), (900, 300, 1.5),
                    (880, 540, 1.8), (700, 540, 1.4)]:
        b.append(cone_tree(x, y, s))
    b.append(round_tree(160, 250, 1.0) + round_tree(760, 220, 1.0))
    b.append(mushroom(340, 470, 1.3) + mushroom(360, 480) + mushroom(600, 430, 1.2)
             + mushroom(620, 500))
    b.append(rabbit(620, 380, 1.1))
    b.append(flowers([(330, 380), (580, 520), (380, 540)], petal="#f7e39a"))
    return d, "".join(b)


def region_8():
    b = ['<linearGradient id="sea8" x1="0" y1="0" x2="0" y2="1"><stop offset="0" '
         'stop-color="#b9dde6"/><stop offset="1" stop-color="#8fc7d4"/></linearGradient>',
         f'<rect width="{MAP_W}" height="{MAP_H}" fill="url(#sea8)"/>']
    b.append(waves([(60, 120), (160, 200), (80, 300), (140, 460), (820, 140), (880, 260),
                    (800, 470), (700, 100), (260, 90), (520, 60), (900, 380), (60, 520)]))
    isle = smooth([(180, 300), (300, 190), (480, 160), (660, 190), (780, 290), (760, 420),
                   (620, 500), (400, 510), (220, 450)])
    b.append(f'<path d="{isle}" fill="#d6eeea" stroke="#d6eeea" stroke-width="34" opacity="0.8"/>')
    b.append(ground(isle, "#f3e2b5", "#c9ad78"))
    b.append(ground(smooth([(300, 280), (420, 210), (560, 205), (660, 250), (640, 330), (480, 330),
                            (340, 330)]), "#b9d68e", "#8fb070"))
    b.append(pine(400, 280, 1.3) + pine(600, 270, 1.0) + round_tree(500, 250, 0.8))
    b.append(torii(700, 360, 1.2))
    b.append(boat(240, 520, 1.1) + boat(820, 520, 0.8))
    b.append(crab(360, 470) + shell(560, 470) + shell(300, 420, 0.8))
    b.append(cloud_puff(120, 60, 0.6) + cloud_puff(760, 50, 0.5))
    b.append(bird(600, 120) + bird(640, 104, 0.8))
    return "", "".join(b)


REGION_DRAW = {1: region_1, 2: region_2, 3: region_3, 4: region_4, 5: region_5, 6: region_6,
               7: region_7, 8: region_8}
REGION_WHAT = {
    1: "the peach village by the river: the big peach floating down, the old couple's house, "
       "peach trees, a path past two story spots",
    2: "the seaside: the beach, the sea, the turtle, a boat, pines",
    3: "the river road to the capital: the wide river with the bowl boat, the road to the "
       "town gate, the capital's roofs",
    4: "the snowy hamlet: snow, the old couple's house, six stone statues in straw hats",
    5: "the bamboo grove: tall bamboo on both sides of a path, one shining stalk",
    6: "the mountain: a big snow-capped mountain, a path up through a shrine gate, pines, "
       "rocks and a rabbit",
    7: "the forest: dark trees round a clearing, mushrooms, a rabbit",
    8: "the little island: a sandy island in the sea with pines and a shrine gate",
}


def region_map(region, lang):
    defs, body = REGION_DRAW[region]()
    # the scene's own gradients go into defs; the banner is drawn over the scene
    fdefs, fbody = framed(body + banner(region, lang))
    return svg(MAP_W, MAP_H, fbody,
               f"Region {region} of pack 1, seen closer: {REGION_WHAT[region]}. The name banner "
               "sits in the top-left corner.", defs + fdefs)


# ----------------------------------------------------------------------------------------
# the screen around the map

def bg_map():
    b = ['<rect width="1280" height="720" fill="url(#bgsky)"/>']
    b.append(waves([(60, 200), (100, 320), (40, 440), (90, 560), (1180, 220), (1210, 360),
                    (1160, 470), (1200, 580), (640, 660), (300, 680), (960, 680), (40, 660),
                    (1220, 660)], opacity=0.55, size=18))
    b.append(cloud_puff(40, 150, 0.55) + cloud_puff(1170, 150, 0.5))
    b.append(grain(1280, 720, 0.5))
    return svg(1280, 720, "".join(b), "The paper behind the map screen: a soft sky fading into "
               "the sea, with a few waves and clouds at the sides where the map does not cover it.",
               '<linearGradient id="bgsky" x1="0" y1="0" x2="0" y2="1"><stop offset="0" '
               'stop-color="#cfe7ea"/><stop offset="0.35" stop-color="#bfe2e6"/><stop offset="1" '
               'stop-color="#9fd0da"/></linearGradient>')


BAR_DEFS = """<linearGradient id="board" x1="0" y1="0" x2="0" y2="1">
  <stop offset="0" stop-color="#e2b57d"/><stop offset="1" stop-color="#c48b52"/></linearGradient>
<linearGradient id="rail" x1="0" y1="0" x2="0" y2="1">
  <stop offset="0" stop-color="#b9764a"/><stop offset="1" stop-color="#8f5532"/></linearGradient>
<linearGradient id="tray" x1="0" y1="0" x2="0" y2="1">
  <stop offset="0" stop-color="#a86d3f" stop-opacity="0.45"/>
  <stop offset="1" stop-color="#c99360" stop-opacity="0.15"/></linearGradient>
<g id="blossom"><g fill="#f7b9c4" stroke="#c77d8c" stroke-width="1.5">
  <circle cx="0" cy="-5.2" r="4.6"/><circle cx="4.9" cy="-1.6" r="4.6"/>
  <circle cx="3" cy="4.2" r="4.6"/>
  <circle cx="-3" cy="4.2" r="4.6"/><circle cx="-4.9" cy="-1.6" r="4.6"/></g>
  <circle cx="0" cy="0" r="3" fill="#fbe6a2" stroke="#d7a94e" stroke-width="1"/></g>
"""


def tray(x, y, w, h):
    return (f'<rect x="{x - 6}" y="{y - 5}" width="{w + 12}" height="{h + 4}" rx="20" '
            'fill="url(#tray)" stroke="#9a6238" stroke-width="2" stroke-opacity="0.45"/>')


TITLES = ("おはなしの ちず", "お話の地図", "Story Map")


def menubar_story(lang):
    title = TITLES[lang]
    size = 40
    tw = text_width(title, size)
    pw = tw + 120
    b = ['<rect width="1280" height="110" fill="url(#board)"/>',
         '<rect width="1280" height="110" filter="url(#woodgrain)" opacity="0.55"/>',
         '<g fill="none" stroke="#a8703f" stroke-width="2" stroke-linecap="round" opacity="0.3">'
         '<path d="M 0 30 C 200 24 380 36 640 29 S 1060 24 1280 31"/>'
         '<path d="M 0 62 C 240 68 470 56 700 64 S 1100 70 1280 60"/></g>',
         # trays under the back button and the point counter
         tray(25, 11, 207, 59), tray(1048, 11, 207, 59),
         # the rail along the bottom edge, facing the map
         '<rect x="0" y="88" width="1280" height="22" fill="url(#rail)"/>',
         '<path d="M 0 90 H 1280" stroke="#e9b98a" stroke-width="2" opacity="0.75"/>',
         '<path d="M 0 88 H 1280" stroke="#6b4a2f" stroke-width="2.5"/>',
         '<path d="M 0 108.5 H 1280" stroke="#6b4a2f" stroke-width="3"/>',
         '<path d="M 40 99 H 1240" fill="none" stroke="#dca56e" stroke-width="1.5" '
         'stroke-dasharray="8 7" stroke-linecap="round" opacity="0.7"/>',
         # the title on a parchment plaque in the middle
         f'<rect x="{f(640 - pw / 2)}" y="12" width="{f(pw)}" height="66" rx="18" fill="#5b3a1e" '
         'opacity="0.25" transform="translate(0 4)"/>',
         f'<rect x="{f(640 - pw / 2)}" y="12" width="{f(pw)}" height="66" rx="18" fill="#fbf3df" '
         f'stroke="{OUT}" stroke-width="3"/>',
         f'<rect x="{f(640 - pw / 2 + 7)}" y="19" width="{f(pw - 14)}" height="52" rx="13" '
         'fill="none" stroke="#e9b98a" stroke-width="2"/>',
         f'<use href="#blossom" transform="translate({f(640 - pw / 2 + 30)} 45)"/>',
         f'<use href="#blossom" transform="translate({f(640 + pw / 2 - 30)} 45) rotate(30)"/>',
         f'<text x="640" y="{f(45 + size * 0.36)}" text-anchor="middle" font-size="{size}" {FONT} '
         f'fill="#6b4a2f">{esc(title)}</text>',
         '<use href="#blossom" transform="translate(300 99) rotate(12)"/>',
         '<use href="#blossom" transform="translate(980 99) rotate(40)"/>']
    return svg(1280, 110, "\n".join(b) + "\n",
               "The map screen's top bar (1280 x 110): a wooden board with the screen's title on "
               "a plaque in the middle; the back button (25-232, 11-70) and the point counter "
               "(1048-1255, 11-70) sit in its trays; the rail along the bottom edge meets the map.",
               BAR_DEFS)


def menubar_btm():
    b = ['<rect width="1280" height="81" fill="url(#board)"/>',
         '<rect width="1280" height="81" filter="url(#woodgrain)" opacity="0.55"/>',
         '<g fill="none" stroke="#a8703f" stroke-width="2" stroke-linecap="round" opacity="0.3">'
         '<path d="M 0 40 C 200 34 380 46 640 39 S 1060 34 1280 41"/>'
         '<path d="M 0 70 C 240 76 470 64 700 72 S 1100 78 1280 68"/></g>',
         # trays under settings, help and stickers (their tops at y 651 on the screen)
         tray(25, 12, 102, 59), tray(130, 12, 102, 59), tray(1048, 12, 207, 59),
         '<rect x="0" y="0" width="1280" height="8" fill="url(#rail)"/>',
         '<path d="M 0 8 H 1280" stroke="#6b4a2f" stroke-width="2.5"/>',
         '<rect x="0" y="9" width="1280" height="3" fill="#5b3a1e" opacity="0.2"/>',
         '<use href="#blossom" transform="translate(480 42) rotate(12)"/>',
         '<use href="#blossom" transform="translate(640 42) rotate(30)"/>',
         '<use href="#blossom" transform="translate(800 42) rotate(50)"/>']
    return svg(1280, 81, "\n".join(b) + "\n",
               "The map screen's bottom bar (1280 x 81): a wooden board whose trays hold the "
               "settings (25-127), help (130-232) and sticker (1048-1255) buttons.", BAR_DEFS)


def map_icon():
    b = ['<ellipse cx="36" cy="62" rx="30" ry="7" fill="#5b3a1e" opacity="0.22"/>',
         # the open book: two pages on a red cover
         f'<path d="M 5 22 Q 20 16 36 22 Q 52 16 67 22 L 67 60 Q 52 55 36 61 Q 20 55 5 60 Z" '
         f'fill="#e0574f" stroke="{OUT}" stroke-width="3" stroke-linejoin="round"/>',
         f'<path d="M 9 20 Q 22 14 36 20 V 56 Q 22 50 9 55 Z" fill="#fffaf0" stroke="{OUT}" '
         'stroke-width="2.5" stroke-linejoin="round"/>',
         f'<path d="M 63 20 Q 50 14 36 20 V 56 Q 50 50 63 55 Z" fill="#fffaf0" stroke="{OUT}" '
         'stroke-width="2.5" stroke-linejoin="round"/>',
         '<g stroke="#c9b08a" stroke-width="2" stroke-linecap="round">'
         '<path d="M 14 30 Q 22 27 31 30 M 14 37 Q 22 34 31 37 M 14 44 Q 22 41 31 44"/>'
         '<path d="M 41 30 Q 50 27 58 30 M 41 37 Q 50 34 58 37 M 41 44 Q 50 41 58 44"/></g>',
         star(36, 14, 13, "#ffd66e", "#c98a22", 2.5),
         '<circle cx="32" cy="10" r="2.5" fill="#ffffff" opacity="0.8"/>',
         star(60, 8, 4.5, "#fff2b0", "#d7a94e", 1.5),
         star(12, 10, 3.5, "#fff2b0", "#d7a94e", 1.5)]
    return svg(72, 72, "\n".join(b) + "\n", "A story icon on the map (72 x 72): an open picture "
               "book with a shining star over it; transparent around it.")


def change_cloud():
    """The cloud bank: it covers everything above and right of the screen's falling diagonal
    (top left to bottom right) plus a fluffy margin. Its copy turned by 180 degrees covers the
    rest, so both together at the screen's centre leave no gap; at rest (one screen up and
    right, or down and left, of the centre) none of it reaches the screen, because its lower
    left corner is clear."""
    W, H = 1400, 800
    cx, cy = W / 2, H / 2
    # the unit normal of the diagonal through the centre, pointing up and to the right
    nx, ny = 720 / math.hypot(1280, 720), -1280 / math.hypot(1280, 720)
    tx, ty = 1280 / math.hypot(1280, 720), 720 / math.hypot(1280, 720)
    edge = -110.0   # the solid body reaches this far past the diagonal

    def at(t, dist):
        return (cx + tx * t + nx * dist, cy + ty * t + ny * dist)

    # solid body: the half plane beyond the edge line, cut to the picture
    p1, p2 = at(-900, edge), at(900, edge)
    far1, far2 = at(900, 1400), at(-900, 1400)
    body = (f"M {f(p1[0])} {f(p1[1])} L {f(p2[0])} {f(p2[1])} L {f(far1[0])} {f(far1[1])} "
            f"L {f(far2[0])} {f(far2[1])} Z")
    puffs = []
    rng = [0.0, 0.37, 0.71, 0.13, 0.52, 0.88, 0.29, 0.64, 0.05, 0.93, 0.44, 0.77, 0.21, 0.58]
    t = -860.0
    i = 0
    while t < 860:
        r = 62 + 30 * rng[i % len(rng)]
        px, py = at(t, edge - 8 + 10 * rng[(i + 3) % len(rng)])
        puffs.append((px, py, r))
        t += r * 1.15
        i += 1
    inner = []
    for k, (t, dist) in enumerate([(-500, 120), (-200, 160), (120, 110), (420, 150), (-650, 260),
                                   (-300, 330), (60, 300), (380, 320), (650, 240), (-100, 470),
                                   (250, 500), (600, 430), (-450, 520)]):
        x, y = at(t, dist)
        inner.append((x, y, 95 + 30 * rng[k % len(rng)]))
    circles = "".join(f'<circle cx="{f(x)}" cy="{f(y)}" r="{f(r)}"/>' for x, y, r in puffs)
    shade = "".join(f'<circle cx="{f(x + 6)}" cy="{f(y + 10)}" r="{f(r)}"/>' for x, y, r in puffs)
    def billow_shape(x, y, r, dx=0.0, dy=0.0):
        # a billow of round puffs with no flat side, so that it reads as a cloud either way
        # up (the second bank is this picture turned over)
        x, y = x + dx, y + dy
        parts = [(-0.8, 0.0, 0.48), (-0.3, -0.18, 0.62), (0.4, -0.1, 0.58), (0.95, 0.05, 0.42),
                 (0.1, 0.22, 0.52), (-0.45, 0.2, 0.4)]
        return "".join(f'<circle cx="{f(x + px * r)}" cy="{f(y + py * r)}" r="{f(pr * r)}"/>'
                       for px, py, pr in parts)
    billow_shade = "".join(billow_shape(x, y, r, 6, 9) for x, y, r in inner)
    billow = "".join(billow_shape(x, y, r) for x, y, r in inner)
    defs = ('<filter id="fluff" x="-0.1" y="-0.1" width="1.2" height="1.2">'
            '<feGaussianBlur stdDeviation="5"/></filter>'
            '<filter id="puff" x="-0.1" y="-0.1" width="1.2" height="1.2">'
            '<feGaussianBlur stdDeviation="2"/></filter>'
            '<linearGradient id="cream" x1="1" y1="0" x2="0" y2="1"><stop offset="0" '
            'stop-color="#ffffff"/><stop offset="1" stop-color="#fff6e4"/></linearGradient>'
            f'<clipPath id="pic"><rect width="{W}" height="{H}"/></clipPath>')
    b = [f'<g clip-path="url(#pic)">',
         # a soft warm halo outside the puffs: the edge fades rather than stops
         f'<g fill="#f3e6cf" opacity="0.8" filter="url(#fluff)"><path d="{body}"/>{shade}</g>',
         f'<g fill="url(#cream)"><path d="{body}"/>{circles}</g>',
         # the shading of the puffs' lower rims and of the bank's inner billows
         f'<g fill="#f1e3c8" opacity="0.55" filter="url(#fluff)">{billow_shade}</g>',
         f'<g fill="#fffdf7" filter="url(#puff)">{billow}</g>',
         f'<g fill="#ffffff" opacity="0.7">' + "".join(
             f'<circle cx="{f(x - r * 0.3)}" cy="{f(y - r * 0.35)}" r="{f(r * 0.3)}"/>'
             for x, y, r in puffs[::2]) + "</g>",
         "</g>"]
    return svg(W, H, "\n".join(b) + "\n",
               "The cloud bank that closes over the map screen (1400 x 800, placed at its "
               "centre): solid cream above and right of the screen's falling diagonal, with a "
               "fluffy edge facing down and left; the lower left is clear. Its copy turned by "
               "180 degrees closes from the other side.", defs)


def gear(cx, cy, r_out, r_in, teeth=8):
    pts = []
    for i in range(teeth * 4):
        a = 2 * math.pi * i / (teeth * 4) - math.pi / 2
        r = r_out if (i % 4) in (1, 2) else r_in
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return "M " + " L ".join(f"{f(x)} {f(y)}" for x, y in pts) + " Z"


def icon_button(kind, pressed):
    """The settings and help buttons: the candy buttons' look with a picture instead of words."""
    W, H = 102, 59
    color = "#9bb8c9" if kind == "setting" else "#8cc084"
    top = 8 if pressed else 3

    def shade(c, k):
        r, g, bl = (int(c[i:i + 2], 16) for i in (1, 3, 5))
        return "#%02x%02x%02x" % (int(r * (1 - k)), int(g * (1 - k)), int(bl * (1 - k)))

    def tint(c, k):
        r, g, bl = (int(c[i:i + 2], 16) for i in (1, 3, 5))
        return "#%02x%02x%02x" % (int(r + (255 - r) * k), int(g + (255 - g) * k),
                                  int(bl + (255 - bl) * k))

    defs = (f'<linearGradient id="body" x1="0" y1="0" x2="0" y2="1">'
            f'<stop offset="0" stop-color="{tint(color, 0.05 if pressed else 0.3)}"/>'
            f'<stop offset="0.6" stop-color="{shade(color, 0.08 if pressed else 0)}"/>'
            '<stop offset="1" '
            f'stop-color="{shade(color, 0.25 if pressed else 0.14)}"/></linearGradient>')
    hh = H - 14
    b = [f'<rect x="7" y="{11 if pressed else 12}" width="{W - 14}" height="{hh}" rx="{hh / 2}" '
         f'fill="#5b3a1e" opacity="{0.16 if pressed else 0.24}"/>',
         f'<rect x="5" y="{top}" width="{W - 10}" height="{hh}" rx="{hh / 2}" fill="url(#body)" '
         f'stroke="{shade(color, 0.38)}" stroke-width="3"/>',
         f'<rect x="{f(5 + hh * 0.32)}" y="{f(top + hh * 0.07)}" width="{f(W - 10 - hh * 0.64)}" '
         f'height="{f(hh * 0.22)}" rx="{f(hh * 0.11)}" fill="#ffffff" '
         f'opacity="{0.26 if pressed else 0.4}"/>',
         f'<circle cx="{f(5 + hh * 0.24)}" cy="{f(top + hh * 0.26)}" r="{f(hh * 0.055)}" '
         'fill="#ffffff" opacity="0.75"/>']
    cx, cy = W / 2, top + hh / 2
    dark = shade(color, 0.4)
    if kind == "setting":
        g = gear(cx, cy, 17, 12.5)
        b.append(f'<path d="{g}" fill="none" stroke="{dark}" stroke-width="5" '
                 'stroke-linejoin="round"/>')
        b.append(f'<path d="{g}" fill="#ffffff" stroke="#ffffff" stroke-width="1" '
                 'stroke-linejoin="round"/>')
        b.append(f'<circle cx="{f(cx)}" cy="{f(cy)}" r="5.5" fill="{shade(color, 0.05)}" '
                 f'stroke="{dark}" stroke-width="2.5"/>')
    else:
        q = (f'<text x="{f(cx)}" y="{f(cy + 30 * 0.36)}" text-anchor="middle" font-size="32" '
             f'{FONT} '
             '{extra}>?</text>')
        b.append(q.replace("{extra}", f'fill="none" stroke="{dark}" stroke-width="5" '
                                      'stroke-linejoin="round"'))
        b.append(q.replace("{extra}", 'fill="#ffffff"'))
    what = "a white gear" if kind == "setting" else "a white question mark"
    state = "pressed: pushed down onto its shadow" if pressed else "normal"
    return svg(W, H, "\n".join(b) + "\n", f"The map screen's {kind} button (102 x 59), {state}: "
               f"a round candy button with {what}; the same in every language.", defs)


# ----------------------------------------------------------------------------------------

def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--out", default=DEFAULT_OUT)
    args = parser.parse_args(argv)
    files = {"bg_map.svg": bg_map(), "menubar_btm.svg": menubar_btm(), "map_01.svg": whole_map(),
             "map_icon_1.svg": map_icon(), "change_cloud.svg": change_cloud()}
    for suffix, lang in LANGS:
        files[f"menubar_story{suffix}.svg"] = menubar_story(lang)
        for region in REGIONS:
            files[f"map_01_region_{region:02d}{suffix}.svg"] = region_map(region, lang)
    for kind in ("setting", "help"):
        for pressed in (0, 1):
            files[f"bt_menu_{kind}_{pressed}.svg"] = icon_button(kind, pressed)
    os.makedirs(args.out, exist_ok=True)
    for name, content in sorted(files.items()):
        path = os.path.join(args.out, name)
        old = None
        if os.path.exists(path):
            with open(path, encoding="utf-8") as fh:
                old = fh.read()
        if old != content:
            with open(path, "w", encoding="utf-8") as fh:
                fh.write(content)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
