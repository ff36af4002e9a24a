#!/usr/bin/env python3
"""Checks the button table reader, the template expressions and the caption layout."""

import os
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import render_buttons as rb  # noqa: E402

HEADER = "name\ttemplate\twidth\theight\tcolor\tpressed\tkana\tkanji\tenglish\n"
ROW = "btn_go\tcandy\t200\t88\t#f08a6c\tyes\tはじめる\t始める\tStart\n"

TEMPLATE = """<svg xmlns="http://www.w3.org/2000/svg" width="{{ W }}" height="{{ H }}">
  <rect width="{{ W }}" height="{{ H }}" fill="{{ shade(COLOR, 0.5) if PRESSED else COLOR }}"/>
  <text data-caption="" x="{{ W / 2 }}" y="{{ H / 2 }}" font-size="40"
        data-fit-width="{{ W - 20 }}">x</text>
</svg>"""

S = "{http://www.w3.org/2000/svg}"


def table(text):
    f = tempfile.NamedTemporaryFile("w", suffix=".tsv", delete=False, encoding="utf-8")
    f.write(text)
    f.close()
    return f.name


class TableTest(unittest.TestCase):
    def read(self, text):
        path = table(text)
        try:
            return rb.read_table(path)
        finally:
            os.unlink(path)

    def test_variant_names_follow_the_localized_scheme(self):
        rows = self.read("# comment\n\n" + HEADER + ROW)
        self.assertEqual(
            [stem for stem, _, _, _ in rows[0].variants()],
            ["btn_go", "btn_go_kn", "btn_go_en", "btn_go_on", "btn_go_on_kn", "btn_go_on_en"],
        )
        self.assertEqual(
            [(c, p) for _, c, p, _ in rows[0].variants()][2:4], [("Start", False), ("はじめる", True)]
        )
        rows = self.read(HEADER + ROW.replace("\tyes\t", "\tno\t"))
        self.assertEqual([s for s, _, _, _ in rows[0].variants()],
                         ["btn_go", "btn_go_kn", "btn_go_en"])

    def test_columns_may_come_in_any_order(self):
        rows = self.read("english\tkana\tkanji\tname\ttemplate\twidth\theight\tcolor\tpressed\n"
                         "Go\tいく\t行く\tgo\tcandy\t100\t50\t#000000\tno\n")
        self.assertEqual((rows[0].name, rows[0].captions["kanji"]), ("go", "行く"))

    def test_broken_rows_are_refused_with_their_line(self):
        cases = [
            (HEADER.replace("color\t", ""), "the header must name the columns"),
            (HEADER + "btn_go\tcandy\t200\t88\n", "4 cells, expected 9"),
            (HEADER + ROW.replace("btn_go", "Btn-Go"), "name must be lower-case"),
            (HEADER + ROW.replace("btn_go", "btn_go_on"), "must not end in _kn, _en or _on"),
            (HEADER + ROW.replace("\t200\t", "\t0\t"), "width must be a whole number"),
            (HEADER + ROW.replace("\t88\t", "\t88.5\t"), "height must be a whole number"),
            (HEADER + ROW.replace("#f08a6c", "red"), "color must be #rrggbb"),
            (HEADER + ROW.replace("\tyes\t", "\ttrue\t"), "pressed must be yes or no"),
            (HEADER + ROW.replace("はじめる", "始める"), "kana caption must not contain kanji: 始"),
            (HEADER + ROW.replace("\tStart", "\t "),
             "english caption (or one of its lines) is empty"),
            (HEADER + ROW.replace("\tStart", "\tSt\\n"), "english caption (or one of its lines)"),
            (HEADER + ROW + ROW, "picture btn_go is also made by line 2"),
            ("# nothing\n", "no header line"),
        ]
        for text, expected in cases:
            with self.subTest(expected=expected):
                with self.assertRaises(rb.BuildError) as cm:
                    self.read(text)
                self.assertIn(expected, str(cm.exception))
                if "line" not in expected and "header" not in expected:
                    self.assertRegex(str(cm.exception), r"\.tsv:[0-9]+: ")


