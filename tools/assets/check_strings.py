#!/usr/bin/env python3
"""Checks the application's strings files before they ship.

  check_strings.py DIR

DIR holds Localized_ja (Japanese in kana only), Localized_jakn (Japanese with kanji),
Localized_en (English) and possibly more Localized_* files. Every file must be UTF-8 with
one entry a line, exactly

    "KEY" = "VALUE";

with one blank on each side of the equals sign. The application's reader skips any line
that contains "//", "/*" or "*/", so no line may contain them (not even in a value, where
a URL would bring them in). A line break in a value is written as backslash-n; no other
backslash, and no double quote, may stand in a value. Keys are letters, digits, "_" and
".". Blank lines, duplicate keys and empty values are refused too.

All files must have the same keys, and the kana-only file must not contain kanji.

Prints every problem found (file:line: message) and exits with 1, or exits with 0.
"""

import os
import re
import sys

import otogi_text

REQUIRED = ("Localized_ja", "Localized_jakn", "Localized_en")
KANA_ONLY = "Localized_ja"
COMMENT_MARKERS = ("//", "/*", "*/")
ENTRY = re.compile(r'"([A-Za-z0-9_.]+)" = "((?:[^"\\]|\\n)*)";')


def parse(path, problems):
    """The file's entries as {key: (value, line number)}; problems are appended."""
    def problem(line_no, message):
        problems.append(f"{path}:{line_no}: {message}" if line_no else f"{path}: {message}")

    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as e:
        problem(0, f"cannot read: {e.strerror}")
        return {}
    if data.startswith(b"\xef\xbb\xbf"):
        problem(1, "starts with a byte-order mark; save as UTF-8 without one")
        data = data[3:]
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as e:
        problem(text_line(data, e.start), "not UTF-8")
        return {}
    if not text:
        problem(0, "empty")
        return {}

    entries = {}
    lines = text.split("\n")
    if lines[-1] == "":
        lines.pop()  # the newline that ends the last line
    for line_no, line in enumerate(lines, start=1):
        if "\r" in line:
            problem(line_no, "carriage return (CRLF line end); use plain LF")
            line = line.replace("\r", "")
        markers = [m for m in COMMENT_MARKERS if m in line]
        if markers:
            problem(line_no, f"contains {' and '.join(markers)}: the reader would skip this "
                    "line (no comments, and no URLs with // in values)")
            continue
        if not line.strip():
            problem(line_no, "blank line: every line must be an entry")
            continue
        m = ENTRY.fullmatch(line)
        if not m:
            problem(line_no, explain(line))
            continue
        key, value = m.groups()
        if otogi_text.find_control(value):
            problem(line_no, f"{key}: control character (a tab?) in the value")
        if not value.strip():
            problem(line_no, f"{key}: empty value")
        if key in entries:
            problem(line_no, f"{key}: already given on line {entries[key][1]}")
            continue
        entries[key] = (value, line_no)
    return entries


def text_line(data, offset):
    return data.count(b"\n", 0, offset) + 1


def explain(line):
    """Says what is wrong with a line that is not an entry, as precisely as it can."""
    m = re.fullmatch(r'\s*"([^"]*)"(\s*)=(\s*)"(.*)"(\s*);?(\s*)', line)
    if m:
        key, before, after, value, _, _ = m.groups()
        if not re.fullmatch(r"[A-Za-z0-9_.]+", key):
            return f"key {key!r}: only letters, digits, _ and . are allowed"
        if before != " " or after != " ":
            return 'put exactly one blank on each side of "=": "KEY" = "VALUE";'
        if '"' in value:
            return 'a double quote inside the value; use 「」 or “” instead'
        if "\\" in re.sub(r"\\n", "", value):
            return "a backslash in the value; only \\n (a line break) is allowed"
        if line != line.strip():
            return "blank space before or after the entry"
        if not line.endswith('";'):
            return 'the line must end with ";" right after the closing quote'
    return 'not an entry of the form "KEY" = "VALUE";'


def check_dir(directory):
    problems = []
    names = sorted(n for n in os.listdir(directory) if n.startswith("Localized_"))
    for name in REQUIRED:
        if name not in names:
            problems.append(f"{os.path.join(directory, name)}: missing")
    files = {name: parse(os.path.join(directory, name), problems) for name in names}

    all_keys = set().union(*(set(e) for e in files.values())) if files else set()
    for name, entries in files.items():
        missing = sorted(all_keys - set(entries))
        if missing:
            problems.append(f"{os.path.join(directory, name)}: lacks keys given elsewhere: "
                            + ", ".join(missing))

    for key, (value, line_no) in files.get(KANA_ONLY, {}).items():
        kanji = otogi_text.find_kanji(value)
        if kanji:
            problems.append(f"{os.path.join(directory, KANA_ONLY)}:{line_no}: {key}: kanji in "
                            f"the kana-only text: {''.join(kanji)}")
    return problems, len(files), len(all_keys)


def main(argv):
    if len(argv) != 1 or not os.path.isdir(argv[0]):
        print("usage: check_strings.py DIR", file=sys.stderr)
        return 2
    problems, n_files, n_keys = check_dir(argv[0])
    for p in problems:
        print(p, file=sys.stderr)
    if problems:
        print(f"check_strings: {len(problems)} problem(s)", file=sys.stderr)
        return 1
    print(f"check_strings: {n_files} files, {n_keys} keys each: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
