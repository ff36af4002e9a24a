/*
 * Plays GuideLayer through its life: a character and a speech bubble fade in, the text appears
 * page by page, and taps lead to the delegate. start() splits the text into pages and begins a
 * fade of nine frames; when that completes, the first page is laid out and its lines are revealed
 * 34 pixels a frame. A tap first completes the current page, and a tap on a complete page moves on
 * or, on the last one, calls the delegate. The guide stays up until finish() fades it out and
 * clears it. Many changes take effect on the next frame, so the number of steps between calls
 * matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "DialogTestSupport.h"
#include "LogCapture.h"
#include "engine/Layer.h"
#include "layer/guide/GuideLayer.h"
#include "sprite/TextLine.h"

namespace {

using layer::GuideLayer;

// Keeps the kinds in the order they were reported, so a test can tell a missing callback from a
// repeated one or one for the wrong start.
class RecordingDelegate : public layer::GuideLayerDelegate {
public:
    void guideLayerCallbackDidFinish(int kind) override { kinds.push_back(kind); }
    std::vector<int> kinds;
};

// A layer under the guide that counts the touches reaching it.
class CountingLayer : public engine::Layer {
public:
    bool init() override {
        if (!Layer::init()) {
            return false;
        }
        setTouchMode(TouchMode::OneByOne);
        // Priority 10 places this layer behind the guide in the touch order: while the guide has
        // the focus, the count must not move.
        setTouchPriority(10);
        setTouchEnabled(true);
        return true;
    }
    bool onTouchBegan(engine::Touch*) override {
        // Counts touches as they begin, so one tap adds exactly one.
        ++touches;
        return true;
    }
    int touches = 0;
};

class GuideLayerTest : public otogi::test::DialogFixture {
protected:
    engine::Ptr<GuideLayer> makeGuide() {
        engine::Ptr<GuideLayer> guide = GuideLayer::create();
        // EXPECT and not ASSERT, because the fatal GoogleTest macros return without a value and
        // cannot be used in a function that returns one.
        EXPECT_TRUE(guide);
        // Z-order 20 puts the guide above the counting layer, which is added at 1.
        scene->addChild(guide, 20, 21);
        guide->setDelegate(&delegate);
        return guide;
    }
    // Anywhere on the screen: the guide takes every touch.
    static void tapGuide() { tap(engine::Vec2(100, 100)); }
    // Frames until the fade-in is complete and the first page is laid out.
    static void fadeIn() { step(9); }

    // How many frames the reveal of one line takes at 34 pixels a frame.
    static int revealFrames(const sprite::TextLine& line) {
        // A partial step takes a whole frame: a width of 100 gives 100 / 34 = 2.9, so 3 frames. An
        // empty line has width 0 but still costs one frame, hence the lower bound.
        return std::max(1, int(std::ceil(line.getDispLineAllWidth() / 34.0f)));
    }

    RecordingDelegate delegate;
};

// The mark separates pages and does not end them, so n marks give n + 1 pages and a mark at either
// end adds an empty page. "a<p><p>b<p>" has three marks and gives four pages. Line breaks stay in
// the page text for the later layout. The function is static, so no scene is needed.
TEST(GuideLayerPages, TextIsSplitIntoPagesAtEveryP) {
    struct Case {
        const char* text;
        std::vector<std::string> pages;
    };
    const Case cases[] = {
        {"おはよう<p>いっしょに<br>よもう", {"おはよう", "いっしょに<br>よもう"}},
        {"ひとつ", {"ひとつ"}},
        {"", {""}},
        {"<p>", {"", ""}},
        {"a<p><p>b<p>", {"a", "", "b", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(GuideLayer::pageTextList(c.text), c.pages);
    }
    // Null and empty text differ: null gives no page at all, while "" gives one empty page.
    EXPECT_TRUE(GuideLayer::pageTextList(nullptr).empty());
}

TEST_F(GuideLayerTest, InitPlacesBubbleAndTapIconAndStaysHidden) {
    engine::Ptr<GuideLayer> guide = makeGuide();
    // The bubble's centre is (820 + 170, 292 + 113.5) = (990, 405.5) from the top, and 720 − 405.5
    // = 314.5. The icon's is (820 + 387, 292 + 81) = (1207, 373), which becomes 347.
    engine::Node* bubble = guide->getChildByTag(GuideLayer::kTagBubble);
    engine::Node* icon = guide->getChildByTag(GuideLayer::kTagTapIcon);
    ASSERT_NE(bubble, nullptr);
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(shows(bubble, "mc_fukidashi.png"));
    EXPECT_TRUE(shows(icon, "icon_page_tap1.png"));
    EXPECT_EQ(bubble->getZOrder(), 3);
    EXPECT_EQ(icon->getZOrder(), 4);
    // (820,292) + (0,0)-(340,227) and + (342,36)-(432,126), top-down.
    EXPECT_EQ(bubble->getPosition(), engine::Vec2(990, 314.5f));
    EXPECT_EQ(icon->getPosition(), engine::Vec2(1207, 347));

    EXPECT_FALSE(guide->isVisible());
    EXPECT_FALSE(guide->isTouchEnabled());
    EXPECT_EQ(guide->getTouchMode(), engine::Layer::TouchMode::OneByOne);
    EXPECT_TRUE(guide->textLines().empty());
    // Without start() the frames must not begin a fade.
    step(3);
    EXPECT_EQ(guide->getOpacity(), 0);
    EXPECT_FALSE(guide->isVisible());
}

TEST_F(GuideLayerTest, EachResolutionClassPlacesTheCharacterAndTheText) {
    struct Case {
        int resolution;
        engine::Vec2 bubble, head, body, accessory, firstLine, secondLine;
    };
    const Case cases[] = {
        {0, {348.5f, 151.5f}, {429, 106.5f}, {429, 70}, {429, 117.5f}, {278, 195}, {278, 181}},
        {1, {421.5f, 151.5f}, {502, 106.5f}, {502, 70}, {502, 117.5f}, {351, 195}, {351, 181}},
        {4, {749, 325}, {910, 235}, {910, 162}, {910, 257}, {608, 412}, {608, 384}},
        {6, {990, 314.5f}, {1171, 213}, {1171, 131}, {1171, 237.5f}, {831, 413}, {831, 381}},
    };
    // The second line sits one line height below the first, and since y runs upwards its value is
    // smaller: 14 less in classes 0 and 1, 28 in class 4 and 32 in class 6.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resolution);
        PlatformInterface1::setResolution(c.resolution);
        engine::Ptr<GuideLayer> guide = makeGuide();
        guide->start(0, "あ<br>い", 1, 1, 1);
        // The text lines do not exist until the fade-in has completed, so their positions cannot
        // be read straight after start().
        fadeIn();
        EXPECT_EQ(guide->getChildByTag(GuideLayer::kTagBubble)->getPosition(), c.bubble);
        EXPECT_EQ(guide->getChildByTag(GuideLayer::kTagHead)->getPosition(), c.head);
        EXPECT_EQ(guide->getChildByTag(GuideLayer::kTagBody)->getPosition(), c.body);
        EXPECT_EQ(guide->getChildByTag(GuideLayer::kTagAccessory)->getPosition(), c.accessory);
        ASSERT_EQ(guide->textLines().size(), 2u);
        EXPECT_EQ(guide->textLines()[0]->getPosition(), c.firstLine);
        EXPECT_EQ(guide->textLines()[1]->getPosition(), c.secondLine);
        // Takes the guide off the scene, which would otherwise hold on to it while the next class
        // is tested.
        guide->removeFromParent();
    }
}

TEST_F(GuideLayerTest, StartAssemblesTheCharacterFromItsParts) {
    struct Case {
        int face, cloth, accessory;
    };
    const Case cases[] = {{1, 1, 1}, {2, 3, 2}, {3, 2, 0}};
    engine::Ptr<GuideLayer> guide = makeGuide();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.face << " " << c.cloth << " " << c.accessory);
        guide->start(5, "こんにちは", c.face, c.cloth, c.accessory);
        // The parts are looked up again after every start(), because a start may replace the nodes
        // of the previous character.
        engine::Node* head = guide->getChildByTag(GuideLayer::kTagHead);
        engine::Node* body = guide->getChildByTag(GuideLayer::kTagBody);
        engine::Node* accessory = guide->getChildByTag(GuideLayer::kTagAccessory);
        ASSERT_NE(head, nullptr);
        ASSERT_NE(body, nullptr);
        char name[32];
        // Part numbers are padded to two digits: face 2 is mc_head_02.png and cloth 3 is
        // mc_03.png.
        std::snprintf(name, sizeof name, "mc_head_%02d.png", c.face);
        EXPECT_TRUE(shows(head, name));
        std::snprintf(name, sizeof name, "mc_%02d.png", c.cloth);
        EXPECT_TRUE(shows(body, name));
        EXPECT_EQ(head->getZOrder(), 0);
        EXPECT_EQ(body->getZOrder(), 1);
        // Head and body are placed whether or not there is an accessory.
        EXPECT_EQ(head->getPosition(), engine::Vec2(1171, 213));
        EXPECT_EQ(body->getPosition(), engine::Vec2(1171, 131));
        // Accessory 0 means none. This case follows one with an accessory, so the earlier sprite
        // has to be removed and not just left unchanged.
        if (c.accessory == 0) {
            EXPECT_EQ(accessory, nullptr);
        } else {
            ASSERT_NE(accessory, nullptr);
            std::snprintf(name, sizeof name, "mc_headparts_%02d.png", c.accessory);
            EXPECT_TRUE(shows(accessory, name));
            EXPECT_EQ(accessory->getZOrder(), 2);
        }
        // Exactly one of each part, whatever the earlier starts left.
        int parts = 0;
        // getChildByTag() returns a single node and would not reveal a leftover duplicate, so the
        // children are counted over the range of part tags, which must stay contiguous.
        for (const auto& child : guide->getChildren()) {
            parts += child->getTag() >= GuideLayer::kTagHead &&
                     child->getTag() <= GuideLayer::kTagAccessory;
        }
        EXPECT_EQ(parts, c.accessory == 0 ? 2 : 3);
        // Lets the fade-in finish, so the next start() meets a guide that is fully shown.
        step(12);
    }
}

TEST_F(GuideLayerTest, StartFadesInAndLaysOutTheFirstPageWhenTheFadeCompletes) {
    // Must exist before start(), which logs the text of each page as it splits it.
    otogi::test::LogCapture log;
    engine::Ptr<GuideLayer> guide = makeGuide();
    guide->start(3, "いちまいめ<p>にまいめ<br>つぎのぎょう", 1, 1, 2);
    EXPECT_TRUE(log.has("いちまいめ"));
    EXPECT_TRUE(log.has("にまいめ<br>つぎのぎょう"));
    EXPECT_EQ(guide->pages().size(), 2u);
    EXPECT_TRUE(guide->isVisible());
    EXPECT_TRUE(guide->isTouchEnabled());
    EXPECT_EQ(guide->getColor(), engine::Color3B::white());
    EXPECT_EQ(guide->getChildByTag(GuideLayer::kTagHead)->getOpacity(), 0);

    // Covers the first eight of the nine fade frames. The veil and the pictures follow separate
    // tables, since the veil ends at 204 and the pictures at 255.
    for (size_t frame = 0; frame + 1 < otogi::test::kFadeInPictures.size(); ++frame) {
        step();
        SCOPED_TRACE(frame + 1);
        EXPECT_EQ(guide->getOpacity(), otogi::test::kFadeInVeil[frame]);
        const int p = otogi::test::kFadeInPictures[frame];
        for (int tag : {GuideLayer::kTagBubble, GuideLayer::kTagHead, GuideLayer::kTagBody,
                        GuideLayer::kTagAccessory}) {
            EXPECT_EQ(guide->getChildByTag(tag)->getOpacity(), p) << tag;
        }
        EXPECT_TRUE(guide->textLines().empty());
    }
    // The ninth frame completes the fade, lays out the page and reveals its first step, all at
    // once.
    step();
    EXPECT_EQ(guide->getOpacity(), 204);
    ASSERT_EQ(guide->textLines().size(), 1u);
    const sprite::TextLine* line = guide->textLines()[0].get();
    // Text lines are tagged upwards from 6, so the second line of a page has tag 7. They are drawn
    // above the bubble and the icon, and appear at full opacity because they are revealed by
    // width, not faded.
    EXPECT_EQ(line->getTag(), 6);
    EXPECT_EQ(line->getZOrder(), 5);
    EXPECT_EQ(line->getOpacity(), 255);
    EXPECT_EQ(line->getFontSize(), 27);
    EXPECT_FALSE(line->isRubyMode());
    EXPECT_EQ(line->getText(), "いちまいめ");
    // The first frame of the page already reveals one step.
    EXPECT_FLOAT_EQ(guide->revealedWidth(), 34);
    EXPECT_TRUE(guide->isFacialAnimationRunning());
    EXPECT_FALSE(guide->isTapIconShown());
}

TEST_F(GuideLayerTest, LinesAreRevealedOneStepAFrameThenTheTapIconFadesIn) {
    engine::Ptr<GuideLayer> guide = makeGuide();
    // The doubled line break makes an empty middle line, which must take its turn in the reveal.
    guide->start(0, "あいうえおかきくけこ<br><br>さしすせそ", 2, 1, 0);
    step(8);
    step(); // lays out the page and reveals the first step
    ASSERT_EQ(guide->textLines().size(), 3u);
    int frames = 0;
    // Line widths depend on the font, so the length of the reveal is computed. Widths of 270, 0
    // and 135, for example, would take 8 + 1 + 4 = 13 frames.
    for (const auto& line : guide->textLines()) {
        frames += revealFrames(*line);
    }
    ASSERT_GT(frames, 4);
    EXPECT_EQ(guide->currentLine(), 0);

    // The layout frame already counted as the first. With 13 frames in total, 11 more reach the
    // twelfth, where the last line still lacks its final step, and one more frame completes the
    // page.
    step(frames - 2);
    EXPECT_FALSE(guide->isPageComplete());
    EXPECT_EQ(guide->currentLine(), 2);
    EXPECT_TRUE(guide->isFacialAnimationRunning());
    step();
    EXPECT_TRUE(guide->isPageComplete());
    EXPECT_TRUE(guide->isTapIconShown());
    EXPECT_FALSE(guide->isFacialAnimationRunning());
    engine::Node* icon = guide->getChildByTag(GuideLayer::kTagTapIcon);
    EXPECT_TRUE(icon->isVisible());
    // The icon becomes visible at opacity 0 in the frame that completes the page, and its own fade
    // starts on the following one.
    EXPECT_EQ(icon->getOpacity(), 0);
    // The mouth is shut again: the stored face, not the talking frames.
    EXPECT_TRUE(shows(guide->getChildByTag(GuideLayer::kTagHead), "mc_head_02.png"));
    EXPECT_EQ(guide->getChildByTag(GuideLayer::kTagHead)->getPosition(), engine::Vec2(1171, 213));

    for (int frame = 0; frame < 9; ++frame) {
        step();
        EXPECT_EQ(icon->getOpacity(), otogi::test::kFadeInPictures[size_t(frame)]) << frame;
    }
    // Nothing more is revealed and the page stays.
    step(30);
    // A complete page waits for a tap: time alone neither turns the page nor calls the delegate.
    EXPECT_EQ(guide->currentPage(), 0);
    EXPECT_TRUE(delegate.kinds.empty());
}

TEST_F(GuideLayerTest, TheMouthMovesWhileTheTextAppears) {
    engine::Ptr<GuideLayer> guide = makeGuide();
    // Long enough to take more than three mouth frames of 0.3 s.
    const std::string line = "あいうえおかきくけこ";
    guide->start(0, line + "<br>" + line + "<br>" + line + "<br>" + line + "<br>" + line, 3, 2, 1);
    fadeIn();
    // Looks the head up by tag on each use, so the check holds even if the node is replaced when
    // the animation starts or stops.
    auto head = [&] { return guide->getChildByTag(GuideLayer::kTagHead); };
    // The pictures the head shows frame by frame: the two talking frames, 0.3 s each.
    std::vector<int> shown;
    // Thirty-two frames hold a first run of up to 9, two full runs of 9 and the start of a fourth.
    // A 0 would mark a frame that shows neither talking picture.
    for (int frame = 0; frame < 32; ++frame) {
        step();
        shown.push_back(shows(head(), "mc_dialog_01.png")   ? 1
                        : shows(head(), "mc_dialog_02.png") ? 2
                                                            : 0);
    }
    ASSERT_EQ(shown[0], 1);
    std::vector<std::pair<int, int>> runs; // picture, frames
    for (int picture : shown) {
        if (runs.empty() || runs.back().first != picture) {
            runs.push_back({picture, 0});
        }
        ++runs.back().second;
    }
    ASSERT_GE(runs.size(), 4u);
    // Only the middle runs have a checked length. The first began during the fade-in's last frame,
    // before sampling, and the fourth may be cut off by the end of the loop.
    EXPECT_EQ(runs[1], std::make_pair(2, 9));
    EXPECT_EQ(runs[2], std::make_pair(1, 9));
    EXPECT_EQ(runs[3].first, 2);
    // The text must outlast the sampling, otherwise the animation would have stopped by itself and
    // the tap below would prove nothing.
    ASSERT_FALSE(guide->isPageComplete());

    // Stopped by showing the page whole: the third face comes back in its place.
    tapGuide();
    EXPECT_FALSE(guide->isFacialAnimationRunning());
    EXPECT_TRUE(shows(head(), "mc_head_03.png"));
    EXPECT_EQ(head()->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(head()->getOpacity(), 255);
    // Longer than two mouth pictures of nine frames, so an animation that was still running would
    // show itself.
    step(20);
    EXPECT_TRUE(shows(head(), "mc_head_03.png"));
}

TEST_F(GuideLayerTest, TheTapIconBlinksBetweenItsTwoPicturesEveryHalfSecond) {
    engine::Ptr<GuideLayer> guide = makeGuide();
    guide->start(0, "ね", 1, 1, 0);
    engine::Node* icon = guide->getChildByTag(GuideLayer::kTagTapIcon);
    std::vector<int> shown;
    // The blink runs from start() on, even while the guide is fading in and the icon is not shown
    // yet. It opens with the second picture, although the icon is created with the first.
    for (int frame = 0; frame < 48; ++frame) {
        step();
        shown.push_back(shows(icon, "icon_page_tap2.png")   ? 2
                        : shows(icon, "icon_page_tap1.png") ? 1
                                                            : 0);
    }
    EXPECT_EQ(shown[0], 2);
    std::vector<std::pair<int, int>> runs; // picture, frames
    for (int picture : shown) {
        if (runs.empty() || runs.back().first != picture) {
            runs.push_back({picture, 0});
        }
        ++runs.back().second;
    }
    ASSERT_GE(runs.size(), 3u);
    // Half a second at 30 frames a second is 15 frames.
    EXPECT_EQ(runs[1], std::make_pair(1, 15));
    EXPECT_EQ(runs[2].first, 2);

    // A new start begins the blink again from its first picture.
    guide->start(0, "ね", 1, 1, 0);
    step();
    EXPECT_TRUE(shows(icon, "icon_page_tap2.png"));
    // The new blink has to replace the old action. Two running side by side would both keep
    // changing the picture.
    EXPECT_EQ(icon->getNumberOfRunningActions(), 1u);
}

TEST_F(GuideLayerTest, ATapShowsTheRestOfThePageAndTheNextTapMovesOn) {
    engine::Ptr<GuideLayer> guide = makeGuide();
    guide->start(4, "いちまいめの ながい ぶんしょう<br>もういちぎょう<p>にまいめ<br>おわり", 1, 1,
                 0);
    fadeIn();
    step();
    ASSERT_FALSE(guide->isPageComplete());

    tapGuide();
    EXPECT_TRUE(guide->isPageComplete());
    EXPECT_TRUE(guide->isTapIconShown());
    EXPECT_EQ(guide->currentPage(), 0);
    // On a complete page the current line equals the number of lines, one past the last index, so
    // it must not be used as an index then.
    EXPECT_EQ(guide->currentLine(), 2);
    ASSERT_EQ(guide->textLines().size(), 2u);
    for (const auto& line : guide->textLines()) {
        EXPECT_TRUE(line->dispTextLine(line->getDispLineAllWidth()));
    }
    EXPECT_TRUE(delegate.kinds.empty());

    tapGuide();
    EXPECT_EQ(guide->currentPage(), 1);
    EXPECT_FALSE(guide->isPageComplete());
    // The tap changes the page number at once, but the new lines are laid out on the next frame.
    step();
    ASSERT_EQ(guide->textLines().size(), 2u);
    EXPECT_EQ(guide->textLines()[0]->getText(), "にまいめ");
    EXPECT_EQ(guide->textLines()[1]->getText(), "おわり");
    EXPECT_EQ(guide->textLines()[1]->getTag(), 7);
    // The old page's lines are gone from the layer.
    int lines = 0;
    // Both pages have two lines, so the size of textLines() cannot show whether the old ones left
    // the layer. Counting the children from the first text tag upwards does.
    for (const auto& child : guide->getChildren()) {
        lines += child->getTag() >= GuideLayer::kTagFirstTextLine;
    }
    EXPECT_EQ(lines, 2);
    EXPECT_TRUE(guide->isFacialAnimationRunning());
    EXPECT_TRUE(delegate.kinds.empty());
}

TEST_F(GuideLayerTest, TheDelegateHearsOnlyTheTapOnTheCompletedLastPage) {
    engine::Ptr<GuideLayer> guide = makeGuide();
    // Empty pages count: three pages, the middle one without text.
    guide->start(17, "はじめ<p><p>おしまい", 1, 1, 1);
    EXPECT_EQ(guide->pages().size(), 3u);

    // A tap while still fading in shows the first page whole.
    step(2);
    // Completing a page during the fade-in lays it out early. The ten frames that follow pass the
    // point where the fade completes, which must not lay it out a second time.
    tapGuide();
    EXPECT_TRUE(guide->isPageComplete());
    ASSERT_EQ(guide->textLines().size(), 1u);
    EXPECT_EQ(guide->textLines()[0]->getText(), "はじめ");
    step(10);
    EXPECT_EQ(guide->textLines().size(), 1u); // not laid out again

    tapGuide(); // to the empty page
    // The empty page holds one empty line, so a single frame completes it and the next tap moves
    // on without having to reveal anything.
    step();
    EXPECT_EQ(guide->currentPage(), 1);
    EXPECT_TRUE(guide->isPageComplete()); // nothing to reveal
    tapGuide();                           // to the last page
    step();
    EXPECT_EQ(guide->currentPage(), 2);
    tapGuide(); // shows it whole
    EXPECT_TRUE(delegate.kinds.empty());
    // The fifth tap in all, and the first to land on a last page that was already complete.
    tapGuide();
    EXPECT_EQ(delegate.kinds, (std::vector<int>{17}));
    // The layer stays as it was until its owner finishes it.
    EXPECT_TRUE(guide->isShowing());
    EXPECT_EQ(guide->currentPage(), 2);
}

TEST_F(GuideLayerTest, TheGuideTakesEveryTouchWhileItHasTheFocus) {
    engine::Ptr<CountingLayer> below = engine::makeInitialized<CountingLayer>();
    scene->addChild(below, 1);
    engine::Ptr<GuideLayer> guide = makeGuide();
    otogi::test::LogCapture log;

    tapGuide();
    EXPECT_EQ(below->touches, 1); // hidden and without focus: nothing taken

    guide->start(1, "ね", 1, 1, 0);
    fadeIn();
    tapGuide();
    // A tap near the corner, far from the bubble, is taken as well, so the guide does not test
    // where it was touched.
    tap(engine::Vec2(1270, 10));
    EXPECT_EQ(below->touches, 1);
    EXPECT_EQ(log.startingWith("GuideLayer::ccTouchBegan").size(), 2u);

    // The guide is still shown here: focus, not visibility, decides whether touches pass through
    // to the layer below.
    guide->setFocus(false);
    tapGuide();
    EXPECT_EQ(below->touches, 2);
    guide->setFocus(true);
    tapGuide();
    EXPECT_EQ(below->touches, 2);
}

TEST_F(GuideLayerTest, FinishFadesOutAndClearsThePage) {
    engine::Ptr<GuideLayer> guide = makeGuide();
    guide->start(2, "さようなら<br>またね", 1, 2, 1);
    fadeIn();
    step(3);
    guide->finish();
    EXPECT_FALSE(guide->isShowing());
    EXPECT_FALSE(guide->isTouchEnabled());
    // The page is still being revealed, so a tap that got through would complete it.
    tapGuide();
    EXPECT_FALSE(guide->isPageComplete()); // the tap no longer reaches it

    // Four frames and then five make up the nine of the fade-out. The page stays until opacity is
    // 0, and one frame later the guide is hidden, its lines dropped and its animations stopped.
    step(4);
    EXPECT_TRUE(guide->isVisible());
    EXPECT_EQ(guide->textLines().size(), 2u);
    step(5);
    EXPECT_EQ(guide->getOpacity(), 0);
    step();
    EXPECT_FALSE(guide->isVisible());
    EXPECT_TRUE(guide->textLines().empty());
    EXPECT_FALSE(guide->isFacialAnimationRunning());
    EXPECT_EQ(guide->getChildByTag(GuideLayer::kTagTapIcon)->getNumberOfRunningActions(), 0u);
    EXPECT_FALSE(guide->getChildByTag(GuideLayer::kTagHead)->isVisible());
    EXPECT_EQ(guide->getChildByTag(GuideLayer::kTagFirstTextLine), nullptr);

    // It can be shown again afterwards.
    guide->start(9, "もういちど", 1, 1, 0);
    // The clean-up leaves the fade at zero, so the second showing needs the full nine frames again
    // before its text exists.
    fadeIn();
    ASSERT_EQ(guide->textLines().size(), 1u);
    EXPECT_EQ(guide->textLines()[0]->getText(), "もういちど");
    EXPECT_TRUE(guide->isVisible());
}

TEST_F(GuideLayerTest, AFinishBeforeTheFadeInBeganStillPutsTheLayerAway) {
    engine::Ptr<GuideLayer> guide = makeGuide();
    guide->start(2, "すぐに おわり", 1, 1, 1);
    // The fade time is still 0 here. A hide that waited for the time to run down to 0 would have
    // nothing to run down, so the next frame must put the layer away regardless.
    guide->finish(); // nothing has faded in yet
    step();
    EXPECT_FALSE(guide->isVisible());
    EXPECT_FALSE(guide->getChildByTag(GuideLayer::kTagHead)->isVisible());
    EXPECT_EQ(guide->getChildByTag(GuideLayer::kTagTapIcon)->getNumberOfRunningActions(), 0u);
    // More than a full fade-in, to show that the cancelled start does not lay out its page later.
    step(12);
    EXPECT_FALSE(guide->isVisible());
    EXPECT_TRUE(guide->textLines().empty());
}

TEST_F(GuideLayerTest, TheTapIconIsHiddenWhenItsPageIsLeftBeforeItFadedIn) {
    engine::Ptr<GuideLayer> guide = makeGuide();
    guide->start(1, "いちまいめ<p>にまいめ", 1, 1, 0);
    fadeIn();
    engine::Node* icon = guide->getChildByTag(GuideLayer::kTagTapIcon);
    tapGuide(); // the first page whole: the icon is shown, not faded in yet
    ASSERT_TRUE(icon->isVisible());
    ASSERT_EQ(guide->tapFadeTime(), 0);
    // No frame passes between the two taps, so the icon's fade time is still 0 when the page is
    // left. The next frame must hide it although there is no fade to undo.
    tapGuide(); // on to the second page within the same frame
    step();
    // Needed for the next check: if one step completed the second page, the icon would rightly be
    // visible.
    EXPECT_FALSE(guide->isPageComplete());
    EXPECT_FALSE(icon->isVisible());
}

TEST_F(GuideLayerTest, ASecondStartReplacesTextAndCharacterAtOnce) {
    engine::Ptr<GuideLayer> guide = makeGuide();
    guide->start(1, "まえの はなし<p>つづき", 1, 1, 1);
    fadeIn();
    tapGuide();
    tapGuide();
    ASSERT_EQ(guide->currentPage(), 1);

    // The second start comes on page 1 of a guide that is fully shown. Kind, page number, lines
    // and character parts are replaced within the call, before any frame runs.
    guide->start(2, "あたらしい はなし", 2, 3, 0);
    EXPECT_EQ(guide->kind(), 2);
    EXPECT_EQ(guide->currentPage(), 0);
    EXPECT_EQ(guide->pages().size(), 1u);
    EXPECT_TRUE(guide->textLines().empty());
    EXPECT_FALSE(guide->isPageComplete());
    EXPECT_EQ(guide->getChildByTag(GuideLayer::kTagAccessory), nullptr);
    EXPECT_TRUE(shows(guide->getChildByTag(GuideLayer::kTagBody), "mc_03.png"));
    // One frame is enough for the layout, because the fade is already complete and does not start
    // over.
    step();
    ASSERT_EQ(guide->textLines().size(), 1u);
    EXPECT_EQ(guide->textLines()[0]->getText(), "あたらしい はなし");
    // Already at full strength: the new parts do not fade in again.
    EXPECT_EQ(guide->getChildByTag(GuideLayer::kTagHead)->getOpacity(), 255);

    // The first tap completes the only page and the second reports it. Kind 1 is not reported,
    // since its text was replaced before its last page was tapped through.
    tapGuide();
    tapGuide();
    EXPECT_EQ(delegate.kinds, (std::vector<int>{2}));
}

} // namespace
