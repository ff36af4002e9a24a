/*
 * Tests the dialog shown before a story is read: its layout, its thumbnail, its fades and its two
 * buttons. makeDialog puts a hidden dialog on the stage; start gives it a story and opens it,
 * stepping the engine runs the fade, and finish fades it out again. Taps go through the fixture
 * and come back as strings in the recording delegate, together with the number of sounds played so
 * far. Thumbnails are PNG files written to the writable path, and they must be there before start,
 * which is when the dialog looks for them.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <fstream>
#include <string>
#include <vector>

#include "DialogTestSupport.h"
#include "LogCapture.h"
#include "engine/FileUtils.h"
#include "engine/Label.h"
#include "engine/Menu.h"
#include "layer/preparation/StoryPreparationLayer.h"

namespace {

using layer::StoryPreparationLayer;

// Turns each callback into a word in calls. The inherited constructor takes a function that counts
// the sounds played, and the count at the time of each callback ends up in effectsAtCall, which is
// how a test can tell that the sound came first.
class RecordingDelegate : public layer::StoryPreparationLayerDelegate,
                          public otogi::test::CallRecorder {
public:
    using CallRecorder::CallRecorder;
    void storyPreparationCallbackClose() override { note("close"); }
    void storyPreparationCallbackRead() override { note("read"); }
};

class StoryPreparationLayerTest : public otogi::test::DialogFixture {
protected:
    // Each dialog of a test gets the same delegate, so the taps on several dialogs add up in one
    // list.
    engine::Ptr<StoryPreparationLayer> makeDialog() {
        return onStage(StoryPreparationLayer::create(14), &delegate, 10, 100);
    }
    // The numbers are written without leading zeros: pack 1, story 3 gives story_1_3_thumb.png.
    // The dialog has to look for exactly this name, or it shows the placeholder.
    std::string thumbnailPath(int pack, int story) const {
        return engine::FileUtils::instance().writablePath() + "story_" + std::to_string(pack) +
               "_" + std::to_string(story) + "_thumb.png";
    }
    // The story's thumbnail as the download leaves it: a PNG of one colour.
    void writeThumbnail(int pack, int story, int w, int h, engine::Color4B c) const {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
        // The colour is packed by the surface's own format, so the channels land in the order the
        // PNG writer expects.
        SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, c.r, c.g, c.b, c.a));
        ASSERT_EQ(IMG_SavePNG(s, thumbnailPath(pack, story).c_str()), 0);
        SDL_FreeSurface(s);
    }
    // Gives null before the first start, when no such child exists. Tests call it again after each
    // start, because another story brings another sprite.
    static engine::Sprite* thumbnail(StoryPreparationLayer& dialog) {
        return dynamic_cast<engine::Sprite*>(
            dialog.getChildByTag(StoryPreparationLayer::kTagThumbnail));
    }

    // The function runs at the moment of the callback, not when the delegate is built, so it sees
    // the sounds played up to then.
    RecordingDelegate delegate{[this] { return effectsPlayed().size(); }};
};

TEST_F(StoryPreparationLayerTest, InitLaysOutWindowTitleAndButtonsAndStaysHidden) {
    engine::Ptr<StoryPreparationLayer> dialog = makeDialog();

    engine::Node* window = dialog->getChildByTag(StoryPreparationLayer::kTagWindow);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(shows(window, "frame_preview.png"));
    EXPECT_EQ(window->getZOrder(), 1);
    EXPECT_EQ(window->getContentSize(), engine::Size(495, 540));

    auto* title =
        dynamic_cast<engine::Label*>(dialog->getChildByTag(StoryPreparationLayer::kTagTitle));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->getZOrder(), 2);
    EXPECT_EQ(title->getFontName(), "Arial-BoldMT");
    EXPECT_EQ(title->getColor(), engine::Color3B::white());

    auto* menu =
        dynamic_cast<engine::Menu*>(dialog->getChildByTag(StoryPreparationLayer::kTagMenu));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getZOrder(), 4);
    EXPECT_EQ(menu->getPosition(), engine::Vec2(-0.5f, -0.5f));
    ASSERT_NE(dialog->cancelItem(), nullptr);
    ASSERT_NE(dialog->readItem(), nullptr);
    EXPECT_EQ(dialog->cancelItem()->getTag(), 4);
    EXPECT_EQ(dialog->readItem()->getTag(), 5);
    EXPECT_TRUE(showsButton(dialog->cancelItem(), "bt_pre_cancel", ""));
    EXPECT_TRUE(showsButton(dialog->readItem(), "bt_pre_read", ""));

    // Creation makes no thumbnail; the sprite appears with the first start, when the story is
    // known.
    EXPECT_EQ(dialog->getChildByTag(StoryPreparationLayer::kTagThumbnail), nullptr);
    EXPECT_FALSE(dialog->isVisible());
    // The children are hidden one by one as well as the dialog, so start has to show them again.
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(dialog->cancelItem()->isVisible());
    // A few frames show that no fade starts by itself after creation.
    step(3);
    EXPECT_EQ(dialog->getOpacity(), 0);
    EXPECT_FALSE(dialog->isVisible());
}

// The layout is chosen by the resolution class. In the first three classes the thumbnail is
// centred on the window's x; in class 6 it sits at 407 against 422.5, so its place cannot be
// derived from the window. The other tests set no class and expect the positions of class 6.
TEST_F(StoryPreparationLayerTest, EachResolutionClassHasItsOwnLayout) {
    struct Case {
        int resolution;
        engine::Vec2 window, title;
        float fontSize;
        engine::Vec2 thumbnail, cancel, read;
    };
    const Case cases[] = {
        {0, {144, 160}, {144, 256}, 14, {144, 180}, {96, 86}, {193, 86}},
        {1, {188, 160}, {188, 256}, 14, {188, 180}, {140, 86}, {237, 86}},
        {4, {320, 384}, {320, 576}, 28, {320, 424}, {224, 236}, {418, 236}},
        {6, {422.5f, 360}, {422.5f, 576}, 32, {407, 405}, {312.5f, 193.5f}, {532.5f, 193.5f}},
    };
    writeThumbnail(1, 1, 336, 234, {200, 80, 60, 255});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resolution);
        // Set before the dialog is created, because window, title and buttons are already built
        // during creation.
        PlatformInterface1::setResolution(c.resolution);
        engine::Ptr<StoryPreparationLayer> dialog = makeDialog();
        dialog->start(1, 1, "ももたろう", false);
        EXPECT_EQ(dialog->getChildByTag(StoryPreparationLayer::kTagWindow)->getPosition(),
                  c.window);
        auto* title =
            dynamic_cast<engine::Label*>(dialog->getChildByTag(StoryPreparationLayer::kTagTitle));
        EXPECT_EQ(title->getPosition(), c.title);
        EXPECT_EQ(title->getFontSize(), c.fontSize);
        EXPECT_EQ(thumbnail(*dialog)->getPosition(), c.thumbnail);
        EXPECT_EQ(dialog->cancelItem()->getPosition(), c.cancel);
        EXPECT_EQ(dialog->readItem()->getPosition(), c.read);
        // Takes the dialog off the stage, so that the next class is not laid out beneath an old
        // one.
        dialog->removeFromParent();
    }
}

TEST_F(StoryPreparationLayerTest, StartShowsTheStoryTitleAndThumbnail) {
    writeThumbnail(1, 3, 336, 234, {200, 80, 60, 255});
    engine::Ptr<StoryPreparationLayer> dialog = makeDialog();
    dialog->start(1, 3, "うらしまたろう", false);

    // These hold straight after start, before a single frame: the dialog takes focus and touches
    // at once, although its pictures are still fully transparent.
    EXPECT_TRUE(dialog->isShowing());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->isTouchEnabled());
    EXPECT_TRUE(dialog->hasFocus());
    EXPECT_EQ(dialog->getColor(), engine::Color3B::white());
    EXPECT_EQ(dialog->packID(), 1);
    EXPECT_EQ(dialog->storyID(), 3);
    EXPECT_EQ(dynamic_cast<engine::Label*>(dialog->getChildByTag(StoryPreparationLayer::kTagTitle))
                  ->getString(),
              "うらしまたろう");
    engine::Sprite* thumb = thumbnail(*dialog);
    ASSERT_NE(thumb, nullptr);
    EXPECT_FALSE(dialog->isThumbnailPlaceholder());
    EXPECT_EQ(thumb->getZOrder(), 3);
    EXPECT_EQ(thumb->getContentSize(), engine::Size(336, 234));
    // The sprite begins at 0 and joins the fade of the other pictures instead of appearing at
    // once.
    EXPECT_EQ(thumb->getOpacity(), 0);
    EXPECT_EQ(thumb->getScale(), 1);

    // The fade lasts 0.3 s, or 9 frames of 1/30 s, so it is over after 10.
    step(10);
    EXPECT_EQ(dialog->getOpacity(), 128); // a light veil
    EXPECT_EQ(thumb->getOpacity(), 255);
    // The picture inside the window, drawn from the file.
    engine::Color4B inside = pixelTopDown(175 + 232, 90 + 225);
    EXPECT_NEAR(inside.r, 200, 2);
    EXPECT_NEAR(inside.g, 80, 2);
    EXPECT_NEAR(inside.b, 60, 2);
}

// The dialog remembers only the last story it loaded. A start with the same pack and story keeps
// the sprite, and any other pair loads again, even one that was shown earlier.
TEST_F(StoryPreparationLayerTest, TheThumbnailIsLoadedOnlyWhenTheStoryChanges) {
    writeThumbnail(1, 1, 336, 234, {200, 80, 60, 255});
    writeThumbnail(1, 2, 336, 234, {60, 80, 200, 255});
    engine::Ptr<StoryPreparationLayer> dialog = makeDialog();

    dialog->start(1, 1, "いち", false);
    engine::Sprite* first = thumbnail(*dialog);
    dialog->finish();
    step(12);
    // Even a new file of the same story is not read again.
    writeThumbnail(1, 1, 336, 234, {10, 200, 10, 255});
    dialog->start(1, 1, "いち", false);
    EXPECT_EQ(dialog->thumbnailLoadCount(), 1);
    EXPECT_EQ(thumbnail(*dialog), first);

    struct Case {
        int pack, story, loads;
    };
    // After the one load above, 1/2 makes two and its repeat adds none; going back to 1/1 makes
    // three. Pack 2 with the same story number makes four, so both numbers are compared. No file
    // exists for 2/1, so its placeholder counts as a load and is not tried again by the repeat.
    const Case cases[] = {{1, 2, 2}, {1, 2, 2}, {1, 1, 3}, {2, 1, 4}, {2, 1, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pack << "/" << c.story);
        dialog->start(c.pack, c.story, "x", true);
        EXPECT_EQ(dialog->thumbnailLoadCount(), c.loads);
        EXPECT_NE(thumbnail(*dialog), nullptr);
    }
    // Only one thumbnail child at any time.
    int thumbnails = 0;
    // Counted over all children, because getChildByTag would return one sprite even if old ones
    // had been left behind.
    for (const auto& child : dialog->getChildren()) {
        thumbnails += child->getTag() == StoryPreparationLayer::kTagThumbnail;
    }
    EXPECT_EQ(thumbnails, 1);
}

TEST_F(StoryPreparationLayerTest, AMissingOrBrokenThumbnailShowsThePlaceholder) {
    otogi::test::LogCapture log;
    engine::Ptr<StoryPreparationLayer> dialog = makeDialog();
    // No file was written for story 5. The missing file and the unreadable one of story 6 end in
    // the same placeholder but write different log lines.
    dialog->start(1, 5, "ない", false);
    ASSERT_NE(thumbnail(*dialog), nullptr);
    EXPECT_TRUE(dialog->isThumbnailPlaceholder());
    EXPECT_TRUE(shows(thumbnail(*dialog), "thumb_placeholder.png"));
    EXPECT_EQ(thumbnail(*dialog)->getPosition(), engine::Vec2(407, 405));
    EXPECT_FALSE(log.startingWith("StoryPreparationLayer: no thumbnail").empty());

    {
        // The inner block closes the stream before start, so the bytes are on disk when the dialog
        // reads them.
        std::ofstream broken(thumbnailPath(1, 6), std::ios::binary);
        broken << "not a picture at all";
    }
    dialog->start(1, 6, "こわれた", false);
    EXPECT_TRUE(dialog->isThumbnailPlaceholder());
    EXPECT_TRUE(shows(thumbnail(*dialog), "thumb_placeholder.png"));
    EXPECT_FALSE(log.startingWith("StoryPreparationLayer: cannot read").empty());
    // The dialog works on as usual.
    step(10);
    EXPECT_EQ(thumbnail(*dialog)->getOpacity(), 255);
    tapOn(dialog->readItem());
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"read"}));
}

// The place measures 336 × 234. A picture of 672 × 468 is twice that and is scaled by 0.5, while
// one of 100 × 50 fits already and keeps its size: pictures are shrunk but never enlarged.
TEST_F(StoryPreparationLayerTest, ALargerPictureIsShrunkIntoItsPlace) {
    writeThumbnail(1, 7, 672, 468, {200, 80, 60, 255});
    writeThumbnail(1, 8, 100, 50, {200, 80, 60, 255});
    engine::Ptr<StoryPreparationLayer> dialog = makeDialog();
    dialog->start(1, 7, "おおきい", true);
    EXPECT_FLOAT_EQ(thumbnail(*dialog)->getScale(), 0.5f);
    dialog->start(1, 8, "ちいさい", true);
    EXPECT_FLOAT_EQ(thumbnail(*dialog)->getScale(), 1.0f);
}

TEST_F(StoryPreparationLayerTest, ImmediateShowsTheDialogFullyOnTheFirstFrame) {
    writeThumbnail(1, 1, 336, 234, {200, 80, 60, 255});
    engine::Ptr<StoryPreparationLayer> dialog = makeDialog();
    // Gathers the opacity of all five pictures in one list, so that a single one lagging behind
    // the fade shows up.
    auto pictures = [&] {
        return std::vector<int>{
            dialog->getChildByTag(StoryPreparationLayer::kTagWindow)->getOpacity(),
            dialog->getChildByTag(StoryPreparationLayer::kTagTitle)->getOpacity(),
            thumbnail(*dialog)->getOpacity(), dialog->cancelItem()->getOpacity(),
            dialog->readItem()->getOpacity()};
    };

    dialog->start(1, 1, "すぐ", true);
    // An immediate start leaves the fade time at 0.3 s; it is the opening that skips the fade, and
    // a later finish still fades out.
    EXPECT_FLOAT_EQ(dialog->fadeTime(), 0.3f);
    step();
    EXPECT_EQ(dialog->getOpacity(), 128);
    EXPECT_EQ(pictures(), (std::vector<int>(5, 255)));

    // Without it the same dialog fades in over 0.3 s.
    dialog->finish();
    // The fade-out must be over before the next start, or the values below would not begin at 0.
    step(12);
    ASSERT_FALSE(dialog->isVisible());
    dialog->start(1, 1, "ゆっくり", false);
    step();
    // One frame is 1/30 s of 0.3 s, a ninth of the fade: 128 / 9 gives 14 for the veil and 255 / 9
    // gives 28 for the pictures.
    EXPECT_EQ(dialog->getOpacity(), 14);
    EXPECT_EQ(pictures(), (std::vector<int>(5, 28)));
    // Eight more frames make nine, exactly 0.3 s, and the pictures have reached 255.
    step(8);
    EXPECT_EQ(pictures(), (std::vector<int>(5, 255)));
}

TEST_F(StoryPreparationLayerTest, FinishFadesOutAndHides) {
    engine::Ptr<StoryPreparationLayer> dialog = makeDialog();
    dialog->start(1, 1, "x", true);
    step();
    dialog->finish();
    // Focus and touch end with the call itself, not with the fade, so the buttons are dead while
    // the dialog can still be seen.
    EXPECT_FALSE(dialog->isShowing());
    EXPECT_FALSE(dialog->hasFocus());
    EXPECT_FALSE(dialog->isTouchEnabled());
    step(4);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->getOpacity(), 71); // 128 × (0.3 - 4 / 30) / 0.3
    // Twelve frames are 0.4 s, past the end of the fade, so the dialog is hidden and not merely
    // transparent.
    step(8);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->getOpacity(), 0);
    EXPECT_FALSE(dialog->cancelItem()->isVisible());
    // The thumbnail stays a child after closing and is only hidden, which lets the next start of
    // the same story reuse it.
    EXPECT_FALSE(thumbnail(*dialog)->isVisible());
}

TEST_F(StoryPreparationLayerTest, CancelPlaysTheCancelSoundAndReadTheDecideSound) {
    engine::Ptr<StoryPreparationLayer> dialog = makeDialog();
    dialog->start(1, 1, "x", false);
    step(10);

    tapOn(dialog->cancelItem());
    // The second tap works because cancel leaves the dialog open. Closing is up to the delegate,
    // which would call finish.
    tapOn(dialog->readItem());
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"close", "read"}));
    EXPECT_EQ(effectsPlayed(),
              (std::vector<std::string>{"sound/sys_cancel.mp3", "sound/sys_decide.mp3"}));
    EXPECT_EQ(delegate.effectsAtCall, (std::vector<size_t>{1, 2})); // the sound comes first
    // The dialog does not close itself.
    EXPECT_TRUE(dialog->isShowing());
}

TEST_F(StoryPreparationLayerTest, WithoutFocusTheButtonsDoNotAnswer) {
    engine::Ptr<StoryPreparationLayer> dialog = makeDialog();
    dialog->start(1, 1, "x", true);
    step();
    // Focus and the menu switch are separate conditions, and each is turned off alone while the
    // other is on. A tap is answered only when both are on.
    dialog->setFocus(false);
    tapOn(dialog->readItem());
    dialog->setFocus(true);
    dialog->setAllMenuTouchEnable(false);
    tapOn(dialog->cancelItem());
    EXPECT_TRUE(delegate.calls.empty());
    dialog->setAllMenuTouchEnable(true);
    tapOn(dialog->cancelItem());
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"close"}));

    dialog->finish();
    // One frame into the fade-out the button is still drawn, which is the moment when a late tap
    // could slip through. The counts stay at the one call and one sound of the earlier cancel.
    step();
    ASSERT_TRUE(dialog->isVisible());
    tapOn(dialog->readItem());
    EXPECT_EQ(delegate.calls.size(), 1u);
    EXPECT_EQ(effectsPlayed().size(), 1u);
}

TEST_F(StoryPreparationLayerTest, ButtonsFollowTheLanguageAndKanjiModeOfEachStart) {
    // Each case differs from the layout before it, so each start has to rebuild the buttons. The
    // last one returns to plain Japanese, which shows that a suffix does not stick.
    const otogi::test::LanguageCase cases[] = {
        {engine::LanguageType::Japanese, true, "_kn"},
        {engine::LanguageType::English, false, "_en"},
        {engine::LanguageType::Japanese, false, ""},
    };
    engine::Ptr<StoryPreparationLayer> dialog = makeDialog();
    for (const otogi::test::LanguageCase& c : cases) {
        SCOPED_TRACE(c.suffix);
        // Changed after the dialog was created: the language is looked up at start, not only at
        // creation.
        setLanguage(c.language, c.kanji);
        dialog->start(1, 1, "x", false);
        EXPECT_TRUE(showsButton(dialog->cancelItem(), "bt_pre_cancel", c.suffix));
        EXPECT_TRUE(showsButton(dialog->readItem(), "bt_pre_read", c.suffix));
        // Rebuilt buttons arrive shown, placed and answering.
        EXPECT_TRUE(dialog->readItem()->isVisible());
        EXPECT_EQ(dialog->readItem()->getPosition(), engine::Vec2(532.5f, 193.5f));
        step(10);
        EXPECT_EQ(dialog->readItem()->getOpacity(), 255);
        tapOn(dialog->readItem());
        dialog->finish();
        step(12);
    }
    EXPECT_EQ(delegate.calls.size(), 3u);

    // The same Japanese layout is kept.
    engine::MenuItemImage* read = dialog->readItem();
    // The loop ended with plain Japanese, so asking for it again must keep the very same item. The
    // kanji layout on the next call is a different one and replaces it.
    dialog->setUIByLanguage(1, false);
    EXPECT_EQ(dialog->readItem(), read);
    dialog->setUIByLanguage(1, true);
    EXPECT_NE(dialog->readItem(), read);
}

} // namespace
