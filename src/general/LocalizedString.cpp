#include "general/LocalizedString.h"

#include <map>
#include <string_view>

#include "engine/Application.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/Settings.h"

namespace general {
namespace {

// Key text -> value text of the strings file that filled it; empty until the first lookup
// and after clearLocalizedStrings(). The first line of a key wins.
std::map<std::string, std::string>& cache() {
    static std::map<std::string, std::string> strings;
    return strings;
}

std::string_view trimChars(std::string_view s, std::string_view chars) {
    size_t first = s.find_first_not_of(chars);
    if (first == std::string_view::npos) {
        return {};
    }
    size_t last = s.find_last_not_of(chars);
    return s.substr(first, last - first + 1);
}

std::string_view trimLeft(std::string_view s, std::string_view chars) {
    size_t first = s.find_first_not_of(chars);
    return first == std::string_view::npos ? std::string_view{} : s.substr(first);
}

std::string_view trimRight(std::string_view s, std::string_view chars) {
    size_t last = s.find_last_not_of(chars);
    return last == std::string_view::npos ? std::string_view{} : s.substr(0, last + 1);
}

std::string unescapeLineFeeds(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Parses one line into key and value; false when the line holds no entry. The format is
// `"KEY" = "VALUE";`. The reader is deliberately simple and the shipped files are written
// for it: the character in front of "=" is taken to be the blank the format puts there and
// dropped unseen, and a line with a comment marker anywhere is ignored whole, so comments
// never share a line with an entry.
bool parseLine(std::string_view line, std::string& key, std::string& value) {
    if (line.find("/*") != std::string_view::npos || line.find("//") != std::string_view::npos ||
        line.find("*/") != std::string_view::npos) {
        return false;
    }
    size_t p = line.find('=');
    if (p == std::string_view::npos) {
        return false;
    }
    std::string_view rawKey = p == 0 ? line : line.substr(0, p - 1);
    std::string_view rawValue = line.substr(p + 1);

    std::string_view k = trimChars(rawKey, " \t");
    std::string_view v = trimChars(rawValue, " \t");
    k = trimChars(k, "\"");
    v = trimLeft(v, "\"");
    v = trimRight(v, ";");
    v = trimRight(v, "\"");
    key.assign(k);
    value = unescapeLineFeeds(v);
    return true;
}

// Fills the cache from the file and returns the value of the last line whose key is
// `wanted` (empty when there is none).
std::string load(const std::string& fileName, const std::string& wanted) {
    bool ok = false;
    std::string text = engine::FileUtils::instance().getStringFromFile(fileName, &ok);
    if (!ok) {
        engine::logWarning("localizedString: cannot read %s", fileName.c_str());
        return {};
    }
    std::map<std::string, std::string>& strings = cache();
    std::string found;
    std::string key;
    std::string value;
    std::string_view rest(text);
    while (!rest.empty()) {
        size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (!parseLine(line, key, value)) {
            continue;
        }
        strings.emplace(key, value);
        if (key == wanted) {
            found = value;
        }
    }
    return found;
}

} // namespace

std::string localizedStringsFileName() {
    if (engine::Application::getCurrentLanguage() != engine::LanguageType::Japanese) {
        return "Localized_en";
    }
    bool kanji = engine::Settings::instance().getBool("UDKeyTaleDispJapaneseKanjiTextMode", false);
    return kanji ? "Localized_jakn" : "Localized_ja";
}

std::string localizedString(const std::string& key, const std::string& comment) {
    std::string fileName = localizedStringsFileName();
    std::map<std::string, std::string>& strings = cache();
    if (!strings.empty()) {
        auto it = strings.find(key);
        return it != strings.end() ? it->second : key;
    }
    std::string value = load(fileName, key);
    return value.empty() ? key : value;
}

void clearLocalizedStrings() {
    cache().clear();
}

} // namespace general
