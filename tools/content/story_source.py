"""Reads the text sources of one story and turns them into the story's data files.

A story lives in a directory of its own (content/packPP/storySSS/):

  story.json        pack and story ids, titles, colour names, the music and effect recipes
  narration.json    how the narration is spoken (espeak-ng voice, speed, pitch, word gap)
  pages/NN/         one directory per page, numbered from 01 without gaps:
    page.svg        the page picture, 1280 x 720 (the story stage is x 100-1180)
    objects.txt     the page's pictures and objects
    script.txt      the page's events
    text_kana.txt   the text blocks in kana only      -> Txt_00
    text_kanji.txt  the text blocks with kanji, ruby  -> Txt_01
    text_en.txt     the text blocks in English        -> Txt_02
    voice_ja.txt    optional: what the Japanese narration says, block by block, where the
                    kana text would be misread (the default is the kana text)
    voice_en.txt    optional: the same for English

Every error names the file and line. Nothing here touches the file system beyond reading the
sources; writing and the outside tools are build_story.py's.
"""

import json
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets"))
import otogi_text  # noqa: E402

SCALE = 2.25  # authoring space (480 x 320) to design points on the 1280 x 720 screen
LANGUAGES = (("ja", 1), ("en", 2))  # narration and effect language ids
VARIANTS = (("kana", 0), ("kanji", 1), ("en", 2))  # text variants
WHITE = "0xFFFFFF"


class SourceError(Exception):
    pass


def fail(where, message):
    raise SourceError(f"{where}: {message}")


# --- numbers -------------------------------------------------------------------------------

def fmt_num(value):
    """A number as the data files write it: integers without a point, reals briefly."""
    v = float(value)
    if v.is_integer():
        return str(int(v))
    text = ("%.4f" % v).rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


def parse_float(text, where, what):
    try:
        v = float(text)
    except ValueError:
        fail(where, f"{what} must be a number, got {text!r}")
    if v != v or v in (float("inf"), float("-inf")):
        fail(where, f"{what} must be a finite number, got {text!r}")
    return v


def parse_int(text, where, what):
    if not re.fullmatch(r"-?[0-9]+", text):
        fail(where, f"{what} must be a whole number, got {text!r}")
    return int(text)


# --- source lines --------------------------------------------------------------------------

def read_text(path):
    try:
        with open(path, encoding="utf-8") as f:
            text = f.read()
    except (OSError, UnicodeDecodeError) as e:
        raise SourceError(f"{path}: cannot read: {e}")
    if "\r" in text:
        raise SourceError(f"{path}: carriage returns are not allowed (use LF line ends)")
    if text.startswith("\ufeff"):
        raise SourceError(f"{path}: remove the byte-order mark")
    return text


def logical_lines(path):
    """(line number, words, indented) of every line that is not blank or a comment; "#"
    starts a comment anywhere on a line."""
    out = []
    for no, raw in enumerate(read_text(path).split("\n"), start=1):
        body = raw.split("#", 1)[0].rstrip()
        if not body.strip():
            continue
        out.append((no, body.split(), body[0] in " \t"))
    return out


# --- the story -----------------------------------------------------------------------------

def svg_size(path):
    """The width and height of a drawing, in pixels, from its root element."""
    text = read_text(path)
    m = re.search(r"<svg\b[^>]*>", text)
    if not m:
        raise SourceError(f"{path}: no <svg> element")
    tag = m.group(0)
    size = []
    for name in ("width", "height"):
        a = re.search(r'\s%s="([0-9.]+)(px)?"' % name, tag)
        if not a:
            raise SourceError(f"{path}: the <svg> element needs a {name} in pixels")
        size.append(float(a.group(1)))
    return tuple(size)


