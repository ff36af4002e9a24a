#!/usr/bin/env python3
"""Checks the catalogue check: the speech bubble's limits and the stories held against
their records, both ways."""

import io
import json
import os
import sys
import tempfile
import unittest
from contextlib import redirect_stderr, redirect_stdout

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import check_catalogue as cc  # noqa: E402


def record(pack, story, **texts):
    ja = {"title": "おはなし", "startComment": "よんでね。", "endComment": "おしまい。"}
    ja.update(texts)
    return {"pack": pack, "story": story, "tags": [],
            "texts": {"ja": ja, "en": {"title": "A tale", "startComment": "Read it.",
                                       "endComment": "The end."}}}


class Content:
    """A content folder with the given stories' story.json and a catalogue of records."""

    def __init__(self, stories, records):
        self.dir = tempfile.TemporaryDirectory()
        for pack, story in stories:
            folder = os.path.join(self.dir.name, "pack%02d" % pack, "story%03d" % story)
            os.makedirs(folder)
            with open(os.path.join(folder, "story.json"), "w", encoding="utf-8") as f:
                json.dump({"pack": pack, "story": story}, f)
        self.catalogue = os.path.join(self.dir.name, "catalogue.json")
        with open(self.catalogue, "w", encoding="utf-8") as f:
            json.dump({"stories": records, "tags": []}, f, ensure_ascii=False)

    def run(self):
        out = io.StringIO()
        with redirect_stdout(out):
            code = cc.main([self.catalogue, "--stories", self.dir.name])
        return code, out.getvalue().splitlines()


class StoriesAndRecords(unittest.TestCase):
    def test_cases(self):
        cases = [
            ("every story has its record", [(1, 1), (1, 901)], [(1, 1), (1, 901)], []),
            ("a built story without a record", [(1, 1), (1, 9)], [(1, 1)],
             ["pack01/story009: story 1/9 is built but catalogue.json has no record of it, "
              "so it is never served"]),
            ("a record without its story", [(1, 1)], [(1, 1), (2, 12)],
             ["catalogue.json: story 2/12 has a record but no story "
              "(no pack02/story012/story.json)"]),
            ("both at once, each named", [(1, 2)], [(1, 3)],
             ["pack01/story002: story 1/2 is built but catalogue.json has no record of it, "
              "so it is never served",
              "catalogue.json: story 1/3 has a record but no story "
              "(no pack01/story003/story.json)"]),
        ]
        for what, stories, records, wanted in cases:
            with self.subTest(what):
                content = Content(stories, [record(p, s) for p, s in records])
                code, lines = content.run()
                self.assertEqual(lines, wanted)
                self.assertEqual(code, 1 if wanted else 0)

    def test_the_story_number_comes_from_story_json_not_the_folder_name(self):
        content = Content([(1, 5)], [record(1, 5)])
        os.rename(os.path.join(content.dir.name, "pack01", "story005"),
                  os.path.join(content.dir.name, "pack01", "story005_draft"))
        self.assertEqual(content.run(), (0, []))

    def test_bad_arguments_are_refused_with_the_usage(self):
        err = io.StringIO()
        with redirect_stderr(err):
            self.assertEqual(cc.main([]), 2)
            self.assertEqual(cc.main(["catalogue.json", "--colour"]), 2)
        self.assertIn("check_catalogue.py CATALOGUE_JSON [--stories CONTENT_DIR]", err.getvalue())

    def test_without_stories_only_the_catalogue_is_checked(self):
        content = Content([], [record(1, 1)])
        out = io.StringIO()
        with redirect_stdout(out):
            self.assertEqual(cc.main([content.catalogue]), 0)


class SpeechBubble(unittest.TestCase):
    def test_limits(self):
        cases = [
            ("fits", "かわを ながれてきた<br>おおきな もも。", []),
            ("a Japanese line too long", "かわを ながれてきた おおきな もも", ["too long"]),
            ("five lines on a page", "あ<br>い<br>う<br>え<br>お", ["5 lines"]),
            ("five lines over two pages", "あ<br>い<p>う<br>え<br>お", []),
        ]
        for what, comment, wanted in cases:
            with self.subTest(what):
                faults = cc.check({"stories": [record(1, 1, startComment=comment)], "tags": []})
                self.assertEqual(len(faults), len(wanted), faults)
                for fault, word in zip(faults, wanted):
                    self.assertIn(word, fault)


if __name__ == "__main__":
    unittest.main()
