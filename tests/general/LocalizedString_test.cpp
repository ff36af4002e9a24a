/*
 * Checks how general::localizedString turns the strings file of the current language into texts,
 * and when it reads that file. A case writes a file, sets language and kanji mode, and looks keys
 * up; with an empty cache the first lookup loads the file, and later ones are answered from the
 * cache. Language, settings, resource root and cache are process-wide, so once entries are cached,
 * a new file or language shows only after clearing. The last test reads the shipped files instead
 * of ones it wrote.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "AppFixture.h"
#include "engine/Application.h"
#include "engine/FileUtils.h"
#include "engine/Settings.h"
#include "general/LocalizedString.h"

namespace {

using engine::LanguageType;

// Strings files are written into a resource root of the test's own, so each case decides
// exactly what the reader sees.
class LocalizedStringTest : public otogi::test::AppFixture {
protected:
    // The base set-up comes first because the resource root is built from dataDir. The cache is
    // emptied at the end, so no text loaded earlier can answer the first lookup.
    void SetUp() override {
        AppFixture::SetUp();
        savedLanguage_ = engine::Application::getCurrentLanguage();
        resourceDir = dataDir + "/resources";
        std::filesystem::create_directories(resourceDir);
        engine::FileUtils::instance().setResourceRoot(resourceDir);
        setLanguage(LanguageType::English, false);
        general::clearLocalizedStrings();
    }
    void TearDown() override {
        general::clearLocalizedStrings();
        engine::Application::setCurrentLanguage(savedLanguage_);
        AppFixture::TearDown();
    }

    // Replaces the whole file. The stream is a temporary, so it is closed at the end of the
    // statement and the next lookup sees the complete text; binary mode keeps the line feeds as
    // written.
    void writeStrings(const std::string& name, const std::string& text) {
        std::ofstream(resourceDir + "/" + name, std::ios::binary) << text;
    }
    // An empty kanji removes the key instead of storing false, which lets a case tell an absent
    // setting from one that is switched off.
    static void setLanguage(LanguageType language, std::optional<bool> kanji) {
        engine::Application::setCurrentLanguage(language);
        if (kanji) {
            engine::Settings::instance().setBool("UDKeyTaleDispJapaneseKanjiTextMode", *kanji);
        } else {
            engine::Settings::instance().remove("UDKeyTaleDispJapaneseKanjiTextMode");
        }
        engine::Settings::instance().flush();
    }

    std::string resourceDir;

private:
    LanguageType savedLanguage_ = LanguageType::English;
};

// Two results are kept because the lookup that loads the file and one answered from the cache can
// differ for the same key.
struct LineCase {
    const char* what;
    std::string file;
    std::string key;
    std::string loading;              // what the lookup that loads the file returns
    std::optional<std::string> later; // what a second lookup of the same key returns
};

TEST_F(LocalizedStringTest, ParsesLinesByTheFormatsRules) {
    // The character just before = is cut from the key: normally the blank, in "TIGHT"= the closing
    // quote, in BARE= the letter E, which leaves BAR. Cases whose line is dropped also carry a
    // valid entry A, so the cache is not empty and the second lookup is really answered from it.
    // In the BS case the file holds a\\nb: the first backslash stays, and the second joins the n
    // into a line feed.
    const LineCase cases[] = {
        {"plain entry", "\"OK\" = \"Yes\";\n", "OK", "Yes", "Yes"},
        {"backslash-n becomes a line feed", "\"TWO\" = \"one\\ntwo\";\n", "TWO", "one\ntwo",
         std::nullopt},
        {"backslash-n scanned left to right", "\"BS\" = \"a\\\\nb\\n\\nc\";\n", "BS", "a\\\nb\n\nc",
         std::nullopt},
        {"a value with two slashes drops the line", "\"A\" = \"a\";\n\"LINK\" = \"x//y\";\n",
         "LINK", "LINK", "LINK"},
        {"a comment opener anywhere drops the line", "\"A\" = \"a\";\n\"C\" = \"c\"; /* c\n", "C",
         "C", "C"},
        {"a comment closer anywhere drops the line", "\"A\" = \"a\";\n\"C\" = \"*/\";\n", "C", "C",
         "C"},
        {"no blank before = eats the closing quote", "\"TIGHT\"= \"v\";\n", "TIGHT", "v", "v"},
        {"no quotes and no blank eat the last letter", "\"A\" = \"a\";\nBARE= \"v\";\n", "BARE",
         "BARE", "BARE"},
        {"...which leaves the shortened key", "BARE= \"v\";\n", "BAR", "v", "v"},
        {"first line wins in the cache, last in the loading lookup",
         "\"K\" = \"first\";\n\"K\" = \"second\";\n", "K", "second", "first"},
        {"empty value: key while loading, empty later", "\"E\" = \"\";\n\"X\" = \"x\";\n", "E", "E",
         ""},
        {"missing key", "\"A\" = \"a\";\n", "MISSING", "MISSING", "MISSING"},
        {"blanks and tabs around the entry", " \t\"S\" = \"v\";\t \n", "S", "v", "v"},
        {"semicolons then quotes trimmed from the end", "\"Q\" = \"\"v\"\";;;\n", "Q", "v", "v"},
        {"text after the closing quote stays", "\"T\" = \"a\" x;\n", "T", "a\" x", "a\" x"},
        {"value keeps inner = signs", "\"EQ\" = \"1 = 1\";\n", "EQ", "1 = 1", "1 = 1"},
        {"blank lines and lines without = are ignored", "\n\njust words\n\"A\" = \"a\";\n\n", "A",
         "a", "a"},
        {"last line without a line feed", "\"A\" = \"x\";\n\"B\" = \"b\";", "B", "b", "b"},
        {"= as the first character keeps the whole line as key", "= \"v\";\n", "= \"v\";", "v",
         "v"},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.what);
        writeStrings("Localized_en", c.file);
        general::clearLocalizedStrings();
        EXPECT_EQ(general::localizedString(c.key, ""), c.loading);
        // Nothing is cleared in between, so this answer comes from the cache: for the duplicate K
        // it is "first", although the loading lookup gave "second".
        if (c.later) {
            EXPECT_EQ(general::localizedString(c.key, ""), *c.later);
        }
    }
}

