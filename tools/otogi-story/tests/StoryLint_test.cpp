/*
 * Checks story::lint by running it on story files that the tests write to disk. Tests of the lint
 * itself start from an empty temporary directory. Most of them then write a small clean story into
 * it with a few files replaced, added or removed, run the lint for pack 1, story 2, and compare
 * the findings with a list written out by hand. A table of such changes drives the bulk of the
 * cases through a single parameterised test. The remaining tests cover pages that lack files, the
 * order of findings, the text form of a finding and the table of command numbers; the last two
 * need no directory.
 */
#include "StoryLint.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using story::Finding;

// A small story (pack 1, story 2) of two pages that uses every kind of reference the lint
// follows: objects with pictures and a touch-action event, text blocks in two variants,
// voices, music, a sound effect, page and story flags, a parameter, touch mode. Some lines
// end in a separator, which the reader drops.
std::map<std::string, std::string> cleanStory() {
    // The parts depend on each other, so a change here can break many cases below. Key 8 of object
    // 1 names event 2, which makes event 2 a touch-action event. Its wait `1,0.5` is accepted,
    // while `1,0` or a bare `1` is reported. Command 35 needs a line in both text variants and a
    // voice file: `35,2` on page 1 uses the second line of each Txt file and
    // Story_01_002_01_02_Voice_01.mp3. Values such as flag 256 and the event id -5 of command 11
    // are there to show that they pass.
    return {
        {"Story_01_002_01_Page.jpg", "jpeg"},
        {"Story_01_002_01_Obj.dat", "1|2,240,160|6,1|7,1|5,1|8,2,-1,-1\n"
                                    "2|2,100,100|6,2|\n"},
        {"Story_01_002_01_01_Obj.png", "png"},
        {"Story_01_002_01_02_Obj.png", "png"},
        {"Story_01_002_01_Scr.dat", "0|33,0|35,1|35,2|81,1,1,0,0,0|3,1,3|6\n"
                                    "2|42,2,0.5|83,1|21,256,1|1,0.5|12,1,4,-1|\n"
                                    "3|11,256,4,-5|13,4,5,2.5,4,-1|34\n"
                                    "4|44,2,10,10,1|61,2,0,0,10,10,-1,-1|16,-1,-1,1,256|23,1,2\n"},
        {"Story_01_002_01_Txt_00.dat", "むかし むかし\nおじいさんが いました\n"},
        {"Story_01_002_01_Txt_01.dat", "昔々\nお爺さんがいました\n"},
        {"Story_01_002_01_01_Voice_01.mp3", "mp3"},
        {"Story_01_002_01_02_Voice_01.mp3", "mp3"},
        {"Story_01_002_01_BGM.mp3", "mp3"},
        {"Story_01_002_01_SE_01.mp3", "mp3"},
        {"Story_01_002_02_Page.jpg", "jpeg"},
        {"Story_01_002_02_Obj.dat", ""},
        {"Story_01_002_02_Scr.dat", "0|35,1|6"},
        {"Story_01_002_02_Txt_00.dat", "おしまい"},
        {"Story_01_002_02_Txt_01.dat", "お終い\n"},
        {"Story_01_002_02_01_Voice_01.mp3", "mp3"},
        // Music and effect numbers are no page numbers, however high.
        {"Story_01_002_09_BGM.mp3", "mp3"},
        {"Story_01_002_07_SE_01.mp3", "mp3"},
        // Files of another story in the same directory are none of its business.
        {"Story_01_003_05_Scr.dat", "9|9\n"},
    };
}

// These names serve twice, as keys of the files to change and as the file expected in a finding.
// They have to be defined above kBrokenStories, because objects at namespace scope are initialised
// in the order of their definitions and the table copies these strings.
const std::string kObj1 = "Story_01_002_01_Obj.dat";
const std::string kScr1 = "Story_01_002_01_Scr.dat";
const std::string kScr2 = "Story_01_002_02_Scr.dat";

