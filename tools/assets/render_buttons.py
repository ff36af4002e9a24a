#!/usr/bin/env python3
"""Turns the button table into one SVG per button picture, ready for rsvg-convert.

Each row of the table names a button, the template it is drawn from, its size, its colour,
whether it has a pressed picture, and its caption in three languages. Every row gives
NAME.png (kana only), NAME_kn.png (with kanji) and NAME_en.png (English); a row with a
pressed picture also gives NAME_on.png, NAME_on_kn.png and NAME_on_en.png, so the pressed
picture follows the same localized naming as any other picture.

  render_buttons.py list TABLE
      prints the stem of every picture the table makes, one a line (the build reads this
      when it is configured, to know its outputs).
  render_buttons.py render TABLE --templates DIR --out DIR
      writes STEM.svg for every stem into --out. A file whose content is unchanged is not
      touched, so only the pictures of edited rows are drawn again.

Templates are SVG files with two additions:
  {{ EXPR }}  is replaced by the value of EXPR, a small arithmetic expression over
              W and H (the row's size in pixels), PRESSED (1 for the pressed picture,
              else 0) and COLOR (the row's colour, "#rrggbb"). It may use numbers,
              quoted strings, + - * / //, parentheses, "A if PRESSED else B", min(), max(),
              shade(COLOR, f) (f of the way to black) and tint(COLOR, f) (f of the way to
              white).
  <text data-caption="" ...>  receives the caption. Its x is the horizontal centre of the
              caption, its y the vertical centre (the baseline is derived from it), its
              font-size the largest size to use; data-fit-width (and optionally
              data-fit-height) give the box the caption must fit in: a longer caption gets
              a smaller font. Several text elements may carry data-caption (a shadow and
              the face, say); each gets the same caption. data-fit-group="G" sets the
              caption, in each language, no larger than the longest caption of any row
              whose template names the same group needs, so a family of signs reads alike.

Only the standard library is used. Any error in the table or a template ends the program
with a message naming the file and line, and a non-zero status.
"""

import argparse
import ast
import math
import os
import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET

import otogi_text

COLUMNS = ("name", "template", "width", "height", "color", "pressed", "kana", "kanji", "english")
LANGUAGES = (("kana", ""), ("kanji", "_kn"), ("english", "_en"))
PRESSED_SUFFIX = "_on"
FONT_FAMILY = "Noto Sans CJK JP"
FONT_WEIGHT = "bold"

SVG_NS = "http://www.w3.org/2000/svg"
XLINK_NS = "http://www.w3.org/1999/xlink"

# Where a caption's baseline sits below its vertical centre, in ems. Kana, kanji and Latin
# capitals of the font are all centred about 0.36 em above the baseline.
BASELINE_SHIFT = 0.36
LINE_HEIGHT = 1.2


class BuildError(Exception):
    pass


# ----------------------------------------------------------------------------------------
# The table


class Row:
    def __init__(self, line_no, fields):
        self.line_no = line_no
        self.name = fields["name"]
        self.template = fields["template"]
        self.width = fields["width"]
        self.height = fields["height"]
        self.color = fields["color"]
        self.pressed = fields["pressed"]
        self.captions = {lang: fields[lang] for lang, _ in LANGUAGES}

    def variants(self):
        """(stem, caption, pressed, language) of every picture this row makes."""
        states = [("", False)] + ([(PRESSED_SUFFIX, True)] if self.pressed else [])
        for state_suffix, pressed in states:
            for lang, lang_suffix in LANGUAGES:
                yield self.name + state_suffix + lang_suffix, self.captions[lang], pressed, lang


def _caption(text, where, lang):
    # A literal backslash-n in the table is a line break in the caption.
    if otogi_text.find_control(text):
        raise BuildError(f"{where}: the {lang} caption has a control character")
    if lang == "kana":
        kanji = otogi_text.find_kanji(text)
        if kanji:
            raise BuildError(
                f"{where}: the kana caption must not contain kanji: {''.join(kanji)}"
            )
    lines = text.split("\\n")
    if any(not line.strip() for line in lines):
        raise BuildError(f"{where}: the {lang} caption (or one of its lines) is empty")
    return "\n".join(line.strip() for line in lines)


