#!/usr/bin/env python3
"""Checks the story map's drawings: the committed SVGs are what map_pictures.py writes, each
picture has the size the map screen places it at, every region banner names its region in
its own language, and the two cloud banks close the screen without a gap and leave it
wholly when they rest.

  test_map_pictures.py [--rsvg PATH]   (rsvg-convert draws the clouds for the last check)
"""

import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import map_pictures as mp  # noqa: E402

RSVG = shutil.which("rsvg-convert")
SCREEN_W, SCREEN_H = 1280, 720

SIZES = {
    "bg_map": (1280, 720), "menubar_story": (1280, 110), "menubar_story_kn": (1280, 110),
    "menubar_story_en": (1280, 110), "menubar_btm": (1280, 81), "map_01": (945, 558),
    "map_icon_1": (72, 72), "change_cloud": (1400, 800), "bt_menu_setting_0": (102, 59),
    "bt_menu_setting_1": (102, 59), "bt_menu_help_0": (102, 59), "bt_menu_help_1": (102, 59),
}
for _region in range(1, 9):
    for _suffix in ("", "_kn", "_en"):
        SIZES[f"map_01_region_{_region:02d}{_suffix}"] = (945, 558)


def generate():
    out = tempfile.mkdtemp()
    mp.main(["--out", out])
    return out


def read_png_alpha(path):
    """(width, height, alpha rows) of an 8-bit RGBA or RGB PNG as rsvg-convert writes it (RGB
    when nothing in the picture is transparent)."""
    with open(path, "rb") as fh:
        data = fh.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, width, height, bpp = 8, b"", 0, 0, 4
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        chunk = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, color, _, _, interlace = struct.unpack(">IIBBBBB", chunk)
            assert depth == 8 and color in (2, 6) and interlace == 0, "expected 8-bit RGB(A)"
            bpp = 4 if color == 6 else 3
        elif kind == b"IDAT":
            idat += chunk
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        if kind == 1:
            for i in range(bpp, stride):
                line[i] = (line[i] + line[i - bpp]) & 0xFF
        elif kind == 2:
            for i in range(stride):
                line[i] = (line[i] + prev[i]) & 0xFF
        elif kind == 3:
            for i in range(stride):
                left = line[i - bpp] if i >= bpp else 0
                line[i] = (line[i] + ((left + prev[i]) >> 1)) & 0xFF
        elif kind == 4:
            for i in range(stride):
                a = line[i - bpp] if i >= bpp else 0
                b = prev[i]
                c = prev[i - bpp] if i >= bpp else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 0xFF
        rows.append(bytes(line[3::4]) if bpp == 4 else b"\xff" * width)
        prev = line
    return width, height, rows


class GeneratedTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.out = generate()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.out)

    def test_committed_drawings_are_in_step_with_the_generator(self):
        for name in sorted(os.listdir(self.out)):
            with open(os.path.join(self.out, name), encoding="utf-8") as fh:
                fresh = fh.read()
            committed = os.path.join(mp.DEFAULT_OUT, name)
            self.assertTrue(os.path.exists(committed), f"{name} is not in assets/images")
            with open(committed, encoding="utf-8") as fh:
                self.assertEqual(fh.read(), fresh, f"{name}: run tools/assets/map_pictures.py")

    def test_every_picture_has_its_place_on_the_screen(self):
        made = {n[:-4] for n in os.listdir(self.out)}
        self.assertEqual(made, set(SIZES))
        for stem, (w, h) in SIZES.items():
            with open(os.path.join(self.out, stem + ".svg"), encoding="utf-8") as fh:
                root = re.search(r"<svg [^>]*>", fh.read()).group(0)
            self.assertIn(f'width="{w}" height="{h}" viewBox="0 0 {w} {h}"', root, stem)

    def test_localized_pictures_name_their_place_in_their_language(self):
        for region, names in mp.REGIONS.items():
            for (suffix, lang), others in zip(mp.LANGS, ((1, 2), (0, 2), (0, 1))):
                stem = f"map_01_region_{region:02d}{suffix}"
                with open(os.path.join(self.out, stem + ".svg"), encoding="utf-8") as fh:
                    text = fh.read()
                self.assertIn(">" + mp.esc(names[lang]) + "<", text, stem)
                for other in others:
                    if names[other] != names[lang]:
                        self.assertNotIn(">" + mp.esc(names[other]) + "<", text, stem)
        for (suffix, lang) in mp.LANGS:
            with open(os.path.join(self.out, f"menubar_story{suffix}.svg"), encoding="utf-8") as fh:
                self.assertIn(">" + mp.TITLES[lang] + "<", fh.read())


@unittest.skipIf(RSVG is None, "rsvg-convert is missing")
class CloudTest(unittest.TestCase):
    """The scene puts both clouds, centred, at the screen's centre to cover it, and rests
    them centred one screen up and right (the first) and one screen down and left (the
    second, turned by 180 degrees)."""

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp()
        svg = os.path.join(cls.dir, "change_cloud.svg")
        with open(svg, "w", encoding="utf-8") as fh:
            fh.write(mp.change_cloud())
        png = os.path.join(cls.dir, "change_cloud.png")
        subprocess.run([RSVG, "-f", "png", "-o", png, svg], check=True)
        cls.w, cls.h, cls.alpha = read_png_alpha(png)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir)

    def cover(self, cx, cy, turned, x, y):
        """The cloud's opacity at screen pixel (x, y) when its centre is at (cx, cy)."""
        px = x - cx + self.w // 2
        py = y - cy + self.h // 2
        if turned:
            px, py = self.w - 1 - px, self.h - 1 - py
        if 0 <= px < self.w and 0 <= py < self.h:
            return self.alpha[py][px]
        return 0

    def test_both_clouds_at_the_centre_hide_the_whole_screen(self):
        cx, cy = SCREEN_W // 2, SCREEN_H // 2
        gaps = [(x, y) for y in range(SCREEN_H) for x in range(SCREEN_W)
                if max(self.cover(cx, cy, False, x, y), self.cover(cx, cy, True, x, y)) < 255]
        self.assertEqual(gaps[:5], [], f"{len(gaps)} pixels show through")

    def test_resting_clouds_leave_the_screen_clear(self):
        seen = [(x, y) for y in range(SCREEN_H) for x in range(SCREEN_W)
                if self.cover(SCREEN_W + SCREEN_W // 2, -SCREEN_H // 2, False, x, y)
                or self.cover(-SCREEN_W // 2, SCREEN_H + SCREEN_H // 2, True, x, y)]
        self.assertEqual(seen[:5], [], f"{len(seen)} pixels of cloud on the open screen")

    def test_the_edge_is_soft(self):
        # some pixels of the bank are neither clear nor solid: the fluffy edge fades out
        soft = sum(1 for row in self.alpha for a in row if 0 < a < 255)
        self.assertGreater(soft, 2000)


if __name__ == "__main__":
    if "--rsvg" in sys.argv:
        i = sys.argv.index("--rsvg")
        RSVG = sys.argv[i + 1]
        del sys.argv[i:i + 2]
    unittest.main()
