#!/usr/bin/env python3
"""Checks that a story's title and guide words say the same in its story.json and in the
catalogue.

  check_story_words.py CATALOGUE_JSON STORY_DIR...

A story's words are written in two places: its story.json ("title", "guide") is what the
story builder reads, the catalogue ("texts" of the story's record) is what the reader shows.
The catalogue breaks the guide's words into the speech bubble's lines ("<br>") and pages
("<p>"); taken out, the words must be the story's, a break standing for the space it
replaces (or for none, where Japanese runs on without one). A story without a catalogue
record is left alone here. Exit 0 when all agree, 1 with one line per difference naming the
file and field, 2 when a file cannot be read.
"""
import json
import os
import re
import sys

# story.json field -> catalogue field of texts.LANG
FIELDS = (
    (("title",), "title"),
    (("guide", "start"), "startComment"),
    (("guide", "end"), "endComment"),
)
_BREAK = re.compile(r"<br>|<p>")


def squeeze(text):
    return " ".join(text.split())


def agree(story_text, catalogue_text):
    """Whether the catalogue's words, breaks taken out, are the story's."""
    parts = [squeeze(p) for p in _BREAK.split(catalogue_text)]
    pattern = r"\s?".join(re.escape(p) for p in parts)
    return re.fullmatch(pattern, squeeze(story_text)) is not None


def lookup(tree, keys):
    for key in keys:
        if not isinstance(tree, dict) or key not in tree:
            return None
        tree = tree[key]
    return tree


def check(catalogue, catalogue_path, stories):
    """stories: (story.json path, its contents). One message per difference."""
    faults = []
    records = {(r.get("pack"), r.get("story")): r for r in catalogue.get("stories", [])}
    for path, meta in stories:
        record = records.get((meta.get("pack"), meta.get("story")))
        if record is None:
            continue
        name = "story %s/%s" % (meta.get("pack"), meta.get("story"))
        texts = record.get("texts", {})
        for keys, field in FIELDS:
            for language in sorted(set(texts) | set((lookup(meta, keys) or {}).keys())):
                if language not in ("ja", "en"):
                    continue  # "jakn", the kanji title, has no catalogue counterpart
                ours = lookup(meta, keys + (language,))
                theirs = lookup(texts, (language, field))
                story_field = ".".join(keys + (language,))
                catalogue_field = "texts.%s.%s" % (language, field)
                if ours is None and theirs is None:
                    continue
                if ours is None:
                    faults.append("%s: %s is missing; the catalogue's %s of %s says %r" % (
                        path, story_field, catalogue_field, name, theirs))
                elif theirs is None:
                    faults.append("%s: %s of %s is missing; %s says %r" % (
                        catalogue_path, catalogue_field, name, story_field, ours))
                elif not agree(ours, theirs):
                    faults.append("%s: %s of %s says %r, but %s: %s says %r" % (
                        catalogue_path, catalogue_field, name, theirs, path, story_field,
                        ours))
    return faults


def read_json(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    try:
        catalogue = read_json(argv[0])
        stories = []
        for directory in argv[1:]:
            path = os.path.join(directory, "story.json")
            stories.append((path, read_json(path)))
    except (OSError, ValueError) as e:
        print("check_story_words: %s" % e, file=sys.stderr)
        return 2
    faults = check(catalogue, argv[0], stories)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