TEST_F(LocalizedStringTest, OneLoadFillsTheCacheWithEveryEntry) {
    writeStrings("Localized_en", "\"A\" = \"a\";\n\"B\" = \"b\";\n\"C\" = \"c\";\n");
    EXPECT_EQ(general::localizedString("B", "note"), "b");
    // The file changes, but the cache already holds everything the first load read.
    writeStrings("Localized_en", "\"A\" = \"changed\";\n");
    EXPECT_EQ(general::localizedString("A", ""), "a");
    EXPECT_EQ(general::localizedString("C", ""), "c");
    general::clearLocalizedStrings();
    EXPECT_EQ(general::localizedString("A", ""), "changed");
    // C is not in the new file, so getting the key back shows that clearing removed the old
    // entries and the reload did not merge with them.
    EXPECT_EQ(general::localizedString("C", ""), "C");
}

struct FileChoiceCase {
    LanguageType language;
    std::optional<bool> kanji; // none: the settings key is absent
    // Both the suffix of the file name and the value of WHO inside that file, so one string checks
    // the name and the content.
    const char* expectedFile;
};

// The kanji mode counts for Japanese only, where an absent key acts like false. The other
// languages here, Korean and Chinese included, read the English file.
TEST_F(LocalizedStringTest, ChoosesTheFileByLanguageAndKanjiMode) {
    writeStrings("Localized_ja", "\"WHO\" = \"ja\";\n");
    writeStrings("Localized_jakn", "\"WHO\" = \"jakn\";\n");
    writeStrings("Localized_en", "\"WHO\" = \"en\";\n");
    const FileChoiceCase cases[] = {
        {LanguageType::Japanese, true, "jakn"},       {LanguageType::Japanese, false, "ja"},
        {LanguageType::Japanese, std::nullopt, "ja"}, {LanguageType::English, false, "en"},
        {LanguageType::English, true, "en"},          {LanguageType::Korean, true, "en"},
        {LanguageType::Chinese, std::nullopt, "en"},
    };
    for (const FileChoiceCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.language));
        SCOPED_TRACE(c.kanji ? (*c.kanji ? "kanji on" : "kanji off") : "kanji absent");
        setLanguage(c.language, c.kanji);
        general::clearLocalizedStrings();
        EXPECT_EQ(general::localizedStringsFileName(), std::string("Localized_") + c.expectedFile);
        EXPECT_EQ(general::localizedString("WHO", ""), c.expectedFile);
    }
}

