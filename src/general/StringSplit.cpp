/*
 * Cuts a text at each occurrence of a separator, scanning left to right; both public functions
 * share one loop and differ only in whether an empty rest is kept.
 */
#include "general/StringSplit.h"

namespace general {

namespace {

std::vector<std::string> split(const std::string& text, const std::string& separator,
                               bool keepEmptyRest) {
    std::vector<std::string> pieces;
    size_t start = 0;
    if (!separator.empty()) {
        // An empty separator would be found at the same place forever.
        for (size_t found = text.find(separator); found != std::string::npos;
             found = text.find(separator, start)) {
            pieces.push_back(text.substr(start, found - start));
            // Continues behind the whole separator, so matches never overlap: "aaa" at "aa" gives
            // "" and "a".
            start = found + separator.size();
        }
    }
    // After a trailing separator start equals the text's size, so the rest is empty.
    if (keepEmptyRest || start < text.size()) {
        pieces.push_back(text.substr(start));
    }
    return pieces;
}

} // namespace

std::vector<std::string> componentsSeparatedByString(const std::string& text,
                                                     const std::string& separator) {
    return split(text, separator, true);
}

std::vector<std::string> splitString(const std::string& text, const std::string& separator) {
    return split(text, separator, false);
}

} // namespace general
