#!/usr/bin/env python3
"""Checks a built story: what the reader will download is complete and consistent.

  check_story.py STORY_DIR --root OUT_ROOT

It reads the built files (not the sources), as the reader would find them in its writable
directory (OUT_ROOT/stories/PP_SSS/) and as the content server serves them
(OUT_ROOT/data/tale/PACK/STORY/...), and checks that
  - every page has its picture, object list, script and three texts; every picture an
    object, a picture change or the falling effect names exists; every text block has its
    narration in Japanese and in English; every music and effect the scripts play exists
    (effects in both languages);
  - the three texts of a page have the same number of blocks; the kana-only text has no
    kanji; the kanji text holds only full-width characters (its window draws three-byte
    characters only);
  - every event a script or an object starts exists on its page, and every page starts
    (event 0) and ends (page end);
  - the served tree holds the same bytes, and the file list answer matches the files;
  - for the first story of a pack (not a diorama), every command of the page script, every
    touch action and every window type is used somewhere.
It prints what it checked and every fault, and exits 1 if there was one.
"""

import argparse
import json
import os
import re
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets"))
import otogi_text  # noqa: E402

ALL_COMMANDS = {1, 2, 3, 4, 6, 7, 10, 11, 12, 13, 14, 15, 16, 17, 21, 22, 23, 24, 25, 31, 32,
                33, 34, 35, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 61, 62, 63, 64,
                65, 71, 72, 73, 81, 82, 83, 84, 85, 86}
# Parameters that name events, by command: (first index, last index or None for "to the end")
EVENT_PARAMS = {2: (1, None), 3: (2, 2), 10: (1, 2), 11: (2, 3), 12: (2, 3), 13: (4, 5),
                14: (1, 2), 15: (1, 2), 16: (1, 2), 17: (1, 2), 61: (6, 7), 62: (4, 5),
                63: (3, 4), 64: (4, 5), 65: (4, 5)}


def split(text, sep):
    """The data files' splitting rule: the final empty piece is dropped."""
    parts = text.split(sep)
    if parts and parts[-1] == "":
        parts.pop()
    return parts


def atoi(text):
    m = re.match(r"\s*([+-]?[0-9]+)", text)
    return int(m.group(1)) if m else 0


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def jpeg_size(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:2] != b"\xff\xd8":
        return None
    i = 2
    while i + 9 < len(data):
        if data[i] != 0xFF:
            return None
        marker = data[i + 1]
        length = struct.unpack(">H", data[i + 2:i + 4])[0]
        if marker in (0xC0, 0xC1, 0xC2):
            h, w = struct.unpack(">HH", data[i + 5:i + 9])
            return w, h
        i += 2 + length
    return None