// Gives a test its own directory and the means to fill and lint it. SetUp leaves the directory
// empty, so a test has to write its files before it calls lint().
class StoryLintTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time apart, and the test name
        // does so for tests within one process. For a parameterised test the name contains a
        // slash, as in `ReportsExactlyTheFault/UnknownCommand`, so the path gains one more level.
        dir_ = fs::temp_directory_path() /
               ("otogi_story_lint_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was killed may have left files under the same process id. They would be
        // linted along with the new ones and could add or hide findings.
        fs::remove_all(dir_);
        // The plural form is needed for the parameterised tests, whose parent directory does not
        // exist yet either.
        fs::create_directories(dir_);
    }
    // GoogleTest also calls this after a failed ASSERT, which leaves the test body early.
    void TearDown() override { fs::remove_all(dir_); }

    // Creates or overwrites one file in the test's directory. Empty content still creates the
    // file, which the clean story relies on for the object list of page 2.
    void write(const std::string& name, const std::string& content) {
        // Binary mode keeps line feeds as they are on all platforms. The stream is a temporary, so
        // the file is flushed and closed at the end of this statement, before lint() can read it.
        std::ofstream(dir_ / name, std::ios::binary) << content;
    }
    // Writes the clean story with the changes laid over it. The changes are merged in memory
    // first, so a removed file never reaches the disk. A change replaces the whole content of a
    // file, not a line of it; scr1() helps to build such content for the script of page 1.
    void writeStory(const std::map<std::string, std::optional<std::string>>& changes) {
        auto files = cleanStory();
        for (const auto& [name, content] : changes) {
            if (content) {
                // Replaces a file of the clean story or adds a new one.
                // Story_01_002_01_Txt_02.dat, for example, is not in the clean story and brings in
                // a third text variant.
                files[name] = *content;
            } else {
                // Erasing a name that the clean story does not have does nothing, so a misspelt
                // name in a row shows up only through the findings that fail to appear.
                files.erase(name);
            }
        }
        for (const auto& [name, content] : files) {
            write(name, content);
        }
    }
    // The numbers have to match the `Story_01_002` prefix of the files in cleanStory(). The one
    // file with the prefix `Story_01_003` is there to be passed over.
    std::vector<Finding> lint() { return story::lint(dir_.string(), 1, 2); }

    // Set in SetUp, so it is empty until then and must not be used in a constructor.
    fs::path dir_;
};

// Used for failure messages only. It puts one finding on a line, and an empty list becomes
// `(none)`, so that a failed comparison shows which side had nothing.
std::string describe(const std::vector<Finding>& findings) {
    std::string text;
    for (const auto& finding : findings) {
        text += "  " + story::formatFinding(finding) + "\n";
    }
    return text.empty() ? "  (none)\n" : text;
}

// The other cases build on this one. Rows of kBrokenStories list just the findings that their
// change causes, so a finding in the clean story itself would make many of them fail too. When
// several tests fail, look at this one first.
TEST_F(StoryLintTest, CleanStoryHasNoFinding) {
    writeStory({});
    auto findings = lint();
    EXPECT_TRUE(findings.empty()) << describe(findings);
}

TEST_F(StoryLintTest, CleanStoryStaysCleanWithoutFinalLineFeeds) {
    // The last line of a file counts whether or not a line feed ends it.
    writeStory({{kScr1, "0|33,0|35,1|35,2|81,1,1,0,0,0|3,1,3|6\n"
                        "2|42,2,0.5|83,1|21,256,1|1,0.5|12,1,4,-1\n"
                        "3|11,256,4,-5|13,4,5,2.5,4,-1|34\n"
                        "4|44,2,10,10,1"},
                {"Story_01_002_01_Txt_01.dat", "昔々\nお爺さんがいました"}});
    auto findings = lint();
    EXPECT_TRUE(findings.empty()) << describe(findings);
}

