#!/usr/bin/env python3
"""Checks the story builder: the text markup, the narration text, the compiled data files
of a small story, the errors an author gets, and the built story's self-check."""

import io
import json
import os
import shutil
import sys
import tempfile
import unittest
from contextlib import redirect_stdout

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import build_story as bs  # noqa: E402
import check_story as cs  # noqa: E402
import story_source as ss  # noqa: E402

COLORS = {"momo": "0xFFB3C6"}

SVG_PAGE = ('<svg xmlns="http://www.w3.org/2000/svg" width="1280" height="720">'
            '<rect width="1280" height="720" fill="#fff"/></svg>\n')
SVG_BALL = ('<svg xmlns="http://www.w3.org/2000/svg" width="90" height="45">'
            '<circle cx="45" cy="22" r="20"/></svg>\n')

OBJECTS = """\
picture ball ball.svg
picture star ball.svg
object ball pic=ball pos=240,160 action=drag snap_back=1 on_move=moved
object goal pos=400,100 size=40,30 anchor=top_left visible=0 z=3
"""
SCRIPT = """\
# the page
event start
    bgm 1 1 0 1.5 0
    window bottom
    text 1
    touch_mode 0 finish

event moved
    if_in_area ball 400 100 20 20 scored -

event scored
    picture ball star
    se 1
    touch_mode_end

event finish
    text 2
    page_end
"""
KANA = "<momo>ももたろう</>は やまへ いきました。\nさわってね。\n\nおしまい。\n"
KANJI = "<momo>桃太郎《ももたろう》</>は山《やま》へ行《い》きました。\nさわってね。\n\nおしまい。\n"
ENGLISH = "<momo>Momotaro</> went to the mountain.\nTouch it.\n\nThe end.\n"


def make_story(root, **override):
    """A one-page story in root; override replaces a source file's text by its name."""
    files = {
        "story.json": json.dumps({"pack": 2, "story": 7, "title": {"ja": "て", "en": "T"},
                                  "colors": COLORS, "bgm": ["m.sox"], "se": ["s.sox"]}),
        "narration.json": json.dumps({"ja": {"voice": "ja"}, "en": {"voice": "en"}}),
        "m.sox": "bell 0 1 C5\n",
        "s.sox": "bell 0 1 C5\n",
        "pages/01/page.svg": SVG_PAGE,
        "pages/01/ball.svg": SVG_BALL,
        "pages/01/objects.txt": OBJECTS,
        "pages/01/script.txt": SCRIPT,
        "pages/01/text_kana.txt": KANA,
        "pages/01/text_kanji.txt": KANJI,
        "pages/01/text_en.txt": ENGLISH,
    }
    files.update(override)
    for name, text in files.items():
        if text is None:
            continue
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
    return root


class TempDirTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="otogi-story-test-")
        self.addCleanup(shutil.rmtree, self.dir)

    def story(self, **override):
        return ss.Story(make_story(os.path.join(self.dir, "src"), **override))


