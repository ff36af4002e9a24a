#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "general/StringSplit.h"

namespace {

using Pieces = std::vector<std::string>;

struct SplitCase {
    std::string text;
    std::string separator;
    Pieces components; // componentsSeparatedByString
    Pieces split;      // splitString
};

TEST(StringSplitTest, PiecesOfBothSplitters) {
    const SplitCase cases[] = {
        {"a,,b,", ",", {"a", "", "b", ""}, {"a", "", "b"}},
        {"", ",", {""}, {}},
        {"abc", ",", {"abc"}, {"abc"}},
        {",", ",", {"", ""}, {""}},
        {",a", ",", {"", "a"}, {"", "a"}},
        {"a,b,c", ",", {"a", "b", "c"}, {"a", "b", "c"}},
        // Separators of several characters, as the text window's line marker.
        {"one<br>two<br>", "<br>", {"one", "two", ""}, {"one", "two"}},
        {"1|22|333", "|", {"1", "22", "333"}, {"1", "22", "333"}},
        {"line1\nline2\n\n", "\n", {"line1", "line2", "", ""}, {"line1", "line2", ""}},
        // An overlapping separator is consumed from the left.
        {"aaa", "aa", {"", "a"}, {"", "a"}},
        // An empty separator splits nothing (and must not loop).
        {"abc", "", {"abc"}, {"abc"}},
        {"", "", {""}, {}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\" at \"" + c.separator + "\"");
        EXPECT_EQ(general::componentsSeparatedByString(c.text, c.separator), c.components);
        EXPECT_EQ(general::splitString(c.text, c.separator), c.split);
    }
}

} // namespace
