/*
 * Checks two pop-up windows of a story scene, one that asks before finishing and one that sets the
 * sound volume, by stepping a fixed clock and tapping their buttons. The fixture puts a window on
 * the stage with one recording delegate that serves both window types, so a test can read back in
 * order what was reported. Both windows share a half-second fade, and their buttons act only once
 * the window is opened, one frame after the fade reaches full opacity. Tests that need working
 * buttons therefore step 16 frames first, then clear the recorded calls to drop the opening
 * report. The layout tests build a new window for each resolution class.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DialogTestSupport.h"
#include "LogCapture.h"
#include "engine/Label.h"
#include "engine/Menu.h"
#include "general/LocalizedString.h"
#include "layer/story/StorySceneChangeSoundVolumeWindow.h"
#include "layer/story/StorySceneMenuWindow.h"

namespace {

using layer::StorySceneChangeSoundVolumeWindow;
using layer::StorySceneMenuWindow;

// Both delegate interfaces write into one list, with a different word for each callback, so
// comparing the whole list checks the order of the reports and also that no other report came in
// between.
class RecordingWindowDelegate : public layer::StorySceneMenuWindowDelegate,
                                public layer::StorySceneChangeSoundVolumeWindowDelegate {
public:
    void informTappedCancelManuWindowButton() override { calls.push_back("cancel"); }
    void informTappedFinishTaleButton() override { calls.push_back("finish"); }
    void informDidCloseMenuWindow() override { calls.push_back("menu closed"); }
    void informDidOpenMenuWindow() override { calls.push_back("menu opened"); }
    void informTappedCloseSoundVolumeWindowButton() override { calls.push_back("close"); }
    void informTappedSoundVolumeDownButton() override { calls.push_back("down"); }
    void informTappedSoundVolumeUpButton() override { calls.push_back("up"); }
    void informDidCloseSoundVolumeWindow() override { calls.push_back("volume closed"); }
    void informDidOpenSoundVolumeWindow() override { calls.push_back("volume opened"); }
    std::vector<std::string> calls;
};

class StorySceneMenuWindowsTest : public otogi::test::DialogFixture {
protected:
    // The strings are dropped here because some tests switch the language; text looked up under
    // one language must not reach the next test.
    void TearDown() override {
        general::clearLocalizedStrings();
        DialogFixture::TearDown();
    }
    // Windows from either factory report to the fixture's single delegate, so a test that wants
    // only later reports has to clear the list itself.
    engine::Ptr<StorySceneMenuWindow> makeMenuWindow() {
        return onStage(StorySceneMenuWindow::create(), &delegate, 10);
    }
    engine::Ptr<StorySceneChangeSoundVolumeWindow> makeVolumeWindow() {
        return onStage(StorySceneChangeSoundVolumeWindow::create(), &delegate, 10);
    }
    RecordingWindowDelegate delegate;
};

// ---- the fade both windows share ---------------------------------------------------------

TEST_F(StorySceneMenuWindowsTest, OpensAndClosesOverHalfASecondAndActsOnlyWhenOpened) {
    // A new window starts hidden. Opacity has to cascade, since the background and the buttons are
    // expected to follow the window's own fade.
    engine::Ptr<StorySceneMenuWindow> w = makeMenuWindow();
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(w->isShown());
    EXPECT_TRUE(w->isCascadeOpacityEnabled());

    w->setVisibleAnimation(true);
    // Shown and opened are separate states: shown holds from the first call until the closing fade
    // is over, while opened holds only between the two fades.
    EXPECT_TRUE(w->isShown());
    EXPECT_FALSE(w->isOpened());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->getOpacity(), 0);
    // Opacity fade time × 2 × 255: 17 a frame, 255 on the 15th; opened once past 0.5 s.
    for (int frame = 1; frame <= 15; ++frame) {
        // The clock runs at 30 frames a second, so the half second takes 15 frames and frame 5,
        // for example, gives 17 × 5 = 85.
        step();
        EXPECT_EQ(w->getOpacity(), 17 * frame) << "frame " << frame;
        EXPECT_FALSE(w->isOpened()) << "frame " << frame;
        // The pictures and buttons fade with the window.
        EXPECT_EQ(w->getChildByTag(StorySceneMenuWindow::kTagBackground)->getDisplayedOpacity(),
                  17 * frame);
        EXPECT_EQ(w->yesItem()->getDisplayedOpacity(), 17 * frame);
        // Still opening: the buttons do nothing.
        tapOn(w->yesItem());
    }
    EXPECT_TRUE(delegate.calls.empty());
    EXPECT_TRUE(effectsPlayed().empty());
    // After 15 frames the opacity is already 255 but the clock has only reached 0.5 s. The 16th
    // frame takes it past that, and only then does the window count as opened and report it.
    step();
    EXPECT_TRUE(w->isOpened());
    EXPECT_EQ(w->getOpacity(), 255);
    EXPECT_EQ(delegate.calls, std::vector<std::string>{"menu opened"});

    // Without this the opening report would still stand in the list when the closing one is
    // compared.
    delegate.calls.clear();
    w->setVisibleAnimation(false);
    // Closing ends the opened state at once, before the first frame of the fade, which is why the
    // taps in the loop below have no effect.
    EXPECT_FALSE(w->isOpened());
    EXPECT_TRUE(w->isShown());
    for (int frame = 1; frame <= 15; ++frame) {
        step();
        // The same 17 a frame downwards: frame 15 gives 255 - 255 = 0, yet the window still counts
        // as shown until the 16th frame hides it and reports.
        EXPECT_EQ(w->getOpacity(), 255 - 17 * frame) << "frame " << frame;
        EXPECT_TRUE(w->isShown());
        tapOn(w->noItem());
    }
    EXPECT_TRUE(delegate.calls.empty());
    step();
    EXPECT_FALSE(w->isShown());
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(delegate.calls, std::vector<std::string>{"menu closed"});
}

// ---- the finish confirmation -------------------------------------------------------------

TEST_F(StorySceneMenuWindowsTest, FinishWindowLayoutOfEachClass) {
    struct Case {
        int resolution;
        engine::Vec2 window, label, no, yes;
        engine::Size labelSize;
        float fontSize;
    };
    // Class 1 is class 0 moved 44 to the right, as in 240 to 284 for the window and 191 to 235 for
    // the no button. Class 4 keeps the same arrangement with distances, label and font doubled:
    // the buttons lie 98 either side of the centre instead of 49. Class 6 has measures of its own.
    const Case cases[] = {
        {0, {240, 190}, {240, 217.5f}, {191, 147}, {289, 147}, {180, 55}, 13},
        {1, {284, 190}, {284, 217.5f}, {235, 147}, {333, 147}, {180, 55}, 13},
        {4, {512, 444}, {512, 499}, {414, 358}, {610, 358}, {360, 110}, 26},
        {6, {640, 427.5f}, {640, 474}, {529.5f, 333.5f}, {750.5f, 333.5f}, {406, 152}, 28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resolution);
        // The resolution has to be set before the window is made, because the expected positions
        // are those the window has straight after creation.
        PlatformInterface1::setResolution(c.resolution);
        engine::Ptr<StorySceneMenuWindow> w = makeMenuWindow();
        engine::Node* background = w->getChildByTag(StorySceneMenuWindow::kTagBackground);
        EXPECT_TRUE(shows(background, "btm_menu_window.png"));
        EXPECT_EQ(background->getPosition(), c.window);
        engine::Label* label = w->label();
        EXPECT_EQ(label->getPosition(), c.label);
        EXPECT_EQ(label->getDimensions(), c.labelSize);
        EXPECT_EQ(label->getFontSize(), c.fontSize);
        EXPECT_EQ(label->getFontName(), "Arial-BoldMT");
        EXPECT_EQ(w->noItem()->getPosition(), c.no);
        EXPECT_EQ(w->yesItem()->getPosition(), c.yes);
        // The item positions above are relative to the menu, whose own shift of half a unit left
        // and down is the same in every class.
        EXPECT_EQ(w->menu()->getPosition(), engine::Vec2(-0.5f, -0.5f));
        // Takes this round's window off the stage, so that the next one does not stand beside it.
        w->removeFromParent();
    }
}

TEST_F(StorySceneMenuWindowsTest, FinishWindowSpeaksTheReadersLanguage) {
    const otogi::test::LanguageCase cases[] = {
        {engine::LanguageType::Japanese, false, ""},
        {engine::LanguageType::Japanese, true, "_kn"},
        {engine::LanguageType::English, false, "_en"},
    };
    for (const otogi::test::LanguageCase& c : cases) {
        SCOPED_TRACE(c.suffix);
        setLanguage(c.language, c.kanji);
        // Clearing after the language change makes the window and the comparison below look the
        // text up anew instead of finding the previous round's.
        general::clearLocalizedStrings();
        engine::Ptr<StorySceneMenuWindow> w = makeMenuWindow();
        // Both sides come from the same lookup, so this check alone would also pass if the key
        // itself came back for both; the next line rules that out.
        EXPECT_EQ(w->label()->getString(), general::localizedString("FINISH_TALE_ASK"));
        EXPECT_NE(w->label()->getString(), "FINISH_TALE_ASK"); // the strings file has it
        EXPECT_TRUE(showsButton(w->noItem(), "bt_pre_no", c.suffix));
        EXPECT_TRUE(showsButton(w->yesItem(), "bt_pre_yes", c.suffix));
        w->removeFromParent();
    }
}

TEST_F(StorySceneMenuWindowsTest, FinishWindowButtonsPlayTheirSoundThenReport) {
    engine::Ptr<StorySceneMenuWindow> w = makeMenuWindow();
    w->setVisibleAnimation(true);
    // 15 frames of fade and one more to become opened; with fewer the taps below would do nothing.
    step(16);
    delegate.calls.clear();
    tapOn(w->noItem());
    tapOn(w->yesItem());
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"cancel", "finish"}));
    EXPECT_EQ(effectsPlayed(),
              (std::vector<std::string>{"sound/sys_cancel.mp3", "sound/sys_decide.mp3"}));
    EXPECT_TRUE(w->isOpened()); // the owner closes it
}

// ---- the volume window -------------------------------------------------------------------

TEST_F(StorySceneMenuWindowsTest, VolumeWindowLayoutOfEachClass) {
    struct Case {
        int resolution;
        engine::Vec2 window, label, base, firstBar;
        float barStep;
        engine::Vec2 close, down, up;
    };
    // The ten bars are centred on their base: the first lies 4.5 steps to its left. In class 0
    // that is 240 - 4.5 × 18 = 159, and in class 6 it is 640.5 - 4.5 × 40 = 460.5.
    const Case cases[] = {
        {0,
         {240, 190},
         {240, 230},
         {240, 196.5f},
         {159, 196.5f},
         18,
         {240, 147},
         {170, 147},
         {310, 147}},
        {1,
         {284, 190},
         {284, 230},
         {284, 196.5f},
         {203, 196.5f},
         18,
         {284, 147},
         {214, 147},
         {354, 147}},
        {4, {512, 444}, {512, 524}, {512, 457}, {350, 457}, 36, {512, 358}, {372, 358}, {652, 358}},
        {6,
         {640, 427.5f},
         {640, 515},
         {640.5f, 442},
         {460.5f, 442},
         40,
         {639.5f, 333.5f},
         {482, 333.5f},
         {798, 333.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resolution);
        PlatformInterface1::setResolution(c.resolution);
        engine::Ptr<StorySceneChangeSoundVolumeWindow> w = makeVolumeWindow();
        EXPECT_EQ(
            w->getChildByTag(StorySceneChangeSoundVolumeWindow::kTagBackground)->getPosition(),
            c.window);
        EXPECT_EQ(w->label()->getPosition(), c.label);
        engine::Node* base = w->getChildByTag(StorySceneChangeSoundVolumeWindow::kTagLevelBase);
        EXPECT_TRUE(shows(base, "btm_menu_volbase.png"));
        EXPECT_EQ(base->getPosition(), c.base);
        for (int k = 0; k < StorySceneChangeSoundVolumeWindow::kBarCount; ++k) {
            // Bars run from left to right and carry the tags from 100 on. In class 0 the last one,
            // k = 9, lies at 159 + 9 × 18 = 321.
            engine::Sprite* bar = w->bar(k);
            ASSERT_NE(bar, nullptr) << k;
            EXPECT_EQ(bar->getTag(), 100 + k);
            EXPECT_TRUE(shows(bar, "btm_menu_volon.png"));
            EXPECT_EQ(bar->getPosition(),
                      engine::Vec2(c.firstBar.x + float(k) * c.barStep, c.firstBar.y))
                << k;
            // A new window lights no bar; that takes a call of setVolume.
            EXPECT_FALSE(bar->isVisible());
        }
        EXPECT_EQ(w->closeItem()->getPosition(), c.close);
        EXPECT_EQ(w->downItem()->getPosition(), c.down);
        EXPECT_EQ(w->upItem()->getPosition(), c.up);
        // The tags have to lead to the same items as the accessors.
        EXPECT_EQ(w->menu()->getChildByTag(StorySceneChangeSoundVolumeWindow::kTagCloseItem),
                  w->closeItem());
        EXPECT_EQ(w->menu()->getChildByTag(StorySceneChangeSoundVolumeWindow::kTagDownItem),
                  w->downItem());
        EXPECT_EQ(w->menu()->getChildByTag(StorySceneChangeSoundVolumeWindow::kTagUpItem),
                  w->upItem());
        w->removeFromParent();
    }
}

TEST_F(StorySceneMenuWindowsTest, VolumeWindowPicturesAndTitleFollowTheLanguage) {
    setLanguage(engine::LanguageType::English, false);
    general::clearLocalizedStrings();
    engine::Ptr<StorySceneChangeSoundVolumeWindow> w = makeVolumeWindow();
    EXPECT_EQ(w->label()->getString(), general::localizedString("ADJUST_VOLUME"));
    EXPECT_NE(w->label()->getString(), "ADJUST_VOLUME");
    EXPECT_EQ(w->label()->getFontName(), "Arial-BoldMT");
    EXPECT_EQ(w->label()->getFontSize(), 28);
    EXPECT_TRUE(showsButton(w->closeItem(), "bt_pre_close", "_en"));
    EXPECT_TRUE(showsButton(w->downItem(), "bt_vol_dwn", "_en"));
    EXPECT_TRUE(showsButton(w->upItem(), "bt_vol_up", "_en"));
}

TEST_F(StorySceneMenuWindowsTest, VolumeLightsBarsByTenthsEvenWhenStepsFallShort) {
    engine::Ptr<StorySceneChangeSoundVolumeWindow> w = makeVolumeWindow();
    // Sums of 0.1 steps as the scene makes them fall a little short of the tenths.
    float up = 0;
    // Adding 0.1f again and again need not give the same float as the literal, so the sum of seven
    // steps and 0.7f are both tried below and must both light 7 bars.
    std::vector<float> sums;
    for (int i = 0; i < 10; ++i) {
        up += 0.1f;
        sums.push_back(up);
    }
    EXPECT_LT(sums[6], 0.7f + 1e-6f); // seven presses: about 0.7
    struct Case {
        float volume;
        int bars;
    };
    // Tenths are cut off, not rounded, so 0.95 lights 9 bars. Values outside the range are held to
    // its ends: -0.1 lights none and 5.0 lights 10.
    const Case cases[] = {
        {0.0f, 0}, {0.05f, 0}, {0.1f, 1},     {sums[2], 3}, {0.3f, 3},  {sums[6], 7},
        {0.7f, 7}, {0.95f, 9}, {sums[9], 10}, {1.0f, 10},   {-0.1f, 0}, {5.0f, 10},
    };
    for (const Case& c : cases) {
        // One window goes through all the cases, so a lower value after a higher one, such as -0.1
        // after 1.0, also shows that lit bars go out again.
        w->setVolume(c.volume);
        EXPECT_EQ(w->litBars(), c.bars) << c.volume;
        for (int k = 0; k < StorySceneChangeSoundVolumeWindow::kBarCount; ++k) {
            EXPECT_EQ(w->bar(k)->isVisible(), k < c.bars) << c.volume << " bar " << k;
        }
    }
    // The capture starts only after the loop, so just the two calls below are logged into it.
    otogi::test::LogCapture log;
    w->setVolume(0.3f);
    w->setVolume(1.0f);
    EXPECT_EQ(log.startingWith("volume : "),
              (std::vector<std::string>{"volume : 0.300000 -> vol : 3",
                                        "volume : 1.000000 -> vol : 10"}));
}

TEST_F(StorySceneMenuWindowsTest, VolumeButtonsReportOnlyWhenOpenedAndOnlyCloseSounds) {
    engine::Ptr<StorySceneChangeSoundVolumeWindow> w = makeVolumeWindow();
    w->setVisibleAnimation(true);
    // One frame short of opened: the fade is complete but the buttons must still be dead.
    step(15);
    for (engine::MenuItemImage* item : {w->downItem(), w->upItem(), w->closeItem()}) {
        tapOn(item);
    }
    EXPECT_TRUE(delegate.calls.empty());
    step();
    EXPECT_EQ(delegate.calls, std::vector<std::string>{"volume opened"});
    delegate.calls.clear();

    tapOn(w->downItem());
    tapOn(w->upItem());
    // The down and up buttons report without a sound; the close button plays the same sound as the
    // yes button of the finish window.
    EXPECT_TRUE(effectsPlayed().empty());
    tapOn(w->closeItem());
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"down", "up", "close"}));
    EXPECT_EQ(effectsPlayed(), std::vector<std::string>{"sound/sys_decide.mp3"});
}

} // namespace