class Story:
    def __init__(self, directory):
        self.dir = os.path.abspath(directory)
        where = os.path.join(self.dir, "story.json")
        try:
            meta = json.loads(read_text(where))
        except json.JSONDecodeError as e:
            raise SourceError(f"{where}:{e.lineno}: {e.msg}")
        self.meta = meta
        for key in ("pack", "story", "title", "bgm", "se"):
            if key not in meta:
                fail(where, f"needs {key!r}")
        self.pack = meta["pack"]
        self.story = meta["story"]
        if not (isinstance(self.pack, int) and 1 <= self.pack <= 99):
            fail(where, "pack must be a number 1-99")
        if not (isinstance(self.story, int) and 1 <= self.story <= 999):
            fail(where, "story must be a number 1-999")
        self.diorama = self.story > 899
        self.cover = meta.get("cover", 1)
        self.colors = {}
        for name, value in meta.get("colors", {}).items():
            if not re.fullmatch(r"[a-z][a-z0-9_]*", name):
                fail(where, f"colour name {name!r}: use lower-case letters, digits, _")
            if not re.fullmatch(r"0x[0-9A-Fa-f]{6}", value):
                fail(where, f"colour {name!r} must be written 0xRRGGBB")
            self.colors[name] = "0x" + value[2:].upper()
        self.bgm = [self._recipe(p, where) for p in meta["bgm"]]
        self.se = [self._recipe(p, where) for p in meta["se"]]
        nwhere = os.path.join(self.dir, "narration.json")
        try:
            self.narration = json.loads(read_text(nwhere))
        except json.JSONDecodeError as e:
            raise SourceError(f"{nwhere}:{e.lineno}: {e.msg}")
        for lang, _ in LANGUAGES:
            if lang not in self.narration or "voice" not in self.narration[lang]:
                fail(nwhere, f"needs {lang!r} with a 'voice'")

        pages_dir = os.path.join(self.dir, "pages")
        names = sorted(n for n in os.listdir(pages_dir) if not n.startswith("."))
        expect = ["%02d" % (i + 1) for i in range(len(names))]
        if not names or names != expect:
            fail(pages_dir, f"pages must be 01, 02, ... without gaps; found {names}")
        if len(names) > 99:
            fail(pages_dir, "at most 99 pages")
        self.pages = [Page(self, i + 1, os.path.join(pages_dir, n)) for i, n in
                      enumerate(names)]
        if not (isinstance(self.cover, int) and 1 <= self.cover <= len(self.pages)):
            fail(where, f"cover must be a page number 1-{len(self.pages)}")
        for page in self.pages:
            page.compile_script()

    def _recipe(self, rel, where):
        path = os.path.normpath(os.path.join(self.dir, rel))
        if not os.path.isfile(path):
            fail(where, f"no recipe {rel}")
        return path

    # file names of the story (the same in the writable directory and on the server)
    def name(self, fmt, *values):
        return fmt % ((self.pack, self.story) + values)

    def page_picture_name(self, page):
        return self.name("Story_%02d_%03d_%02d_Page.jpg", page)

    def object_picture_name(self, page, number):
        return self.name("Story_%02d_%03d_%02d_%02d_Obj.png", page, number)

    def script_name(self, page):
        return self.name("Story_%02d_%03d_%02d_Scr.dat", page)

    def object_list_name(self, page):
        return self.name("Story_%02d_%03d_%02d_Obj.dat", page)

    def text_name(self, page, variant):
        return self.name("Story_%02d_%03d_%02d_Txt_%02d.dat", page, variant)

    def bgm_name(self, number):
        return self.name("Story_%02d_%03d_%02d_BGM.mp3", number)

    def se_name(self, number, language):
        return self.name("Story_%02d_%03d_%02d_SE_%02d.mp3", number, language)

    def voice_name(self, page, block, language):
        return self.name("Story_%02d_%03d_%02d_%02d_Voice_%02d.mp3", page, block, language)

    def folder(self):
        return "%02d_%03d" % (self.pack, self.story)

    def list_answer(self):
        """The body the content server answers to the story's file list request."""
        lines = ["id|1", str(len(self.pages)), "id|2"]
        lines += ["%d|%d" % (p.number, len(p.pictures)) for p in self.pages]
        lines += ["id|3", "%d|%d" % (len(self.bgm), len(self.se)), "id|4"]
        lines += ["%d|%d" % (p.number, p.block_count) for p in self.pages]
        return "\n".join(lines) + "\n"


