#!/usr/bin/env python3
"""Synthesises one sound from its recipe with sox and encodes it to MP3.

  build_sound.py RECIPE OUT.mp3 [--sox PATH]

A recipe is a text file, one statement a line; "#" starts a comment.

  tempo BPM          start times and lengths of notes are in beats (default: seconds)
  length L           the length of the sound (in beats when a tempo is set); default: the
                     end of the last note
  loop               the sound repeats without a seam: whatever rings on past the end (note
                     tails, reverb) is folded back onto the start, and no fade-out is made;
                     needs a length
  fade SECONDS       the fade-out at the end (default 0.05; not with loop)
  effects EFFECT...  sox effects applied to the whole mix, e.g. "effects reverb 30 50 60"
                     (the mix gets 1.5 s of room to ring out before they run)
  reverse            the sound plays backwards: it is cut to its length, turned round,
                     and then faded out (not with loop)

  INSTRUMENT START LENGTH [PITCH] [gain=DB] [to=PITCH] [band=LO-HI]
                     one note. PITCH is a note name (C4, F#5, Bb3) or a frequency in Hz.

Instruments (all soft sine-based tones, so nothing rasps in small ears):
  bell      a glockenspiel-like chime; the overtones die away before the fundamental
  marimba   a wooden mallet tone: a short woody attack over a round fundamental
  pad       a slow, warm chord tone with a gentle swell in and out
  pop       a quick pitch drop from PITCH to the "to=" pitch, like a bubble popping
  swish     a breath of filtered noise, "band=LO-HI" in Hz (default 900-5000); it swells
            in over the first two thirds and fades over the rest

The mix is peak-normalised to -3 dBFS, mono, 44.1 kHz, and encoded by lame (which records
the encoder delay, so a decoder that honours it plays the sound, and a loop, without a gap).
Any error ends the program with a message naming the recipe and line, and a non-zero
status; so does a missing sox or lame, or a sox that cannot read back the MP3 to check it.
"""

import argparse
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

RATE = 44100
PEAK_DB = -3
TAIL_SECONDS = 1.5
DEFAULT_FADE = 0.05
MP3_KBPS = 128

_NOTE = re.compile(r"([A-Ga-g])([#b]?)(-?[0-9])$")
_SEMITONES = {"C": -9, "D": -7, "E": -5, "F": -4, "G": -2, "A": 0, "B": 2}


class RecipeError(Exception):
    pass


def pitch_hz(text):
    m = _NOTE.match(text)
    if m:
        letter, accidental, octave = m.groups()
        n = _SEMITONES[letter.upper()] + {"#": 1, "b": -1, "": 0}[accidental]
        n += (int(octave) - 4) * 12
        return 440.0 * 2 ** (n / 12)
    try:
        hz = float(text)
    except ValueError:
        raise RecipeError(f"not a pitch: {text!r} (use a note name like C5 or Hz)")
    if not 20 <= hz <= 16000:
        raise RecipeError(f"pitch {hz} Hz is out of the audible, pleasant range")
    return hz


# Each instrument turns one note into partials: (frequency or None for noise,
# sweep-to frequency or None, gain in dB, the sox envelope and filter effects).
def _decaying(freq, length, partials, attack):
    out = []
    for ratio, gain, decay in partials:
        if freq * ratio >= RATE / 2 * 0.9:
            continue  # above what the file can hold: would alias into a harsh tone
        d = min(length, max(length * decay, 0.02))
        out.append((freq * ratio, None, gain, ["fade", "h", f"{attack}", "0", "0",
                                                "fade", "l", "0", f"{d}", f"{d}"]))
    return out


def instrument_bell(note):
    return _decaying(note["pitch"], note["length"],
                     [(1, 0, 1.0), (2, -9, 0.55), (3, -17, 0.35), (5.4, -26, 0.2)], 0.003)


def instrument_marimba(note):
    return _decaying(note["pitch"], note["length"],
                     [(1, 0, 1.0), (4, -13, 0.22), (10, -30, 0.08)], 0.002)


def instrument_pad(note):
    f, length = note["pitch"], note["length"]
    rise, fall = length * 0.35, length * 0.45
    env = ["fade", "h", f"{rise}", f"{length}", f"{fall}"]
    return [(f, None, 0, env), (f * 1.004, None, -2, env), (f * 2, None, -15, env),
            (f * 0.5, None, -12, env)]


def instrument_pop(note):
    f, length = note["pitch"], note["length"]
    to = note.get("to")
    if to is None:
        raise RecipeError("pop needs to=PITCH")
    env = ["fade", "h", "0.002", "0", "0", "fade", "l", "0", f"{length}", f"{length}"]
    return [(f, to, 0, env), (f * 2, to * 2, -14, env)]


def instrument_swish(note):
    length = note["length"]
    lo, hi = note.get("band", (900, 5000))
    env = ["sinc", f"{lo}-{hi}", "fade", "h", f"{length * 0.66}", f"{length}",
           f"{length * 0.34}"]
    return [(None, None, 0, env)]


