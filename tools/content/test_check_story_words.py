#!/usr/bin/env python3
"""Checks the check that a story's title and guide words agree in story.json and in the
catalogue: the breaks the catalogue adds are allowed, any other difference is named with its
file and field."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_story_words as cw  # noqa: E402


def story(**changes):
    meta = {"pack": 1, "story": 5,
            "title": {"ja": "つるの おんがえし", "jakn": "鶴の恩返し",
                      "en": "The Crane's Return"},
            "guide": {"start": {"ja": "ゆきの よる、 とんとん だれかな？",
                                "en": "Who knocks on a snowy night?"},
                      "end": {"ja": "やくそくは たいせつだね。",
                              "en": "A promise is precious."}}}
    meta.update(changes)
    return meta


def catalogue(**texts):
    record = {"ja": {"title": "つるの おんがえし",
                     "startComment": "ゆきの よる、<br>とんとん<br>だれかな？",
                     "endComment": "やくそくは<br>たいせつだね。"},
              "en": {"title": "The Crane's Return",
                     "startComment": "Who knocks on<br>a snowy night?",
                     "endComment": "A promise<p>is precious."}}
    for key, value in texts.items():
        language, field = key.split("_", 1)
        if value is None:
            del record[language][field]
        else:
            record[language][field] = value
    return {"stories": [{"pack": 1, "story": 5, "texts": record}]}


class AgreeTest(unittest.TestCase):
    def test_breaks_stand_for_a_space_or_none(self):
        cases = [
            ("a b c", "a<br>b<br>c", True),
            ("a b c", "a b<p>c", True),
            ("ゆきの よる、 とんとん", "ゆきの よる、<br>とんとん", True),
            ("あいうえお", "あい<br>うえお", True),  # Japanese runs on over a break
            ("a  b", " a<br> b ", True),  # spaces round a break are the break's
            ("a b", "ab", False),  # a space taken out is a different text
            ("ab", "a b", False),
            ("a b c", "a<br>b", False),
            ("A promise.", "A promise!", False),
        ]
        for ours, theirs, want in cases:
            with self.subTest(ours=ours, theirs=theirs):
                self.assertEqual(cw.agree(ours, theirs), want)


class CheckTest(unittest.TestCase):
    def faults(self, meta, cat):
        return cw.check(cat, "catalogue.json", [("s/story.json", meta)])

    def test_the_same_words_with_breaks_agree(self):
        self.assertEqual(self.faults(story(), catalogue()), [])

    def test_each_difference_names_the_file_and_field(self):
        cases = [
            ({"en_title": "The Crane"}, {},
             "catalogue.json: texts.en.title of story 1/5 says 'The Crane', "
             "but s/story.json: title.en says \"The Crane's Return\""),
            ({"ja_endComment": "やくそくは<br>だいじだね。"}, {},
             "catalogue.json: texts.ja.endComment of story 1/5 says "
             "'やくそくは<br>だいじだね。', "
             "but s/story.json: guide.end.ja says 'やくそくは たいせつだね。'"),
            ({"en_startComment": None}, {},
             "catalogue.json: texts.en.startComment of story 1/5 is missing; "
             "guide.start.en says 'Who knocks on a snowy night?'"),
            ({}, {"guide": {"start": {"ja": "ゆきの よる、 とんとん だれかな？"}}},
             "s/story.json: guide.start.en is missing; the catalogue's texts.en.startComment "
             "of story 1/5 says 'Who knocks on<br>a snowy night?'"),
        ]
        for texts, meta, want in cases:
            with self.subTest(want=want):
                faults = self.faults(story(**meta), catalogue(**texts))
                self.assertIn(want, faults)

    def test_a_story_without_a_record_is_left_alone(self):
        self.assertEqual(self.faults(story(story=6, title={"ja": "x", "en": "y"}), catalogue()),
                         [])


if __name__ == "__main__":
    unittest.main()