# --- text markup ---------------------------------------------------------------------------

_RUBY = re.compile(r"(?:｜([^《｜]+)|([\u3400-\u4dbf\u4e00-\u9fff\uf900-\ufaff\u3005-\u3007]+))"
                   r"《([^》]+)》")
_TAG = re.compile(r"<([^<>]*)>")


def expand_markup(text, colors, where):
    """Turns the readable markup of a text source into the window's tags.

    <name> ... </>   colour by name (story.json "colors"); </> goes back to white
    漢字《かんじ》      ruby over the kanji just before 《; ｜base《reading》 marks the base
    <COLOR:...>, <RUBY:...>  written as the window reads them, kept as they are
    """

    def ruby(m):
        base = m.group(1) or m.group(2)
        return "<RUBY:%d:%s>%s" % (len(base), m.group(3), base)

    text = _RUBY.sub(ruby, text)
    if "《" in text or "》" in text or "｜" in text:
        fail(where, "a ruby mark 《》 without its base (write ｜base《reading》)")

    def tag(m):
        body = m.group(1)
        if body == "/":
            return "<COLOR:%s>" % WHITE
        if body in colors:
            return "<COLOR:%s>" % colors[body]
        if body == "br" or body.startswith("COLOR:") or body.startswith("RUBY:"):
            return m.group(0)
        fail(where, f"unknown tag <{body}> (colours: {', '.join(sorted(colors))})")

    text = _TAG.sub(tag, text)
    rest = _TAG.sub("", text)
    if "<" in rest or ">" in rest:
        fail(where, "a '<' or '>' outside a tag (the window reads every '<' as a tag)")
    return text


def strip_tags(text):
    return _TAG.sub("", text.replace("<br>", " "))


def read_blocks(path, joiner):
    """The text blocks of a source file: blocks are separated by blank lines, each line of a
    block is one line of the window (joined with <br> in Japanese, with a space in English,
    where the window wraps by itself). A line holding only <br> is an empty line inside the
    block. Lines starting with # are comments."""
    blocks, current, start = [], [], None
    for no, raw in enumerate(read_text(path).split("\n"), start=1):
        if raw.startswith("#"):
            continue
        line = raw.strip()
        if line:
            if not current:
                start = no
            current.append(line)
        elif current:
            blocks.append((start, current))
            current = []
    if current:
        blocks.append((start, current))
    out = []
    for no, lines in blocks:
        text = ""
        for i, line in enumerate(lines):
            if line == "<br>":
                text += "<br><br>"
            elif i == 0 or lines[i - 1] == "<br>":
                text += line
            else:
                text += joiner + line
        out.append((f"{path}:{no}", text, len(lines)))
    return out


# Width estimates for the window's font (design points at size 32). The text is drawn in a
# proportional gothic whose Latin letters are narrower than these Arial-like figures, so a
# line that fits here fits on screen.
_LATIN = {" ": 278, "!": 333, '"': 474, "'": 238, ",": 278, "-": 333, ".": 278, "?": 611,
          ":": 333, ";": 333, "(": 333, ")": 333, "I": 278, "J": 556, "M": 833, "W": 944,
          "f": 333, "i": 278, "j": 278, "l": 278, "m": 889, "r": 389, "t": 333, "w": 778,
          "z": 500}
FONT = 32
EN_LIMIT = 952
JA_LIMIT = 960


def text_width(text):
    w = 0.0
    for ch in text:
        if ord(ch) > 0x2000:
            w += 1000
        elif ch in _LATIN:
            w += _LATIN[ch]
        elif ch.isupper():
            w += 722
        else:
            w += 600
    return w * FONT / 1000


