#pragma once

#include <string>
#include <vector>

namespace general {

// Every piece between occurrences of separator, the last one even when empty:
// "a,,b," at "," gives "a", "", "b", "". An empty text gives one empty piece. An empty
// separator splits nothing: the whole text is the one piece.
std::vector<std::string> componentsSeparatedByString(const std::string& text,
                                                     const std::string& separator);

// The same, but a final piece that is empty is dropped: "a,,b," gives "a", "", "b", and an
// empty text gives no pieces at all.
std::vector<std::string> splitString(const std::string& text, const std::string& separator);

} // namespace general