INSTRUMENTS = {
    "bell": instrument_bell,
    "marimba": instrument_marimba,
    "pad": instrument_pad,
    "pop": instrument_pop,
    "swish": instrument_swish,
}
PITCHLESS = {"swish"}


def _number(text, what):
    try:
        value = float(text)
    except ValueError:
        raise RecipeError(f"{what} must be a number, got {text!r}")
    if not math.isfinite(value) or value < 0:
        raise RecipeError(f"{what} must be a number 0 or more, got {text!r}")
    return value


def parse_recipe(path):
    try:
        with open(path, encoding="utf-8") as f:
            lines = f.read().split("\n")
    except (OSError, UnicodeDecodeError) as e:
        raise RecipeError(f"{path}: cannot read: {e}")

    recipe = {"tempo": None, "length": None, "loop": False, "reverse": False, "fade": None,
              "effects": [], "notes": []}
    raw_notes = []
    for line_no, raw in enumerate(lines, start=1):
        words = raw.split("#", 1)[0].split()
        if not words:
            continue
        where = f"{path}:{line_no}"
        head, args = words[0], words[1:]
        try:
            if head == "tempo":
                if len(args) != 1 or _number(args[0], "tempo") <= 0:
                    raise RecipeError("tempo takes one number of beats a minute")
                recipe["tempo"] = float(args[0])
            elif head == "length":
                if len(args) != 1 or _number(args[0], "length") <= 0:
                    raise RecipeError("length takes one number above 0")
                recipe["length"] = float(args[0])
            elif head == "loop":
                if args:
                    raise RecipeError("loop takes nothing")
                recipe["loop"] = True
            elif head == "reverse":
                if args:
                    raise RecipeError("reverse takes nothing")
                recipe["reverse"] = True
            elif head == "fade":
                if len(args) != 1:
                    raise RecipeError("fade takes one number of seconds")
                recipe["fade"] = _number(args[0], "fade")
            elif head == "effects":
                if not args:
                    raise RecipeError("effects needs at least one sox effect")
                recipe["effects"] += args
            elif head in INSTRUMENTS:
                raw_notes.append((where, head, args))
            else:
                raise RecipeError(
                    f"unknown statement {head!r} (instruments: {', '.join(INSTRUMENTS)})"
                )
        except RecipeError as e:
            raise RecipeError(f"{where}: {e}")

    beat = 60.0 / recipe["tempo"] if recipe["tempo"] else 1.0
    for where, instrument, args in raw_notes:
        try:
            positional = [a for a in args if "=" not in a]
            options = dict(a.split("=", 1) for a in args if "=" in a)
            want = 2 if instrument in PITCHLESS else 3
            if len(positional) != want:
                raise RecipeError(
                    f"{instrument} takes START LENGTH" + ("" if want == 2 else " PITCH")
                )
            note = {
                "instrument": instrument,
                "start": _number(positional[0], "start") * beat,
                "length": _number(positional[1], "length") * beat,
                "gain": 0.0,
            }
            if note["length"] <= 0:
                raise RecipeError("a note's length must be above 0")
            if want == 3:
                note["pitch"] = pitch_hz(positional[2])
            for key, value in options.items():
                if key == "gain":
                    try:
                        note["gain"] = float(value)
                    except ValueError:
                        raise RecipeError(f"gain must be a number of dB, got {value!r}")
                    if note["gain"] > 0:
                        raise RecipeError("gain is at most 0 dB (the mix is normalised)")
                elif key == "to":
                    note["to"] = pitch_hz(value)
                elif key == "band":
                    m = re.fullmatch(r"([0-9]+)-([0-9]+)", value)
                    if not m or not 20 <= int(m.group(1)) < int(m.group(2)) <= 18000:
                        raise RecipeError("band is LO-HI in Hz, e.g. band=900-5000")
                    note["band"] = (int(m.group(1)), int(m.group(2)))
                else:
                    raise RecipeError(f"unknown option {key}=")
            note["partials"] = INSTRUMENTS[instrument](note)
            recipe["notes"].append(note)
        except RecipeError as e:
            raise RecipeError(f"{where}: {e}")

    if not recipe["notes"]:
        raise RecipeError(f"{path}: no notes")
    if recipe["length"] is not None:
        recipe["length"] *= beat
    if recipe["loop"]:
        if recipe["length"] is None:
            raise RecipeError(f"{path}: a loop needs a length")
        if recipe["fade"] is not None:
            raise RecipeError(f"{path}: a loop has no fade-out (it would leave a dip)")
        if recipe["reverse"]:
            raise RecipeError(f"{path}: a loop cannot be reversed")
    if recipe["length"] is None:
        recipe["length"] = max(n["start"] + n["length"] for n in recipe["notes"])
    if recipe["fade"] is None:
        recipe["fade"] = 0.0 if recipe["loop"] else DEFAULT_FADE
    if recipe["fade"] > recipe["length"]:
        raise RecipeError(f"{path}: the fade-out is longer than the sound")
    return recipe