def read_table(path):
    try:
        with open(path, encoding="utf-8") as f:
            lines = f.read().split("\n")
    except (OSError, UnicodeDecodeError) as e:
        raise BuildError(f"{path}: cannot read: {e}")

    header = None
    rows = []
    for line_no, raw in enumerate(lines, start=1):
        line = raw.rstrip("\r")
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        cells = [c.strip() for c in line.split("\t")]
        where = f"{path}:{line_no}"
        if header is None:
            if sorted(cells) != sorted(COLUMNS):
                raise BuildError(
                    f"{where}: the header must name the columns {', '.join(COLUMNS)} "
                    f"(tab-separated), got {', '.join(cells)}"
                )
            header = cells
            continue
        if len(cells) != len(header):
            raise BuildError(
                f"{where}: {len(cells)} cells, expected {len(header)} (cells are separated "
                "by tabs)"
            )
        fields = dict(zip(header, cells))
        if not re.fullmatch(r"[a-z][a-z0-9_]*", fields["name"]):
            raise BuildError(f"{where}: name must be lower-case letters, digits and _")
        if re.search(r"(_kn|_en|_on)$", fields["name"]):
            raise BuildError(f"{where}: name must not end in _kn, _en or _on (those are "
                             "the suffixes of its variants)")
        if not re.fullmatch(r"[a-z][a-z0-9_]*", fields["template"]):
            raise BuildError(f"{where}: template must be a template name without .svg")
        for key, limit in (("width", 1280), ("height", 720)):
            if not re.fullmatch(r"[0-9]+", fields[key]) or not 8 <= int(fields[key]) <= limit:
                raise BuildError(f"{where}: {key} must be a whole number of pixels, 8..{limit}")
            fields[key] = int(fields[key])
        if not re.fullmatch(r"#[0-9a-fA-F]{6}", fields["color"]):
            raise BuildError(f"{where}: color must be #rrggbb")
        fields["color"] = fields["color"].lower()
        if fields["pressed"] not in ("yes", "no"):
            raise BuildError(f"{where}: pressed must be yes or no")
        fields["pressed"] = fields["pressed"] == "yes"
        for lang, _ in LANGUAGES:
            fields[lang] = _caption(fields[lang], where, lang)
        rows.append(Row(line_no, fields))

    if header is None:
        raise BuildError(f"{path}: no header line")
    seen = {}
    for row in rows:
        for stem, _, _, _ in row.variants():
            if stem in seen:
                raise BuildError(
                    f"{path}:{row.line_no}: picture {stem} is also made by line {seen[stem]}"
                )
            seen[stem] = row.line_no
    return rows


# ----------------------------------------------------------------------------------------
# Template expressions


def _rgb(color):
    if not isinstance(color, str) or not re.fullmatch(r"#[0-9a-fA-F]{6}", color):
        raise BuildError(f"not a colour: {color!r}")
    return [int(color[i : i + 2], 16) for i in (1, 3, 5)]


def _mix(color, target, f):
    if not isinstance(f, (int, float)) or not 0 <= f <= 1:
        raise BuildError(f"colour mix amount must be 0..1, got {f!r}")
    r = [round(c + (t - c) * f) for c, t in zip(_rgb(color), target)]
    return "#%02x%02x%02x" % tuple(r)


_FUNCTIONS = {
    "min": min,
    "max": max,
    "shade": lambda c, f: _mix(c, (0, 0, 0), f),
    "tint": lambda c, f: _mix(c, (255, 255, 255), f),
}
_BINOPS = {
    ast.Add: lambda a, b: a + b,
    ast.Sub: lambda a, b: a - b,
    ast.Mult: lambda a, b: a * b,
    ast.Div: lambda a, b: a / b,
    ast.FloorDiv: lambda a, b: a // b,
}


def _eval(node, env):
    if isinstance(node, ast.Expression):
        return _eval(node.body, env)
    if isinstance(node, ast.Constant) and isinstance(node.value, (int, float, str)):
        return node.value
    if isinstance(node, ast.Name):
        if node.id not in env:
            raise BuildError(f"unknown name {node.id}")
        return env[node.id]
    if isinstance(node, ast.BinOp) and type(node.op) in _BINOPS:
        a, b = _eval(node.left, env), _eval(node.right, env)
        if not all(isinstance(v, (int, float)) for v in (a, b)):
            raise BuildError("arithmetic on a non-number")
        return _BINOPS[type(node.op)](a, b)
    if isinstance(node, ast.UnaryOp) and isinstance(node.op, ast.USub):
        return -_eval(node.operand, env)
    if isinstance(node, ast.IfExp):
        return _eval(node.body, env) if _eval(node.test, env) else _eval(node.orelse, env)
    if (
        isinstance(node, ast.Call)
        and isinstance(node.func, ast.Name)
        and node.func.id in _FUNCTIONS
        and not node.keywords
    ):
        return _FUNCTIONS[node.func.id](*[_eval(a, env) for a in node.args])
    raise BuildError(f"not allowed in a template expression: {ast.dump(node)[:60]}")


def _format(value):
    if isinstance(value, str):
        return value
    if isinstance(value, float):
        if value.is_integer():
            return str(int(value))
        return ("%.3f" % value).rstrip("0").rstrip(".")
    return str(value)


