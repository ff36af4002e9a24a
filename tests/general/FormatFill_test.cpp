#include <gtest/gtest.h>

#include <string>

#include "general/FormatFill.h"

namespace {

struct FillCase {
    std::string format;
    std::string text;     // for "%s"
    int number;           // for "%d"
    std::string withText; // fillText
    std::string withNumber;
};

// Formats come from strings files a translator writes: only the first conversion of the
// kind asked for is filled, and nothing else in them is read as a conversion.
TEST(FormatFillTest, OnlyTheFirstConversionOfItsKindIsFilled) {
    const FillCase cases[] = {
        {"%s points", "5", 3, "5 points", "%s points"},
        {"%d points", "5", 3, "%d points", "3 points"},
        {"You got %d! (%s)", "x", -12, "You got %d! (x)", "You got -12! (%s)"},
        {"%s and %s", "a", 1, "a and %s", "%s and %s"},
        {"%d%d", "", 7, "%d%d", "7%d"},
        // Other conversions stay text, even those printf would read past the arguments.
        {"%n %x %", "t", 1, "%n %x %", "%n %x %"},
        {"", "t", 1, "", ""},
        {"no conversion", "t", 1, "no conversion", "no conversion"},
        // A filled text with a conversion in it is not filled again.
        {"[%s]", "%s%d", 2, "[%s%d]", "[%s]"},
        {"ends with %s", "", 0, "ends with ", "ends with %s"},
    };
    for (const FillCase& c : cases) {
        SCOPED_TRACE("\"" + c.format + "\"");
        EXPECT_EQ(general::fillText(c.format, c.text), c.withText);
        EXPECT_EQ(general::fillNumber(c.format, c.number), c.withNumber);
    }
}

} // namespace
