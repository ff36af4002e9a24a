#!/usr/bin/env python3
"""Checks the sticker and point screens' drawings: the committed SVGs are what
sticker_pictures.py writes, each picture has the size its screen places it at, and every
localized picture says its words in its own language only.

  test_sticker_pictures.py
"""

import os
import re
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sticker_pictures as sp  # noqa: E402

SIZES = {"frame_seal_base": (240, 270), "frame_window": (450, 495),
         "seal_count_base": (134, 34)}
for _pressed in (0, 1):
    SIZES[f"bt_seal_up_{_pressed}"] = (38, 38)
    SIZES[f"bt_seal_down_{_pressed}"] = (38, 38)
for _suffix in ("", "_kn", "_en"):
    SIZES["menubar_seal" + _suffix] = (1280, 81)
    SIZES["bt_point_2" + _suffix] = (207, 59)
    SIZES["bonus_main" + _suffix] = (694, 358)
    for _kind in sp.BONUS:
        SIZES[f"bonus_{_kind}{_suffix}"] = (694, 108)


class GeneratedTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.out = tempfile.mkdtemp()
        sp.main(["--out", cls.out])

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.out)

    def read(self, stem):
        with open(os.path.join(self.out, stem + ".svg"), encoding="utf-8") as fh:
            return fh.read()

    def test_committed_drawings_are_in_step_with_the_generator(self):
        for name in sorted(os.listdir(self.out)):
            committed = os.path.join(sp.DEFAULT_OUT, name)
            self.assertTrue(os.path.exists(committed), f"{name} is not in assets/images")
            with open(committed, encoding="utf-8") as fh:
                self.assertEqual(fh.read(), self.read(name[:-4]),
                                 f"{name}: run tools/assets/sticker_pictures.py")

    def test_every_picture_has_its_place_on_the_screen(self):
        self.assertEqual({n[:-4] for n in os.listdir(self.out)}, set(SIZES))
        for stem, (w, h) in SIZES.items():
            root = re.search(r"<svg [^>]*>", self.read(stem)).group(0)
            self.assertIn(f'width="{w}" height="{h}" viewBox="0 0 {w} {h}"', root, stem)

    def test_localized_pictures_speak_their_own_language(self):
        def words(stem):
            return set(re.findall(r">([^<>]+)</text>", self.read(stem)))
        for suffix, lang in sp.LANGS:
            others = [i for i in range(3) if i != lang]
            got = words("menubar_seal" + suffix)
            self.assertIn(sp.esc(sp.LIST_TITLES[lang]), got)
            got = words("bonus_main" + suffix)
            self.assertIn(sp.esc(sp.MAIN_WORDS[lang][0]), got)
            for other in others:
                if sp.MAIN_WORDS[other][0] != sp.MAIN_WORDS[lang][0]:
                    self.assertNotIn(sp.esc(sp.MAIN_WORDS[other][0]), got, suffix)
            for kind, (titles, _) in sp.BONUS.items():
                got = words(f"bonus_{kind}{suffix}")
                self.assertIn(sp.esc(titles[lang]), got, kind + suffix)
                for other in others:
                    if titles[other] != titles[lang]:
                        self.assertNotIn(sp.esc(titles[other]), got, kind + suffix)

    def test_the_kana_pictures_hold_no_kanji(self):
        kanji = re.compile(r"[\u4e00-\u9fff\u3005\u3006\u3007]")
        for stem in SIZES:
            if stem.endswith(("_kn", "_en")):
                continue
            self.assertIsNone(kanji.search(" ".join(re.findall(r">([^<>]+)</text>",
                                                               self.read(stem)))), stem)


if __name__ == "__main__":
    unittest.main()