def substitute(template_text, env, where):
    def repl(m):
        expr = m.group(1).strip()
        line = template_text.count("\n", 0, m.start()) + 1
        try:
            return _format(_eval(ast.parse(expr, mode="eval"), env))
        except (SyntaxError, BuildError, ZeroDivisionError, TypeError) as e:
            raise BuildError(f"{where}:{line}: in {{{{ {expr} }}}}: {e}")

    out = re.sub(r"\{\{(.*?)\}\}", repl, template_text, flags=re.S)
    if "{{" in out or "}}" in out:
        raise BuildError(f"{where}: unbalanced {{{{ or }}}}")
    return out


# ----------------------------------------------------------------------------------------
# Fitting captions

# Advance widths (em) of the font's bold Latin letters; kana, kanji and full-width marks are
# one em. Estimates only, a little generous, so a fitted caption never touches its box.
_LATIN = {
    **dict(zip("abcdefghijklmnopqrstuvwxyz",
               (0.53, 0.57, 0.46, 0.57, 0.52, 0.35, 0.52, 0.56, 0.28, 0.28, 0.54, 0.29, 0.85,
                0.56, 0.55, 0.57, 0.57, 0.38, 0.44, 0.39, 0.56, 0.51, 0.77, 0.51, 0.51, 0.45))),
    **dict(zip("ABCDEFGHIJKLMNOPQRSTUVWXYZ",
               (0.60, 0.63, 0.59, 0.64, 0.56, 0.53, 0.64, 0.68, 0.30, 0.48, 0.63, 0.52, 0.79,
                0.68, 0.69, 0.62, 0.69, 0.63, 0.57, 0.58, 0.67, 0.58, 0.85, 0.59, 0.55, 0.56))),
    " ": 0.22, ".": 0.28, ",": 0.28, "!": 0.32, "?": 0.47, "'": 0.26, "-": 0.34, "&": 0.68,
}


def text_width_em(text):
    width = 0.0
    for ch in text:
        if ch in _LATIN:
            width += _LATIN[ch]
        elif ch.isdigit():
            width += 0.53
        elif ord(ch) < 0x2E80:
            width += 0.6  # other Latin-like marks
        else:
            width += 1.0
    return width * 1.04


def _number(elem, attr, where, required=True):
    value = elem.get(attr)
    if value is None:
        if required:
            raise BuildError(f"{where}: a caption <text> needs {attr}")
        return None
    try:
        return float(value)
    except ValueError:
        raise BuildError(f"{where}: {attr} must be a number, got {value!r}")


def fitted_size(elem, caption, where):
    """The font size at which the caption fits the element's box (rounded down)."""
    lines = caption.split("\n")
    max_size = _number(elem, "font-size", where)
    fit_width = _number(elem, "data-fit-width", where)
    fit_height = _number(elem, "data-fit-height", where, required=False)
    widest = max(text_width_em(line) for line in lines)
    size = min(max_size, fit_width / widest)
    if fit_height is not None:
        size = min(size, fit_height / (LINE_HEIGHT * len(lines)))
    return math.floor(size * 10) / 10  # rounded down, so it still fits


def place_caption(elem, caption, where, size_cap=None):
    """Sets the caption into elem, no larger than size_cap when one is given."""
    lines = caption.split("\n")
    cx = _number(elem, "x", where)
    cy = _number(elem, "y", where)
    size = fitted_size(elem, caption, where)
    if size_cap is not None:
        size = min(size, size_cap)
    if size < 10:
        raise BuildError(f"{where}: caption {caption!r} does not fit (font size {size})")

    for attr in ("data-caption", "data-fit-width", "data-fit-height", "data-fit-group"):
        elem.attrib.pop(attr, None)
    elem.set("font-family", FONT_FAMILY)
    elem.set("font-weight", FONT_WEIGHT)
    elem.set("font-size", _format(size))
    elem.set("text-anchor", "middle")
    elem.text = None
    for child in list(elem):
        elem.remove(child)

    # ElementTree escapes &, < and > in text; the caption never reaches the file unescaped.
    first_baseline = cy - (len(lines) - 1) * LINE_HEIGHT * size / 2 + BASELINE_SHIFT * size
    if len(lines) == 1:
        elem.set("y", _format(round(first_baseline, 2)))
        elem.text = lines[0]
        return
    elem.set("y", _format(round(first_baseline, 2)))
    for i, line in enumerate(lines):
        span = ET.SubElement(elem, f"{{{SVG_NS}}}tspan")
        span.set("x", _format(cx))
        span.set("y", _format(round(first_baseline + i * LINE_HEIGHT * size, 2)))
        span.text = line


# ----------------------------------------------------------------------------------------
# Rendering


def _filled(template_text, template_path, row, pressed):
    env = {"W": row.width, "H": row.height, "PRESSED": 1 if pressed else 0, "COLOR": row.color}
    return substitute(template_text, env, template_path)


