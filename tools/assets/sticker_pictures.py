#!/usr/bin/env python3
"""Writes the drawings of the sticker and point screens into assets/images/.

The sticker list, the purchase window and the bonus banners share their pieces with the
map screen's drawings (the wooden board, the parchment, the blossoms, the paper grain) and
several come in three languages, so they are composed here, on map_pictures.py's pieces.
The SVGs this writes are ordinary drawings of the asset build: run this again after
changing it and commit its output together with it.

  sticker_pictures.py [--out DIR]     (default: the assets/images directory of this tree)

Pictures (sizes in design pixels, as the screens place them at resolution class 6):
  menubar_seal(_kn,_en)   1280 x 81   the sticker list's bar: trays for close and points
  frame_seal_base          240 x 270  a cell of the list: the price band, the sticker's
                                      spot, the band that says how many are free
  bt_point_2(_kn,_en)      207 x 59   the point counter's plate (the balance is drawn on it)
  frame_window             450 x 495  the purchase window
  seal_count_base          134 x 34   the quantity's field in the purchase window
  bonus_login/invite/read  694 x 108  the bonus banners' ribbons, by kind
         (_kn,_en)
  bonus_main(_kn,_en)      694 x 358  the banner's main picture: a treasure of coins
  bt_seal_up_0/1            38 x 38   the purchase window's plus (normal, pressed)
  bt_seal_down_0/1          38 x 38   and minus: round candy buttons with a white sign

Only the standard library is used.
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import map_pictures as mp  # noqa: E402

OUT = mp.OUT
FONT = mp.FONT
f = mp.f
esc = mp.esc
LANGS = mp.LANGS
DEFAULT_OUT = mp.DEFAULT_OUT

BLOSSOM = """<g id="blossom"><g fill="#f7b9c4" stroke="#c77d8c" stroke-width="1.5">
  <circle cx="0" cy="-5.2" r="4.6"/><circle cx="4.9" cy="-1.6" r="4.6"/>
  <circle cx="3" cy="4.2" r="4.6"/>
  <circle cx="-3" cy="4.2" r="4.6"/><circle cx="-4.9" cy="-1.6" r="4.6"/></g>
  <circle cx="0" cy="0" r="3" fill="#fbe6a2" stroke="#d7a94e" stroke-width="1"/></g>
"""
SHEET_DEFS = """<linearGradient id="board" x1="0" y1="0" x2="0" y2="1">
  <stop offset="0" stop-color="#dcab70"/><stop offset="1" stop-color="#c48b52"/></linearGradient>
<linearGradient id="parchment" x1="0" y1="0" x2="0" y2="1">
  <stop offset="0" stop-color="#fff9ea"/><stop offset="1" stop-color="#f8e9c9"/></linearGradient>
<linearGradient id="gold" x1="0" y1="0" x2="0" y2="1">
  <stop offset="0" stop-color="#ffe58a"/><stop offset="1" stop-color="#e8a93a"/></linearGradient>
<linearGradient id="darkwood" x1="0" y1="0" x2="0" y2="1">
  <stop offset="0" stop-color="#8a5a36"/><stop offset="1" stop-color="#6b4226"/></linearGradient>
