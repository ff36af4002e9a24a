/*
 * Tests the dialog that asks whether to resume a story or start it over, from its hidden layout
 * through fading and taps to the drawn pixels. Each test stages one with a recording delegate,
 * then calls start(), lets the fade-in frames run, taps, and calls finish(). The dialog only
 * reports a choice and stays open until finish() is called. Texts and button pictures are chosen
 * at each start, so language changes and the clearing of loaded strings have to come before it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DialogTestSupport.h"
#include "engine/Label.h"
#include "engine/Menu.h"
#include "general/LocalizedString.h"
#include "layer/preparation/ResumptionLayer.h"

namespace {

using layer::ResumptionLayer;

class RecordingDelegate : public layer::ResumptionLayerDelegate, public otogi::test::CallRecorder {
public:
    using CallRecorder::CallRecorder;
    void resumptionCallbackResume() override { note("resume"); }
    void resumptionCallbackStart() override { note("start"); }
};

class ResumptionLayerTest : public otogi::test::DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        // Strings loaded by an earlier test in another language would otherwise still be served
        // here.
        general::clearLocalizedStrings();
    }
    void TearDown() override {
        general::clearLocalizedStrings();
        DialogFixture::TearDown();
    }
    engine::Ptr<ResumptionLayer> makeDialog() {
        return onStage(ResumptionLayer::create(), &delegate, 10, 100);
    }
    static std::string message(const ResumptionLayer& dialog) {
        auto* label =
            dynamic_cast<engine::Label*>(dialog.getChildByTag(ResumptionLayer::kTagMessage));
        // A text no expected message equals, so a missing label fails the comparison instead of
        // crashing the test.
        return label ? label->getString() : "(none)";
    }

    RecordingDelegate delegate{[this] { return effectsPlayed().size(); }};
};

TEST_F(ResumptionLayerTest, InitLaysOutTheQuestionAndStaysHidden) {
    engine::Ptr<ResumptionLayer> dialog = makeDialog();

    engine::Node* window = dialog->getChildByTag(ResumptionLayer::kTagWindow);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(shows(window, "btm_menu_window.png"));
    EXPECT_EQ(window->getZOrder(), 1);
    // The picture fits the window box (414,180)-(864,496).
    EXPECT_EQ(window->getContentSize(), engine::Size(450, 316));

    auto* label = dynamic_cast<engine::Label*>(dialog->getChildByTag(ResumptionLayer::kTagMessage));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getZOrder(), 2);
    EXPECT_EQ(label->getFontName(), "Arial-BoldMT");
    EXPECT_EQ(label->getFontSize(), 26);
    // If the key were missing on both sides this could still match, which is why the next line
    // rules out the key itself.
    EXPECT_EQ(label->getString(), general::localizedString("RESUMPTION"));
    EXPECT_NE(label->getString(), "RESUMPTION"); // the strings file has the text

    auto* menu = dynamic_cast<engine::Menu*>(dialog->getChildByTag(ResumptionLayer::kTagMenu));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getZOrder(), 3);
    // The buttons are placed relative to the menu, so this shift brings a centre such as (537.5,
    // 315.5) to the whole point (537, 315).
    EXPECT_EQ(menu->getPosition(), engine::Vec2(-0.5f, -0.5f));
    ASSERT_NE(dialog->resumeItem(), nullptr);
    ASSERT_NE(dialog->startItem(), nullptr);
    // The tags run against the reading order, 4 for resume and 3 for start.
    EXPECT_EQ(dialog->resumeItem()->getTag(), 4);
    EXPECT_EQ(dialog->startItem()->getTag(), 3);
    EXPECT_TRUE(showsButton(dialog->resumeItem(), "bt_story_resume", ""));
    EXPECT_TRUE(showsButton(dialog->startItem(), "bt_story_init", ""));

    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(dialog->areSpritesVisible());
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(dialog->resumeItem()->isVisible());
    step(3);
    // Frames alone must not begin the fade; only start() may.
    EXPECT_EQ(dialog->getOpacity(), 0);
}

TEST_F(ResumptionLayerTest, EachResolutionClassHasItsOwnLayout) {
    struct Case {
        int resolution;
        engine::Vec2 window, message, resume, start;
    };
    const Case cases[] = {
        {0, {240, 170}, {240, 189.5f}, {195, 140}, {285, 140}},
        {1, {284, 170}, {284, 189.5f}, {239, 140}, {329, 140}},
        {4, {512, 404}, {512, 443}, {422, 344}, {602, 344}},
        {6, {639, 382}, {639, 407.5f}, {537.5f, 315.5f}, {740.5f, 315.5f}},
    };
    // Class 1 is class 0 moved 44 to the right. Class 4 doubles the offsets from the window's
    // centre: the resume button's (-45, -30) becomes (-90, -60). In every class the two buttons
    // are equally far from the centre, in class 6 101.5 to each side of 639.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resolution);
        // Set before the dialog is made, since its positions are checked without a start.
        PlatformInterface1::setResolution(c.resolution);
        engine::Ptr<ResumptionLayer> dialog = makeDialog();
        EXPECT_EQ(dialog->getChildByTag(ResumptionLayer::kTagWindow)->getPosition(), c.window);
        EXPECT_EQ(dialog->getChildByTag(ResumptionLayer::kTagMessage)->getPosition(), c.message);
        EXPECT_EQ(dialog->resumeItem()->getPosition(), c.resume);
        EXPECT_EQ(dialog->startItem()->getPosition(), c.start);
        dialog->removeFromParent();
    }
}

TEST_F(ResumptionLayerTest, FadesInUnderAWhiteVeilAndOutAgain) {
    engine::Ptr<ResumptionLayer> dialog = makeDialog();
    dialog->start();
    EXPECT_TRUE(dialog->isShowing());
    EXPECT_TRUE(dialog->areSpritesVisible());
    EXPECT_TRUE(dialog->isTouchEnabled());
    EXPECT_EQ(dialog->getColor(), engine::Color3B::white());
    expectFadeIn(dialog.get(), {dialog->getChildByTag(ResumptionLayer::kTagWindow),
                                dialog->getChildByTag(ResumptionLayer::kTagMessage),
                                dialog->resumeItem(), dialog->startItem()});

    dialog->finish();
    // Showing and focus end with the call itself, while the pictures stay until the fade-out is
    // over: still there after 8 frames, gone after 12.
    EXPECT_FALSE(dialog->isShowing());
    EXPECT_FALSE(dialog->hasFocus());
    step(8);
    EXPECT_TRUE(dialog->areSpritesVisible());
    step(4);
    EXPECT_FALSE(dialog->areSpritesVisible());
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(dialog->resumeItem()->isVisible());
    EXPECT_EQ(dialog->getOpacity(), 0);
}

TEST_F(ResumptionLayerTest, BothButtonsPlayTheDecideSoundThenReport) {
    engine::Ptr<ResumptionLayer> dialog = makeDialog();
    dialog->start();
    step(10);
    tapOn(dialog->resumeItem());
    // The first tap neither closes the dialog nor takes its focus, so the second button still
    // answers.
    tapOn(dialog->startItem());
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"resume", "start"}));
    EXPECT_EQ(effectsPlayed(),
              (std::vector<std::string>{"sound/sys_decide.mp3", "sound/sys_decide.mp3"}));
    // One sound had been asked for at the first report and two at the second; reporting first
    // would give 0 and 1.
    EXPECT_EQ(delegate.effectsAtCall, (std::vector<size_t>{1, 2}));
    EXPECT_TRUE(dialog->isShowing()); // the owner closes it
}

TEST_F(ResumptionLayerTest, WithoutFocusTheButtonsDoNotAnswer) {
    engine::Ptr<ResumptionLayer> dialog = makeDialog();
    dialog->start();
    step(10);
    // Three separate reasons to ignore a tap are tried in turn: no focus, the menu switched off,
    // and a finished dialog. Each is undone before the next, so only one is at work at a time.
    dialog->setFocus(false);
    EXPECT_FALSE(dialog->isTouchEnabled());
    tapOn(dialog->resumeItem());
    dialog->setFocus(true);
    dialog->setAllMenuTouchEnable(false);
    tapOn(dialog->startItem());
    EXPECT_TRUE(delegate.calls.empty());

    dialog->setAllMenuTouchEnable(true);
    dialog->finish();
    step();
    // The dialog must still be fading here; if it were already hidden, the tap would prove nothing
    // about finish().
    ASSERT_TRUE(dialog->isVisible());
    tapOn(dialog->startItem());
    EXPECT_TRUE(delegate.calls.empty());
    // An ignored tap must be silent too, not just unreported.
    EXPECT_TRUE(effectsPlayed().empty());
}

TEST_F(ResumptionLayerTest, ButtonsAndMessageFollowTheLanguageOfEachStart) {
    struct Case {
        engine::LanguageType language;
        bool kanji;
        const char* suffix;
        const char* message;
    };
    const Case cases[] = {
        {engine::LanguageType::Japanese, true, "_kn", "前の続きから読む？\n最初から読む？"},
        {engine::LanguageType::English, false, "_en", "Go on where you stopped,\nor start again?"},
        {engine::LanguageType::Japanese, false, "",
         "まえの つづきから よむ？\nさいしょから よむ？"},
    };
    // One dialog serves all the languages, so the texts and pictures must be renewed by start()
    // and not fixed on creation.
    engine::Ptr<ResumptionLayer> dialog = makeDialog();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.suffix);
        setLanguage(c.language, c.kanji);
        // Must follow the language change and precede start(), or the message would come from the
        // strings of the round before.
        general::clearLocalizedStrings();
        dialog->start();
        EXPECT_TRUE(showsButton(dialog->resumeItem(), "bt_story_resume", c.suffix));
        EXPECT_TRUE(showsButton(dialog->startItem(), "bt_story_init", c.suffix));
        EXPECT_EQ(message(*dialog), c.message);
        EXPECT_TRUE(dialog->startItem()->isVisible());
        // Renewing the pictures must not move the button: this is its class 6 place from the
        // layout table.
        EXPECT_EQ(dialog->startItem()->getPosition(), engine::Vec2(740.5f, 315.5f));
        step(10);
        tapOn(dialog->startItem());
        dialog->finish();
        // Lets the fade-out end, so the next start begins from a hidden dialog.
        step(12);
    }
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"start", "start", "start"}));
}

TEST_F(ResumptionLayerTest, TheQuestionIsDrawnOnTheWindowOverTheVeil) {
    engine::Ptr<ResumptionLayer> dialog = makeDialog();
    dialog->start();
    step(10);
    // The veil: white at 204 of 255 over black.
    engine::Color4B veil = pixelTopDown(100, 100);
    // The point (100, 100) is outside the window box, so only the veil colours it: 255 × 204 / 255
    // = 204, with 1 allowed for rounding.
    EXPECT_NEAR(veil.r, 204, 1);
    // Parchment at the left of the window, the green resume button, the orange start one.
    engine::Color4B sheet = pixelTopDown(440, 260);
    EXPECT_GT(sheet.r, 220);
    engine::Color4B resume = pixelTopDown(470, 404);
    // Sampled about 67 points left of the button's centre at x 537.5. Colours are compared by the
    // gap between channels, not by exact values, so small changes in the picture do no harm.
    EXPECT_GT(int(resume.g) - int(resume.r), 20);
    engine::Color4B start = pixelTopDown(670, 404);
    // Orange has far more red than blue, which tells this button from a white or grey surface,
    // where the two are about equal.
    EXPECT_GT(int(start.r) - int(start.b), 40);
}

} // namespace
