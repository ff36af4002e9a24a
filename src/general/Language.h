#pragma once

#include <string>

#include "engine/Application.h"

namespace general {

// The settings key of the kanji mode: in Japanese, true shows texts written with kanji,
// false (also when absent) texts in kana only.
inline constexpr const char* kKanjiModeKey = "UDKeyTaleDispJapaneseKanjiTextMode";

// 1 when the device language is Japanese, 2 for every other language; the values of the
// database's language_id columns.
int getLocalizedAppLanguageID();

// The stored kanji mode (false when absent).
bool kanjiMode();

// The picture or file name for the application's language and kanji mode:
// "title.png" → "title_kn.png" (Japanese with kanji), "title.png" (Japanese, kana only),
// "title_en.png" (any other language). The name is cut at its dots and only the first two
// pieces are kept, so "a.b.png" becomes "a_kn.b", "a.b" or "a_en.b". A name without a dot
// gets the suffix alone ("title" → "title_kn", "title", "title_en").
std::string localizedFileName(const std::string& name);
// The same for a given engine language and kanji mode.
std::string localizedFileNameByLocalizedInfo(const std::string& name, engine::LanguageType language,
                                             bool kanji);

} // namespace general