class ExpressionTest(unittest.TestCase):
    env = {"W": 200, "H": 80, "PRESSED": 1, "COLOR": "#808080"}

    def test_values(self):
        cases = [
            ("{{ W }}x{{ H / 2 }}", "200x40"),
            ("{{ W / 3 }}", "66.667"),
            ("{{ min(H * 0.26, 28) }}", "20.8"),
            ("{{ 3 + PRESSED * 5 }}", "8"),
            ("{{ 'a' if PRESSED else 'b' }}", "a"),
            ("{{ shade(COLOR, 0.5) }} {{ tint('#000000', 1) }}", "#404040 #ffffff"),
        ]
        for text, expected in cases:
            with self.subTest(text=text):
                self.assertEqual(rb.substitute(text, self.env, "t.svg"), expected)

    def test_anything_but_arithmetic_is_refused(self):
        for expr in ("__import__('os').getcwd()", "W.real", "open('x')", "X + 1", "W ** 2",
                     "W +", "'a' * W", "shade(COLOR, 2)", "[W]"):
            with self.subTest(expr=expr):
                with self.assertRaises(rb.BuildError) as cm:
                    rb.substitute("<a>\n{{ " + expr + " }}</a>", self.env, "t.svg")
                self.assertIn("t.svg:2: in {{", str(cm.exception))
        with self.assertRaises(rb.BuildError):
            rb.substitute("{{ W ", self.env, "t.svg")


class CaptionTest(unittest.TestCase):
    def render(self, caption, width=200, template=TEMPLATE, pressed=False):
        row = rb.Row(
            1, {"name": "b", "template": "t", "width": width, "height": 80, "color": "#808080",
                "pressed": True, "kana": caption, "kanji": caption, "english": caption})
        return rb.render_svg(template, "t.svg", row, caption, pressed)

    def caption_of(self, svg):
        root = ET.fromstring(svg)
        text = root.find(f"{S}text")
        return text, "\n".join(text.itertext())

    def test_caption_is_escaped_and_survives_unchanged(self):
        caption = 'A&B <C> "D" \'E\''
        svg = self.render(caption, width=600)
        self.assertIn("A&amp;B &lt;C&gt;", svg)
        text, got = self.caption_of(svg)
        self.assertEqual(got, caption)
        self.assertEqual(text.get("font-family"), "Noto Sans CJK JP")
        self.assertEqual(text.get("font-weight"), "bold")
        self.assertNotIn("data-fit-width", svg)

    def test_long_captions_shrink_to_fit_and_short_ones_keep_the_largest_size(self):
        short, _ = self.caption_of(self.render("OK"))
        long, _ = self.caption_of(self.render("おはなしを はじめる"))
        self.assertEqual(float(short.get("font-size")), 40)
        size = float(long.get("font-size"))
        self.assertLess(size, 40)
        # Ten full-width characters (the blank is narrower) must fit in W - 20 = 180.
        self.assertLessEqual(size * rb.text_width_em("おはなしを はじめる"), 180 * 1.001)
        with self.assertRaises(rb.BuildError) as cm:
            self.render("とても とても ながい ながい なまえ の ぼたん", width=60)
        self.assertIn("does not fit", str(cm.exception))

    def test_line_breaks_become_lines_centred_on_the_middle(self):
        text, got = self.caption_of(self.render("Once\nupon"))
        spans = text.findall(f"{S}tspan")
        self.assertEqual([s.text for s in spans], ["Once", "upon"])
        ys = [float(s.get("y")) for s in spans]
        size = float(text.get("font-size"))
        # The two baselines straddle the middle (y = 40) symmetrically.
        self.assertAlmostEqual((ys[0] + ys[1]) / 2, 40 + rb.BASELINE_SHIFT * size, places=1)

    def test_pressed_variant_gets_the_pressed_values(self):
        svg = self.render("OK", pressed=True)
        self.assertIn('fill="#404040"', svg)
        self.assertIn('fill="#808080"', self.render("OK", pressed=False))

    def test_broken_templates_are_refused(self):
        cases = [
            (TEMPLATE.replace("data-caption=\"\"", ""), "no <text data-caption"),
            (TEMPLATE.replace('width="{{ W }}" height', 'width="100" height'),
             "root width must be"),
            (TEMPLATE.replace("</svg>", ""), "not well-formed XML"),
            (TEMPLATE.replace('font-size="40"', ""), "needs font-size"),
        ]
        for template, expected in cases:
            with self.subTest(expected=expected):
                with self.assertRaises(rb.BuildError) as cm:
                    self.render("OK", template=template)
                self.assertIn(expected, str(cm.exception))


