/*
 * Checks the reading of story files, from their names down to single numbers. A file is read
 * whole, then split at line feeds into lines, at bars into fields and at commas into values, and
 * the number readers turn missing or unreadable values into 0. The splitting, number and name
 * functions are tested on plain strings first; the fixture then writes files into the data
 * directory and reads them back through the same steps. Which text file is current depends on the
 * application's language and the kanji setting.
 */
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AppFixture.h"
#include "engine/Application.h"
#include "engine/Settings.h"
#include "general/Language.h"
#include "general/StoryDataFile.h"

namespace {

using general::StoryDataFile;
using Strings = std::vector<std::string>;

// ---- splitting ----------------------------------------------------------------------

struct SplitCase {
    // Also becomes part of the generated test's name, so it must be unique and consist of letters,
    // digits and underscores.
    const char* name;
    std::string text;
    Strings lines;
};

class SplitLinesTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitLinesTest, SplitsAtLineFeeds) {
    EXPECT_EQ(StoryDataFile::splitLines(GetParam().text), GetParam().lines);
}

// One empty piece at the very end is dropped, no more: "a\n\n" splits into a and two empty pieces
// and keeps the first of those, so a blank line before the end still counts.
INSTANTIATE_TEST_SUITE_P(
    Lines, SplitLinesTest,
    ::testing::Values(SplitCase{"Empty", "", {}}, SplitCase{"OneLine", "a", {"a"}},
                      SplitCase{"TrailingLineFeedDropped", "a\nb\n", {"a", "b"}},
                      SplitCase{"BlankMiddleLineKept", "a\n\nb", {"a", "", "b"}},
                      SplitCase{"OnlyTheLastEmptyPieceDropped", "a\n\n", {"a", ""}},
                      SplitCase{"LoneLineFeedIsOneBlankLine", "\n", {""}},
                      SplitCase{"CarriageReturnKept", "a\r\nb", {"a\r", "b"}},
                      SplitCase{"PercentVerbatim", "%d%s%%\n%n", {"%d%s%%", "%n"}},
                      SplitCase{
                          "NulByteKept", std::string("a\0b\nc", 5), {std::string("a\0b", 3), "c"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Inner empty pieces stay, so later fields keep their index: in 5||1 the 1 is still at index 2. A
// final bar adds nothing, whereas general::splitServerText would return an empty last field.
TEST(StoryDataFileSplit, FieldsAndValuesDropOnlyAFinalEmptyPiece) {
    EXPECT_EQ(StoryDataFile::splitFields("5|1,1.5|42,3,0.5|2,6"),
              (Strings{"5", "1,1.5", "42,3,0.5", "2,6"}));
    EXPECT_EQ(StoryDataFile::splitFields("5|"), (Strings{"5"}));
    EXPECT_EQ(StoryDataFile::splitFields("5||1"), (Strings{"5", "", "1"}));
    EXPECT_EQ(StoryDataFile::splitFields(""), Strings{});
    EXPECT_EQ(StoryDataFile::splitValues("1,,2,"), (Strings{"1", "", "2"}));
    EXPECT_EQ(StoryDataFile::splitValues("100%,50%"), (Strings{"100%", "50%"}));
}

// ---- numbers ------------------------------------------------------------------------

struct IntCase {
    const char* text;
    int value;
};

class ToIntTest : public ::testing::TestWithParam<IntCase> {};

// Values beyond int are clamped to INT_MAX or INT_MIN, where atoi itself has no defined result.
TEST_P(ToIntTest, ReadsLikeAtoi) {
    EXPECT_EQ(StoryDataFile::toInt(GetParam().text), GetParam().value) << GetParam().text;
}

// Leading blanks are skipped, then one sign is taken and digits must follow at once, so "- 1" and
// "+-1" are both 0. 0x1A stops at the x and leaves 0.
INSTANTIATE_TEST_SUITE_P(
    Numbers, ToIntTest,
    ::testing::Values(IntCase{"12", 12}, IntCase{"-3", -3}, IntCase{"+7", 7}, IntCase{"  42", 42},
                      IntCase{"\t-5", -5}, IntCase{"7px", 7}, IntCase{"1.9", 1}, IntCase{"abc", 0},
                      IntCase{"", 0}, IntCase{"-", 0}, IntCase{"+-1", 0}, IntCase{"0x1A", 0},
                      IntCase{"- 1", 0}, IntCase{"2147483647", INT_MAX},
                      IntCase{"-2147483648", INT_MIN}, IntCase{"99999999999", INT_MAX},
                      IntCase{"-99999999999999999999", INT_MIN}));

struct RealCase {
    const char* text;
    double value;
};

class ToDoubleTest : public ::testing::TestWithParam<RealCase> {};

// atof would accept inf, nan and hexadecimal; here they read as 0, and so does 1e400, which is too
// large for a double.
TEST_P(ToDoubleTest, ReadsDecimalNumbersLikeAtof) {
    EXPECT_DOUBLE_EQ(StoryDataFile::toDouble(GetParam().text), GetParam().value) << GetParam().text;
}

// An exponent counts only with digits after it: 2.5e is 2.5 and 1e+ is 1. A second point ends the
// number, so 1.5.2 is 1.5.
INSTANTIATE_TEST_SUITE_P(
    Numbers, ToDoubleTest,
    ::testing::Values(RealCase{"1.5", 1.5}, RealCase{"-.25", -0.25}, RealCase{"+2", 2},
                      RealCase{" 0.5", 0.5}, RealCase{"5.", 5}, RealCase{"3e2", 300},
                      RealCase{"1E-1", 0.1}, RealCase{"2.5e", 2.5}, RealCase{"1e+", 1},
                      RealCase{"7px", 7}, RealCase{"1.5.2", 1.5}, RealCase{".", 0},
                      RealCase{"abc", 0}, RealCase{"", 0}, RealCase{"-", 0}, RealCase{"inf", 0},
                      RealCase{"nan", 0}, RealCase{"0x10", 0}, RealCase{"1e400", 0}));

TEST(StoryDataFileNumbers, RealsBeyondFloatReadAsZero) {
    // 1e39 fits a double but is above the largest float, about 3.4e38, so the range that matters
    // is that of the float.
    EXPECT_FLOAT_EQ(StoryDataFile::toFloat("1e39"), 0.0f);
    EXPECT_FLOAT_EQ(StoryDataFile::toFloat("-1.25"), -1.25f);
}

// An index past the end is allowed, even in an empty list, so a short record can be read without
// checking its size first.
TEST(StoryDataFileNumbers, MissingValuesReadAsZeroOrEmpty) {
    const Strings values{"42", "1.5", "x"};
    EXPECT_EQ(StoryDataFile::intAt(values, 0), 42);
    EXPECT_FLOAT_EQ(StoryDataFile::floatAt(values, 1), 1.5f);
    EXPECT_EQ(StoryDataFile::intAt(values, 2), 0);
    EXPECT_EQ(StoryDataFile::intAt(values, 3), 0);
    EXPECT_FLOAT_EQ(StoryDataFile::floatAt(values, 7), 0.0f);
    EXPECT_DOUBLE_EQ(StoryDataFile::doubleAt(values, 3), 0.0);
    EXPECT_EQ(StoryDataFile::textAt(values, 2), "x");
    EXPECT_EQ(StoryDataFile::textAt(values, 3), "");
    EXPECT_EQ(StoryDataFile::intAt({}, 0), 0);
}

// ---- names and variants -------------------------------------------------------------

TEST(StoryDataFileNames, AreZeroPaddedAndNeverCut) {
    // The second number is padded to three digits, the others to two. In the name of a text file
    // the last number is the variant that textVariant chooses.
    EXPECT_EQ(StoryDataFile::pagePictureFileName(1, 2, 3), "Story_01_002_03_Page.jpg");
    EXPECT_EQ(StoryDataFile::objectListFileName(1, 2, 3), "Story_01_002_03_Obj.dat");
    EXPECT_EQ(StoryDataFile::scriptFileName(1, 2, 3), "Story_01_002_03_Scr.dat");
    EXPECT_EQ(StoryDataFile::textFileName(1, 2, 3, 0), "Story_01_002_03_Txt_00.dat");
    EXPECT_EQ(StoryDataFile::textFileName(1, 2, 3, 2), "Story_01_002_03_Txt_02.dat");
    EXPECT_EQ(StoryDataFile::objectPictureFileName(1, 2, 3, 4), "Story_01_002_03_04_Obj.png");
    // Wider numbers keep every digit.
    EXPECT_EQ(StoryDataFile::pagePictureFileName(12, 3456, 100), "Story_12_3456_100_Page.jpg");
    EXPECT_EQ(StoryDataFile::objectPictureFileName(1, 1, 1, 123), "Story_01_001_01_123_Obj.png");
}

struct VariantCase {
    int language;
    bool kanji;
    int variant;
};

class TextVariantTest : public ::testing::TestWithParam<VariantCase> {};

TEST_P(TextVariantTest, FollowsLanguageAndKanjiMode) {
    EXPECT_EQ(StoryDataFile::textVariant(GetParam().language, GetParam().kanji),
              GetParam().variant);
}

// Language 1 has two variants, chosen by the kanji mode; language 2 has one, so the mode makes no
// difference.
INSTANTIATE_TEST_SUITE_P(Variants, TextVariantTest,
                         ::testing::Values(VariantCase{1, false, 0}, VariantCase{1, true, 1},
                                           VariantCase{2, false, 2}, VariantCase{2, true, 2}));

// ---- files --------------------------------------------------------------------------

class StoryDataFileTest : public otogi::test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        savedLanguage_ = engine::Application::getCurrentLanguage();
    }
    void TearDown() override {
        engine::Application::setCurrentLanguage(savedLanguage_);
        AppFixture::TearDown();
    }

    // Binary mode and an explicit length write NUL bytes and line feeds exactly as given.
    void write(const std::string& name, const std::string& bytes) {
        std::ofstream out(dataDir + "/" + name, std::ios::binary);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }
    static void setLanguage(engine::LanguageType language, bool kanji) {
        engine::Application::setCurrentLanguage(language);
        engine::Settings::instance().setBool(general::kKanjiModeKey, kanji);
        engine::Settings::instance().flush();
    }

    engine::LanguageType savedLanguage_ = engine::LanguageType::Japanese;
};

TEST_F(StoryDataFileTest, ReadsEveryByteVerbatim) {
    // The length of 18 counts the NUL, at which the string would otherwise end. The percent signs
    // would come out changed if the content were ever used as a format.
    const std::string bytes("0|1,1.0|6\n%s %d\0x\n", 18);
    write("raw.dat", bytes);
    EXPECT_EQ(StoryDataFile::readText(StoryDataFile::pathForFileName("raw.dat")), bytes);
}

TEST_F(StoryDataFileTest, MissingOrUnreadableFilesReadAsEmpty) {
    EXPECT_EQ(StoryDataFile::readText(StoryDataFile::pathForFileName("none.dat")), "");
    EXPECT_TRUE(StoryDataFile::readRecords(StoryDataFile::pathForFileName("none.dat")).empty());
    // Something of that name exists but cannot be read as a file, and the result is still an empty
    // list.
    std::filesystem::create_directory(dataDir + "/dir.dat");
    EXPECT_TRUE(StoryDataFile::readLines(StoryDataFile::pathForFileName("dir.dat")).empty());
    write("empty.dat", "");
    EXPECT_TRUE(StoryDataFile::readLines(StoryDataFile::pathForFileName("empty.dat")).empty());
}

TEST_F(StoryDataFileTest, ScriptWithTrailingLineFeedAndBlankLine) {
    write(StoryDataFile::scriptFileName(1, 2, 3), "0|1,1.0|6\n\n5|1,1.5|42,3,0.5|2,6\n");
    std::vector<StoryDataFile::Fields> events = StoryDataFile::readScript(1, 2, 3);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0], (Strings{"0", "1,1.0", "6"}));
    // The blank line is an event with id 0 and no commands.
    EXPECT_EQ(StoryDataFile::intAt(events[1], 0), 0);
    // Allows no field or a single empty one; intAt gives 0 for both.
    EXPECT_LE(events[1].size(), 1u);
    EXPECT_EQ(events[2], (Strings{"5", "1,1.5", "42,3,0.5", "2,6"}));
    // This is the second level of splitting: readScript leaves each command as one field, and its
    // commas are cut only here.
    EXPECT_EQ(StoryDataFile::splitValues(events[2][2]), (Strings{"42", "3", "0.5"}));
}

