/*
 * Turns the device language and the stored kanji setting into a language id and a file name
 * suffix. localizedFileName() reads both and hands them to localizedFileNameByLocalizedInfo(),
 * whose result depends on its arguments alone.
 */
#include "general/Language.h"

#include "engine/Settings.h"
#include "general/StringSplit.h"

namespace general {

int getLocalizedAppLanguageID() {
    return engine::Application::getCurrentLanguage() == engine::LanguageType::Japanese ? 1 : 2;
}

bool kanjiMode() {
    return engine::Settings::instance().getBool(kKanjiModeKey, false);
}

std::string localizedFileName(const std::string& name) {
    engine::LanguageType language = getLocalizedAppLanguageID() == 1
                                        ? engine::LanguageType::Japanese
                                        : engine::LanguageType::English;
    return localizedFileNameByLocalizedInfo(name, language, kanjiMode());
}

std::string localizedFileNameByLocalizedInfo(const std::string& name, engine::LanguageType language,
                                             bool kanji) {
    std::vector<std::string> pieces = componentsSeparatedByString(name, ".");
    // Needs the split to give at least one piece, whatever the name.
    const std::string& base = pieces[0];
    std::string suffix;
    // The kanji flag matters only for Japanese; other languages get "_en" even when it is set.
    if (language != engine::LanguageType::Japanese) {
        suffix = "_en";
    } else if (kanji) {
        suffix = "_kn";
    }
    if (pieces.size() < 2) {
        // No extension to put back; the name must not grow a stray dot.
        return base + suffix;
    }
    return base + suffix + "." + pieces[1];
}

} // namespace general