""" + BLOSSOM


def svg(w, h, body, comment, defs=""):
    return (f'<?xml version="1.0" encoding="UTF-8"?>\n'
            f"<!-- {comment}\n     Written by tools/assets/sticker_pictures.py: edit that, not "
            "this. -->\n"
            f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" '
            f'viewBox="0 0 {w} {h}">\n<defs>\n{mp.PAPER_FILTER}{defs}</defs>\n{body}</svg>\n')


def sheet(x, y, w, h, rim=12):
    """A parchment sheet on a wooden board, as the message window is drawn."""
    return "\n".join([
        f'<rect x="{x + 4}" y="{y + 7}" width="{w - 4}" height="{h - 4}" rx="26" fill="#5b3a1e" '
        'opacity="0.3" filter="url(#soft)"/>',
        f'<rect x="{x}" y="{y}" width="{w}" height="{h}" rx="24" fill="url(#board)" '
        f'stroke="#7a4d2e" stroke-width="3.5"/>',
        f'<rect x="{x + 4.5}" y="{y + 4.5}" width="{w - 9}" height="{h - 9}" rx="20" fill="none" '
        'stroke="#eac48f" stroke-width="1.5" opacity="0.8"/>',
        f'<rect x="{x + rim}" y="{y + rim}" width="{w - 2 * rim}" height="{h - 2 * rim}" rx="16" '
        'fill="url(#parchment)"/>',
        f'<rect x="{x + rim}" y="{y + rim}" width="{w - 2 * rim}" height="{h - 2 * rim}" rx="16" '
        'filter="url(#paper)" opacity="0.3"/>',
        f'<rect x="{x + rim}" y="{y + rim}" width="{w - 2 * rim}" height="{h - 2 * rim}" rx="16" '
        'fill="none" stroke="#a8784a" stroke-width="2.5"/>'])


def coin(x, y, r, mark="P"):
    return "\n".join([
        f'<circle cx="{f(x)}" cy="{f(y + r * 0.12)}" r="{f(r)}" fill="#b77a26"/>',
        f'<circle cx="{f(x)}" cy="{f(y)}" r="{f(r)}" fill="url(#gold)" stroke="{OUT}" '
        'stroke-width="2.5"/>',
        f'<circle cx="{f(x)}" cy="{f(y)}" r="{f(r * 0.72)}" fill="none" stroke="#c98a2e" '
        'stroke-width="2"/>',
        f'<text x="{f(x)}" y="{f(y + r * 0.36)}" text-anchor="middle" font-size="{f(r)}" {FONT} '
        f'fill="#b5711f">{mark}</text>'])


def sparkle(x, y, r, fill="#ffffff", edge="#e8a93a"):
    a, b = r, r * 0.3
    return (f'<path d="M {f(x)} {f(y - a)} L {f(x + b)} {f(y - b)} L {f(x + a)} {f(y)} '
            f'L {f(x + b)} {f(y + b)} L {f(x)} {f(y + a)} L {f(x - b)} {f(y + b)} '
            f'L {f(x - a)} {f(y)} L {f(x - b)} {f(y - b)} Z" fill="{fill}" stroke="{edge}" '
            'stroke-width="1.5" stroke-linejoin="round"/>')


# ----------------------------------------------------------------------------------------

LIST_TITLES = ("シール", "シール", "Stickers")


def menubar_seal(lang):
    title = LIST_TITLES[lang]
    size = 34
    pw = mp.text_width(title, size) + 110
    b = ['<rect width="1280" height="81" fill="url(#board)"/>',
         '<rect width="1280" height="81" filter="url(#woodgrain)" opacity="0.55"/>',
         '<g fill="none" stroke="#a8703f" stroke-width="2" stroke-linecap="round" opacity="0.3">'
         '<path d="M 0 30 C 200 24 380 36 640 29 S 1060 24 1280 31"/>'
         '<path d="M 0 66 C 240 72 470 60 700 68 S 1100 74 1280 64"/></g>',
         # trays under the close button and the point counter
         mp.tray(25, 11, 207, 59), mp.tray(1048, 11, 207, 59),
         # the rail along the top edge, where the panel meets the screen above it
         '<rect x="0" y="0" width="1280" height="7" fill="url(#rail)"/>',
         '<path d="M 0 1.5 H 1280" stroke="#6b4a2f" stroke-width="3"/>',
         '<path d="M 0 7 H 1280" stroke="#6b4a2f" stroke-width="2"/>',
         '<path d="M 0 79.5 H 1280" stroke="#6b4a2f" stroke-width="3"/>',
         # the title on a parchment plaque in the middle
         f'<rect x="{f(640 - pw / 2)}" y="15" width="{f(pw)}" height="54" rx="16" fill="#5b3a1e" '
         'opacity="0.25" transform="translate(0 3)"/>',
         f'<rect x="{f(640 - pw / 2)}" y="15" width="{f(pw)}" height="54" rx="16" fill="#fbf3df" '
         f'stroke="{OUT}" stroke-width="3"/>',
         f'<use href="#blossom" transform="translate({f(640 - pw / 2 + 26)} 42)"/>',
         f'<use href="#blossom" transform="translate({f(640 + pw / 2 - 26)} 42) rotate(30)"/>',
         f'<text x="640" y="{f(42 + size * 0.36)}" text-anchor="middle" font-size="{size}" '
         f'{FONT} fill="#6b4a2f">{esc(title)}</text>']
    return svg(1280, 81, "\n".join(b) + "\n",
               "The sticker list's bar (1280 x 81): a wooden board with the list's name on a "
               "plaque in the middle; the close button (25-232, 11-70) and the point counter "
               "(1048-1255, 11-70) sit in its trays.", mp.BAR_DEFS)


def frame_seal_base():
    w, h = 240, 270
    b = [f'<rect x="4" y="7" width="{w - 6}" height="{h - 8}" rx="20" fill="#5b3a1e" '
         'opacity="0.25" filter="url(#soft)"/>',
         f'<rect x="2" y="2" width="{w - 4}" height="{h - 4}" rx="20" fill="url(#board)" '
         f'stroke="#7a4d2e" stroke-width="3"/>',
         # the price band (the price is written in green on it)
         '<rect x="10" y="8" width="220" height="34" rx="12" fill="url(#darkwood)" '
         'stroke="#5b3a1e" stroke-width="2"/>',
         # the sticker's spot on parchment
         '<rect x="10" y="48" width="220" height="172" rx="14" fill="url(#parchment)"/>',
         '<rect x="10" y="48" width="220" height="172" rx="14" filter="url(#paper)" '
         'opacity="0.3"/>',
         '<rect x="10" y="48" width="220" height="172" rx="14" fill="none" stroke="#a8784a" '
         'stroke-width="2.5"/>',
         '<ellipse cx="120" cy="134" rx="74" ry="74" fill="#fbe9c6" stroke="#e3c590" '
         'stroke-width="2" stroke-dasharray="7 6"/>',
         '<use href="#blossom" transform="translate(26 64)"/>',
         '<use href="#blossom" transform="translate(214 204) rotate(36)"/>',
         # the band that says how many copies are free (written in white)
         '<rect x="10" y="226" width="220" height="36" rx="12" fill="url(#darkwood)" '
         'stroke="#5b3a1e" stroke-width="2"/>']
    return svg(w, h, "\n".join(b) + "\n",
               "A cell of the sticker list (240 x 270): a small wooden board with a dark band "
               "for the price at the top (y 8-42), the sticker's spot on parchment (y 48-220) "
               "and a dark band at the bottom (y 226-262) for how many copies are free; the "
               "same in every language.", SHEET_DEFS)


def bt_point_2():
    w, h = 207, 59
    b = [f'<rect x="3" y="5" width="{w - 4}" height="{h - 6}" rx="22" fill="#5b3a1e" '
         'opacity="0.25" filter="url(#soft)"/>',
         f'<rect x="2" y="2" width="{w - 4}" height="{h - 6}" rx="22" fill="url(#darkwood)" '
         f'stroke="#4a2e1c" stroke-width="3"/>',
         f'<rect x="7" y="7" width="{w - 14}" height="{h - 16}" rx="18" fill="none" '
         'stroke="#b07a4c" stroke-width="1.5" opacity="0.7"/>',
         coin(30, 27, 18),
         sparkle(50, 12, 5)]
    return svg(w, h, "\n".join(b) + "\n",
               "The point counter's plate (207 x 59): a dark wooden plate with a gold point "
               "coin at its left end; the balance is written on its right part (up to x 196) "
               "in light grey. The same in every language.", SHEET_DEFS)


def frame_window():
    w, h = 450, 495
    b = [sheet(3, 2, 444, 488),
         '<g fill="none" stroke="#dcb985" stroke-width="2" stroke-dasharray="9 7" '
         'stroke-linecap="round"><path d="M 60 21 H 390"/><path d="M 60 472 H 390"/></g>',
         # a round spot for the sticker (y 74-254)
         '<circle cx="225" cy="164" r="86" fill="#fbe9c6" stroke="#e3c590" stroke-width="2.5" '
         'stroke-dasharray="8 6"/>',
         '<use href="#blossom" transform="translate(30 30) scale(1.5)"/>',
         '<use href="#blossom" transform="translate(420 30) rotate(36) scale(1.5)"/>',
         '<use href="#blossom" transform="translate(30 462) rotate(18) scale(1.5)"/>',
         '<use href="#blossom" transform="translate(420 462) rotate(54) scale(1.5)"/>',
         sparkle(132, 96, 9), sparkle(322, 230, 7), sparkle(334, 92, 6)]
    return svg(w, h, "\n".join(b) + "\n",
               "The purchase window (450 x 495): parchment on a wooden board like the message "
               "window, a blossom in each corner, a round spot for the sticker (y 78-250); the "
               "title, the price, the quantity, the question and the buttons sit on plain "
               "parchment.", SHEET_DEFS)


def seal_count_base():
    w, h = 134, 34
    b = [f'<rect x="2" y="2" width="{w - 4}" height="{h - 4}" rx="10" fill="#ffffff" '
         f'stroke="#a8784a" stroke-width="2.5"/>',
         f'<rect x="5" y="5" width="{w - 10}" height="6" rx="3" fill="#f3e6cc" opacity="0.8"/>']
    return svg(w, h, "\n".join(b) + "\n",
               "The quantity's field in the purchase window (134 x 34): a white field with a "
               "soft brown rim; the number is written on it in black.", SHEET_DEFS)


BONUS = {
    "login": (("ログイン ボーナス！", "ログインボーナス！", "Login Bonus!"), "#f08a6c"),
    "invite": (("おともだち ボーナス！", "招待ボーナス！", "Invitation Bonus!"), "#6fb3c9"),
    "read": (("よんだよ ボーナス！", "読書ボーナス！", "Reading Bonus!"), "#8cc084"),
}


def bonus_ribbon(kind, lang):
    (titles, color) = BONUS[kind]
    title = titles[lang]
    w, h = 694, 108
    dark = {"#f08a6c": "#c2604a", "#6fb3c9": "#4a879b", "#8cc084": "#5f9659"}[color]
    size = 46 if mp.text_width(title, 46) < 520 else 40
    b = [# the ribbon's tails
         f'<path d="M 8 40 L 80 40 L 80 100 L 8 100 L 34 70 Z" fill="{dark}" stroke="{OUT}" '
         'stroke-width="3" stroke-linejoin="round"/>',
         f'<path d="M 686 40 L 614 40 L 614 100 L 686 100 L 660 70 Z" fill="{dark}" '
         f'stroke="{OUT}" stroke-width="3" stroke-linejoin="round"/>',
         # the ribbon
         f'<path d="M 60 14 Q 347 -2 634 14 L 634 86 Q 347 70 60 86 Z" fill="{color}" '
         f'stroke="{OUT}" stroke-width="3.5" stroke-linejoin="round"/>',
         '<path d="M 74 24 Q 347 10 620 24" fill="none" stroke="#ffffff" stroke-width="2.5" '
         'stroke-dasharray="10 8" stroke-linecap="round" opacity="0.7"/>',
         '<path d="M 74 76 Q 347 62 620 76" fill="none" stroke="#ffffff" stroke-width="2.5" '
         'stroke-dasharray="10 8" stroke-linecap="round" opacity="0.7"/>',
         f'<text x="347" y="{f(50 + size * 0.36)}" text-anchor="middle" font-size="{size}" '
         f'{FONT} fill="none" stroke="{dark}" stroke-width="8" stroke-linejoin="round">'
         f'{esc(title)}</text>',
         f'<text x="347" y="{f(50 + size * 0.36)}" text-anchor="middle" font-size="{size}" '
         f'{FONT} fill="#ffffff">{esc(title)}</text>',
         sparkle(96, 50, 10), sparkle(598, 50, 10)]
    return svg(w, h, "\n".join(b) + "\n",
               f"The {kind} bonus banner's ribbon (694 x 108): a {color} ribbon with its tails "
               "folded back and its name in white.", SHEET_DEFS)


MAIN_WORDS = (("ポイントを もらったよ！", "タッチして つづけてね"),
              ("ポイントをもらったよ！", "タッチしてつづけてね"),
              ("You got points!", "Touch to go on"))


def bonus_main(lang):
    big, small = MAIN_WORDS[lang]
    w, h = 694, 358
    b = [sheet(3, 2, 688, 350),
         '<g fill="none" stroke="#dcb985" stroke-width="2" stroke-dasharray="9 7" '
         'stroke-linecap="round"><path d="M 60 21 H 634"/><path d="M 60 333 H 634"/></g>',
         # rays behind the treasure
         '<g fill="#ffe9a8" opacity="0.8">'
         + "".join(f'<path d="M 250 190 L {f(250 + 190 * c)} {f(190 + 150 * s)} '
                   f'L {f(250 + 190 * c2)} {f(190 + 150 * s2)} Z"/>'
                   for (c, s, c2, s2) in [(-1, -0.35, -0.9, -0.7), (-0.55, -1, -0.2, -1),
                                          (0.2, -1, 0.55, -1), (0.9, -0.7, 1, -0.35)])
         + '</g>',
         # the treasure: a pile of point coins
         '<ellipse cx="250" cy="262" rx="150" ry="20" fill="#5b3a1e" opacity="0.15"/>',
         # from the top of the pile down, so the lower coins lie in front
         coin(250, 150, 34), coin(212, 192, 30), coin(288, 192, 30),
         coin(180, 236, 30), coin(320, 236, 30), coin(250, 240, 34),
         sparkle(150, 130, 14), sparkle(360, 120, 11), sparkle(380, 200, 8),
         sparkle(120, 210, 8),
         '<use href="#blossom" transform="translate(32 30) scale(1.5)"/>',
         '<use href="#blossom" transform="translate(662 30) rotate(36) scale(1.5)"/>',
         '<use href="#blossom" transform="translate(32 326) rotate(18) scale(1.5)"/>',
         '<use href="#blossom" transform="translate(662 326) rotate(54) scale(1.5)"/>']
    size = 38 if mp.text_width(big, 38) < 470 else 32
    b.append(f'<text x="250" y="70" text-anchor="middle" font-size="{size}" {FONT} '
             f'fill="#c2604a">{esc(big)}</text>')
    b.append(f'<text x="250" y="318" text-anchor="middle" font-size="22" {FONT} '
             f'fill="#8a6a4a">{esc(small)}</text>')
    return svg(w, h, "\n".join(b) + "\n",
               "The bonus banner's main picture (694 x 358): parchment on a wooden board, a "
               "pile of gold point coins in rays of light, the words above and the hint to "
               "touch below, all in the left 500 pixels: the guide's speech bubble covers the "
               "right part.", SHEET_DEFS)


def round_sign_button(sign, pressed):
    """A small round candy button (as buttons/candy.svg draws them) with a white + or -."""
    color, body, dark = (("#f0b36c", "#f7cf98", "#b9803f") if sign == "+" else
                         ("#9bb8c9", "#c1d5e0", "#6b8797"))
    dy = 2 if pressed else 0
    face = body if not pressed else color
    b = [f'<circle cx="19" cy="21" r="16" fill="#5b3a1e" opacity="{0.16 if pressed else 0.24}"/>',
         f'<circle cx="19" cy="{18 + dy}" r="16" fill="{face}" stroke="{dark}" '
         'stroke-width="2.5"/>',
         f'<path d="M 9 {20 + dy} A 11 11 0 0 0 29 {20 + dy}" fill="{color}" opacity="0.7"/>',
         f'<ellipse cx="19" cy="{9 + dy}" rx="8" ry="3" fill="#ffffff" '
         f'opacity="{0.3 if pressed else 0.45}"/>']
    bar = f'M 11 {18 + dy} H 27' + ("" if sign == "-" else f' M 19 {10 + dy} V {26 + dy}')
    b.append(f'<path d="{bar}" fill="none" stroke="{dark}" stroke-width="7" '
             'stroke-linecap="round"/>')
    b.append(f'<path d="{bar}" fill="none" stroke="#ffffff" stroke-width="4" '
             'stroke-linecap="round"/>')
    what = "plus" if sign == "+" else "minus"
    state = "pressed: pushed down onto its shadow" if pressed else "normal"
    return svg(38, 38, "\n".join(b) + "\n",
               f"The purchase window's {what} button (38 x 38), {state}: a round candy "
               f"button with a white {sign}; the same in every language.")


# ----------------------------------------------------------------------------------------

def pictures():
    files = {"frame_seal_base.svg": frame_seal_base(), "frame_window.svg": frame_window(),
             "seal_count_base.svg": seal_count_base()}
    for pressed in (0, 1):
        files[f"bt_seal_up_{pressed}.svg"] = round_sign_button("+", pressed)
        files[f"bt_seal_down_{pressed}.svg"] = round_sign_button("-", pressed)
    for suffix, lang in LANGS:
        files[f"menubar_seal{suffix}.svg"] = menubar_seal(lang)
        files[f"bt_point_2{suffix}.svg"] = bt_point_2()
        files[f"bonus_main{suffix}.svg"] = bonus_main(lang)
        for kind in BONUS:
            files[f"bonus_{kind}{suffix}.svg"] = bonus_ribbon(kind, lang)
    return files


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--out", default=DEFAULT_OUT)
    args = parser.parse_args(argv)
    os.makedirs(args.out, exist_ok=True)
    for name, content in sorted(pictures().items()):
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