TEST_F(StoryDataFileTest, ObjectListIsReadFromTheWritableDirectory) {
    write(StoryDataFile::objectListFileName(2, 7, 1), "3|2,240,160|6,1\n4|5,1\n");
    std::vector<StoryDataFile::Fields> objects = StoryDataFile::readObjectList(2, 7, 1);
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0], (Strings{"3", "2,240,160", "6,1"}));
    EXPECT_EQ(objects[1], (Strings{"4", "5,1"}));
    // No file was written for this last number, which gives an empty list and not an error.
    EXPECT_TRUE(StoryDataFile::readObjectList(2, 7, 2).empty());
}

TEST_F(StoryDataFileTest, TextsOfTheCurrentVariant) {
    write(StoryDataFile::textFileName(1, 1, 1, 0), "むかし\n");
    write(StoryDataFile::textFileName(1, 1, 1, 1), "昔\n");
    write(StoryDataFile::textFileName(1, 1, 1, 2), "Once upon a time\n\nthe end");
    // The variant is asked for on each call, so a change of language or kanji mode shows in the
    // next read without anything being cleared.
    auto texts = [] {
        return StoryDataFile::readTexts(1, 1, 1, StoryDataFile::currentTextVariant());
    };

    setLanguage(engine::LanguageType::Japanese, false);
    EXPECT_EQ(texts(), Strings{"むかし"});
    setLanguage(engine::LanguageType::Japanese, true);
    EXPECT_EQ(texts(), Strings{"昔"});
    setLanguage(engine::LanguageType::English, true);
    EXPECT_EQ(texts(), (Strings{"Once upon a time", "", "the end"}));
    setLanguage(engine::LanguageType::English, false);
    EXPECT_EQ(StoryDataFile::currentTextVariant(), 2);
}

} // namespace
