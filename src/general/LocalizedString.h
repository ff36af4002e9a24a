#pragma once

#include <string>

namespace general {

// Texts shown outside the story pages (captions, dialog messages, error texts), looked up
// by key in the strings file of the device language and the kanji mode:
//   Japanese, kanji mode on  -> "Localized_jakn"
//   Japanese, kanji mode off -> "Localized_ja"
//   any other language       -> "Localized_en"
// The file is found through the engine's resource lookup and parsed once into a
// process-wide cache; a change of language or kanji mode takes effect only after
// clearLocalizedStrings().
//
// Returns the value for key, or key itself when the file has none. `comment` is a note
// for translators and is not used. Main thread only.
std::string localizedString(const std::string& key, const std::string& comment = "");

// Empties the cache, so that the next lookup loads the strings file anew (for the language
// and kanji mode of that moment).
void clearLocalizedStrings();

// The strings file a cache fill would read now.
std::string localizedStringsFileName();

} // namespace general