def english_lines(text):
    """The window's English wrapping (paragraphs at <br>, words at spaces), measured with the
    estimates above."""
    lines = []
    for para in text.split("<br>"):
        if para[:1] in (" ", ",", ".", "_"):
            para = para[1:]
        words = [" " + w for w in para.split(" ")] if para else []
        if words:
            words[0] = words[0][1:]
        if not words:
            lines.append("")
        while words:
            line, k = "", 0
            while k < len(words):
                word = words[k]
                if k == 0 and word[:1] in (" ", ",", ".", "_"):
                    word = word[1:]
                if text_width(strip_tags(line + word)) <= EN_LIMIT or k == 0:
                    line += word
                    k += 1
                    if text_width(strip_tags(line)) > EN_LIMIT:
                        break
                else:
                    break
            lines.append(line)
            words = words[k:]
    return lines


# Line capacity of the window by window type: (kana or English, kanji mode).
def capacity(window_type, variant):
    full = window_type == 3
    if variant == "kanji":
        return 10 if full else 3
    return 14 if full else 4


# --- narration ------------------------------------------------------------------------------

_PHRASE_END = re.compile(r"([\u3041-\u309f\u30a0-\u30ff]{2,}?)([はへ])(?=[\s、。！？」,.!?]|$)")


def narration_ja(kana_text):
    """What espeak-ng should say for a kana block: the particles は and へ at the end of a
    phrase are spoken わ and え (a children's book writes a space after every phrase)."""
    text = strip_tags(kana_text)
    return _PHRASE_END.sub(lambda m: m.group(1) + {"は": "わ", "へ": "え"}[m.group(2)],
                           text).strip()


def narration_en(en_text):
    return " ".join(strip_tags(en_text).split())


# --- pages ---------------------------------------------------------------------------------

OBJECT_ACTIONS = {"none": 0, "tap": 1, "drag": 2, "straight": 3, "curve": 4, "swipe": 5,
                  "rotate": 6}
ANCHORS = {"center": 0, "top_left": 1, "bottom_left": 2, "top_right": 3, "bottom_right": 4}
# Where the position sits on the picture, by anchor type (fractions from the top left).
ANCHOR_CORNERS = {0: (0.5, 0.5), 1: (0, 0), 2: (0, 1), 3: (1, 0), 4: (1, 1)}
TURNS = {"both": 0, "cw": 1, "ccw": 2}
WINDOWS = {"bottom": 0, "middle": 1, "top": 2, "full": 3}
SWIPES = {"up": 1, "down": 2, "left": 3, "right": 4, "up_left": 5, "up_right": 6,
          "down_left": 7, "down_right": 8}
OPERATORS = {"==": 0, "!=": 1, ">": 2, ">=": 3, "<": 4, "<=": 5}

# name: (command number, parameter kinds). Kinds: o object, e event ("-" none), E one or more
# events, f real, i integer, b truth (0/1), c comparison, w window type, t text block,
# p picture, s swipe class, g page flag, G story flag, q parameter, m music, x effect,
# a trailing "*" repeats the last kind (zero or more).
COMMANDS = {
    "wait": (1, "f"),
    "call": (2, "E"),
    "touch_mode": (3, "be"),
    "touch_mode_end": (4, ""),
    "page_end": (6, ""),
    "touch_end_button_type": (7, "i"),
    "if_auto": (10, "ee"),
    "if_flag": (11, "gee"),
    "if_tale_flag": (12, "Gee"),
    "if_param": (13, "qcfee"),
    "if_flags_all": (14, "eeg*"),
    "if_flags_any": (15, "eeg*"),
    "if_tale_flags_all": (16, "eeG*"),
    "if_tale_flags_any": (17, "eeG*"),
    "set_flag": (21, "gb"),
    "set_tale_flag": (22, "Gb"),
    "set_param": (23, "qf"),
    "param_up": (24, "qff"),
    "param_down": (25, "qff"),
    "fade_in_screen": (31, "f"),
    "fade_out_screen": (32, "f"),
    "window": (33, "w"),
    "window_off": (34, ""),
    "text": (35, "t"),
    "picture": (41, "op"),
    "show": (42, "of"),
    "hide": (43, "of"),
    "move": (44, "offf"),
    "rotate": (45, "off"),
    "curve": (46, "offfff"),
    "scale": (47, "offf"),
    "reset_position": (48, "o"),
    "reset_picture": (49, "o"),
    "touchable": (50, "ob"),
    "z": (51, "oi"),
    "opacity": (52, "off"),
    "if_in_area": (61, "offffee"),
    "if_taps": (62, "ociee"),
    "if_swipe": (63, "osee"),
    "if_rotation": (64, "ociee"),
    "if_turned": (65, "ociee"),
    "clear_taps": (71, "o"),
    "clear_turned": (72, "o"),
    "clear_swipe": (73, "o"),
    "bgm": (81, "mbbff"),
    "bgm_stop": (82, "f"),
    "se": (83, "x"),
    "se_stop": (84, ""),
    "fall": (85, "ipiff"),
    "fall_stop": (86, ""),
}

