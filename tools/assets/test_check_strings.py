#!/usr/bin/env python3
"""Shows that check_strings refuses each kind of broken strings file, and passes good ones."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_strings  # noqa: E402

GOOD = {
    "Localized_ja": '"TITLE" = "むかしむかしの おはなし";\n"BUTTON" = "はじめる";\n',
    "Localized_jakn": '"TITLE" = "昔々のお話";\n"BUTTON" = "始める";\n',
    "Localized_en": '"TITLE" = "Once upon\\na time";\n"BUTTON" = "Start";\n',
}


class CheckStringsTest(unittest.TestCase):
    def check(self, files, raw=None):
        with tempfile.TemporaryDirectory() as d:
            for name, text in files.items():
                if text is None:
                    continue
                with open(os.path.join(d, name), "wb") as f:
                    f.write(text.encode("utf-8"))
            for name, data in (raw or {}).items():
                with open(os.path.join(d, name), "wb") as f:
                    f.write(data)
            problems, _, _ = check_strings.check_dir(d)
            return [p.replace(d + os.sep, "") for p in problems]

    def test_good_files_pass(self):
        self.assertEqual(self.check(GOOD), [])
        # The last line may lack its newline.
        self.assertEqual(self.check({**GOOD, "Localized_en": GOOD["Localized_en"][:-1]}), [])

    def test_each_broken_line_is_refused_with_its_line_number(self):
        second = '"BUTTON" = "Start";\n'
        cases = [
            ('"TITLE" = "Once"; // greeting\n', "Localized_en:1: contains //"),
            ('"TITLE" = "see https://example.org";\n', "Localized_en:1: contains //"),
            ('/* greeting */\n"TITLE" = "Once";\n', "Localized_en:1: contains /* and */"),
            ('"TITLE" = "Once */";\n', "Localized_en:1: contains */"),
            ('"TITLE"="Once";\n', "exactly one blank on each side"),
            ('"TITLE"  = "Once";\n', "exactly one blank on each side"),
            ('"TITLE" = "Once"\n', 'must end with ";"'),
            ('"TITLE" = "Once"; \n', "blank space before or after"),
            (' "TITLE" = "Once";\n', "blank space before or after"),
            ('"TITLE" = "Say "hi"";\n', "double quote inside the value"),
            ('"TITLE" = "a\\tb";\n', "only \\n (a line break) is allowed"),
            ('"TITLE" = "";\n', "TITLE: empty value"),
            ('"TITLE" = "a\tb";\n', "control character"),
            ('"TI TLE" = "Once";\n', "only letters, digits"),
            ("TITLE = Once\n", "not an entry"),
            ('"TITLE" = "Once";\r\n', "carriage return"),
            ('"TITLE" = "Once";\n\n', "Localized_en:2: blank line"),
            ('"TITLE" = "Once";\n"TITLE" = "Twice";\n', "TITLE: already given on line 1"),
        ]
        for text, expected in cases:
            with self.subTest(text=text):
                if "BUTTON" not in text:
                    text = text + second
                problems = self.check({**GOOD, "Localized_en": text})
                self.assertTrue(any(expected in p for p in problems), problems)

    def test_encoding(self):
        cases = [
            (b'"TITLE" = "caf\xe9";\n"BUTTON" = "Start";\n', "Localized_en:1: not UTF-8"),
            (b'\xef\xbb\xbf"TITLE" = "x";\n"BUTTON" = "Start";\n', "byte-order mark"),
            (b"", "Localized_en: empty"),
        ]
        for data, expected in cases:
            with self.subTest(data=data):
                problems = self.check({**GOOD, "Localized_en": None}, {"Localized_en": data})
                self.assertTrue(any(expected in p for p in problems), problems)

    def test_key_sets_must_match(self):
        problems = self.check({**GOOD, "Localized_jakn": '"TITLE" = "昔々のお話";\n'})
        self.assertEqual(problems, ["Localized_jakn: lacks keys given elsewhere: BUTTON"])
        # A language added later is held to the same keys.
        problems = self.check({**GOOD, "Localized_fr": '"TITLE" = "Il était une fois";\n'})
        self.assertEqual(problems, ["Localized_fr: lacks keys given elsewhere: BUTTON"])

    def test_every_required_file_must_exist(self):
        problems = self.check({**GOOD, "Localized_jakn": None})
        self.assertIn("Localized_jakn: missing", problems)

    def test_kana_only_file_refuses_kanji(self):
        for value, kanji in (("昔々のおはなし", "昔々"), ("はじめ〇", "〇"), ("𠮷", "𠮷")):
            with self.subTest(value=value):
                problems = self.check(
                    {**GOOD, "Localized_ja": f'"TITLE" = "{value}";\n"BUTTON" = "はじめる";\n'}
                )
                self.assertEqual(
                    problems, [f"Localized_ja:1: TITLE: kanji in the kana-only text: {kanji}"]
                )
        # Katakana, the long-vowel mark, full-width punctuation and Latin letters are kana-safe.
        problems = self.check(
            {**GOOD, "Localized_ja": '"TITLE" = "オーケー！ OK、ね。";\n"BUTTON" = "はじめる";\n'}
        )
        self.assertEqual(problems, [])

    def test_all_problems_are_reported_not_only_the_first(self):
        problems = self.check(
            {**GOOD, "Localized_en": '"TITLE" = "a"; //\n"BUTTON"="b";\n"X" = "";\n'}
        )
        self.assertTrue(any("Localized_en:1:" in p for p in problems), problems)
        self.assertTrue(any("Localized_en:2:" in p for p in problems), problems)
        self.assertTrue(any("Localized_en:3:" in p for p in problems), problems)


if __name__ == "__main__":
    unittest.main()
