/*
 * Drives ErrorMessageLayer frame by frame and checks its layout, fading, button callbacks and
 * drawn pixels. A test builds a box, opens it with start() for a lone OK button or
 * startConfirmType() for a yes/no pair, steps the frames and closes it with finish(). A press
 * travels from tapOn() through the box to the delegate, which notes the call and the number of
 * sounds played so far. The box stays open after a press until finish() is called. Expected
 * positions are centres in engine space, where y runs upwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DialogTestSupport.h"
#include "engine/Label.h"
#include "engine/Menu.h"
#include "layer/dialog/ErrorMessageLayer.h"

namespace {

using layer::ErrorMessageLayer;

// Records the callbacks, and how many effects had been played when each came.
class RecordingDelegate : public layer::ErrorMessageLayerDelegate,
                          public otogi::test::CallRecorder {
public:
    using CallRecorder::CallRecorder;
    // The kind passed to the start call is part of the note, so "ok 41" ties a press to the box
    // that was opened with 41.
    void errorMessageLayerCallbackOk(int kind) override { note("ok " + std::to_string(kind)); }
    void errorMessageLayerCallbackNo(int kind) override { note("no " + std::to_string(kind)); }
};

// Tests that set no resolution expect the numbers of class 6, whose height of 720 turns a top-down
// y into an engine y.
class ErrorMessageLayerTest : public otogi::test::DialogFixture {
protected:
    engine::Ptr<ErrorMessageLayer> makeBox() {
        return onStage(ErrorMessageLayer::create(), 10, 100);
    }
    // The count is read at the moment of the callback, so a sound played before it is included and
    // a later one is not. The lambda holds the fixture's this, so the recorder must not outlive
    // the fixture.
    RecordingDelegate delegate{[this] { return effectsPlayed().size(); }};
};

TEST_F(ErrorMessageLayerTest, InitLaysOutTheWindowAndStaysHidden) {
    engine::Ptr<ErrorMessageLayer> box = makeBox();

    // The centre is x (414 + 864) / 2 = 639 and y (180 + 496) / 2 = 338 from the top, which is 720
    // − 338 = 382 from the bottom.
    engine::Node* background = box->getChildByTag(ErrorMessageLayer::kTagBackground);
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->getZOrder(), 1);
    EXPECT_TRUE(shows(background, "btm_menu_window.png"));
    // (414,180)-(864,496) top-down.
    EXPECT_EQ(background->getPosition(), engine::Vec2(639, 382));

    // The label's rectangle is relative to the window: x 414 + (18 + 432) / 2 = 639, y 180 + (95 +
    // 170) / 2 = 312.5 from the top, hence 407.5.
    auto* label = dynamic_cast<engine::Label*>(box->getChildByTag(ErrorMessageLayer::kTagLabel));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getZOrder(), 2);
    EXPECT_EQ(label->getFontName(), "Arial-BoldMT");
    EXPECT_EQ(label->getFontSize(), 26);
    // (18,95)-(432,170) on the window's origin.
    EXPECT_EQ(label->getPosition(), engine::Vec2(639, 407.5f));

    for (int tag : {ErrorMessageLayer::kTagYesMenu, ErrorMessageLayer::kTagNoMenu}) {
        auto* menu = dynamic_cast<engine::Menu*>(box->getChildByTag(tag));
        ASSERT_NE(menu, nullptr) << tag;
        // The menus' tags double as their z-orders, so changing a tag constant also changes what
        // this line expects of the drawing order.
        EXPECT_EQ(menu->getZOrder(), tag);
        EXPECT_EQ(menu->getPosition(), engine::Vec2(-0.5f, -0.5f));
    }

    EXPECT_FALSE(box->isVisible());
    EXPECT_FALSE(background->isVisible());
    EXPECT_FALSE(label->isVisible());
    EXPECT_FALSE(box->yesItem()->isVisible());
    EXPECT_FALSE(box->noItem()->isVisible());
    EXPECT_FALSE(box->isShowing());
    // A box that was never started must not begin to fade in merely because frames pass.
    step(3);
    EXPECT_EQ(box->getOpacity(), 0);
    EXPECT_FALSE(box->isVisible());
}

TEST_F(ErrorMessageLayerTest, EachResolutionClassHasItsOwnLayout) {
    struct Case {
        int resolution;
        engine::Vec2 window, label;
        float fontSize;
        engine::Vec2 ok, no, yes;
    };
    // Centres of the layout rectangles, turned into engine space by the class's height.
    const Case cases[] = {
        {0, {240, 170}, {240, 189.5f}, 12, {240, 140}, {191, 147}, {289, 147}},
        {1, {284, 170}, {284, 189.5f}, 12, {284, 140}, {235, 147}, {333, 147}},
        {4, {512, 404}, {512, 443}, 24, {512, 344}, {414, 358}, {610, 358}},
        {6, {639, 382}, {639, 407.5f}, 26, {638.5f, 315.5f}, {529.5f, 333.5f}, {750.5f, 333.5f}},
    };
    // Class 1 is class 0 moved 44 to the right. In class 6 the no and yes buttons are centred on
    // (529.5 + 750.5) / 2 = 640, not on the window's 639, so their places cannot be derived from
    // the window's centre.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resolution);
        PlatformInterface1::setResolution(c.resolution);
        engine::Ptr<ErrorMessageLayer> box = makeBox();
        EXPECT_EQ(box->getChildByTag(ErrorMessageLayer::kTagBackground)->getPosition(), c.window);
        auto* label =
            dynamic_cast<engine::Label*>(box->getChildByTag(ErrorMessageLayer::kTagLabel));
        EXPECT_EQ(label->getPosition(), c.label);
        EXPECT_EQ(label->getFontSize(), c.fontSize);
        // The yes item doubles as the OK button: start() puts it in the middle place, and
        // startConfirmType() moves the same item aside to make room for the no button.
        box->start(1, "x");
        EXPECT_EQ(box->yesItem()->getPosition(), c.ok);
        box->startConfirmType(1, "x");
        EXPECT_EQ(box->noItem()->getPosition(), c.no);
        EXPECT_EQ(box->yesItem()->getPosition(), c.yes);
        // The scene shares ownership, so without this the box of each finished case would stay on
        // stage beside the next one.
        box->removeFromParent();
    }

    // A class without a layout still works; its pictures are simply not placed.
    PlatformInterface1::setResolution(3);
    engine::Ptr<ErrorMessageLayer> box = makeBox();
    box->start(2, "x");
    EXPECT_EQ(box->yesItem()->getPosition(), engine::Vec2());
    EXPECT_TRUE(box->isShowing());
}

TEST_F(ErrorMessageLayerTest, StartShowsTheOkButtonAloneAndConfirmTypeBoth) {
    engine::Ptr<ErrorMessageLayer> box = makeBox();
    box->start(7, "つながりません");
    EXPECT_EQ(box->mode(), ErrorMessageLayer::kModeOk);
    EXPECT_EQ(box->kind(), 7);
    EXPECT_TRUE(box->isShowing());
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->getColor(), engine::Color3B::white());
    EXPECT_EQ(
        dynamic_cast<engine::Label*>(box->getChildByTag(ErrorMessageLayer::kTagLabel))->getString(),
        "つながりません");
    EXPECT_TRUE(box->yesItem()->isVisible());
    EXPECT_FALSE(box->noItem()->isVisible());
    EXPECT_TRUE(box->isTouchEnabled());

    // Opened over a box that is already showing, without finish(): mode, kind and buttons are
    // simply replaced.
    box->startConfirmType(8, "よろしいですか");
    EXPECT_EQ(box->mode(), ErrorMessageLayer::kModeYesNo);
    EXPECT_EQ(box->kind(), 8);
    EXPECT_TRUE(box->yesItem()->isVisible());
    EXPECT_TRUE(box->noItem()->isVisible());

    // A null message gives an empty label instead of keeping the previous text, and going back to
    // the OK form hides the no button again.
    box->start(9, nullptr);
    EXPECT_FALSE(box->noItem()->isVisible());
    EXPECT_EQ(
        dynamic_cast<engine::Label*>(box->getChildByTag(ErrorMessageLayer::kTagLabel))->getString(),
        "");
}

TEST_F(ErrorMessageLayerTest, FadesInAndOutOverPointThreeSeconds) {
    engine::Ptr<ErrorMessageLayer> box = makeBox();
    // The box's own opacity is that of the veil and stops at 204, so the opacities of the window,
    // label and button are read separately.
    auto pictures = [&] {
        return std::vector<int>{box->getChildByTag(ErrorMessageLayer::kTagBackground)->getOpacity(),
                                box->getChildByTag(ErrorMessageLayer::kTagLabel)->getOpacity(),
                                box->yesItem()->getOpacity()};
    };

    box->start(1, "x");
    expectFadeIn(box.get(), {box->getChildByTag(ErrorMessageLayer::kTagBackground),
                             box->getChildByTag(ErrorMessageLayer::kTagLabel), box->yesItem()});
    step(5);
    EXPECT_EQ(box->getOpacity(), 204);
    // The fade time stays at 0.3 after extra frames. If it kept growing, finish() would first have
    // to run down the surplus and the dimming would start late.
    EXPECT_FLOAT_EQ(box->fadeTime(), 0.3f);

    box->finish();
    EXPECT_FALSE(box->isShowing());
    // Back down the same steps.
    for (int frame = 1; frame <= 8; ++frame) {
        step();
        SCOPED_TRACE(frame);
        // The table holds nine steps, the last at full strength. The first frame back therefore
        // shows entry 7, the eighth shows entry 0, and the ninth reaches zero.
        const int p = otogi::test::kFadeInPictures[size_t(8 - frame)];
        EXPECT_EQ(pictures(), (std::vector<int>{p, p, p}));
        EXPECT_TRUE(box->isVisible());
    }
    step();
    EXPECT_EQ(box->getOpacity(), 0);
    EXPECT_EQ(pictures(), (std::vector<int>{0, 0, 0}));
    // Hiding takes one frame more than the fade: opacity is 0 after the ninth frame, but the box
    // turns invisible on the tenth.
    step();
    EXPECT_FALSE(box->isVisible());
    EXPECT_FALSE(box->yesItem()->isVisible());
}

// The fade covers 204 in nine frames, about 22.67 each, rounded: two frames give 45, one frame
// back gives 23, and a new start climbs to 45 again. The last finish() needs two frames to reach
// zero and a third to hide the box.
TEST_F(ErrorMessageLayerTest, FinishSoonAfterStartFadesBackFromWhereItWas) {
    engine::Ptr<ErrorMessageLayer> box = makeBox();
    box->start(1, "x");
    step(2);
    EXPECT_EQ(box->getOpacity(), 45);
    box->finish();
    step();
    EXPECT_EQ(box->getOpacity(), 23);
    // A start during the fade-out turns it round from the opacity reached.
    box->start(1, "x");
    step();
    EXPECT_EQ(box->getOpacity(), 45);
    box->finish();
    step(3);
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(box->getOpacity(), 0);
    step(10);
    EXPECT_FALSE(box->isVisible());
}

TEST_F(ErrorMessageLayerTest, ButtonsPlayTheirSoundThenCallBackWithTheKind) {
    engine::Ptr<ErrorMessageLayer> box = makeBox();
    box->setDelegate(&delegate);

    box->start(41, "x");
    step(10);
    tapOn(box->yesItem());
    ASSERT_EQ(delegate.calls, (std::vector<std::string>{"ok 41"}));
    ASSERT_EQ(effectsPlayed(), (std::vector<std::string>{"sound/sys_decide.mp3"}));
    EXPECT_EQ(delegate.effectsAtCall[0], 1u); // the sound comes first
    EXPECT_TRUE(box->isShowing());            // the owner closes it

    // The hidden no button of an OK box cannot be pressed.
    box->startConfirmType(42, "x");
    box->start(43, "x");
    tap(engine::Vec2(529.5f, 333.5f));
    EXPECT_EQ(delegate.calls.size(), 1u);

    box->startConfirmType(44, "x");
    step(10);
    // Both buttons answer in turn because a press neither closes the box nor locks the other
    // button. The yes button reports through the same Ok callback as the OK button.
    tapOn(box->noItem());
    tapOn(box->yesItem());
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"ok 41", "no 44", "ok 44"}));
    EXPECT_EQ(delegate.effectsAtCall, (std::vector<size_t>{1, 2, 3}));
    EXPECT_EQ(effectsPlayed(),
              (std::vector<std::string>{"sound/sys_decide.mp3", "sound/sys_cancel.mp3",
                                        "sound/sys_decide.mp3"}));
}

TEST_F(ErrorMessageLayerTest, WithoutFocusTheButtonsDoNotAnswer) {
    engine::Ptr<ErrorMessageLayer> box = makeBox();
    box->setDelegate(&delegate);
    box->startConfirmType(5, "x");
    step(10);

    // Focus and the menu switch are separate gates. Each is closed while the other is open, so a
    // press must pass both.
    box->setFocus(false);
    EXPECT_FALSE(box->isTouchEnabled());
    tapOn(box->yesItem());
    tapOn(box->noItem());
    EXPECT_TRUE(delegate.calls.empty());

    box->setFocus(true);
    box->setAllMenuTouchEnable(false);
    tapOn(box->yesItem());
    EXPECT_TRUE(delegate.calls.empty());
    box->setAllMenuTouchEnable(true);
    tapOn(box->yesItem());
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"ok 5"}));

    // finish() switches the buttons off at once, though the box is still fading out.
    box->finish();
    step();
    // Visibility is asserted first, so that the ignored taps prove the buttons are off and not
    // just that the box has gone.
    ASSERT_TRUE(box->isVisible());
    tapOn(box->yesItem());
    tapOn(box->noItem());
    EXPECT_EQ(delegate.calls.size(), 1u);
    // An ignored press must be silent as well: the single sound belongs to the "ok 5" press.
    EXPECT_EQ(effectsPlayed().size(), 1u);
}

// The last case repeats the first, so the buttons must also change back from English, not just
// away from the initial language.
TEST_F(ErrorMessageLayerTest, ButtonsFollowTheLanguageAndKanjiModeOfEachStart) {
    const otogi::test::LanguageCase cases[] = {
        {engine::LanguageType::Japanese, false, ""},
        {engine::LanguageType::Japanese, true, "_kn"},
        {engine::LanguageType::English, false, "_en"},
        {engine::LanguageType::Japanese, false, ""},
    };
    engine::Ptr<ErrorMessageLayer> box = makeBox();
    for (const otogi::test::LanguageCase& c : cases) {
        SCOPED_TRACE(c.suffix);
        setLanguage(c.language, c.kanji);
        box->startConfirmType(1, "x");
        EXPECT_TRUE(showsButton(box->yesItem(), "bt_pre_yes", c.suffix));
        EXPECT_TRUE(showsButton(box->noItem(), "bt_pre_no", c.suffix));
        // Rebuilt buttons arrive shown, placed and answering.
        EXPECT_TRUE(box->noItem()->isVisible());
        EXPECT_EQ(box->noItem()->getPosition(), engine::Vec2(529.5f, 333.5f));
        box->finish();
        step(12);
    }

    // The same language and mode keep the buttons; in English the kanji mode is moot.
    engine::MenuItemImage* yes = box->yesItem();
    box->setUIByLanguage(1, false);
    EXPECT_EQ(box->yesItem(), yes);
    box->setUIByLanguage(2, false);
    // Changing to English replaces the button, so the pointer is fetched again. The old one must
    // not be used after this point, since a raw pointer does not keep the item alive.
    yes = box->yesItem();
    box->setUIByLanguage(2, true);
    EXPECT_EQ(box->yesItem(), yes);
    EXPECT_TRUE(showsNormal(box->yesItem(), "bt_pre_yes_0_en.png"));
}

TEST_F(ErrorMessageLayerTest, TheWindowIsDrawnOverAWhiteVeil) {
    engine::Ptr<ErrorMessageLayer> box = makeBox();
    step();
    // Hidden: the empty scene shows through everywhere.
    EXPECT_EQ(pixelTopDown(100, 100), engine::Color4B(0, 0, 0, 255));
    EXPECT_EQ(pixelTopDown(460, 260), engine::Color4B(0, 0, 0, 255));

    box->start(1, "x");
    step(10);
    // The veil: white at 204 of 255 over black.
    engine::Color4B veil = pixelTopDown(100, 100);
    EXPECT_NEAR(veil.r, 204, 1);
    EXPECT_NEAR(veil.g, 204, 1);
    EXPECT_NEAR(veil.b, 204, 1);
    // Warm parchment inside the window, left of the text.
    engine::Color4B sheet = pixelTopDown(460, 260);
    EXPECT_GT(sheet.r, 220);
    EXPECT_GT(int(sheet.r) - int(sheet.b), 15);
    // The green yes button where the OK button belongs.
    engine::Color4B ok = pixelTopDown(600, 400);
    EXPECT_GT(int(ok.g) - int(ok.r), 20);

    box->finish();
    // Nine frames of fading and one for hiding, with two to spare.
    step(12);
    EXPECT_EQ(pixelTopDown(460, 260), engine::Color4B(0, 0, 0, 255));
}

} // namespace