// The language picks the file at the moment of loading. A filled cache is not tied to a language,
// so the old texts remain until it is cleared.
TEST_F(LocalizedStringTest, LanguageChangeTakesEffectOnlyAfterClearing) {
    writeStrings("Localized_ja", "\"OK\" = \"おーけー\";\n");
    writeStrings("Localized_jakn", "\"OK\" = \"了解\";\n");
    writeStrings("Localized_en", "\"OK\" = \"OK!\";\n");
    setLanguage(LanguageType::Japanese, false);
    EXPECT_EQ(general::localizedString("OK", ""), "おーけー");

    // What the settings screen does when the kanji mode is switched on.
    setLanguage(LanguageType::Japanese, true);
    EXPECT_EQ(general::localizedString("OK", ""), "おーけー");
    general::clearLocalizedStrings();
    EXPECT_EQ(general::localizedString("OK", ""), "了解");

    setLanguage(LanguageType::English, false);
    EXPECT_EQ(general::localizedString("OK", ""), "了解");
    general::clearLocalizedStrings();
    EXPECT_EQ(general::localizedString("OK", ""), "OK!");
}

TEST_F(LocalizedStringTest, UnreadableFileGivesTheKeyAndIsTriedAgain) {
    EXPECT_EQ(general::localizedString("OK", ""), "OK");
    EXPECT_EQ(general::localizedString("OK", ""), "OK");
    // Nothing was cached, so the next lookup reads the file that has appeared meanwhile.
    writeStrings("Localized_en", "\"OK\" = \"Fine\";\n");
    EXPECT_EQ(general::localizedString("OK", ""), "Fine");
}

// A file that yields no entry leaves the cache empty, and an empty cache counts as not loaded.
// That is why the replaced file is seen here without clearing.
TEST_F(LocalizedStringTest, FileWithoutEntriesIsReadAgainOnEveryLookup) {
    writeStrings("Localized_en", "// only a comment\n");
    EXPECT_EQ(general::localizedString("OK", ""), "OK");
    writeStrings("Localized_en", "\"OK\" = \"Fine\";\n");
    EXPECT_EQ(general::localizedString("OK", ""), "Fine");
}

// The formats the application fills in with printf must carry exactly their one
// placeholder in every shipped language, or a caller would read a missing argument.
TEST_F(LocalizedStringTest, ShippedFormatsCarryTheirPlaceholder) {
    // Overrides the root chosen in SetUp, so the lookups below read the shipped files.
    engine::FileUtils::instance().setResourceRoot(OTOGI_RESOURCE_DIR);
    const std::pair<const char*, const char*> formats[] = {
        {"GUIDE_POINT_PRESENT_LOGIN", "%d"},   {"GUIDE_POINT_PRESENT_INVITATION", "%d"},
        {"GUIDE_POINT_PRESENT_READING", "%d"}, {"INVITATION_REGISTRATION_SUCCEEDED", "%d"},
        {"PASTABLE_NUMBER_FORMAT", "%d"},      {"SEAL_PURCHASE_PRICE", "%s"},
        {"TWITTER_MESSAGE_TEMPLATE", "%s"},    {"FACEBOOK_MESSAGE_TEMPLATE", "%s"},
    };
    const std::pair<LanguageType, bool> modes[] = {{LanguageType::Japanese, false},
                                                   {LanguageType::Japanese, true},
                                                   {LanguageType::English, false}};
    for (const auto& [language, kanji] : modes) {
        setLanguage(language, kanji);
        general::clearLocalizedStrings();
        SCOPED_TRACE(general::localizedStringsFileName());
        for (const auto& [key, placeholder] : formats) {
            std::string text = general::localizedString(key, "");
            // A missing key comes back as itself, so equality means there is no entry; the
            // assertion stops before the placeholder checks run on a bare key.
            ASSERT_NE(text, key) << "missing in the shipped file";
            size_t first = text.find('%');
            EXPECT_EQ(text.compare(first, 2, placeholder), 0) << key << ": " << text;
            // Another percent sign fails even when escaped: "%d%%" passes the check above but not
            // this one.
            EXPECT_EQ(text.find('%', first + 1), std::string::npos) << key << ": " << text;
        }
    }
}

} // namespace