class MarkupTest(unittest.TestCase):
    def test_readable_markup_becomes_window_tags(self):
        cases = [
            ("<momo>もも</>です", "<COLOR:0xFFB3C6>もも<COLOR:0xFFFFFF>です"),
            ("桃太郎《ももたろう》です", "<RUBY:3:ももたろう>桃太郎です"),
            ("ここは｜鬼ヶ島《おにがしま》", "ここは<RUBY:3:おにがしま>鬼ヶ島"),
            ("大《おお》きな桃《もも》", "<RUBY:1:おお>大きな<RUBY:1:もも>桃"),
            ("<COLOR:0xFF0000>あ<RUBY:1:い>井", "<COLOR:0xFF0000>あ<RUBY:1:い>井"),
            ("a<br>b", "a<br>b"),
        ]
        for source, want in cases:
            with self.subTest(source=source):
                self.assertEqual(ss.expand_markup(source, COLORS, "t"), want)

    def test_broken_markup_is_refused(self):
        for source in ("<red>あ</>", "a < b", "a > b", "《よみ》だけ"):
            with self.subTest(source=source):
                with self.assertRaises(ss.SourceError) as e:
                    ss.expand_markup(source, COLORS, "here:3")
                self.assertIn("here:3", str(e.exception))
        # a colour left open is fine: it runs on to the end of the block
        self.assertEqual(ss.expand_markup("<momo>もも", COLORS, "t"), "<COLOR:0xFFB3C6>もも")

    def test_narration_speaks_particles_as_they_sound(self):
        cases = [
            ("おじいさんは やまへ いきました。", "おじいさんわ やまえ いきました。"),
            ("こんにちは、 はなの はなし", "こんにちわ、 はなの はなし"),
            ("<momo>ももたろう</>は、<br>いえへ", "ももたろうわ、 いええ"),
            ("はは", "はは"),
        ]
        for kana, said in cases:
            with self.subTest(kana=kana):
                self.assertEqual(ss.narration_ja(kana), said)
        self.assertEqual(ss.narration_en("<momo>Momo</> <br> went  home."), "Momo went home.")

    def test_english_wrapping_follows_the_window(self):
        text = " ".join(["word"] * 60)
        lines = ss.english_lines(text)
        self.assertGreater(len(lines), 2)
        for line in lines:
            self.assertFalse(line.startswith(" "))
            self.assertLessEqual(ss.text_width(line), ss.EN_LIMIT)
        # tags take no room, and a word too long for a line stands alone on it
        tagged = ss.english_lines("<COLOR:0xFF0000>" * 40 + "short")
        self.assertEqual(len(tagged), 1)
        self.assertEqual(ss.english_lines("x" * 80 + " y"), ["x" * 80, "y"])
        self.assertEqual(ss.english_lines("a<br><br>b"), ["a", "", "b"])