class RenderAllTest(unittest.TestCase):
    def test_a_fit_group_sets_every_sign_at_the_size_of_its_longest_caption(self):
        grouped = TEMPLATE.replace('data-caption=""', 'data-caption="" data-fit-group="signs"')
        with tempfile.TemporaryDirectory() as d:
            with open(os.path.join(d, "sign.svg"), "w", encoding="utf-8") as f:
                f.write(grouped)
            with open(os.path.join(d, "candy.svg"), "w", encoding="utf-8") as f:
                f.write(TEMPLATE)
            path = os.path.join(d, "buttons.tsv")
            with open(path, "w", encoding="utf-8") as f:
                f.write(HEADER
                        + "a\tsign\t200\t80\t#808080\tno\tあ\t亜\tGo\n"
                        + "b\tsign\t200\t80\t#808080\tno\tい\t井\tA much longer caption\n"
                        + "c\tcandy\t200\t80\t#808080\tno\tう\t宇\tGo\n")
            out = os.path.join(d, "out")
            rb.render_all(path, d, out)

            def size(stem):
                with open(os.path.join(out, stem + ".svg"), encoding="utf-8") as f:
                    text = ET.fromstring(f.read().split("-->", 1)[1]).find(f"{S}text")
                return float(text.get("font-size"))

            # English: "Go" takes the size the long caption needs; kana keeps its own.
            self.assertLess(size("b_en"), 40)
            self.assertEqual(size("a_en"), size("b_en"))
            self.assertEqual(size("a"), 40)
            # A row of another template is not in the group.
            self.assertEqual(size("c_en"), 40)

    def test_unchanged_pictures_are_not_rewritten(self):
        with tempfile.TemporaryDirectory() as d:
            with open(os.path.join(d, "candy.svg"), "w", encoding="utf-8") as f:
                f.write(TEMPLATE)
            path = os.path.join(d, "buttons.tsv")
            with open(path, "w", encoding="utf-8") as f:
                f.write(HEADER + ROW + ROW.replace("btn_go", "btn_stop"))
            out = os.path.join(d, "out")
            rb.render_all(path, d, out)
            self.assertEqual(len(os.listdir(out)), 12)
            go, stop = os.path.join(out, "btn_go_en.svg"), os.path.join(out, "btn_stop_en.svg")
            for p in (go, stop):
                os.utime(p, (1000, 1000))
            with open(path, "w", encoding="utf-8") as f:
                f.write(HEADER + ROW + ROW.replace("btn_go", "btn_stop").replace("Start", "Stop"))
            rb.render_all(path, d, out)
            self.assertEqual(os.stat(go).st_mtime, 1000)
            self.assertNotEqual(os.stat(stop).st_mtime, 1000)
            with open(stop, encoding="utf-8") as f:
                self.assertIn(">Stop<", f.read())


if __name__ == "__main__":
    rb.ET.register_namespace("", rb.SVG_NS)
    unittest.main()
