"""Text rules shared by the asset builders: which characters count as kanji."""

# Kanji and the marks that only appear next to kanji. A kana-only text (for children who
# cannot read kanji yet) must contain none of these. Kana, the long-vowel mark, punctuation
# and Latin letters are fine.
_KANJI_RANGES = (
    (0x3005, 0x3007),  # 々 〆 〇: the iteration mark and its neighbours
    (0x3400, 0x4DBF),  # CJK Unified Ideographs Extension A
    (0x4E00, 0x9FFF),  # CJK Unified Ideographs
    (0xF900, 0xFAFF),  # CJK Compatibility Ideographs
    (0x20000, 0x3FFFF),  # the supplementary ideographic planes
)


def is_kanji(ch: str) -> bool:
    cp = ord(ch)
    return any(lo <= cp <= hi for lo, hi in _KANJI_RANGES)


def find_kanji(text: str) -> list[str]:
    """The kanji in text, in order of appearance, each once."""
    seen: list[str] = []
    for ch in text:
        if is_kanji(ch) and ch not in seen:
            seen.append(ch)
    return seen


def find_control(text: str) -> list[str]:
    """Control characters (tab, line breaks, NUL and the like) that may not stand in text."""
    return [ch for ch in text if ord(ch) < 0x20 or 0x7F <= ord(ch) < 0xA0]
