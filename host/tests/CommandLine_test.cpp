/*
 * Checks how a list of arguments becomes host options, and which refusals a user gets to read.
 * parseCommandLine returns either options or, with options empty, the reason in error, so accepted
 * lists are compared field by field and refused ones by their exact message. The lists begin with
 * the first argument after the program name. The last test leaves the parser aside and guesses the
 * language from environment variables, which belong to the whole process.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "CommandLine.h"

using host::parseCommandLine;

namespace {

// A value may follow as the next word or be joined with an equals sign, as --script shows. That
// option also needs --headless in the same list.
TEST(CommandLine, AcceptsEveryOptionWithItsValue) {
    auto r = parseCommandLine({"--data-dir", "/tmp/d", "--server", "http://127.0.0.1:9000/",
                               "--lang", "ja", "--log", "x.log", "--headless", "--script=s.txt",
                               "--screenshot-dir", "shots"});
    ASSERT_TRUE(r.options) << r.error;
    EXPECT_EQ(r.options->dataDir, "/tmp/d");
    EXPECT_EQ(r.options->serverUrl, "http://127.0.0.1:9000/");
    EXPECT_EQ(r.options->lang, "ja");
    EXPECT_EQ(r.options->logFile, "x.log");
    EXPECT_TRUE(r.options->headless);
    EXPECT_EQ(r.options->scriptFile, "s.txt");
    EXPECT_EQ(r.options->screenshotDir, "shots");
}

TEST(CommandLine, StoryForAuthors) {
    // --story takes three words, so "1" and "901" become the pack and the story and are not
    // refused as stray arguments.
    auto r = parseCommandLine({"--story", "/work/s", "1", "901", "--page=2", "--headless"});
    ASSERT_TRUE(r.options) << r.error;
    EXPECT_EQ(r.options->storyDir, "/work/s");
    EXPECT_EQ(r.options->storyPack, 1);
    EXPECT_EQ(r.options->storyId, 901);
    EXPECT_EQ(r.options->storyPage, 2);
    EXPECT_TRUE(r.options->headless);
    EXPECT_FALSE(r.options->watch);
    auto watched = parseCommandLine({"--story", "/work/s", "1", "1", "--watch"});
    ASSERT_TRUE(watched.options) << watched.error;
    EXPECT_TRUE(watched.options->watch);
}

TEST(CommandLine, TheDemonstrationIsAskedForByName) {
    auto plain = parseCommandLine({"--headless"});
    ASSERT_TRUE(plain.options) << plain.error;
    EXPECT_FALSE(plain.options->demo); // the logos, as the application starts
    auto demo = parseCommandLine({"--demo", "--headless"});
    ASSERT_TRUE(demo.options) << demo.error;
    EXPECT_TRUE(demo.options->demo);
    EXPECT_NE(host::usageText().find("--demo"), std::string::npos);
}

TEST(CommandLine, RefusesWhatItCannotUse) {
    struct Case {
        std::vector<std::string> args;
        const char* error;
    };
    // An option is not taken as another's value, so --log before --headless lacks one. A missing
    // value and an empty one have separate messages, and a switch given a value is unknown as a
    // whole word.
    const Case cases[] = {
        {{"--frobnicate"}, "unknown option: --frobnicate"},
        {{"extra"}, "unknown option: extra"},
        {{"--data-dir"}, "missing value for --data-dir"},
        {{"--log", "--headless"}, "missing value for --log"},
        {{"--lang", "fr"}, "--lang takes ja or en, not fr"},
        {{"--server", "ftp://x"}, "--server takes an http:// or https:// address, not ftp://x"},
        {{"--script", "s.txt"}, "--script needs --headless"},
        {{"--data-dir="}, "empty value for --data-dir"},
        {{"--headless=yes"}, "unknown option: --headless=yes"},
        {{"--story", "dir", "1"}, "--story needs DIR PACK STORY"},
        {{"--story", "dir", "1", "x"}, "--story takes a pack and a story number after DIR"},
        {{"--story", "dir", "0", "1"}, "--story takes a pack and a story number after DIR"},
        {{"--story", "dir", "1", "1", "--page", "0"}, "--page takes a page number from 1, not 0"},
        {{"--page", "2"}, "--page needs --story"},
        {{"--watch"}, "--watch needs --story"},
        {{"--demo", "--story", "dir", "1", "1"},
         "--demo and --story each open a scene of their own; give one"},
        {{"--demo=1"}, "unknown option: --demo=1"},
    };
    for (const Case& c : cases) {
        auto r = parseCommandLine(c.args);
        EXPECT_FALSE(r.options) << c.error;
        EXPECT_EQ(r.error, c.error);
    }
}

TEST(CommandLine, LanguageComesFromTheFirstLocaleVariableSet) {
    struct Case {
        const char* lcAll;
        const char* lang;
        const char* expected;
    };
    // LC_ALL wins over LANG, so en_US with ja_JP gives "en". A language other than Japanese, or no
    // variable at all, gives "en" too.
    for (Case c : {Case{nullptr, "ja_JP.UTF-8", "ja"}, Case{nullptr, "de_DE.UTF-8", "en"},
                   Case{"en_US.UTF-8", "ja_JP.UTF-8", "en"}, Case{nullptr, nullptr, "en"}}) {
        c.lcAll ? setenv("LC_ALL", c.lcAll, 1) : unsetenv("LC_ALL");
        // Cleared so that a value from the machine running the test cannot decide the result.
        unsetenv("LC_MESSAGES");
        c.lang ? setenv("LANG", c.lang, 1) : unsetenv("LANG");
        EXPECT_EQ(host::languageFromLocale(), c.expected);
    }
}

} // namespace
