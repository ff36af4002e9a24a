/*
 * Tests the bar at the bottom of the story scene: where its four buttons stand, which pictures
 * they use, when they answer and how its cover fades. Two kinds of state decide what a tap does.
 * The bar as a whole must be made valid by setValidButton, and the auto slot shows one of three
 * pictures depending on the reading status, on whether the change is allowed and on whether the
 * story is a diorama. Lowering the cover makes the bar invalid, and removing it makes it valid
 * again once the fade is over.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DialogTestSupport.h"
#include "engine/Menu.h"
#include "layer/story/StorySceneMenuBar.h"

namespace {

using layer::StorySceneMenuBar;

// The words must equal the case names in the button test, which compares calls with the name of
// the case.
class RecordingBarDelegate : public layer::StorySceneMenuBarDelegate {
public:
    void informTappedStopTalePlayButton() override { calls.push_back("stop"); }
    void informTappedAutoPlayButton() override { calls.push_back("auto"); }
    void informTappedChangeSoundVolumeButton() override { calls.push_back("volume"); }
    void informTappedEditSealButton() override { calls.push_back("seal"); }
    std::vector<std::string> calls;
};

class StorySceneMenuBarTest : public otogi::test::DialogFixture {
protected:
    // A bar standing open at the bottom of the screen, as the story scene leaves it.
    engine::Ptr<StorySceneMenuBar> makeBar(bool diorama = false) {
        engine::Ptr<StorySceneMenuBar> bar = StorySceneMenuBar::create(diorama);
        // EXPECT rather than ASSERT, because an ASSERT returns without a value and cannot be used
        // in a function that returns a bar.
        EXPECT_TRUE(bar);
        bar->setDelegate(&delegate);
        bar->setPosition(640, 52);
        scene->addChild(bar, 10);
        return bar;
    }
    // Which of the three auto pictures are visible: off button, on button, disabled picture.
    static std::vector<bool> autoPictures(const StorySceneMenuBar& bar) {
        // The three pictures share one slot, so the tests expect exactly one true among them. The
        // order here is the order of the vectors they compare with.
        return {bar.autoOffItem()->isVisible(), bar.autoOnItem()->isVisible(),
                bar.autoDisabledPicture()->isVisible()};
    }
    RecordingBarDelegate delegate;
};

TEST_F(StorySceneMenuBarTest, FourSlotsSideBySideInTheBarOfEachClass) {
    // In class 6 the first centre is 48 + 103.5 = 151.5 and the step 325, so the slots lie at
    // 151.5, 476.5, 801.5 and 1126.5, at a height of 104 - 34 - 29.5 = 40.5. The sums are left
    // unfolded in the table so that their parts stay visible.
    struct Case {
        int resolution;
        float x0, step, centreY; // slot k centred at (x0 + k × step, centreY) in the bar
        float coverWidth, coverHeight;
    };
    const Case cases[] = {
        {0, 11 + 46, 122, 46 - 15 - 13, 480, 46},
        {1, 40 + 46, 132, 46 - 15 - 13, 568, 46},
        {4, 54 + 92, 244, 92 - 30 - 26, 1024, 92},
        {6, 48 + 103.5f, 325, 104 - 34 - 29.5f, 1280, 104},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resolution);
        // Must come before the bar is made, since the positions are read straight after creation
        // with no further call.
        PlatformInterface1::setResolution(c.resolution);
        engine::Ptr<StorySceneMenuBar> bar = makeBar();
        auto slot = [&](int k) { return engine::Vec2(c.x0 + float(k) * c.step, c.centreY); };
        EXPECT_EQ(bar->stopItem()->getPosition(), slot(0));
        EXPECT_EQ(bar->autoOffItem()->getPosition(), slot(1));
        EXPECT_EQ(bar->autoOnItem()->getPosition(), slot(1));
        EXPECT_EQ(bar->autoDisabledPicture()->getPosition(), slot(1));
        EXPECT_EQ(bar->volumeItem()->getPosition(), slot(2));
        EXPECT_EQ(bar->sealItem()->getPosition(), slot(3));
        EXPECT_EQ(bar->menu()->getPosition(), engine::Vec2(-0.5f, -0.5f));

        engine::LayerColor* cover = bar->coverLayer();
        // The cover has the size of the bar, starts at its corner and lies above the menu, so once
        // shown it veils the buttons and not the scene around them.
        EXPECT_EQ(cover->getContentSize(), engine::Size(c.coverWidth, c.coverHeight));
        EXPECT_EQ(cover->getPosition(), engine::Vec2(0, 0));
        EXPECT_GT(cover->getZOrder(), bar->menu()->getZOrder());
        EXPECT_FALSE(cover->isVisible());
        bar->removeFromParent();
    }
}

TEST_F(StorySceneMenuBarTest, PicturesFollowTheLanguageExceptTheDisabledAutoPicture) {
    struct Case {
        engine::LanguageType language;
        bool kanji;
        std::string suffix;
    };
    const Case cases[] = {
        {engine::LanguageType::Japanese, false, ""},
        {engine::LanguageType::Japanese, true, "_kn"},
        {engine::LanguageType::English, false, "_en"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.suffix);
        // Comes before makeBar, so that the bar is built with this language; each case therefore
        // needs a bar of its own.
        setLanguage(c.language, c.kanji);
        engine::Ptr<StorySceneMenuBar> bar = makeBar();
        EXPECT_TRUE(shows(bar.get(), "btm_menu.png"));
        struct Button {
            engine::MenuItemImage* item;
            std::string normal, selected;
        };
        const Button buttons[] = {
            {bar->stopItem(), "bt_story_stop_0", "bt_story_stop_1"},
            {bar->volumeItem(), "bt_story_vol_0", "bt_story_vol_1"},
            {bar->sealItem(), "bt_menu_seal_0", "bt_menu_seal_1"},
            {bar->autoOffItem(), "bt_story_autooff_0", "bt_story_autooff_0"},
            {bar->autoOnItem(), "bt_story_autoon_0", "bt_story_autoon_0"},
        };
        for (const Button& b : buttons) {
            SCOPED_TRACE(b.normal);
            EXPECT_TRUE(showsNormal(b.item, b.normal + c.suffix + ".png"));
            // An item may have no selected picture of its own, and then the normal one stands in
            // for it while pressed. For the two auto buttons both names are the same, so either
            // way of building them passes.
            EXPECT_TRUE(shows(b.item->getSelectedImage() ? b.item->getSelectedImage()
                                                         : b.item->getNormalImage(),
                              b.selected + c.suffix + ".png"));
        }
        // Stop, volume and stickers look faded when disabled.
        for (engine::MenuItemImage* item : {bar->stopItem(), bar->volumeItem(), bar->sealItem()}) {
            // Stops here if there is no disabled picture, because the next line reads its opacity.
            ASSERT_NE(item->getDisabledImage(), nullptr);
            EXPECT_EQ(item->getDisabledImage()->getOpacity(), 128);
        }
        // The name carries no suffix in any of the three cases, unlike the buttons above.
        EXPECT_TRUE(shows(bar->autoDisabledPicture(), "bt_story_autooff_2.png"));
        bar->removeFromParent();
    }
}

TEST_F(StorySceneMenuBarTest, ButtonsAnswerOnlyWhileValidAndTheWindowButtonsStopThemselves) {
    struct Case {
        const char* name;
        // A pointer to the getter, not to an item, because each case makes its own bar and the
        // item exists only then.
        engine::MenuItemImage* (StorySceneMenuBar::*item)() const;
        bool validAfterwards;
    };
    const Case cases[] = {
        {"stop", &StorySceneMenuBar::stopItem, false},
        {"auto", &StorySceneMenuBar::autoOffItem, true},
        {"volume", &StorySceneMenuBar::volumeItem, false},
        {"seal", &StorySceneMenuBar::sealItem, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delegate.calls.clear();
        // The sound list belongs to the fixture's backend and outlives the bar. Without clearing
        // it, the sounds of the earlier cases would be counted again.
        backend->sound().clearCalls();
        engine::Ptr<StorySceneMenuBar> bar = makeBar();
        engine::MenuItemImage* item = (bar.get()->*c.item)();

        // Not valid after creation: a tap does nothing, not even a sound.
        EXPECT_FALSE(bar->isValidButton());
        tapOn(item);
        EXPECT_TRUE(delegate.calls.empty());
        EXPECT_TRUE(effectsPlayed().empty());

        bar->setValidButton(true);
        tapOn(item);
        EXPECT_EQ(delegate.calls, std::vector<std::string>{c.name});
        EXPECT_EQ(effectsPlayed(), std::vector<std::string>{"sound/sys_decide.mp3"});
        // Stop, volume and stickers make the whole bar invalid with their first tap, so a quick
        // second tap cannot report twice. Auto leaves it valid.
        EXPECT_EQ(bar->isValidButton(), c.validAfterwards);

        // A second press: only the auto button answers again.
        tapOn(item);
        // No call to setValidButton comes between the two taps, so the count shows whether the bar
        // switched itself off: one call for the three window buttons, two for auto.
        EXPECT_EQ(delegate.calls.size(), c.validAfterwards ? 2u : 1u);
        bar->removeFromParent();
    }
}

TEST_F(StorySceneMenuBarTest, AutoButtonsShowTheStatusAndGiveWayInTouchModeAndDioramas) {
    engine::Ptr<StorySceneMenuBar> bar = makeBar();
    EXPECT_EQ(autoPictures(*bar), (std::vector<bool>{true, false, false}));
    // The status decides which of the two buttons is shown, and the other is hidden since both lie
    // in the same slot.
    bar->setAuotPlayStatus(true);
    EXPECT_TRUE(bar->autoPlayStatus());
    EXPECT_EQ(autoPictures(*bar), (std::vector<bool>{false, true, false}));

    // Touch mode: only the disabled picture; leaving it brings back the button of the status.
    bar->setValidAutoPlayChangeButton(false);
    EXPECT_EQ(autoPictures(*bar), (std::vector<bool>{false, false, true}));
    // Touch mode hides the status without changing it, which is why the on button comes back
    // afterwards.
    EXPECT_TRUE(bar->autoPlayStatus());
    bar->setValidAutoPlayChangeButton(true);
    EXPECT_EQ(autoPictures(*bar), (std::vector<bool>{false, true, false}));
    // The status is changed first and then touch mode is entered and left, so the button that
    // returns must be that of the new status and not a remembered picture.
    bar->setAuotPlayStatus(false);
    bar->setValidAutoPlayChangeButton(false);
    bar->setValidAutoPlayChangeButton(true);
    EXPECT_EQ(autoPictures(*bar), (std::vector<bool>{true, false, false}));

    // A diorama story has no automatic reading, whatever it is asked.
    engine::Ptr<StorySceneMenuBar> diorama = makeBar(true);
    EXPECT_TRUE(diorama->isDiorama());
    // Both values are tried, because switching off must not bring back the off button any more
    // than switching on may show the other one.
    for (bool on : {true, false}) {
        diorama->setAuotPlayStatus(on);
        EXPECT_FALSE(diorama->autoPlayStatus());
        EXPECT_EQ(autoPictures(*diorama), (std::vector<bool>{false, false, true}));
    }
    diorama->setValidAutoPlayChangeButton(true);
    EXPECT_EQ(autoPictures(*diorama), (std::vector<bool>{false, false, true}));
    // The hidden auto buttons cannot be pressed.
    diorama->setValidButton(true);
    // The tap falls on the slot that the hidden auto buttons share with the disabled picture. The
    // first bar still stands at the same place, but it was never made valid and stays silent too.
    tapOn(diorama->autoDisabledPicture());
    EXPECT_TRUE(delegate.calls.empty());
}

TEST_F(StorySceneMenuBarTest, CoverFadesOverHalfASecondAndTheButtonsReturnAfterItsFadeOut) {
    engine::Ptr<StorySceneMenuBar> bar = makeBar();
    // The bar starts out invalid, so it is made valid first; otherwise the loss of validity below
    // would prove nothing.
    bar->setValidButton(true);
    engine::LayerColor* cover = bar->coverLayer();

    bar->setVisibleCoverLayer(true);
    // Validity goes at once, while the cover is still fully transparent, so no tap gets through
    // during the fade-in.
    EXPECT_FALSE(bar->isValidButton());
    EXPECT_TRUE(cover->isVisible());
    EXPECT_EQ(cover->getOpacity(), 0);
    // Fade time × 2 × 128 on the 1/30 s clock; it ends once past 0.5 s (the 16th frame).
    const std::vector<int> fadeIn = {9,  17, 26, 34,  43,  51,  60,  68,
                                     77, 85, 94, 102, 111, 119, 128, 128};
    // Frame n gives n / 30 × 2 × 128, rounded: 8.53 becomes 9 in frame 1, and frame 15 reaches
    // 128. At that point 0.5 s is reached but not passed, so one more frame at 128 follows before
    // the fade ends.
    for (size_t frame = 0; frame < fadeIn.size(); ++frame) {
        step();
        EXPECT_EQ(cover->getOpacity(), fadeIn[frame]) << "frame " << frame + 1;
    }
    // The fade must take itself off the schedule, or it would go on working against the fade-out.
    EXPECT_FALSE(bar->isScheduled("coverFadeIn"));

    bar->setVisibleCoverLayer(false);
    // The call itself changes no opacity; the first drop comes with the next frame.
    EXPECT_EQ(cover->getOpacity(), 128);
    for (int frame = 1; frame <= 15; ++frame) {
        step();
        // The way out mirrors the way in: frame 1 gives 128 - 9 = 119 and frame 15 gives 0. Even
        // at 0 the cover still counts as visible and the buttons stay dead.
        EXPECT_EQ(cover->getOpacity(), 128 - fadeIn[size_t(frame - 1)]) << "frame " << frame;
        EXPECT_TRUE(cover->isVisible());
        EXPECT_FALSE(bar->isValidButton()) << "frame " << frame;
    }
    // The sixteenth frame passes 0.5 s and ends the fade. Only here is the cover hidden and the
    // bar made valid, with no call to setValidButton.
    step();
    EXPECT_EQ(cover->getOpacity(), 0);
    EXPECT_FALSE(cover->isVisible());
    EXPECT_TRUE(bar->isValidButton());
}

} // namespace