def group_sizes(rows, templates):
    """{(group, language): size}: a caption element with data-fit-group="G" is set, in each
    language, at the size that fits the longest caption of every row whose template has
    group G, so that a family of signs reads alike."""
    sizes = {}
    for row in rows:
        path, text = templates[row.template]
        for _, caption, pressed, lang in row.variants():
            try:
                root = ET.fromstring(_filled(text, path, row, pressed))
            except ET.ParseError:
                continue  # reported when the picture is rendered
            for elem in root.iter():
                group = elem.get("data-fit-group")
                if group is None or elem.get("data-caption") is None:
                    continue
                size = fitted_size(elem, caption, f"{path} (row {row.name})")
                key = (group, lang)
                sizes[key] = min(sizes.get(key, size), size)
    return sizes


def render_svg(template_text, template_path, row, caption, pressed, lang=None, groups=None):
    svg_text = _filled(template_text, template_path, row, pressed)
    try:
        root = ET.fromstring(svg_text)
    except ET.ParseError as e:
        raise BuildError(f"{template_path}: not well-formed XML after substitution: {e}")
    if root.tag != f"{{{SVG_NS}}}svg":
        raise BuildError(f"{template_path}: the root element must be an SVG <svg>")
    for attr, want in (("width", row.width), ("height", row.height)):
        if root.get(attr) not in (str(want), f"{want}px"):
            want_expr = "{{ " + attr[0].upper() + " }}"
            raise BuildError(f"{template_path}: the root {attr} must be {want_expr}")
    targets = [e for e in root.iter() if e.get("data-caption") is not None]
    if not targets:
        raise BuildError(f"{template_path}: no <text data-caption=\"\"> element")
    for elem in targets:
        if elem.tag != f"{{{SVG_NS}}}text":
            raise BuildError(f"{template_path}: data-caption is only allowed on <text>")
        group = elem.get("data-fit-group")
        cap = (groups or {}).get((group, lang)) if group is not None else None
        place_caption(elem, caption, f"{template_path} (row {row.name})", cap)
    return ET.tostring(root, encoding="unicode", xml_declaration=False)


def check_font():
    """The captions need the font by name; a silent fallback would ship wrong pictures."""
    fc_match = shutil.which("fc-match")
    if fc_match is None:
        raise BuildError("fc-match not found (install fontconfig): cannot check the caption font")
    out = subprocess.run(
        [fc_match, "-f", "%{family}|%{style}", f"{FONT_FAMILY}:{FONT_WEIGHT}"],
        capture_output=True, text=True,
    )
    families, _, styles = out.stdout.partition("|")
    if out.returncode != 0 or FONT_FAMILY not in families.split(",") or "Bold" not in styles:
        raise BuildError(
            f"the font {FONT_FAMILY} Bold is not installed (fontconfig offers "
            f"{out.stdout.strip()!r}); install fonts-noto-cjk"
        )


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return False
    except OSError:
        pass
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)
    return True


def render_all(table, template_dir, out_dir):
    check_font()
    rows = read_table(table)
    os.makedirs(out_dir, exist_ok=True)
    templates = {}
    for row in rows:
        if row.template not in templates:
            path = os.path.join(template_dir, row.template + ".svg")
            try:
                with open(path, encoding="utf-8") as f:
                    templates[row.template] = (path, f.read())
            except (OSError, UnicodeDecodeError) as e:
                raise BuildError(f"{table}:{row.line_no}: template {row.template}: {e}")
    groups = group_sizes(rows, templates)
    for row in rows:
        path, text = templates[row.template]
        for stem, caption, pressed, lang in row.variants():
            svg = render_svg(text, path, row, caption, pressed, lang, groups)
            header = (
                '<?xml version="1.0" encoding="UTF-8"?>\n'
                f"<!-- Made from {os.path.basename(table)} row {row.name} and "
                f"{os.path.basename(path)}; edit those, not this file. -->\n"
            )
            write_if_changed(os.path.join(out_dir, stem + ".svg"), header + svg + "\n")


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    sub = parser.add_subparsers(dest="command", required=True)
    p_list = sub.add_parser("list")
    p_list.add_argument("table")
    p_render = sub.add_parser("render")
    p_render.add_argument("table")
    p_render.add_argument("--templates", required=True)
    p_render.add_argument("--out", required=True)
    args = parser.parse_args(argv)

    ET.register_namespace("", SVG_NS)
    ET.register_namespace("xlink", XLINK_NS)
    try:
        if args.command == "list":
            for row in read_table(args.table):
                for stem, _, _, _ in row.variants():
                    print(stem)
        else:
            render_all(args.table, args.templates, args.out)
    except BuildError as e:
        print(f"render_buttons: error: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