class Sox:
    def __init__(self, exe):
        self.exe = exe

    def run(self, args, what):
        # -R: repeatable noise and dither, so the same recipe gives the same file.
        cmd = [self.exe, "-R", "-V2"] + args
        proc = subprocess.run(cmd, capture_output=True, text=True)
        if proc.returncode != 0 or "clipped" in proc.stderr:
            raise RecipeError(
                f"sox failed while {what}:\n  {' '.join(cmd)}\n{proc.stderr.strip()}"
            )
        return proc

    def duration(self, path):
        proc = subprocess.run([self.exe, "--i", "-D", path], capture_output=True, text=True)
        try:
            return float(proc.stdout.strip())
        except ValueError:
            raise RecipeError(f"sox cannot tell the length of {path}: {proc.stderr.strip()}")

    def can_read_mp3(self):
        proc = subprocess.run([self.exe, "-h"], capture_output=True, text=True)
        m = re.search(r"AUDIO FILE FORMATS:(.*)", proc.stdout)
        return bool(m) and "mp3" in m.group(1).split()


def _f(x):
    return "%.6f" % x


def render(recipe, out_path, sox, lame, work):
    float_wav = ["-r", str(RATE), "-c", "1", "-b", "32", "-e", "floating-point"]
    parts = []
    for i, note in enumerate(recipe["notes"]):
        for j, (freq, to, gain, effects) in enumerate(note["partials"]):
            path = os.path.join(work, f"n{i:03d}_{j}.wav")
            if freq is None:
                tone = ["pinknoise"]
            elif to is None:
                tone = ["sine", _f(freq)]
            else:
                tone = ["sine", f"{_f(freq)}/{_f(to)}"]
            args = ["-n"] + float_wav + [path, "synth", _f(note["length"])] + tone
            args += effects + ["gain", _f(note["gain"] + gain - 6)]
            if note["start"] > 0:
                args += ["pad", _f(note["start"])]
            sox.run(args, f"synthesising note {i + 1}")
            parts.append(path)

    mix = os.path.join(work, "mix.wav")
    length = recipe["length"]
    # The mix gets room to ring out past its end; effects like reverb fill it.
    tail = ["pad", "0", _f(TAIL_SECONDS)] + recipe["effects"]
    if len(parts) == 1:
        sox.run([parts[0]] + float_wav + [mix] + tail, "applying the effects")
    else:
        sox.run(["-m"] + parts + float_wav + [mix] + tail, "mixing")

    shaped = os.path.join(work, "shaped.wav")
    if recipe["loop"]:
        head = os.path.join(work, "head.wav")
        rest = os.path.join(work, "rest.wav")
        sox.run([mix] + float_wav + [head, "pad", "0", _f(length), "trim", "0", _f(length)],
                "cutting the loop")
        sox.run([mix] + float_wav + [rest, "trim", _f(length)], "cutting the loop's tail")
        if sox.duration(rest) > length:
            raise RecipeError("the loop's tail is longer than the loop itself")
        # Both halves are scaled alike by the mix, so the fold keeps their balance.
        sox.run(["-m", head, rest] + float_wav + [shaped, "trim", "0", _f(length)],
                "folding the tail into the loop")
    else:
        fade = recipe["fade"]
        args = [mix] + float_wav + [shaped, "pad", "0", _f(length), "trim", "0", _f(length)]
        if recipe["reverse"]:
            args += ["reverse"]
        if fade > 0:
            args += ["fade", "t", "0", _f(length), _f(fade)]
        sox.run(args, "trimming")

    final = os.path.join(work, "final.wav")
    sox.run([shaped, "-r", str(RATE), "-c", "1", "-b", "16", final, "norm", str(PEAK_DB)],
            "normalising")
    tmp_out = out_path + ".tmp.mp3"
    # lame writes the Info tag that tells a decoder how much encoder delay and padding to
    # drop; without it every MP3 starts with a short silence and a loop stutters.
    cmd = [lame, "--quiet", "--nohist", "-m", "m", "--cbr", "-b", str(MP3_KBPS), "-q", "2",
           final, tmp_out]
    proc = subprocess.run(cmd, capture_output=True, text=True)
    if proc.returncode != 0:
        raise RecipeError(f"lame failed:\n  {' '.join(cmd)}\n{proc.stderr.strip()}")
    got = sox.duration(tmp_out)
    if abs(got - length) > 0.1:
        raise RecipeError(f"the MP3 decodes to {got:.3f} s instead of {length:.3f} s")
    os.replace(tmp_out, out_path)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("recipe")
    parser.add_argument("out")
    parser.add_argument("--sox", default=shutil.which("sox"))
    parser.add_argument("--lame", default=shutil.which("lame"))
    args = parser.parse_args(argv)

    try:
        if not args.sox or not os.access(args.sox, os.X_OK):
            raise RecipeError("sox not found (install sox)")
        if not args.lame or not os.access(args.lame, os.X_OK):
            raise RecipeError("lame not found (install lame)")
        sox = Sox(args.sox)
        if not sox.can_read_mp3():
            raise RecipeError("this sox cannot read MP3 (install libsox-fmt-mp3)")
        recipe = parse_recipe(args.recipe)
        os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
        with tempfile.TemporaryDirectory(prefix="otogi-sound-") as work:
            render(recipe, args.out, sox, args.lame, work)
    except RecipeError as e:
        print(f"build_sound: error: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
