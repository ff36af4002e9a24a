#!/usr/bin/env python3
"""Builds the files of one story from its text sources (see story_source.py for the layout).

  build_story.py plan STORY_DIR --root OUT_ROOT --cmake FILE
        writes the build steps of the story as CMake calls (one step per picture, per
        narration clip, per sound, and one for all data files), run at configure time
  build_story.py data STORY_DIR --root OUT_ROOT
        the scripts, object lists and texts of every page, the story's catalogue record and
        its source map (which source line each generated line comes from, for the lint)
  build_story.py picture SVG --kind page|object --out FILE... [--rsvg PATH --convert PATH]
  build_story.py thumbnail STORY_DIR --out FILE... [--rsvg PATH --convert PATH]
  build_story.py voice STORY_DIR PAGE BLOCK LANG --out FILE... [--espeak --sox --lame]
  build_story.py sound RECIPE --out FILE... [--sox --lame]

Every output is written under OUT_ROOT twice: once where the content server serves it
(data/tale/PACK/STORY/...) and once in a flat directory as the reader's writable directory
holds it after the download (stories/PP_SSS/). The same sources always give the same bytes.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import story_source as ss  # noqa: E402

DEVICE_FOLDER = "720_1280"  # the Android device class's picture folder
THUMB_SIZE = (336, 234)  # the preparation dialog's thumbnail on the 1280 x 720 screen
JPEG_QUALITY = 90
VOICE_KBPS = 64


class BuildError(Exception):
    pass


# --- where files go ---------------------------------------------------------------------

def server_dir(story, root):
    return os.path.join(root, "data", "tale", str(story.pack), str(story.story))


def flat_dir(story, root):
    return os.path.join(root, "stories", story.folder())


def outputs(story, root, sub, name):
    """The served path and the flat path of one story file."""
    served = os.path.join(server_dir(story, root), sub, name) if sub else \
        os.path.join(server_dir(story, root), name)
    return [served, os.path.join(flat_dir(story, root), name)]


def write_all(data, paths):
    for path in paths:
        os.makedirs(os.path.dirname(path), exist_ok=True)
        tmp = path + ".tmp"
        with open(tmp, "wb") as f:
            f.write(data)
        os.replace(tmp, path)


def copy_all(src, paths):
    with open(src, "rb") as f:
        write_all(f.read(), paths)


def run(cmd, what):
    proc = subprocess.run(cmd, capture_output=True)
    if proc.returncode != 0:
        err = proc.stderr.decode("utf-8", "replace").strip()
        raise BuildError(f"{what} failed:\n  {' '.join(cmd)}\n{err}")
    return proc


def tool(path, name):
    exe = path or shutil.which(name)
    if not exe or not os.access(exe, os.X_OK):
        raise BuildError(f"{name} not found (scripts/setup installs it)")
    return exe


# --- the plan ---------------------------------------------------------------------------

def cmake_quote(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"').replace("$", "\\$") + '"'


def plan(story, root):
    """(comment, outputs, dependencies, arguments) of every build step of the story."""
    steps = []
    # What the plan itself is made from (a change means configuring again), and what the
    # data files are made from.
    plan_files = [os.path.join(story.dir, "story.json")]
    data_files = [os.path.join(story.dir, "story.json")]
    for page in story.pages:
        for name in ("objects.txt", "script.txt", "text_kana.txt", "text_kanji.txt",
                     "text_en.txt", "voice_ja.txt", "voice_en.txt"):
            path = os.path.join(page.dir, name)
            if os.path.isfile(path):
                data_files.append(path)
                if name != "script.txt":
                    plan_files.append(path)
    data_outs = []
    for page in story.pages:
        data_outs += outputs(story, root, "Script", story.script_name(page.number))
        data_outs += outputs(story, root, "Script", story.object_list_name(page.number))
        for _, v in ss.VARIANTS:
            data_outs += outputs(story, root, "Script", story.text_name(page.number, v))
    data_outs += catalogue_paths(story, root)
    steps.append((f"Writing the scripts and texts of story {story.folder()}", data_outs,
                  data_files, ["data", story.dir, "--root", root]))

    for page in story.pages:
        outs = outputs(story, root, DEVICE_FOLDER, story.page_picture_name(page.number))
        steps.append((f"Drawing {os.path.basename(outs[0])}", outs, [page.svg],
                      ["picture", page.svg, "--kind", "page"]))
        for number, (name, svg) in enumerate(page.pictures, start=1):
            outs = outputs(story, root, DEVICE_FOLDER,
                           story.object_picture_name(page.number, number))
            steps.append((f"Drawing {os.path.basename(outs[0])} ({name})", outs, [svg],
                          ["picture", svg, "--kind", "object"]))
    cover = story.pages[story.cover - 1]
    thumb = [os.path.join(server_dir(story, root), DEVICE_FOLDER, "thumb.png"),
             os.path.join(flat_dir(story, root), "story_%d_%d_thumb.png" %
                          (story.pack, story.story))]
    steps.append((f"Drawing the thumbnail of story {story.folder()}", thumb,
                  # story.json says which page is the cover
                  [os.path.join(story.dir, "story.json"), cover.svg,
                   os.path.join(cover.dir, "objects.txt")] +
                  sorted({svg for _, svg in cover.pictures}),
                  ["thumbnail", story.dir]))

    narration = os.path.join(story.dir, "narration.json")
    for page in story.pages:
        lang_src = {"ja": [os.path.join(page.dir, "text_kana.txt")],
                    "en": [os.path.join(page.dir, "text_en.txt")]}
        for lang, lid in ss.LANGUAGES:
            override = os.path.join(page.dir, f"voice_{lang}.txt")
            deps = lang_src[lang] + ([override] if os.path.isfile(override) else [])
            for block in range(1, page.block_count + 1):
                outs = outputs(story, root, "Sound", story.voice_name(page.number, block, lid))
                steps.append((f"Narrating {os.path.basename(outs[0])}", outs,
                              deps + [narration],
                              ["voice", story.dir, str(page.number), str(block), lang]))
    builder = os.path.join(HERE, "..", "assets", "build_sound.py")
    for number, recipe in enumerate(story.bgm, start=1):
        outs = outputs(story, root, "Sound", story.bgm_name(number))
        steps.append((f"Synthesising {os.path.basename(outs[0])}", outs, [recipe, builder],
                      ["sound", recipe]))
    for number, recipe in enumerate(story.se, start=1):
        outs = []
        for _, lid in ss.LANGUAGES:
            outs += outputs(story, root, "Sound", story.se_name(number, lid))
        steps.append((f"Synthesising {os.path.basename(outs[0])}", outs, [recipe, builder],
                      ["sound", recipe]))
    return steps, plan_files


def write_plan(story, root, path):
    steps, plan_files = plan(story, root)
    lines = ["# Written by tools/content/build_story.py plan; do not edit.",
             "otogi_story_sources(%s)" % " ".join(cmake_quote(f) for f in plan_files)]
    for comment, outs, deps, args in steps:
        lines.append("otogi_story_step(COMMENT %s\n  OUTPUTS %s\n  DEPENDS %s\n  ARGS %s)" % (
            cmake_quote(comment), " ".join(cmake_quote(o) for o in outs),
            " ".join(cmake_quote(d) for d in deps),
            " ".join(cmake_quote(a) for a in args)))
    text = "\n".join(lines) + "\n"
    old = None
    if os.path.isfile(path):
        with open(path, encoding="utf-8") as f:
            old = f.read()
    if old != text:
        write_all(text.encode("utf-8"), [path])


# --- data files -------------------------------------------------------------------------

def catalogue_paths(story, root):
    base = os.path.join(root, "catalogue", story.folder())
    return [base + ".json", base + "_list.txt", base + "_source.json"]


def source_place(story, where):
    """(file relative to the story directory, line) of a place the sources name."""
    path, _, line = where.rpartition(":")
    return os.path.relpath(path, story.dir), int(line)


def source_map(story):
    """Where each line of the generated page files comes from, for `otogi-story lint`: the
    source file and line of every event (and of each of its commands), object and text
    block, and the names the author gave the events and objects."""
    pages = []
    for page in story.pages:
        g = page.number
        files = {}
        events = []
        for name, where, commands in page.events:
            source, line = source_place(story, where)
            events.append({"line": line, "event": name, "id": page.event_ids[name],
                           "commands": [source_place(story, w)[1] for w, _ in commands]})
        files[story.script_name(g)] = {
            "source": os.path.relpath(os.path.join(page.dir, "script.txt"), story.dir),
            "lines": events}
        objects = []
        for obj in page.objects:
            source, line = source_place(story, obj["where"])
            objects.append({"line": line, "object": obj["name"], "id": obj["id"]})
        files[story.object_list_name(g)] = {
            "source": os.path.relpath(os.path.join(page.dir, "objects.txt"), story.dir),
            "lines": objects}
        for variant, v in ss.VARIANTS:
            blocks = [{"line": source_place(story, b["where"])[1], "block": i}
                      for i, b in enumerate(page.blocks[variant], start=1)]
            files[story.text_name(g, v)] = {
                "source": os.path.relpath(os.path.join(page.dir, f"text_{variant}.txt"),
                                          story.dir),
                "lines": blocks}
        files[story.page_picture_name(g)] = {"source": os.path.relpath(page.svg, story.dir)}
        for n, (name, svg) in enumerate(page.pictures, start=1):
            files[story.object_picture_name(g, n)] = {
                "source": os.path.relpath(svg, story.dir), "picture": name}
        pages.append({"page": g, "files": files})
    return {"sources": story.dir, "pack": story.pack, "story": story.story, "pages": pages}


def write_data(story, root):
    for page in story.pages:
        g = page.number
        write_all(ss.dat(page.script_lines), outputs(story, root, "Script", story.script_name(g)))
        write_all(ss.dat(page.object_lines),
                  outputs(story, root, "Script", story.object_list_name(g)))
        for variant, v in ss.VARIANTS:
            lines = [b["text"] for b in page.blocks[variant]]
            write_all(ss.dat(lines), outputs(story, root, "Script", story.text_name(g, v)))
    files = []
    for page in story.pages:
        g = page.number
        files.append(f"{DEVICE_FOLDER}/{story.page_picture_name(g)}")
        files += [f"{DEVICE_FOLDER}/{story.object_picture_name(g, n)}"
                  for n in range(1, len(page.pictures) + 1)]
    files += [f"Sound/{story.bgm_name(n)}" for n in range(1, len(story.bgm) + 1)]
    files += [f"Sound/{story.se_name(n, lid)}" for _, lid in ss.LANGUAGES
              for n in range(1, len(story.se) + 1)]
    files += [f"Sound/{story.voice_name(p.number, b, lid)}" for _, lid in ss.LANGUAGES
              for p in story.pages for b in range(1, p.block_count + 1)]
    files += [f"Script/{story.script_name(p.number)}" for p in story.pages]
    files += [f"Script/{story.object_list_name(p.number)}" for p in story.pages]
    files += [f"Script/{story.text_name(p.number, v)}" for _, v in ss.VARIANTS
              for p in story.pages]
    record = {
        "pack_id": story.pack,
        "story_id": story.story,
        "diorama": story.diorama,
        "total_pages": len(story.pages),
        "title": story.meta["title"],
        "guide": story.meta.get("guide", {}),
        "objects_per_page": [len(p.pictures) for p in story.pages],
        "voices_per_page": [p.block_count for p in story.pages],
        "bgm_count": len(story.bgm),
        "se_count": len(story.se),
        "thumbnail": f"{DEVICE_FOLDER}/thumb.png",
        "list_answer": story.list_answer(),
        "files": files,
    }
    json_path, list_path, map_path = catalogue_paths(story, root)
    write_all((json.dumps(record, ensure_ascii=False, indent=2) + "\n").encode("utf-8"),
              [json_path])
    write_all(story.list_answer().encode("utf-8"), [list_path])
    write_all((json.dumps(source_map(story), ensure_ascii=False, indent=1) + "\n")
              .encode("utf-8"), [map_path])


# --- pictures ---------------------------------------------------------------------------

def render_png(svg, png, rsvg):
    run([rsvg, "-f", "png", "-o", png, svg], f"drawing {svg}")


def build_picture(svg, kind, outs, rsvg, convert):
    with tempfile.TemporaryDirectory(prefix="otogi-story-") as work:
        png = os.path.join(work, "p.png")
        render_png(svg, png, rsvg)
        if kind == "object":
            copy_all(png, outs)
            return
        w, h = ss.svg_size(svg)
        if (w, h) != (1280, 720):
            raise BuildError(f"{svg}: a page picture is 1280 x 720")
        jpg = os.path.join(work, "p.jpg")
        # No metadata and fixed settings, so the same drawing always gives the same bytes.
        run([convert, png, "-background", "white", "-alpha", "remove", "-alpha", "off",
             "-strip", "-sampling-factor", "2x2", "-quality", str(JPEG_QUALITY),
             "-interlace", "none", "jpeg:" + jpg], f"encoding {svg}")
        copy_all(jpg, outs)


def build_thumbnail(story, outs, rsvg, convert):
    """The cover page (story.json "cover", default 1) as the page starts: its picture with
    the objects that are visible at first, cut to the story stage and made small."""
    page = story.pages[story.cover - 1]
    with tempfile.TemporaryDirectory(prefix="otogi-story-") as work:
        png = os.path.join(work, "p.png")
        render_png(page.svg, png, rsvg)
        layers = []
        drawn = {}
        for index, obj in sorted(enumerate(page.objects),
                                 key=lambda o: (o[1]["props"].get(15, [1])[0], o[0])):
            props = obj["props"]
            if 6 not in props or props.get(16, [1])[0] == 0:
                continue
            number = props[6][0]
            svg = page.pictures[number - 1][1]
            if number not in drawn:
                drawn[number] = os.path.join(work, "o%02d.png" % number)
                render_png(svg, drawn[number], rsvg)
            w, h = ss.svg_size(svg)
            ax, ay = ss.ANCHOR_CORNERS.get(props.get(4, [0])[0], (0.5, 0.5))
            x, y = props[2]
            left = 100 + x * ss.SCALE - ax * w
            top = y * ss.SCALE - ay * h
            layers += ["(", drawn[number], ")", "-geometry", "%+d%+d" % (round(left), round(top)),
                       "-composite"]
        thumb = os.path.join(work, "t.png")
        tw, th = THUMB_SIZE
        run([convert, png] + layers + ["-crop", "1080x720+100+0", "+repage",
             "-resize", f"{tw}x{th}^", "-gravity", "center", "-extent", f"{tw}x{th}",
             "-strip", "-define", "png:exclude-chunks=date,time", "png24:" + thumb],
            f"making the thumbnail of {page.svg}")
        copy_all(thumb, outs)


# --- sounds -----------------------------------------------------------------------------

def build_voice(story, page_no, block, lang, outs, espeak, sox, lame):
    page = story.pages[page_no - 1]
    text = page.voices[lang][block - 1]
    cfg = story.narration[lang]
    with tempfile.TemporaryDirectory(prefix="otogi-voice-") as work:
        src = os.path.join(work, "say.txt")
        with open(src, "w", encoding="utf-8") as f:
            f.write(text + "\n")
        raw = os.path.join(work, "raw.wav")
        run([espeak, "-v", cfg["voice"], "-s", str(cfg.get("speed", 130)),
             "-p", str(cfg.get("pitch", 50)), "-g", str(cfg.get("gap", 2)),
             "-a", str(cfg.get("amplitude", 100)), "-f", src, "-w", raw],
            f"speaking page {page_no} block {block} ({lang})")
        wav = os.path.join(work, "voice.wav")
        # A breath of silence before and after, the level of the other sounds, 44.1 kHz.
        run([sox, "-R", raw, "-r", "44100", "-c", "1", "-b", "16", wav,
             "pad", "0.15", "0.4", "norm", "-3"], f"levelling page {page_no} block {block}")
        mp3 = os.path.join(work, "voice.mp3")
        run([lame, "--quiet", "--nohist", "-m", "m", "--cbr", "-b", str(VOICE_KBPS),
             "-q", "2", wav, mp3], f"encoding page {page_no} block {block}")
        copy_all(mp3, outs)


def build_sound(recipe, outs, sox, lame):
    builder = os.path.join(HERE, "..", "assets", "build_sound.py")
    with tempfile.TemporaryDirectory(prefix="otogi-sound-") as work:
        mp3 = os.path.join(work, "s.mp3")
        proc = subprocess.run([sys.executable, "-B", builder, recipe, mp3, "--sox", sox,
                               "--lame", lame], capture_output=True, text=True)
        if proc.returncode != 0:
            raise BuildError(proc.stderr.strip())
        copy_all(mp3, outs)


# --- command line -----------------------------------------------------------------------

def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    sub = parser.add_subparsers(dest="what", required=True)
    p = sub.add_parser("plan")
    p.add_argument("story")
    p.add_argument("--root", required=True)
    p.add_argument("--cmake", required=True)
    p = sub.add_parser("data")
    p.add_argument("story")
    p.add_argument("--root", required=True)
    p = sub.add_parser("picture")
    p.add_argument("svg")
    p.add_argument("--kind", choices=("page", "object"), required=True)
    p.add_argument("--out", action="append", required=True)
    p.add_argument("--rsvg")
    p.add_argument("--convert")
    p = sub.add_parser("thumbnail")
    p.add_argument("story")
    p.add_argument("--out", action="append", required=True)
    p.add_argument("--rsvg")
    p.add_argument("--convert")
    p = sub.add_parser("voice")
    p.add_argument("story")
    p.add_argument("page", type=int)
    p.add_argument("block", type=int)
    p.add_argument("lang", choices=[lang for lang, _ in ss.LANGUAGES])
    p.add_argument("--out", action="append", required=True)
    p.add_argument("--espeak")
    p.add_argument("--sox")
    p.add_argument("--lame")
    p = sub.add_parser("sound")
    p.add_argument("recipe")
    p.add_argument("--out", action="append", required=True)
    p.add_argument("--sox")
    p.add_argument("--lame")
    args = parser.parse_args(argv)

    try:
        if args.what == "plan":
            write_plan(ss.Story(args.story), os.path.abspath(args.root), args.cmake)
        elif args.what == "data":
            write_data(ss.Story(args.story), os.path.abspath(args.root))
        elif args.what == "picture":
            build_picture(args.svg, args.kind, args.out, tool(args.rsvg, "rsvg-convert"),
                          tool(args.convert, "convert") if args.kind == "page" else None)
        elif args.what == "thumbnail":
            build_thumbnail(ss.Story(args.story), args.out, tool(args.rsvg, "rsvg-convert"),
                            tool(args.convert, "convert"))
        elif args.what == "voice":
            story = ss.Story(args.story)
            if not 1 <= args.page <= len(story.pages):
                raise BuildError(f"no page {args.page}")
            if not 1 <= args.block <= story.pages[args.page - 1].block_count:
                raise BuildError(f"page {args.page} has no block {args.block}")
            build_voice(story, args.page, args.block, args.lang, args.out,
                        tool(args.espeak, "espeak-ng"), tool(args.sox, "sox"),
                        tool(args.lame, "lame"))
        elif args.what == "sound":
            build_sound(args.recipe, args.out, tool(args.sox, "sox"), tool(args.lame, "lame"))
    except (ss.SourceError, BuildError) as e:
        print(f"build_story: error: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
