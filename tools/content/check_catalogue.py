#!/usr/bin/env python3
"""Checks the demo pack's catalogue for what the reader cannot show well.

  check_catalogue.py CATALOGUE_JSON [--stories CONTENT_DIR]

The guide's words (a story's start and end comments, in every language) are shown in the
guide's speech bubble: pages separated by "<p>", lines by "<br>", never wrapped. A page
holds at most four lines; a line at most 11 characters of Japanese or 22 of English at the
bubble's font size on the 1280 x 720 screen. A news item's lines ("<br>") are not wrapped
either: each must fit the news board beside the date, at most 17 characters of Japanese or
34 of English. Every story's tags must be defined.

With --stories, the catalogue is also held against the story sources in CONTENT_DIR
(packPP/storySSS/story.json): a story that is built but has no record is never served, and
a record without its story names files that do not exist; both are reported. Exit 0 when
all is well, 1 with one message per fault.
"""
import argparse
import glob
import json
import os
import sys

MAX_LINES = 4
MAX_CHARS = {"ja": 11, "en": 22}
MAX_NEWS_CHARS = {"ja": 17, "en": 34}


def width(text, language):
    # A space between Japanese phrases is narrow: count it as half.
    if language == "ja":
        return sum(0.5 if c == " " else 1 for c in text)
    return len(text)


def check(catalogue):
    faults = []
    tags = {t["id"] for t in catalogue.get("tags", [])}
    for story in catalogue.get("stories", []):
        name = "story %d/%d" % (story["pack"], story["story"])
        for tag in story.get("tags", []):
            if tag not in tags:
                faults.append("%s: tag %d is not defined" % (name, tag))
        for language, texts in story.get("texts", {}).items():
            for key in ("startComment", "endComment"):
                for number, page in enumerate(texts.get(key, "").split("<p>"), start=1):
                    lines = page.split("<br>")
                    where = "%s %s %s page %d" % (name, language, key, number)
                    if len(lines) > MAX_LINES:
                        faults.append("%s: %d lines (at most %d)" % (where, len(lines), MAX_LINES))
                    limit = MAX_CHARS.get(language)
                    for line in lines:
                        if limit and width(line, language) > limit:
                            faults.append("%s: \"%s\" is too long (at most %d)" % (where, line, limit))
    for item in catalogue.get("news", []):
        for language, texts in item.get("texts", {}).items():
            limit = MAX_NEWS_CHARS.get(language)
            for line in texts.get("text", "").split("<br>"):
                if limit and width(line, language) > limit:
                    faults.append("news %d %s: \"%s\" is too long (at most %d)"
                                  % (item["id"], language, line, limit))
    return faults


def story_sources(content_dir):
    """(pack, story) -> the story's folder, relative to content_dir, for every story.json."""
    found = {}
    for path in sorted(glob.glob(os.path.join(content_dir, "pack*", "story*", "story.json"))):
        folder = os.path.relpath(os.path.dirname(path), content_dir)
        try:
            with open(path, encoding="utf-8") as f:
                data = json.load(f)
            key = (int(data["pack"]), int(data["story"]))
        except (OSError, ValueError, KeyError, TypeError):
            continue  # a broken story.json is the story build's to report
        found[key] = folder
    return found


def check_stories(catalogue, sources):
    """The stories built from sources against the catalogue's records, both ways."""
    faults = []
    records = {(s["pack"], s["story"]) for s in catalogue.get("stories", [])}
    for key, folder in sorted(sources.items()):
        if key not in records:
            faults.append("%s: story %d/%d is built but catalogue.json has no record of it, "
                          "so it is never served" % (folder, key[0], key[1]))
    for key in sorted(records - set(sources)):
        faults.append("catalogue.json: story %d/%d has a record but no story "
                      "(no pack%02d/story%03d/story.json)" % (key[0], key[1], key[0], key[1]))
    return faults


class _Arguments(argparse.ArgumentParser):
    def error(self, message):
        raise ValueError(message)


def main(argv=None):
    parser = _Arguments(add_help=False)
    parser.add_argument("catalogue")
    parser.add_argument("--stories")
    try:
        args = parser.parse_args(argv)
    except ValueError as e:
        print("check_catalogue: %s\n\n%s" % (e, __doc__.strip()), file=sys.stderr)
        return 2
    with open(args.catalogue, encoding="utf-8") as f:
        catalogue = json.load(f)
    faults = check(catalogue)
    if args.stories:
        faults += check_stories(catalogue, story_sources(args.stories))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
