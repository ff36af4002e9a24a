#!/usr/bin/env python3
"""Checks the sound recipe reader, and that a built loop is exactly as long as its recipe
says once a gapless decoder drops the encoder's delay and padding."""

import io
import os
import shutil
import struct
import sys
import tempfile
import unittest
from contextlib import redirect_stderr

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import build_sound as bs  # noqa: E402


def recipe_file(text):
    f = tempfile.NamedTemporaryFile("w", suffix=".sox", delete=False, encoding="utf-8")
    f.write(text)
    f.close()
    return f.name


def parse(text):
    path = recipe_file(text)
    try:
        return bs.parse_recipe(path)
    finally:
        os.unlink(path)


def gapless_samples(mp3):
    """Samples a gapless decoder plays: frames * 1152 less the delay and padding that lame
    records in its Info tag; None when there is no tag."""
    with open(mp3, "rb") as f:
        data = f.read()
    i = data.find(b"Info")
    if i < 0 or i > 64:
        return None
    frames = struct.unpack(">I", data[i + 8 : i + 12])[0]
    lame = data.find(b"LAME", i)
    b = data[lame + 21 : lame + 24]
    delay, padding = (b[0] << 4) | (b[1] >> 4), ((b[1] & 0xF) << 8) | b[2]
    return frames * 1152 - delay - padding


class RecipeTest(unittest.TestCase):
    def test_pitches(self):
        for text, hz in (("A4", 440), ("C4", 261.626), ("A#4", 466.164), ("Bb4", 466.164),
                         ("c5", 523.251), ("E6", 1318.51), ("330", 330), ("82.5", 82.5)):
            with self.subTest(text=text):
                self.assertAlmostEqual(bs.pitch_hz(text), hz, places=2)
        for bad in ("H4", "C", "10", "20000", "loud"):
            with self.subTest(bad=bad):
                with self.assertRaises(bs.RecipeError):
                    bs.pitch_hz(bad)

    def test_tempo_turns_beats_into_seconds(self):
        r = parse("tempo 120\nlength 4\nloop\nbell 1 2 C5\n")
        self.assertEqual((r["length"], r["notes"][0]["start"], r["notes"][0]["length"]),
                         (2.0, 0.5, 1.0))
        self.assertEqual(r["fade"], 0.0)

    def test_defaults(self):
        r = parse("# a chime\nbell 0 0.3 C6  # first\nbell 0.1 0.35 G6 gain=-2\n")
        self.assertAlmostEqual(r["length"], 0.45)
        self.assertEqual(r["fade"], bs.DEFAULT_FADE)
        self.assertEqual(r["notes"][1]["gain"], -2)

    def test_high_overtones_are_left_out_instead_of_aliasing(self):
        partials = parse("bell 0 0.3 C8\n")["notes"][0]["partials"]
        self.assertTrue(all(f < bs.RATE / 2 for f, _, _, _ in partials))
        self.assertLess(len(partials), len(parse("bell 0 0.3 C5\n")["notes"][0]["partials"]))

    def test_broken_recipes_are_refused_with_their_line(self):
        cases = [
            ("bell 0 0.3 C5\ngong 0 1 C5\n", ":2: unknown statement 'gong'"),
            ("bell 0 0.3\n", ":1: bell takes START LENGTH PITCH"),
            ("swish 0 0.3 C5\n", ":1: swish takes START LENGTH"),
            ("bell 0 0 C5\n", ":1: a note's length must be above 0"),
            ("bell -1 0.3 C5\n", ":1: start must be a number 0 or more"),
            ("bell 0 0.3 C5 gain=3\n", ":1: gain is at most 0 dB"),
            ("bell 0 0.3 C5 volume=3\n", ":1: unknown option volume="),
            ("pop 0 0.1 C6\n", ":1: pop needs to=PITCH"),
            ("swish 0 0.3 band=5000-900\n", ":1: band is LO-HI"),
            ("tempo fast\nbell 0 1 C5\n", ":1: tempo must be a number"),
            ("loop\nbell 0 1 C5\n", "a loop needs a length"),
            ("loop\nlength 2\nfade 0.1\nbell 0 1 C5\n", "a loop has no fade-out"),
            ("loop\nlength 2\nreverse\nbell 0 1 C5\n", "a loop cannot be reversed"),
            ("length 0.1\nfade 0.2\nbell 0 1 C5\n", "the fade-out is longer than the sound"),
            ("# nothing but a comment\n", "no notes"),
        ]
        for text, expected in cases:
            with self.subTest(expected=expected):
                with self.assertRaises(bs.RecipeError) as cm:
                    parse(text)
                self.assertIn(expected, str(cm.exception))


class BuildTest(unittest.TestCase):
    def build(self, text):
        d = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, d)
        recipe = os.path.join(d, "r.sox")
        with open(recipe, "w", encoding="utf-8") as f:
            f.write(text)
        out = os.path.join(d, "r.mp3")
        err = io.StringIO()
        with redirect_stderr(err):
            rc = bs.main([recipe, out])
        return rc, out, err.getvalue()

    def test_a_loop_plays_exactly_its_length(self):
        # The second note rings past the end and is folded onto the start.
        rc, out, err = self.build("tempo 120\nlength 4\nloop\neffects reverb 40\n"
                                  "marimba 0 2 C5\npad 2 3 E4 gain=-6\n")
        self.assertEqual(rc, 0, err)
        self.assertEqual(gapless_samples(out), 2 * bs.RATE)

    def test_a_sound_plays_exactly_its_length(self):
        rc, out, err = self.build("length 0.3\nreverse\npop 0 0.3 C6 to=C5\n")
        self.assertEqual(rc, 0, err)
        self.assertEqual(gapless_samples(out), round(0.3 * bs.RATE))

    def test_a_broken_recipe_fails_and_leaves_no_file(self):
        rc, out, err = self.build("bell 0 0.3 C5\nbell 0 0.3 Q5\n")
        self.assertEqual(rc, 1)
        self.assertIn("r.sox:2: not a pitch: 'Q5'", err)
        self.assertFalse(os.path.exists(out))


if __name__ == "__main__":
    unittest.main()