// One row of the table: a change to the clean story and the complete list of findings it must lead
// to.
struct BrokenStory {
    // Becomes the last part of the test's name, so it has to be unique in the table and made of
    // letters, digits and underscores, as GoogleTest demands.
    const char* name;
    std::map<std::string, std::optional<std::string>> changes; // nullopt removes the file
    // Has to hold side effects of the change as well, unless the row avoids them. TextBlockZero,
    // for instance, adds Story_01_002_01_00_Voice_01.mp3, so that showing block 0 does not also
    // report a missing voice.
    std::vector<Finding> expected;                             // in the order reported
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of BrokenStory. It prints the row's name in place of a dump of the whole struct.
void PrintTo(const BrokenStory& story, std::ostream* os) {
    *os << story.name;
}

// Event lines of page 1 with one thing changed.
std::string scr1(const std::string& line2, const std::string& line4 = "4|44,2,10,10,1") {
    return "0|33,0|35,1|35,2|81,1,1,0,0,0|3,1,3|6\n" + line2 + "\n" +
           "3|11,256,4,-5|13,4,5,2.5,4,-1|34\n" + line4 + "\n";
}
// Event 2 for the rows that change something else. It holds no command that waits, as object 1
// makes it a touch-action event.
const std::string kLine2 = "2|42,2,0.5|83,1|21,256,1";

const std::vector<BrokenStory> kBrokenStories = {
    // Commands the page layer does not know stop their event.
    {"UnknownCommand",
     {{kScr1, scr1(kLine2, "4|44,2,10,10,1|5")}},
     {{kScr1, 4, "event 4: unknown command 5: the event stops there"}}},
    {"EmptyFieldIsCommandZero",
     {{kScr1, scr1(kLine2, "4||44,2,10,10,1")}},
     {{kScr1, 4, "event 4: unknown command 0: the event stops there"}}},
    {"CommandAboveTheTable",
     {{kScr1, scr1(kLine2, "4|87,1")}},
     {{kScr1, 4, "event 4: unknown command 87: the event stops there"}}},

    // Values missing or left over.
    {"MissingValues",
     {{kScr1, scr1("2|42,2|83,1|21,256,1")}},
     {{kScr1, 2,
       "event 2: command 42 (runCommandDispObj) takes 2 values, has 1: the missing ones "
       "read as 0"}}},
    {"ExtraValues",
     {{kScr1, scr1(kLine2, "4|48,2,1")}},
     {{kScr1, 4,
       "event 4: command 48 (runCommandSetInitPosObj) takes 1 value, has 2: the "
       "rest are ignored"}}},
    {"CallWithoutEvents",
     {{kScr1, scr1(kLine2, "4|2")}},
     {{kScr1, 4,
       "event 4: command 2 (runCommandCallEvent) takes at least 1 value, has 0: "
       "the missing ones read as 0"}}},

    // Events started but not defined, with each command's own idea of "none".
    {"CallUndefinedEvent",
     {{kScr1, scr1(kLine2, "4|2,3,9")}},
     {{kScr1, 4, "event 4: command 2 starts event 9, which is not defined"}}},
    {"CallMinusOneIsAnEventToo",
     {{kScr1, scr1(kLine2, "4|2,-1")}},
     {{kScr1, 4, "event 4: command 2 starts event -1, which is not defined"}}},
    {"CheckFlagUndefinedEvent",
     {{kScr1, scr1("2|11,1,8,-1")}},
     {{kScr1, 2, "event 2: command 11 starts event 8, which is not defined"}}},
    {"ObjectCheckMinusTwoIsAnEvent",
     {{kScr1, scr1(kLine2, "4|61,2,0,0,10,10,-1,-2")}},
     {{kScr1, 4, "event 4: command 61 starts event -2, which is not defined"}}},
    {"TouchModeEndEventUndefined",
     {{kScr1, "0|33,0|35,1|35,2|81,1,1,0,0,0|3,1,7|6\n" + kLine2 + "\n3|34\n4|34\n"}},
     {{kScr1, 1, "event 0: command 3 starts event 7, which is not defined"}}},
    {"ObjectEventUndefined",
     {{kObj1, "1|2,240,160|6,1|7,1|5,1|8,2,-1,-1\n2|2,100,100|6,2|8,-1,7,-1\n"}},
     {{kObj1, 2, "object 2: starts event 7 when moved, which is not defined"}}},

    // Only the first line of an event id is used.
    {"EventDefinedTwice",
     {{kScr1, scr1(kLine2) + "2|34\n"}},
     {{kScr1, 5, "event 2 defined again (first on line 2): this line is never used"}}},
    {"EmptyLineShadowsEventZero",
     {{kScr2, "\n0|35,1|6\n"}},
     {{kScr2, 0, "no page end (command 6): the page never ends"},
      {kScr2, 2,
       "event 0 defined again (first on line 1, an empty line): this line is never used"}}},

    // Touch-action events run to their end within one frame.
    {"TouchEventWaitsForTap",
     {{kScr1, scr1("2|42,2,0.5|1,0")}},
     {{kScr1, 2,
       "event 2 is a touch-action event (object 1) but command 1 (runCommandWait) "
       "waits: it must end by itself"}}},
    {"TouchEventWaitWithoutSeconds",
     {{kScr1, scr1("2|1")}},
     {{kScr1, 2,
       "event 2: command 1 (runCommandWait) takes 1 value, has 0: the missing ones "
       "read as 0"},
      {kScr1, 2,
       "event 2 is a touch-action event (object 1) but command 1 (runCommandWait) "
       "waits: it must end by itself"}}},
    {"TouchEventShowsText",
     {{kScr1, scr1("2|35,1")}},
     {{kScr1, 2,
       "event 2 is a touch-action event (object 1) but command 35 "
       "(runCommandDispText) waits: it must end by itself"}}},
    {"TouchEventEndsPage",
     {{kScr1, scr1("2|21,1,1|6")}},
     {{kScr1, 2,
       "event 2 is a touch-action event (object 1) but command 6 "
       "(runCommandPageEnd) waits: it must end by itself"}}},
    {"TouchEventUnknownCommand",
     {{kScr1, scr1("2|9")}},
     {{kScr1, 2, "event 2: unknown command 9: the event stops there"},
      {kScr1, 2,
       "event 2 is a touch-action event (object 1) but command 9 (unknown) waits: it "
       "must end by itself"}}},
    {"ShortEventKeyMakesEventZeroATouchEvent",
     // Missing event ids read as 0, so the page's start event becomes the moved and released
     // event of object 2.
     {{kObj1, "1|2,240,160|6,1|7,1|5,1|8,2,-1,-1\n2|2,100,100|6,2|8,-1\n"}},
     {{kObj1, 2, "object 2: key 8 takes 3 values, has 1: the missing ones read as 0"},
      {kScr1, 1,
       "event 0 is a touch-action event (object 2) but command 35 "
       "(runCommandDispText) waits: it must end by itself"},
      {kScr1, 1,
       "event 0 is a touch-action event (object 2) but command 35 "
       "(runCommandDispText) waits: it must end by itself"},
      {kScr1, 1,
       "event 0 is a touch-action event (object 2) but command 6 "
       "(runCommandPageEnd) waits: it must end by itself"}}},

    // Text blocks, for every variant the story has.
    {"TextBlockBeyondOneVariant",
     {{"Story_01_002_01_Txt_01.dat", "昔々\n"}},
     {{kScr1, 1,
       "event 0: command 35 shows text block 2, outside Story_01_002_01_Txt_01.dat (1 "
       "block)"}}},
    {"TextBlockZero",
     {{kScr1, scr1(kLine2, "4|35,0")}, {"Story_01_002_01_00_Voice_01.mp3", "mp3"}},
     {{kScr1, 4,
       "event 4: command 35 shows text block 0, outside Story_01_002_01_Txt_00.dat (2 "
       "blocks)"},
      {kScr1, 4,
       "event 4: command 35 shows text block 0, outside Story_01_002_01_Txt_01.dat (2 "
       "blocks)"}}},
    {"VariantMissingOnOnePage",
     {{"Story_01_002_02_Txt_01.dat", std::nullopt}},
     {{kScr2, 1,
       "event 0: command 35 shows text block 1, but Story_01_002_02_Txt_01.dat is "
       "missing"}}},
    {"NoTextFileAtAll",
     {{"Story_01_002_01_Txt_00.dat", std::nullopt},
      {"Story_01_002_01_Txt_01.dat", std::nullopt},
      {"Story_01_002_02_Txt_00.dat", std::nullopt},
      {"Story_01_002_02_Txt_01.dat", std::nullopt}},
     {{kScr1, 1, "event 0: command 35 shows text block 1, but the page has no text file"},
      {kScr1, 1, "event 0: command 35 shows text block 2, but the page has no text file"},
      {kScr2, 1, "event 0: command 35 shows text block 1, but the page has no text file"}}},
    {"EnglishTextNeedsEnglishSounds",
     // An English variant anywhere makes the story English too: every page needs it, and
     // voices and effects are needed in language 2 as well.
     {{"Story_01_002_01_Txt_02.dat", "Once upon a time\nthere lived an old man\n"}},
     {{kScr1, 1,
       "event 0: command 35 plays voice Story_01_002_01_01_Voice_02.mp3, which is missing"},
      {kScr1, 1,
       "event 0: command 35 plays voice Story_01_002_01_02_Voice_02.mp3, which is missing"},
      {kScr1, 2, "event 2: command 83 plays Story_01_002_01_SE_02.mp3, which is missing"},
      {kScr2, 1,
       "event 0: command 35 shows text block 1, but Story_01_002_02_Txt_02.dat is missing"},
      {kScr2, 1,
       "event 0: command 35 plays voice Story_01_002_02_01_Voice_02.mp3, which is missing"}}},

    // Objects.
    {"ObjectNotOnPage",
     {{kScr1, scr1(kLine2, "4|44,9,10,10,1")}},
     {{kScr1, 4, "event 4: command 44 names object 9, which is not on the page"}}},
    {"ObjectDefinedTwice",
     {{kObj1, "1|2,240,160|6,1|7,1|5,1|8,2,-1,-1\n2|2,100,100|6,2\n1|2,5,5\n"}},
     {{kObj1, 3, "object 1 defined again (first on line 1): commands reach only the first"}}},
    {"UnknownObjectKey",
     {{kObj1, "1|2,240,160|6,1|7,1|5,1|8,2,-1,-1\n2|2,100,100|6,2|17,1\n"}},
     {{kObj1, 2, "object 2: unknown key 17 is ignored"}}},
    {"ObjectKeyWithExtraValue",
     {{kObj1, "1|2,240,160,9|6,1|7,1|5,1|8,2,-1,-1\n2|2,100,100|6,2\n"}},
     {{kObj1, 1, "object 1: key 2 takes 2 values, has 3: the rest are ignored"}}},

    // Flags, parameters and other ranges.
    {"PageFlagZero",
     {{kScr1, scr1("2|21,0,1")}},
     {{kScr1, 2, "event 2: command 21 names page flag 0, outside 1..256"}}},
    {"PageFlagInAndList",
     {{kScr1, scr1("2|14,-1,-1,1,257")}},
     {{kScr1, 2, "event 2: command 14 names page flag 257, outside 1..256"}}},
    {"StoryFlagTooHigh",
     {{kScr1, scr1("2|12,300,4,-1")}},
     {{kScr1, 2, "event 2: command 12 names story flag 300, outside 1..256"}}},
    {"StoryFlagInOrList",
     {{kScr1, scr1("2|17,4,-1,0")}},
     {{kScr1, 2, "event 2: command 17 names story flag 0, outside 1..256"}}},
    {"ParameterFive",
     {{kScr1, scr1("2|24,5,1,10")}},
     {{kScr1, 2, "event 2: command 24 names parameter 5, outside 1..4"}}},
    {"ParameterZero",
     {{kScr1, scr1("2|23,0,1")}},
     {{kScr1, 2, "event 2: command 23 names parameter 0, outside 1..4"}}},
    {"OperatorNine",
     {{kScr1, scr1("2|13,1,9,0,4,-1")}},
     {{kScr1, 2,
       "event 2: command 13 has operator 9, outside 0..5: the comparison never "
       "holds"}}},
    {"SwipeClassNine",
     {{kScr1, scr1(kLine2, "4|63,2,9,-1,-1")}},
     {{kScr1, 4, "event 4: command 63 has direction class 9, outside 1..8: it never holds"}}},
    {"WindowTypeFour",
     {{kScr1, scr1(kLine2, "4|33,4")}},
     {{kScr1, 4, "event 4: command 33 has window type 4, outside 0..3: it is laid out as 0"}}},

    // Pictures.
    {"PagePictureMissing",
     {{"Story_01_002_02_Page.jpg", std::nullopt}},
     {{"Story_01_002_02_Page.jpg", 0, "page picture is missing"}}},
    {"ObjectPictureMissing",
     {{"Story_01_002_01_02_Obj.png", std::nullopt}},
     {{kObj1, 2, "object 2: picture Story_01_002_01_02_Obj.png is missing"}}},
    {"PictureChangeMissing",
     {{kScr1, scr1(kLine2, "4|41,2,0|41,2,5")}},
     {{kScr1, 4,
       "event 4: command 41 shows picture Story_01_002_01_05_Obj.png, which is missing"}}},
    {"FallingEffectPictureMissing",
     {{kScr1, scr1(kLine2, "4|85,10,1,3,5,20|85,10,9,0,5,20")}},
     {{kScr1, 4, "event 4: command 85 uses picture Story_01_002_01_03_Obj.png, which is missing"}}},
    // A run past the two-digit picture numbers: no overflow, no millions of lookups.
    {"SnowfallFromIntMax",
     {{kScr1, scr1(kLine2, "4|85,10,2147483647,3,5,20")}},
     {{kScr1, 4,
       "event 4: command 85 (runCommandPlayAsEffectSnowfall) asks for pictures 2147483647 to "
       "2147483649: only 1 to 99 exist, the rest are left out"}}},
    {"SnowfallOfTwentyMillionPictures",
     {{kScr1, scr1(kLine2, "4|85,10,99,20000000,5,20")}},
     {{kScr1, 4,
       "event 4: command 85 (runCommandPlayAsEffectSnowfall) asks for pictures 99 to "
       "20000098: only 1 to 99 exist, the rest are left out"},
      {kScr1, 4, "event 4: command 85 uses picture Story_01_002_01_99_Obj.png, which is missing"}}},

    // Sounds.
    {"MusicMissing",
     {{"Story_01_002_01_BGM.mp3", std::nullopt}},
     {{kScr1, 1, "event 0: command 81 plays Story_01_002_01_BGM.mp3, which is missing"}}},
    {"SoundEffectMissing",
     {{kScr1, scr1("2|83,4")}},
     {{kScr1, 2, "event 2: command 83 plays Story_01_002_04_SE_01.mp3, which is missing"}}},
    {"VoiceMissing",
     {{"Story_01_002_01_02_Voice_01.mp3", std::nullopt}},
     {{kScr1, 1,
       "event 0: command 35 plays voice Story_01_002_01_02_Voice_01.mp3, which is missing"}}},

    // Pages.
    {"NoEventZero",
     {{kScr2, "1|35,1|6\n"}},
     {{kScr2, 0, "no event 0: the page's script never starts"}}},
    {"ScriptMissing",
     {{kScr2, std::nullopt}},
     {{kScr2, 0, "missing: the page has no events and never starts"}}},
    {"NoPageEnd",
     {{kScr2, "0|35,1\n"}},
     {{kScr2, 0, "no page end (command 6): the page never ends"}}},
    {"PageAfterAGap",
     {{"Story_01_002_04_Scr.dat", "0|6\n"}, {"Story_01_002_04_Page.jpg", "jpeg"}},
     {{"Story_01_002_04_Page.jpg", 0,
       "page 4 is never read: page 3 has no object list, script or page picture"}}},
    {"TextOfAPageThatIsNot",
     {{"Story_01_002_03_Txt_00.dat", "あ\n"}},
     {{"Story_01_002_03_Txt_00.dat", 0,
       "page 3 is never read: page 3 has no object list, script or page picture"}}},
    {"VoiceOfAPageThatIsNot",
     {{"Story_01_002_03_01_Voice_02.mp3", "mp3"}},
     {{"Story_01_002_03_01_Voice_02.mp3", 0,
       "page 3 is never read: page 3 has no object list, script or page picture"}}},
};

// StoryLintTest brings the directory and its helpers, WithParamInterface brings GetParam(). The
// test runs once for each row, with a new fixture object and a freshly emptied directory.
class BrokenStoryTest : public StoryLintTest, public ::testing::WithParamInterface<BrokenStory> {};

TEST_P(BrokenStoryTest, ReportsExactlyTheFault) {
    writeStory(GetParam().changes);
    auto findings = lint();
    // Compares the whole lists, so a surplus finding, a different order or a changed word in a
    // message fails the row. Equal findings are not merged: in
    // ShortEventKeyMakesEventZeroATouchEvent, command 35 occurs twice in event 0 and is expected
    // twice.
    EXPECT_EQ(findings, GetParam().expected) << "found:\n"
                                             << describe(findings) << "expected:\n"
                                             << describe(GetParam().expected);
}

// Without the name function the tests would be numbered by their place in the table, and inserting
// a row would rename those after it. With it, a single row can be picked by name in a test filter.
INSTANTIATE_TEST_SUITE_P(StoryLint, BrokenStoryTest, ::testing::ValuesIn(kBrokenStories),
                         [](const auto& info) { return std::string(info.param.name); });

// Nothing is written here, so the lint sees an existing but empty directory. The single finding
// names the script of page 1 even though there is no such file.
TEST_F(StoryLintTest, EmptyDirectoryHasNoPageOne) {
    auto findings = lint();
    // ASSERT rather than EXPECT, because the next statement reads findings[0], which does not
    // exist in an empty list.
    ASSERT_EQ(findings.size(), 1u) << describe(findings);
    // The parentheses around the Finding are needed: the preprocessor would otherwise split the
    // macro's arguments at the commas inside the braces.
    EXPECT_EQ(findings[0], (Finding{"Story_01_002_01_Scr.dat", 0,
                                    "the story has no page 1 (no object list, script or page "
                                    "picture)"}));
}

TEST_F(StoryLintTest, APageNeedsOnlyOneOfItsThreeFiles) {
    // A page with just a picture is still a page: reading goes on to the next one.
    write("Story_01_002_01_Page.jpg", "jpeg");
    // The shortest script that gives no finding of its own: event 0 exists and ends the page. The
    // missing object lists are not reported on either page, and page 3, which has no files, simply
    // ends the story.
    write("Story_01_002_02_Scr.dat", "0|6\n");
    auto findings = lint();
    EXPECT_EQ(findings, (std::vector<Finding>{
                            {"Story_01_002_01_Scr.dat", 0,
                             "missing: the page has no events and never starts"},
                            {"Story_01_002_02_Page.jpg", 0, "page picture is missing"},
                        }))
        << describe(findings);
}

TEST_F(StoryLintTest, FindingsAreSortedByFileThenLine) {
    writeStory({{kScr1, scr1("2|21,0,1", "4|44,9,10,10,1")},
                {"Story_01_002_01_02_Obj.png", std::nullopt},
                {kScr2, "0|35,1|5|6"}});
    auto findings = lint();
    // Keeps file and line only, so this test depends on the order and not on the wording of the
    // messages.
    std::vector<std::pair<std::string, int>> places;
    for (const auto& finding : findings) {
        places.emplace_back(finding.file, finding.line);
    }
    // The object list comes first because `Obj` sorts before `Scr` in otherwise equal names,
    // although the lint is given no such order by the test.
    EXPECT_EQ(places, (std::vector<std::pair<std::string, int>>{
                          {kObj1, 2}, {kScr1, 2}, {kScr1, 4}, {kScr2, 1}}))
        << describe(findings);
}

// The optional second argument is a directory put in front of the file name. Exactly one slash
// must join them, whether or not the directory already ends in one.
TEST(StoryLintFormat, FileLineMessage) {
    Finding finding{"Story_01_002_01_Scr.dat", 3, "event 2: unknown command 5"};
    EXPECT_EQ(story::formatFinding(finding),
              "Story_01_002_01_Scr.dat:3: event 2: unknown command 5");
    EXPECT_EQ(story::formatFinding(finding, "stories/a"),
              "stories/a/Story_01_002_01_Scr.dat:3: event 2: unknown command 5");
    EXPECT_EQ(story::formatFinding(finding, "stories/a/"),
              "stories/a/Story_01_002_01_Scr.dat:3: event 2: unknown command 5");
}

// Spells the numbers out a second time, independently of the table, so that adding or removing a
// command there fails until this list is changed as well. The rows on unknown commands rely on the
// gaps: they use 0, 5, 9 and 87.
TEST(StoryLintCommandTable, HoldsExactlyThePageLayersCommands) {
    // Holds 50 numbers once the loops below have run.
    std::set<int> known;
    for (int n : {1, 2, 3, 4, 6, 7}) {
        known.insert(n);
    }
    for (int n = 10; n <= 17; ++n) {
        known.insert(n);
    }
    for (int n = 21; n <= 25; ++n) {
        known.insert(n);
    }
    for (int n = 31; n <= 35; ++n) {
        known.insert(n);
    }
    for (int n = 41; n <= 52; ++n) {
        known.insert(n);
    }
    for (int n = 61; n <= 65; ++n) {
        known.insert(n);
    }
    for (int n = 71; n <= 73; ++n) {
        known.insert(n);
    }
    for (int n = 81; n <= 86; ++n) {
        known.insert(n);
    }
    // The range goes past both ends of the list, so that -1, 0 and 87 to 100 are checked as
    // unknown along with the gaps in between.
    for (int n = -1; n <= 100; ++n) {
        EXPECT_EQ(story::findCommand(n) != nullptr, known.count(n) == 1) << "command " << n;
    }
    // Starting at 0 also demands that the first number is at least 1.
    int previous = 0;
    for (const auto& info : story::commandTable()) {
        // Strictly greater, so a number that is in the table twice fails here; the lookups above
        // could not notice it.
        EXPECT_GT(info.number, previous) << "the table is in number order";
        previous = info.number;
    }
}

} // namespace
