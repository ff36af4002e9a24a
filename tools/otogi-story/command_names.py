#!/usr/bin/env python3
"""Writes the script commands' authoring names, as the story builder knows them, for the
C++ tool: one {number, "name", "signature", "kinds"} line each, in number order.

  command_names.py OUT_FILE

The builder's table (tools/content/story_source.py COMMANDS) is the one place the names are
written; otogi-story is built with what this prints, so the two cannot tell different names.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "content"))
import story_source as ss  # noqa: E402


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def signature(name):
    """What an author writes after the command's name; empty when nothing."""
    text = ss.Page._signature(name)
    return "" if text == "nothing" else text


def main(argv):
    if len(argv) != 1:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    lines = ["// Written by tools/otogi-story/command_names.py from story_source.py; do not edit."]
    for name, (number, kinds) in sorted(ss.COMMANDS.items(), key=lambda c: c[1][0]):
        lines.append("{%d, %s, %s, %s}," % (number, c_string(name), c_string(signature(name)),
                                            c_string(kinds)))
    os.makedirs(os.path.dirname(os.path.abspath(argv[0])), exist_ok=True)
    with open(argv[0], "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