# Commands that do not end by themselves: not allowed in an event that an object starts
# (such an event runs to its end within one frame).
WAITING = {"page_end", "text"}


class Page:
    def __init__(self, story, number, directory):
        self.story = story
        self.number = number
        self.dir = directory
        for name in ("page.svg", "objects.txt", "script.txt", "text_kana.txt",
                     "text_kanji.txt", "text_en.txt"):
            if not os.path.isfile(os.path.join(directory, name)):
                fail(directory, f"missing {name}")
        self.svg = os.path.join(directory, "page.svg")
        w, h = svg_size(self.svg)
        if (w, h) != (1280, 720):
            fail(self.svg, f"a page picture is 1280 x 720, not {w:g} x {h:g}")
        self._read_objects()
        self._read_texts()

    # pictures and objects
    def _read_objects(self):
        path = os.path.join(self.dir, "objects.txt")
        self.pictures = []  # (name, svg path)
        self.picture_numbers = {}
        records = []  # (where, name, [key=value ...])
        for no, words, indented in logical_lines(path):
            where = f"{path}:{no}"
            if indented:
                if not records:
                    fail(where, "a continued line before any object")
                records[-1][2].extend(words)
                continue
            head = words[0]
            if head == "picture":
                if len(words) != 3:
                    fail(where, "picture NAME FILE.svg")
                name, rel = words[1], words[2]
                if name in self.picture_numbers:
                    fail(where, f"picture {name} twice")
                svg = os.path.normpath(os.path.join(self.dir, rel))
                if not os.path.isfile(svg):
                    fail(where, f"no drawing {rel}")
                svg_size(svg)
                self.pictures.append((name, svg))
                self.picture_numbers[name] = len(self.pictures)
            elif head == "object":
                if len(words) < 2:
                    fail(where, "object NAME key=value ...")
                records.append((where, words[1], words[2:]))
            else:
                fail(where, f"unknown line {head!r} (picture or object)")
        if len(self.pictures) > 99:
            fail(path, "at most 99 pictures a page")

        self.objects = []  # dicts
        self.object_ids = {}
        used_ids = set()
        next_id = 1
        for where, name, pairs in records:
            if name in self.object_ids:
                fail(where, f"object {name} twice")
            obj = {"name": name, "where": where, "props": {}}
            values = {}
            for pair in pairs:
                if "=" not in pair:
                    fail(where, f"{pair!r}: write key=value")
                k, v = pair.split("=", 1)
                if k in values:
                    fail(where, f"{k} given twice")
                values[k] = v
            oid = next_id
            if "id" in values:
                oid = parse_int(values.pop("id"), where, "id")
            if oid <= 0 or oid in used_ids:
                fail(where, f"object id {oid} is not positive or is taken")
            used_ids.add(oid)
            next_id = max(next_id, oid) + 1
            obj["id"] = oid
            obj["values"] = values
            self.objects.append(obj)
            self.object_ids[name] = oid

    def _point(self, text, where, what):
        parts = text.split(",")
        if len(parts) != 2:
            fail(where, f"{what} is X,Y")
        return [parse_float(p, where, what) for p in parts]

    def object_fields(self, obj):
        """The object-list line of one object (fields in key order)."""
        where, v = obj["where"], dict(obj["values"])
        props = {}
        pic = v.pop("pic", None)
        if pic is not None:
            if pic not in self.picture_numbers:
                fail(where, f"no picture {pic}")
            props[6] = [self.picture_numbers[pic]]
        if "size" in v:
            props[1] = self._point(v.pop("size"), where, "size")
        elif pic is not None:
            w, h = svg_size(self.pictures[self.picture_numbers[pic] - 1][1])
            props[1] = [w / SCALE, h / SCALE]
        if "pos" not in v:
            fail(where, "needs pos=X,Y")
        props[2] = self._point(v.pop("pos"), where, "pos")
        if "rot" in v:
            props[3] = [parse_float(v.pop("rot"), where, "rot")]
        if "anchor" in v:
            a = v.pop("anchor")
            if a not in ANCHORS:
                fail(where, f"anchor is one of {', '.join(ANCHORS)}")
            props[4] = [ANCHORS[a]]
        action = v.pop("action", "none")
        if action not in OBJECT_ACTIONS:
            fail(where, f"action is one of {', '.join(OBJECT_ACTIONS)}")
        touch = v.pop("touch", "1" if action != "none" else None)
        if touch is not None:
            props[5] = [1 if parse_int(touch, where, "touch") > 0 else 0]
        if action != "none":
            props[7] = [OBJECT_ACTIONS[action]]
        events = [v.pop(k, "-") for k in ("on_touch", "on_move", "on_release")]
        if any(e != "-" for e in events):
            props[8] = [self.event_id(e, where) for e in events]
            for e in events:
                if e != "-":
                    self.touch_events.add(e)
        if "snap_back" in v:
            props[9] = [1 if parse_int(v.pop("snap_back"), where, "snap_back") > 0 else 0]
        if "axis" in v:
            a = v.pop("axis")
            if a not in ("x", "y"):
                fail(where, "axis is x or y")
            props[10] = [0 if a == "x" else 1]
        if "control" in v:
            props[11] = self._point(v.pop("control"), where, "control")
        if "end" in v:
            props[12] = self._point(v.pop("end"), where, "end")
        if action in ("straight", "curve") and 12 not in props:
            fail(where, f"a {action} drag needs end=X,Y")
        if action == "curve" and 11 not in props:
            fail(where, "a curve drag needs control=X,Y")
        if "turn" in v:
            t = v.pop("turn")
            if t not in TURNS:
                fail(where, f"turn is one of {', '.join(TURNS)}")
            props[13] = [TURNS[t]]
        if "limit" in v:
            props[14] = [parse_float(v.pop("limit"), where, "limit")]
        if "z" in v:
            props[15] = [parse_int(v.pop("z"), where, "z")]
        if "visible" in v:
            props[16] = [1 if parse_int(v.pop("visible"), where, "visible") > 0 else 0]
        if v:
            fail(where, f"unknown keys {', '.join(sorted(v))}")
        obj["action"] = action
        obj["props"] = props
        fields = [str(obj["id"])]
        for key in sorted(props):
            fields.append(",".join([str(key)] + [fmt_num(x) for x in props[key]]))
        return "|".join(fields)

    # texts
    def _read_texts(self):
        colors = self.story.colors
        self.blocks = {}
        for variant, _ in VARIANTS:
            path = os.path.join(self.dir, f"text_{variant}.txt")
            joiner = " " if variant == "en" else "<br>"
            out = []
            for where, text, nlines in read_blocks(path, joiner):
                t = expand_markup(text, colors, where)
                self._check_text(variant, t, where)
                out.append({"where": where, "text": t, "lines": nlines})
            self.blocks[variant] = out
        counts = {v: len(b) for v, b in self.blocks.items()}
        if len(set(counts.values())) != 1:
            fail(self.dir, f"the three texts have different numbers of blocks: {counts}")
        self.block_count = counts["kana"]
        self.voices = {}
        for lang, _ in LANGUAGES:
            src = os.path.join(self.dir, f"voice_{lang}.txt")
            if os.path.isfile(src):
                said = [t for _, t, _ in read_blocks(src, " ")]
                if len(said) != self.block_count:
                    fail(src, f"{len(said)} blocks, the texts have {self.block_count}")
                self.voices[lang] = [" ".join(s.split()) for s in said]
            elif lang == "ja":
                self.voices[lang] = [narration_ja(b["text"]) for b in self.blocks["kana"]]
            else:
                self.voices[lang] = [narration_en(b["text"]) for b in self.blocks["en"]]
            for i, s in enumerate(self.voices[lang], start=1):
                if not s.strip():
                    fail(self.dir, f"block {i} has nothing to say in {lang}")

    def _check_text(self, variant, text, where):
        if otogi_text.find_control(text):
            fail(where, "control characters in the text")
        plain = re.sub(r"<[^<>]*>", "", text)
        if variant == "kana":
            kanji = otogi_text.find_kanji(plain)
            if kanji:
                fail(where, f"kanji in the kana-only text: {''.join(kanji)}")
        if variant == "kanji":
            # Kanji mode draws one three-byte character at a time; anything shorter (ASCII
            # spaces, digits, Latin letters) would be dropped.
            bad = sorted({ch for ch in plain if len(ch.encode("utf-8")) != 3})
            if bad:
                fail(where, "kanji mode shows only full-width characters; found "
                     + " ".join(repr(c) for c in bad) + " (use 　 ！ ？ and full-width digits)")
        if variant in ("kana", "kanji"):
            for line in text.split("<br>"):
                w = text_width(re.sub(r"<[^<>]*>", "", line))
                if w > JA_LIMIT:
                    fail(where, f"the line {strip_tags(line)!r} is too wide ({w:.0f} of "
                         f"{JA_LIMIT} points); break it")

    def text_lines(self, variant, index):
        b = self.blocks[variant][index]
        if variant == "en":
            return len(english_lines(b["text"]))
        return b["lines"]

    # script
    def event_id(self, name, where):
        if name == "-":
            return -1
        if re.fullmatch(r"-?[0-9]+", name):
            return int(name)
        if name not in self.event_ids:
            fail(where, f"no event {name}")
        return self.event_ids[name]

    def _read_events(self):
        path = os.path.join(self.dir, "script.txt")
        self.events = []  # (name, where, [(where, words)])
        self.event_ids = {}
        next_id = 1
        for no, words, indented in logical_lines(path):
            where = f"{path}:{no}"
            if not indented:
                if words[0] != "event" or len(words) != 2:
                    fail(where, "event NAME (then its commands, indented)")
                name = words[1]
                if not re.fullmatch(r"[a-z][a-z0-9_]*", name):
                    fail(where, f"event name {name!r}: lower-case letters, digits, _")
                if name in self.event_ids:
                    fail(where, f"event {name} twice")
                if name == "start":
                    eid = 0
                else:
                    eid = next_id
                    next_id += 1
                self.event_ids[name] = eid
                self.events.append((name, where, []))
            else:
                if not self.events:
                    fail(where, "a command before the first event")
                self.events[-1][2].append((where, words))
        if "start" not in self.event_ids:
            fail(path, "no event start (the page would never begin)")

    def compile_script(self):
        self._read_events()
        self.touch_events = set()
        self.object_lines = [self.object_fields(o) for o in self.objects]
        self.script_lines = []
        for name, where, commands in self.events:
            fields = [str(self.event_ids[name])]
            window = 0
            for cwhere, words in commands:
                cmd = words[0]
                if cmd not in COMMANDS:
                    fail(cwhere, f"unknown command {cmd!r}")
                if name in self.touch_events:
                    if cmd in WAITING or (cmd == "wait" and len(words) > 1 and
                                          parse_float(words[1], cwhere, "seconds") <= 0):
                        fail(cwhere, f"{cmd} waits, but event {name} is started by an "
                             "object and must end within one frame")
                values = self._arguments(cmd, words[1:], cwhere)
                number = COMMANDS[cmd][0]
                if cmd == "window":
                    window = values[0]
                elif cmd == "text":
                    self._check_capacity(values[0], window, cwhere)
                fields.append(",".join([str(number)] + [fmt_num(x) for x in values]))
            self.script_lines.append("|".join(fields))
        for name in self.touch_events:
            if name == "start":
                fail(self.dir, "the start event cannot be an object's event")

    def _arguments(self, cmd, args, where):
        kinds = COMMANDS[cmd][1]
        repeat = kinds.endswith("*")
        fixed = kinds[:-2] if repeat else kinds
        tail = kinds[-2] if repeat else None
        if kinds == "E":
            fixed, tail, repeat = "e", "e", True
        if len(args) < len(fixed) or (not repeat and len(args) != len(fixed)):
            fail(where, f"{cmd} takes {self._signature(cmd)}")
        out = []
        for i, text in enumerate(args):
            kind = fixed[i] if i < len(fixed) else tail
            out.append(self._value(kind, text, where))
        return out

    @staticmethod
    def _signature(cmd):
        names = {"o": "OBJECT", "e": "EVENT", "f": "NUMBER", "i": "INTEGER", "b": "0|1",
                 "c": "==|!=|>|>=|<|<=", "w": "|".join(WINDOWS), "t": "BLOCK",
                 "p": "PICTURE", "s": "|".join(SWIPES), "g": "FLAG", "G": "STORY_FLAG",
                 "q": "PARAM(1-4)", "m": "MUSIC", "x": "EFFECT"}
        kinds = COMMANDS[cmd][1]
        if kinds == "E":
            return "EVENT..."
        parts = [names[k] for k in kinds.rstrip("*")]
        if kinds.endswith("*"):
            parts[-1] += "..."
        return " ".join(parts) or "nothing"

    def _value(self, kind, text, where):
        if kind == "o":
            if text not in self.object_ids:
                fail(where, f"no object {text}")
            return self.object_ids[text]
        if kind == "e":
            return self.event_id(text, where)
        if kind == "f":
            return parse_float(text, where, "the number")
        if kind == "i":
            return parse_int(text, where, "the number")
        if kind == "b":
            if text not in ("0", "1"):
                fail(where, f"write 0 or 1, not {text!r}")
            return int(text)
        if kind == "c":
            if text not in OPERATORS:
                fail(where, f"comparison is one of {' '.join(OPERATORS)}")
            return OPERATORS[text]
        if kind == "w":
            if text not in WINDOWS:
                fail(where, f"window is one of {', '.join(WINDOWS)}")
            return WINDOWS[text]
        if kind == "s":
            if text not in SWIPES:
                fail(where, f"swipe is one of {', '.join(SWIPES)}")
            return SWIPES[text]
        if kind == "t":
            n = parse_int(text, where, "block")
            if not 1 <= n <= self.block_count:
                fail(where, f"block {n}: the page has blocks 1-{self.block_count}")
            return n
        if kind == "p":
            if text == "none":
                return 0
            if text not in self.picture_numbers:
                fail(where, f"no picture {text}")
            return self.picture_numbers[text]
        if kind in ("g", "G"):
            n = parse_int(text, where, "flag")
            if not 1 <= n <= 256:
                fail(where, "flags are 1-256")
            return n
        if kind == "q":
            n = parse_int(text, where, "parameter")
            if not 1 <= n <= 4:
                fail(where, "parameters are 1-4")
            return n
        if kind == "m":
            n = parse_int(text, where, "music")
            if not 1 <= n <= len(self.story.bgm):
                fail(where, f"music {n}: story.json lists {len(self.story.bgm)}")
            return n
        if kind == "x":
            n = parse_int(text, where, "effect")
            if not 1 <= n <= len(self.story.se):
                fail(where, f"effect {n}: story.json lists {len(self.story.se)}")
            return n
        raise AssertionError(kind)

    def _check_capacity(self, block, window, where):
        for variant, _ in VARIANTS:
            lines = self.text_lines(variant, block - 1)
            cap = capacity(window, variant)
            if lines > cap:
                fail(self.blocks[variant][block - 1]["where"],
                     f"block {block} has {lines} lines in {variant}, but the "
                     f"{[k for k, v in WINDOWS.items() if v == window][0]} window shows "
                     f"{cap} (shown at {where})")


def dat(lines):
    """A data file: one line each, a line feed after every line."""
    return "".join(line + "\n" for line in lines).encode("utf-8")
