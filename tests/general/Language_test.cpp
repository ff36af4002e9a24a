/*
 * Checks how the application language selects a language id and a localized file name. The name
 * also depends on a kanji setting that counts only for Japanese, and the tables run through
 * language, setting and name together. Each case goes through both the form that reads global
 * state and the form that takes language and mode as arguments, which must agree.
 */
#include <gtest/gtest.h>

#include <string>

#include "AppFixture.h"
#include "engine/Application.h"
#include "engine/Settings.h"
#include "general/Language.h"

namespace {

using engine::LanguageType;

// Puts the application language back after each test, because the tests change it globally.
class LanguageTest : public otogi::test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        saved_ = engine::Application::getCurrentLanguage();
    }
    void TearDown() override {
        engine::Application::setCurrentLanguage(saved_);
        AppFixture::TearDown();
    }

private:
    LanguageType saved_ = LanguageType::English;
};

// The id is coarser than the enum: Chinese, Korean, French and Russian share 2 with English.
TEST_F(LanguageTest, JapaneseIsOneEveryOtherLanguageTwo) {
    const std::pair<LanguageType, int> cases[] = {
        {LanguageType::Japanese, 1}, {LanguageType::English, 2}, {LanguageType::Chinese, 2},
        {LanguageType::Korean, 2},   {LanguageType::French, 2},  {LanguageType::Russian, 2},
    };
    for (const auto& [language, id] : cases) {
        engine::Application::setCurrentLanguage(language);
        // The language number is printed on failure, since the loop would otherwise not show which
        // case broke.
        EXPECT_EQ(general::getLocalizedAppLanguageID(), id) << static_cast<int>(language);
    }
}

// One row of the file name table; an absent setting is kept apart from false so that the default
// is tested too.
struct FileNameCase {
    LanguageType language;
    std::optional<bool> kanjiSetting; // none: the key is absent
    std::string name;
    std::string expected;
};

// The suffix goes between the first two pieces: "title.png" splits into "title" and "png" and
// becomes "title_kn.png" in Japanese with kanji on, or "title_en.png" in English.
TEST_F(LanguageTest, LocalizedFileNameFollowsLanguageAndKanjiMode) {
    const FileNameCase cases[] = {
        {LanguageType::Japanese, true, "title.png", "title_kn.png"},
        {LanguageType::Japanese, false, "title.png", "title.png"},
        {LanguageType::Japanese, std::nullopt, "title.png", "title.png"},
        {LanguageType::English, false, "title.png", "title_en.png"},
        // The kanji mode means nothing outside Japanese.
        {LanguageType::English, true, "title.png", "title_en.png"},
        {LanguageType::German, true, "bt_menu_ok_0.png", "bt_menu_ok_0_en.png"},
        // Only the first two pieces between dots are kept.
        {LanguageType::Japanese, true, "a.b.png", "a_kn.b"},
        {LanguageType::Japanese, false, "a.b.png", "a.b"},
        {LanguageType::English, false, "a.b.png", "a_en.b"},
        // No extension: the suffix alone, no stray dot.
        {LanguageType::Japanese, true, "title", "title_kn"},
        {LanguageType::Japanese, false, "title", "title"},
        {LanguageType::English, false, "title", "title_en"},
        {LanguageType::English, false, "", "_en"},
    };
    for (const FileNameCase& c : cases) {
        SCOPED_TRACE(c.name + " lang " + std::to_string(static_cast<int>(c.language)) + " kanji " +
                     (c.kanjiSetting ? std::to_string(*c.kanjiSetting) : "absent"));
        engine::Application::setCurrentLanguage(c.language);
        if (c.kanjiSetting) {
            engine::Settings::instance().setBool(general::kKanjiModeKey, *c.kanjiSetting);
        } else {
            // Settings outlast a single pass of the loop, so the key must be removed. Otherwise
            // the absent case would read the false written by the case before it.
            engine::Settings::instance().remove(general::kKanjiModeKey);
        }
        EXPECT_EQ(general::localizedFileName(c.name), c.expected);
        // The explicit form agrees when handed the same language and mode.
        EXPECT_EQ(general::localizedFileNameByLocalizedInfo(c.name, c.language,
                                                            c.kanjiSetting.value_or(false)),
                  c.expected);
    }
}

TEST_F(LanguageTest, ExplicitFormIgnoresTheStoredSettingAndTheDeviceLanguage) {
    engine::Application::setCurrentLanguage(LanguageType::English);
    engine::Settings::instance().setBool(general::kKanjiModeKey, false);
    // Global state says English with kanji off while the arguments say Japanese with kanji on; the
    // "_kn" result shows that the arguments win.
    EXPECT_EQ(
        general::localizedFileNameByLocalizedInfo("frame_info.png", LanguageType::Japanese, true),
        "frame_info_kn.png");
    // Value 8 gets no suffix at all, so "_en" is not a fallback for every value other than
    // Japanese.
    EXPECT_EQ(general::localizedFileNameByLocalizedInfo("frame_info.png",
                                                        static_cast<LanguageType>(8), false),
              "frame_info.png");
}

} // namespace