class CompileTest(TempDirTest):
    def test_data_files_of_a_page(self):
        story = self.story()
        page = story.pages[0]
        # objects: fields in key order, the touch size taken from the drawing (90 x 45 px)
        self.assertEqual(page.object_lines, [
            "1|1,40,20|2,240,160|5,1|6,1|7,2|8,-1,1,-1|9,1",
            "2|1,40,30|2,400,100|4,1|15,3|16,0",
        ])
        # events: start is 0, the others are numbered in order; "-" is no event
        self.assertEqual(page.script_lines, [
            "0|81,1,1,0,1.5,0|33,0|35,1|3,0,3",
            "1|61,1,400,100,20,20,2,-1",
            "2|41,1,2|83,1|4",
            "3|35,2|6",
        ])
        kana, kanji, english = (b["text"] for b in
                                (page.blocks["kana"][0], page.blocks["kanji"][0],
                                 page.blocks["en"][0]))
        self.assertEqual(kana, "<COLOR:0xFFB3C6>ももたろう<COLOR:0xFFFFFF>は やまへ "
                               "いきました。<br>さわってね。")
        self.assertEqual(kanji, "<COLOR:0xFFB3C6><RUBY:3:ももたろう>桃太郎<COLOR:0xFFFFFF>は"
                                "<RUBY:1:やま>山へ<RUBY:1:い>行きました。<br>さわってね。")
        self.assertEqual(english, "<COLOR:0xFFB3C6>Momotaro<COLOR:0xFFFFFF> went to the "
                                  "mountain. Touch it.")
        self.assertEqual(page.voices["ja"][0], "ももたろうわ やまえ いきました。 さわってね。")
        self.assertEqual(story.list_answer(), "id|1\n1\nid|2\n1|2\nid|3\n1|1\nid|4\n1|2\n")
        self.assertEqual(ss.dat(["a", "b"]), b"a\nb\n")

    def test_source_map_points_at_the_source_lines(self):
        # Each generated line, by its number, to the event, command, object or text block the
        # author wrote, and the names the author gave them.
        page = bs.source_map(self.story())["pages"][0]
        self.assertEqual(page["page"], 1)
        files = page["files"]
        script = files["Story_02_007_01_Scr.dat"]
        self.assertEqual(script["source"], "pages/01/script.txt")
        self.assertEqual(script["lines"], [
            {"line": 2, "event": "start", "id": 0, "commands": [3, 4, 5, 6]},
            {"line": 8, "event": "moved", "id": 1, "commands": [9]},
            {"line": 11, "event": "scored", "id": 2, "commands": [12, 13, 14]},
            {"line": 16, "event": "finish", "id": 3, "commands": [17, 18]},
        ])
        self.assertEqual(files["Story_02_007_01_Obj.dat"], {
            "source": "pages/01/objects.txt",
            "lines": [{"line": 3, "object": "ball", "id": 1},
                      {"line": 4, "object": "goal", "id": 2}]})
        self.assertEqual(files["Story_02_007_01_Txt_02.dat"], {
            "source": "pages/01/text_en.txt",
            "lines": [{"line": 1, "block": 1}, {"line": 4, "block": 2}]})
        self.assertEqual(files["Story_02_007_01_02_Obj.png"],
                         {"source": "pages/01/ball.svg", "picture": "star"})
        self.assertEqual(files["Story_02_007_01_Page.jpg"], {"source": "pages/01/page.svg"})

    def test_file_names(self):
        story = self.story()
        self.assertEqual(story.page_picture_name(3), "Story_02_007_03_Page.jpg")
        self.assertEqual(story.object_picture_name(3, 12), "Story_02_007_03_12_Obj.png")
        self.assertEqual(story.text_name(3, 1), "Story_02_007_03_Txt_01.dat")
        self.assertEqual(story.voice_name(3, 4, 2), "Story_02_007_03_04_Voice_02.mp3")
        self.assertEqual(story.se_name(5, 1), "Story_02_007_05_SE_01.mp3")
        self.assertEqual(story.bgm_name(2), "Story_02_007_02_BGM.mp3")

    def test_author_errors_name_the_place(self):
        cases = [
            ("unknown command",
             {"pages/01/script.txt": SCRIPT.replace("    window bottom", "    jump 3")},
             "script.txt:4: unknown command 'jump'"),
            ("too few values",
             {"pages/01/script.txt": SCRIPT.replace("    window bottom", "    move ball 1 2")},
             "move takes OBJECT NUMBER NUMBER NUMBER"),
            ("no such object",
             {"pages/01/script.txt": SCRIPT.replace("    window bottom", "    hide cat 1")},
             "no object cat"),
            ("no start event",
             {"pages/01/script.txt": SCRIPT.replace("event start", "event other")},
             "no event start"),
            ("an object naming a missing event",
             {"pages/01/script.txt": SCRIPT.replace("event moved", "event touched")},
             "objects.txt:3: no event moved"),
            ("an object's event that waits",
             {"pages/01/script.txt":
              SCRIPT.replace("    if_in_area", "    text 1\n    if_in_area")},
             "must end within one frame"),
            ("kanji in the kana text", {"pages/01/text_kana.txt": "山\n\nお\n"},
             "kanji in the kana-only text"),
            ("half-width text in the kanji text",
             {"pages/01/text_kanji.txt": "やま 1\n\nお\n"}, "full-width"),
            ("block counts differ", {"pages/01/text_en.txt": "One.\n"},
             "different numbers of blocks"),
            ("too many lines for the window",
             {"pages/01/text_kanji.txt": "あ\nい\nう\nえ\n\nお\n"}, "shows 3"),
            ("a page picture of the wrong size",
             {"pages/01/page.svg": SVG_BALL}, "1280 x 720"),
            ("a gap in the pages", {"pages/03/page.svg": SVG_PAGE}, "without gaps"),
            ("a curve drag without its path",
             {"pages/01/objects.txt": OBJECTS.replace("action=drag", "action=curve")},
             "needs end=X,Y"),
        ]
        for what, override, message in cases:
            with self.subTest(what=what):
                root = os.path.join(self.dir, what.replace(" ", "_"))
                with self.assertRaises(ss.SourceError) as e:
                    ss.Story(make_story(root, **override))
                self.assertIn(message, str(e.exception))