class Checker:
    def __init__(self, story_dir, root):
        with open(os.path.join(story_dir, "story.json"), encoding="utf-8") as f:
            meta = json.load(f)
        self.pack, self.story = meta["pack"], meta["story"]
        self.flat = os.path.join(root, "stories", "%02d_%03d" % (self.pack, self.story))
        self.served = os.path.join(root, "data", "tale", str(self.pack), str(self.story))
        self.list_file = os.path.join(root, "catalogue",
                                      "%02d_%03d_list.txt" % (self.pack, self.story))
        self.faults = []
        self.checked = 0
        self.served_names = {}  # local name -> path under the served tree

    def fault(self, text):
        self.faults.append(text)

    def name(self, fmt, *values):
        return fmt % ((self.pack, self.story) + values)

    def need(self, name, sub):
        """A file the reader needs: present in the flat directory and, with the same bytes,
        in the served tree."""
        self.checked += 1
        path = os.path.join(self.flat, name)
        if not os.path.isfile(path):
            self.fault(f"missing {name}")
            return None
        served = os.path.join(self.served, sub, name)
        self.served_names[name] = served
        if not os.path.isfile(served):
            self.fault(f"the server has no {sub}/{name}")
        else:
            with open(path, "rb") as a, open(served, "rb") as b:
                if a.read() != b.read():
                    self.fault(f"the served {sub}/{name} differs from the downloaded one")
        return path

    def read(self, name, sub):
        path = self.need(name, sub)
        if path is None:
            return ""
        with open(path, "rb") as f:
            data = f.read()
        try:
            return data.decode("utf-8")
        except UnicodeDecodeError:
            self.fault(f"{name} is not UTF-8")
            return ""

    def pages(self):
        g = 1
        while os.path.isfile(os.path.join(self.flat, self.name("Story_%02d_%03d_%02d_Scr.dat", g))):
            g += 1
        return g - 1

    def run(self):
        if not os.path.isdir(self.flat):
            self.fault(f"nothing built at {self.flat}")
            return
        count = self.pages()
        if count == 0:
            self.fault("the story has no pages")
            return
        used = {"commands": set(), "actions": set(), "windows": set()}
        bgm, se = set(), set()
        object_counts, voice_counts = [], []
        for g in range(1, count + 1):
            n_pictures, n_blocks = self.check_page(g, used, bgm, se)
            object_counts.append(n_pictures)
            voice_counts.append(n_blocks)
        for n in sorted(bgm):
            self.need(self.name("Story_%02d_%03d_%02d_BGM.mp3", n), "Sound")
        for n in sorted(se):
            for lang in (1, 2):
                self.need(self.name("Story_%02d_%03d_%02d_SE_%02d.mp3", n, lang), "Sound")
        self.check_list_answer(count, object_counts, voice_counts)
        if self.story == 1:
            missing = sorted(ALL_COMMANDS - used["commands"])
            if missing:
                self.fault(f"commands never used: {missing}")
            if used["actions"] != {1, 2, 3, 4, 5, 6}:
                self.fault(f"touch actions used: {sorted(used['actions'])}, not all six")
            if used["windows"] != {0, 1, 2, 3}:
                self.fault(f"window types used: {sorted(used['windows'])}, not all four")

    def check_page(self, g, used, bgm, se):
        where = f"page {g}"
        picture = self.need(self.name("Story_%02d_%03d_%02d_Page.jpg", g), "720_1280")
        if picture and jpeg_size(picture) != (1280, 720):
            self.fault(f"{where}: the page picture is not a 1280 x 720 JPEG")
        objects = [split(line, "|") for line in
                   split(self.read(self.name("Story_%02d_%03d_%02d_Obj.dat", g), "Script"), "\n")]
        events = [split(line, "|") for line in
                  split(self.read(self.name("Story_%02d_%03d_%02d_Scr.dat", g), "Script"), "\n")]
        texts = []
        for v in (0, 1, 2):
            texts.append(split(self.read(self.name("Story_%02d_%03d_%02d_Txt_%02d.dat", g, v),
                                         "Script"), "\n"))

        # texts
        counts = [len(t) for t in texts]
        if len(set(counts)) != 1:
            self.fault(f"{where}: the texts have {counts} blocks (kana, kanji, English)")
        for i, block in enumerate(texts[0], start=1):
            kanji = otogi_text.find_kanji(re.sub(r"<[^<>]*>", "", block))
            if kanji:
                self.fault(f"{where}: kana block {i} has kanji {''.join(kanji)}")
        for i, block in enumerate(texts[1], start=1):
            bad = {c for c in re.sub(r"<[^<>]*>", "", block) if len(c.encode("utf-8")) != 3}
            if bad:
                self.fault(f"{where}: kanji block {i} has characters the window drops: "
                           f"{sorted(bad)}")
        for v, blocks in enumerate(texts):
            for i, block in enumerate(blocks, start=1):
                if not re.sub(r"<[^<>]*>", "", block).strip():
                    self.fault(f"{where}: text {v} block {i} is empty")
        n_blocks = max(counts)
        for b in range(1, n_blocks + 1):
            for lang in (1, 2):
                self.need(self.name("Story_%02d_%03d_%02d_%02d_Voice_%02d.mp3", g, b, lang),
                          "Sound")

        # pictures named by objects, picture changes and the falling effect
        ids = {atoi(e[0]) for e in events if e}
        object_ids = set()
        pictures = set()
        for fields in objects:
            if not fields:
                continue
            object_ids.add(atoi(fields[0]))
            for field in fields[1:]:
                values = split(field, ",")
                key = atoi(values[0]) if values else 0
                if key == 6 and len(values) > 1 and atoi(values[1]) > 0:
                    pictures.add(atoi(values[1]))
                if key == 7 and len(values) > 1:
                    used["actions"].add(atoi(values[1]))
                if key == 8:
                    for e in values[1:4]:
                        if atoi(e) != -1 and atoi(e) not in ids:
                            self.fault(f"{where}: object {fields[0]} starts event {e}, "
                                       "which does not exist")
        if 0 not in ids:
            self.fault(f"{where}: no event 0, the page never starts")
        ends = False
        for fields in events:
            for field in fields[1:]:
                values = split(field, ",")
                if not values:
                    continue
                number = atoi(values[0])
                params = values[1:]
                used["commands"].add(number)
                if number not in ALL_COMMANDS:
                    self.fault(f"{where}: event {fields[0]} uses command {number}, "
                               "which does not exist")
                if number == 6:
                    ends = True
                if number == 33 and params:
                    used["windows"].add(atoi(params[0]))
                if number == 41 and len(params) > 1 and atoi(params[1]) > 0:
                    pictures.add(atoi(params[1]))
                if number == 85 and len(params) > 2:
                    first, n = atoi(params[1]), atoi(params[2])
                    pictures.update(range(first, first + n))
                if number == 35 and params and not 1 <= atoi(params[0]) <= n_blocks:
                    self.fault(f"{where}: event {fields[0]} shows block {params[0]} of "
                               f"{n_blocks}")
                if number in (41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 61, 62, 63, 64,
                              65, 71, 72, 73) and params and atoi(params[0]) not in object_ids:
                    self.fault(f"{where}: event {fields[0]} names object {params[0]}, "
                               "which is not on the page")
                if number == 81 and params:
                    bgm.add(atoi(params[0]))
                if number == 83 and params:
                    se.add(atoi(params[0]))
                if number in EVENT_PARAMS:
                    lo, hi = EVENT_PARAMS[number]
                    for p in params[lo - 1:hi]:
                        e = atoi(p)
                        if e >= 0 and e not in ids:
                            self.fault(f"{where}: event {fields[0]} starts event {e}, "
                                       "which does not exist")
        if not ends:
            self.fault(f"{where}: the script never reaches a page end")
        for n in sorted(pictures):
            path = self.need(self.name("Story_%02d_%03d_%02d_%02d_Obj.png", g, n), "720_1280")
            if path and png_size(path) is None:
                self.fault(f"{where}: picture {n} is not a PNG")
        n_pictures = max(pictures) if pictures else 0
        return n_pictures, n_blocks

    def check_list_answer(self, pages, objects, voices):
        self.checked += 1
        try:
            with open(self.list_file, encoding="utf-8") as f:
                lines = [line for line in f.read().split("\n") if line]
        except OSError:
            self.fault(f"missing {self.list_file}")
            return
        kind, got = 0, {1: [], 2: [], 3: [], 4: []}
        for line in lines:
            fields = line.split("|")
            if fields[0] == "id":
                kind = atoi(fields[1]) if len(fields) > 1 else 0
            elif kind in got:
                got[kind].append(fields)
        if [atoi(f[0]) for f in got[1]] != [pages]:
            self.fault(f"the file list gives {got[1]} pages, the story has {pages}")
        if [atoi(f[1]) for f in got[2] if len(f) == 2] != objects:
            self.fault(f"the file list's pictures per page differ from the pages: {objects}")
        if [atoi(f[1]) for f in got[4] if len(f) == 2] != voices:
            self.fault(f"the file list's voices per page differ from the texts: {voices}")
        if len(got[3]) != 1 or len(got[3][0]) < 2:
            self.fault("the file list has no music and effect counts")
            return
        b, s = atoi(got[3][0][0]), atoi(got[3][0][1])
        for n in range(1, b + 1):
            self.need(self.name("Story_%02d_%03d_%02d_BGM.mp3", n), "Sound")
        for n in range(1, s + 1):
            for lang in (1, 2):
                self.need(self.name("Story_%02d_%03d_%02d_SE_%02d.mp3", n, lang), "Sound")
        for g, n in enumerate(objects, start=1):
            for k in range(1, n + 1):
                self.need(self.name("Story_%02d_%03d_%02d_%02d_Obj.png", g, k), "720_1280")


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("story")
    parser.add_argument("--root", required=True)
    args = parser.parse_args(argv)
    checker = Checker(args.story, args.root)
    checker.run()
    label = "%02d_%03d" % (checker.pack, checker.story)
    for f in checker.faults:
        print(f"check_story {label}: {f}")
    print(f"check_story {label}: {checker.checked} files checked, "
          f"{len(checker.faults)} faults")
    return 1 if checker.faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