class CheckTest(TempDirTest):
    """The self-check over a built tree; pictures and sounds are stand-in files here."""

    def build(self, **override):
        src = make_story(os.path.join(self.dir, "src"), **override)
        story = ss.Story(src)
        root = os.path.join(self.dir, "out")
        bs.write_data(story, root)
        jpeg = b"\xff\xd8\xff\xc0\x00\x11\x08" + (720).to_bytes(2, "big") + \
            (1280).to_bytes(2, "big") + b"\x03" + b"\x00" * 9
        png = b"\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR" + (90).to_bytes(4, "big") + \
            (45).to_bytes(4, "big")
        bs.write_all(jpeg, bs.outputs(story, root, bs.DEVICE_FOLDER, story.page_picture_name(1)))
        for n in (1, 2):
            bs.write_all(png, bs.outputs(story, root, bs.DEVICE_FOLDER,
                                         story.object_picture_name(1, n)))
        for b in (1, 2):
            for lang in (1, 2):
                bs.write_all(b"mp3", bs.outputs(story, root, "Sound", story.voice_name(1, b, lang)))
        bs.write_all(b"mp3", bs.outputs(story, root, "Sound", story.bgm_name(1)))
        for lang in (1, 2):
            bs.write_all(b"mp3", bs.outputs(story, root, "Sound", story.se_name(1, lang)))
        return src, root, story

    def check(self, src, root):
        checker = cs.Checker(src, root)
        with redirect_stdout(io.StringIO()):
            checker.run()
        return checker.faults

    def test_complete_story_passes(self):
        src, root, _ = self.build()
        self.assertEqual(self.check(src, root), [])

    def test_faults_are_found(self):
        src, root, story = self.build()
        flat = bs.flat_dir(story, root)

        def damage(name, data=None):
            path = os.path.join(flat, name)
            with open(path, "rb") as f:
                keep = f.read()
            if data is None:
                os.unlink(path)
            else:
                with open(path, "wb") as f:
                    f.write(data)

            def restore():
                with open(path, "wb") as f:
                    f.write(keep)
            return restore

        cases = [
            ("a narration clip is missing", story.voice_name(1, 2, 2), None,
             "missing Story_02_007_01_02_Voice_02.mp3"),
            ("an effect is missing in one language", story.se_name(1, 2), None,
             "missing Story_02_007_01_SE_02.mp3"),
            ("a changed picture is missing", story.object_picture_name(1, 2), None,
             "missing Story_02_007_01_02_Obj.png"),
            ("kanji in the kana text", story.text_name(1, 0), "山\nお\n".encode(), "has kanji"),
            ("a missing text block", story.text_name(1, 2), b"One.\n", "blocks"),
            ("an event that is not there", story.script_name(1), b"0|2,9|6\n",
             "starts event 9"),
            ("a page that never ends", story.script_name(1), b"0|1,1\n", "never reaches"),
            ("a page picture that is not a JPEG", story.page_picture_name(1), b"GIF89a",
             "not a 1280 x 720 JPEG"),
        ]
        for what, name, data, message in cases:
            with self.subTest(what=what):
                restore = damage(name, data)
                try:
                    faults = self.check(src, root)
                finally:
                    restore()
                self.assertTrue(any(message in f for f in faults), faults)
        self.assertEqual(self.check(src, root), [])

    def test_served_copy_must_match(self):
        src, root, story = self.build()
        served = os.path.join(bs.server_dir(story, root), "Script", story.text_name(1, 2))
        with open(served, "wb") as f:
            f.write(b"Other.\nThe end.\n")
        self.assertTrue(any("differs" in f for f in self.check(src, root)))


if __name__ == "__main__":
    unittest.main()
