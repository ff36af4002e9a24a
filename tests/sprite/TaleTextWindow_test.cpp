/*
 * Drives a story text window frame by frame inside AppFixture's scene and checks its layout,
 * reveal, tap icon and text splitting. The usual path is to fix language and kanji setting, create
 * the window, give it a type and show it, hand it a block with setTextData, call dispTextStart and
 * step the director. The mode then moves from empty to text set, to revealing, to all shown;
 * hiding the window brings it back to empty. Language, resolution class and settings live outside
 * the window, so they must be in place before the call that reads them. The tests at the end cover
 * English word wrapping, mostly through static helpers that need no window.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "AppFixture.h"
#include "LogCapture.h"
#include "engine/Application.h"
#include "engine/Director.h"
#include "engine/Label.h"
#include "engine/Settings.h"
#include "engine/TextureCache.h"
#include "general/Language.h"
#include "platform/PlatformInterface1.h"
#include "sprite/TaleTextWindow.h"

using engine::LanguageType;
using engine::Ptr;
using engine::Vec2;
using sprite::TaleTextWindow;
using sprite::TextLine;

namespace {

// Kanji and Kana both run in Japanese and differ only in the kanji setting; English also turns
// that setting off.
enum class Text { Kanji, Kana, English };

// Holds one window at a time and puts back the language and resolution class that the tests
// change, so that one test's choice does not leak into the next.
class TaleTextWindowTest : public otogi::test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        savedLanguage_ = engine::Application::getCurrentLanguage();
        // Class 6 is the baseline: the 13.5-point reveal step and the positions expected in most
        // tests hold for this class.
        PlatformInterface1::setResolution(6);
    }
    void TearDown() override {
        // Drops the fixture's reference before the base class takes its environment down.
        window.reset();
        // WindowTypesOfTheOtherClasses leaves another class behind, so the baseline is set again
        // here.
        PlatformInterface1::setResolution(6);
        engine::Application::setCurrentLanguage(savedLanguage_);
        AppFixture::TearDown();
    }

    // Call this before TaleTextWindow::create(): a window reads its mode once and does not follow
    // later changes.
    static void setTextMode(Text mode) {
        engine::Application::setCurrentLanguage(mode == Text::English ? LanguageType::English
                                                                      : LanguageType::Japanese);
        engine::Settings::instance().setBool(general::kKanjiModeKey, mode == Text::Kanji);
        engine::Settings::instance().flush();
    }

    // A window of the page's kind, in the running scene, shown with a window type.
    void open(Text mode, int type = 0) {
        // The order matters: the mode is read at creation, and the type is set before the window
        // is shown. ASSERT_TRUE needs a function returning void, which is why open() hands its
        // result over in the window member.
        setTextMode(mode);
        window = TaleTextWindow::create();
        ASSERT_TRUE(window);
        scene->addChild(window);
        window->setWindowType(type);
        window->setDispWindow(true);
    }

    // Advances the director by whole frames; the reveal and the icon animation progress only
    // through this, so a test knows exactly which frame it is looking at.
    static void step(int frames = 1) { engine::Director::instance().step(frames); }

    // Indexes all lines of the block, including those beyond the window's capacity; at() throws on
    // a bad index. The raw pointer is good only while something still holds the line, and the next
    // setTextData replaces the lines.
    TextLine* lineAt(size_t i) const { return window->getTextLines().at(i).get(); }
    // False in two cases: the line was not added to the window, or it was added but is still
    // hidden. Tests that care about the difference look at the parent or the tag directly.
    bool lineShown(int i) const {
        engine::Node* n = window->getChildByTag(i + TaleTextWindow::kFirstLineTag);
        return n && n->isVisible();
    }
    // Whether the icon shows next-page picture n.
    static bool showsTap(const engine::Sprite* icon, int n) {
        engine::Ptr<engine::SpriteFrame> frame =
            engine::Director::instance().getTextureCache().spriteFrameForFile(
                "icon_page_tap" + std::to_string(n) + ".png");
        return frame && icon->isFrameDisplayed(frame.get());
    }

    // Frames the reveal spends on a line: it grows by 6 points scaled for the class (13.5)
    // each frame until the line's whole width is out.
    static int framesFor(const TextLine& line) {
        // Rounded up because a partial step still costs a frame: a width of 100 gives 7.4 steps,
        // so 8 frames, while 27 gives exactly 2. A line without width would give 0 but is counted
        // as one frame.
        return std::max(1, int(std::ceil(line.getDispLineAllWidth() / 13.5f)));
    }

    // Assigning a new window here does not take the old one out of the scene, so tests that call
    // open() in a loop remove the window from its parent first.
    Ptr<TaleTextWindow> window;

private:
    LanguageType savedLanguage_ = LanguageType::English;
};

// Creates the window directly because open() would already show it. The icon is a child from the
// start, on top at z order 2, but has no texture until it is first switched on.
TEST_F(TaleTextWindowTest, StartsHiddenAndEmpty) {
    setTextMode(Text::Kanji);
    window = TaleTextWindow::create();
    ASSERT_TRUE(window);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->getNowSettingWindowType(), 0);
    EXPECT_EQ(window->getDispTextMode(), TaleTextWindow::kModeEmpty);
    EXPECT_FALSE(window->getAutoPlayFlg());
    engine::Sprite* icon = window->getTapIcon();
    ASSERT_TRUE(icon);
    EXPECT_EQ(window->getChildByTag(TaleTextWindow::kTapIconTag), icon);
    EXPECT_EQ(icon->getZOrder(), 2);
    EXPECT_EQ(icon->getAnchorPoint(), Vec2(0, 1));
    EXPECT_FALSE(icon->isVisible());
    EXPECT_EQ(icon->getTexture(), nullptr);
}

// Kanji mode takes both conditions at once, and it costs a line: readings above the text leave
// room for three lines instead of four. The mode is also handed down to the text lines as their
// ruby mode.
TEST_F(TaleTextWindowTest, KanjiModeNeedsJapaneseAndTheSetting) {
    const struct {
        LanguageType language;
        bool setting;
        bool kanji;
        int capacity;
    } cases[] = {
        {LanguageType::Japanese, true, true, 3},
        {LanguageType::Japanese, false, false, 4},
        {LanguageType::English, true, false, 4},
    };
    for (const auto& c : cases) {
        engine::Application::setCurrentLanguage(c.language);
        engine::Settings::instance().setBool(general::kKanjiModeKey, c.setting);
        Ptr<TaleTextWindow> w = TaleTextWindow::create();
        EXPECT_EQ(w->isKanjiMode(), c.kanji);
        EXPECT_EQ(w->getLineCapacity(), c.capacity);
        w->setTextData("あいう");
        ASSERT_EQ(w->getTextLines().size(), 1u);
        EXPECT_EQ(w->getTextLines()[0]->isRubyMode(), c.kanji);
        // Read once: a later change of the setting waits for the next window.
        engine::Settings::instance().setBool(general::kKanjiModeKey, !c.setting);
        EXPECT_EQ(w->isKanjiMode(), c.kanji);
    }
}

// Types 7 and -1 are laid out like type 0, yet getNowSettingWindowType still returns the number
// that was passed in. The icon keeps 61 points from the right and bottom edges of the area: for
// 1072 by 180 that is 536 - 61 = 475 and -90 + 61 = -29, and for a height of 676 it is -338 + 61 =
// -277.
TEST_F(TaleTextWindowTest, WindowTypesAndPositionsForClassSix) {
    const struct {
        int type;
        Vec2 centre;
        engine::Size area;
        const char* picture;
        int kanjiCapacity, kanaCapacity;
        Vec2 tapIcon;
    } cases[] = {
        {0, {640, 103}, {1072, 180}, "story_base_3.png", 3, 4, {475, -29}},
        {1, {640, 371}, {1072, 180}, "story_base_3.png", 3, 4, {475, -29}},
        {2, {640, 619}, {1072, 180}, "story_base_3.png", 3, 4, {475, -29}},
        {3, {640, 360}, {1072, 676}, "story_base_8.png", 10, 14, {475, -277}},
        {7, {640, 103}, {1072, 180}, "story_base_3.png", 3, 4, {475, -29}},
        {-1, {640, 103}, {1072, 180}, "story_base_3.png", 3, 4, {475, -29}},
    };
    for (Text mode : {Text::Kanji, Text::Kana}) {
        open(mode, 3); // start elsewhere, so that every row is a change
        for (const auto& c : cases) {
            window->setWindowType(c.type);
            EXPECT_EQ(window->getNowSettingWindowType(), c.type);
            EXPECT_EQ(window->getPosition(), c.centre) << c.type;
            EXPECT_EQ(window->getTextAreaSize(), c.area) << c.type;
            EXPECT_EQ(window->getLineCapacity(),
                      mode == Text::Kanji ? c.kanjiCapacity : c.kanaCapacity)
                << c.type;
            EXPECT_EQ(window->getTapIcon()->getPosition(), c.tapIcon) << c.type;
            EXPECT_EQ(window->getTapWaitIconOffsetPos(c.type), c.tapIcon) << c.type;

            // Counts the children by tag because getChildByTag yields a single node and would not
            // reveal a second background left over from the previous type.
            int backgrounds = 0;
            for (const auto& child : window->getChildren()) {
                backgrounds += child->getTag() == TaleTextWindow::kBackgroundTag ? 1 : 0;
            }
            EXPECT_EQ(backgrounds, 1) << c.type;
            auto* bg =
                static_cast<engine::Sprite*>(window->getChildByTag(TaleTextWindow::kBackgroundTag));
            ASSERT_TRUE(bg) << c.type;
            EXPECT_EQ(bg->getZOrder(), 0);
            EXPECT_EQ(bg->getPosition(), Vec2(0, 0));
            EXPECT_TRUE(bg->isFrameDisplayed(
                engine::Director::instance().getTextureCache().spriteFrameForFile(c.picture).get()))
                << c.type;
        }
        // The next open() overwrites the member, so the old window has to leave the scene here.
        window->removeFromParent();
    }
}

// The same edge rule holds with other distances: 27 points for classes 0 and 1 (238 - 27 = 211,
// -40 + 27 = -13) and 54 for class 4 (476 - 54 = 422, -80 + 54 = -26).
TEST_F(TaleTextWindowTest, WindowTypesOfTheOtherClasses) {
    const struct {
        int resolution;
        int type;
        Vec2 centre;
        engine::Size area;
        Vec2 tapIcon;
    } cases[] = {
        {0, 0, {240, 45}, {476, 80}, {211, -13}},   {0, 3, {240, 160}, {476, 300}, {211, -123}},
        {1, 1, {284, 169}, {476, 80}, {211, -13}},  {1, 3, {284, 165}, {476, 300}, {211, -123}},
        {4, 2, {510, 668}, {952, 160}, {422, -26}}, {4, 3, {510, 384}, {952, 708}, {422, -300}},
    };
    open(Text::Kana);
    for (const auto& c : cases) {
        // Must come before setWindowType, which works out the layout for the class in force at
        // that moment. The first row repeats the type open() has set, so the layout has to be
        // redone even when the type number stays the same.
        PlatformInterface1::setResolution(c.resolution);
        window->setWindowType(c.type);
        EXPECT_EQ(window->getPosition(), c.centre) << c.resolution << "/" << c.type;
        EXPECT_EQ(window->getTextAreaSize(), c.area) << c.resolution << "/" << c.type;
        EXPECT_EQ(window->getTapIcon()->getPosition(), c.tapIcon) << c.resolution << "/" << c.type;
    }
}

// Positions count from the window's centre, so -536 is the left edge and 90 or 338 the top edge of
// the area. Line pitch depends on mode and type: 54 points for kanji in the band and 60 in the
// tall window, 41 and 47 for kana.
TEST_F(TaleTextWindowTest, LinesArePlacedByModeAndType) {
    const struct {
        Text mode;
        int type;
        float x;
        float y[3];
    } cases[] = {
        {Text::Kanji, 0, -536 + 84, {90 - 9, 90 - 63, 90 - 117}},
        {Text::Kanji, 3, -536 + 84, {338 - 9, 338 - 69, 338 - 129}},
        {Text::Kana, 1, -536 + 60, {90 - 13, 90 - 54, 90 - 95}},
        {Text::Kana, 3, -536 + 60, {338 - 13, 338 - 60, 338 - 107}},
    };
    for (const auto& c : cases) {
        open(c.mode, c.type);
        EXPECT_EQ(window->getTextLineOffsetPosX(), c.x);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(window->getTextLinePosY(i), c.y[i]) << i;
        }
        window->setTextData("いち<br>に<br>さん");
        window->dispTextStart();
        for (int i = 0; i < 3; ++i) {
            // The number 3 is written out to pin the tag of the first line. Z order 1 puts the
            // lines between the background at 0 and the tap icon at 2.
            engine::Node* n = window->getChildByTag(i + 3);
            ASSERT_EQ(n, lineAt(i));
            EXPECT_EQ(n->getZOrder(), 1);
            EXPECT_FALSE(n->isVisible()); // until the reveal reaches it
            EXPECT_EQ(n->getPosition(), Vec2(c.x, c.y[i]));
        }
        window->removeFromParent();
    }
}

TEST_F(TaleTextWindowTest, RevealTakesExactFramesLineAfterLine) {
    const struct {
        Text mode;
        std::string text;
    } cases[] = {
        {Text::Kana, "むかしむかし<br>あるところに<br>おじいさんと"},
        // The last reading reaches beyond its line's text: the line waits for it.
        {Text::Kanji, "<RUBY:2:むかし>昔<br>ある<RUBY:1:ところ>所に"},
    };
    for (const auto& c : cases) {
        open(c.mode);
        window->setTextData(c.text);
        EXPECT_EQ(window->getDispTextMode(), TaleTextWindow::kModeTextSet);
        window->dispTextStart();
        EXPECT_EQ(window->getDispTextMode(), TaleTextWindow::kModeRevealing);
        const int lines = int(window->getTextLines().size());
        int frame = 0;
        for (int i = 0; i < lines; ++i) {
            const int frames = framesFor(*lineAt(i));
            for (int f = 1; f <= frames; ++f) {
                step();
                ++frame;
                EXPECT_TRUE(lineShown(i)) << c.text << " frame " << frame;
                // The count rises on the very frame that finishes the line, not on the one that
                // begins the next.
                EXPECT_EQ(window->getCompletedLineCount(), f == frames ? i + 1 : i)
                    << c.text << " frame " << frame;
                if (i + 1 < lines) {
                    EXPECT_FALSE(lineShown(i + 1)) << c.text << " frame " << frame;
                }
                // The last frame is left out because it completes the line, so the running width
                // is no longer a plain multiple of the step.
                if (f < frames) {
                    EXPECT_EQ(window->getRevealWidth(), 13.5f * f);
                }
                // The mode change and the tap icon must arrive together with the last step of the
                // last line, with no idle frame in between.
                const bool done = i + 1 == lines && f == frames;
                EXPECT_EQ(window->getDispTextMode(),
                          done ? TaleTextWindow::kModeAllShown : TaleTextWindow::kModeRevealing)
                    << c.text << " frame " << frame;
                EXPECT_EQ(window->getTapIcon()->isVisible(), done) << c.text << " frame " << frame;
            }
        }
        // Nothing moves after the end.
        step(5);
        EXPECT_EQ(window->getCompletedLineCount(), lines);
        EXPECT_EQ(window->getDispTextMode(), TaleTextWindow::kModeAllShown);
        window->removeFromParent();
    }
}

// While a line is partly out, it shows a single sprite cut to the revealed width; after one frame
// that is one step, 13.5 points.
TEST_F(TaleTextWindowTest, FirstFrameShowsTheFirstStepOfTheFirstLine) {
    open(Text::Kana);
    window->setTextData("むかしむかし");
    window->dispTextStart();
    step();
    ASSERT_EQ(lineAt(0)->getChildrenCount(), 1u);
    auto* first = static_cast<engine::Sprite*>(lineAt(0)->getChildren()[0].get());
    EXPECT_EQ(first->getContentSize().width, 13.5f);
}

// The block has four lines but the kanji band holds three, so showing everything still has to
// respect the capacity. Line tags start at 3, which makes 6 the tag the fourth line would have
// had.
TEST_F(TaleTextWindowTest, TapDuringTheRevealShowsEveryLine) {
    open(Text::Kanji);
    window->setTextData("むかしむかし<br>ある<RUBY:1:ところ>所に<br>おじいさんと<br>おばあさん");
    window->dispTextStart();
    step(3);
    window->dispTextAll();
    EXPECT_EQ(window->getDispTextMode(), TaleTextWindow::kModeAllShown);
    EXPECT_TRUE(window->getTapIcon()->isVisible());
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(lineShown(i)) << i;
        // Whole: the line answers "complete" for the width it already shows.
        const TextLine& l = *lineAt(i);
        EXPECT_EQ(l.getChildrenCount(), l.getTextLabels().size() + l.getRubyLabels().size());
    }
    EXPECT_EQ(window->getChildByTag(6), nullptr); // beyond the kanji band's three lines
    EXPECT_EQ(window->getCompletedLineCount(), 3);
    // Further frames must not move anything: the reveal's scheduled step is gone once all is
    // shown.
    step(10);
    EXPECT_EQ(window->getDispTextMode(), TaleTextWindow::kModeAllShown);
    EXPECT_FALSE(window->isScheduled("dispTextControl"));
}

// dispTextAll is called straight from the text-set state, without dispTextStart, so it has to add
// and position the lines itself.
TEST_F(TaleTextWindowTest, ShowingAllBeforeTheRevealStartedPlacesTheLines) {
    open(Text::Kana);
    window->setTextData("いち<br>に");
    window->dispTextAll();
    EXPECT_EQ(window->getDispTextMode(), TaleTextWindow::kModeAllShown);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(lineShown(i));
        EXPECT_EQ(lineAt(i)->getPosition(),
                  Vec2(window->getTextLineOffsetPosX(), window->getTextLinePosY(i)));
    }
    // Starting now does nothing: the text is no longer waiting to start.
    window->dispTextStart();
    EXPECT_EQ(window->getDispTextMode(), TaleTextWindow::kModeAllShown);
}

// dispTextStart acts only in the text-set state. On an empty window it schedules nothing, and
// during a reveal it must not reset the width: after four frames that is still 4 * 13.5 = 54.
TEST_F(TaleTextWindowTest, RevealStartsOnlyFromSetText) {
    open(Text::Kana);
    window->dispTextStart();
    EXPECT_EQ(window->getDispTextMode(), TaleTextWindow::kModeEmpty);
    EXPECT_FALSE(window->isScheduled("dispTextControl"));
    window->setTextData("むかしむかし<br>あるところに");
    window->dispTextStart();
    step(4);
    window->dispTextStart(); // already revealing: no restart
    EXPECT_EQ(window->getRevealWidth(), 4 * 13.5f);
}

TEST_F(TaleTextWindowTest, TapIconBlinksOnlyWhenAllIsShownOutsideAutoPlay) {
    open(Text::Kana);
    engine::Sprite* icon = window->getTapIcon();
    window->setTextData("あ");
    window->dispTextStart();
    EXPECT_FALSE(icon->isVisible());
    step(framesFor(*lineAt(0)));
    ASSERT_TRUE(icon->isVisible());
    // Two pictures, half a second (15 frames) each, over and over.
    EXPECT_TRUE(showsTap(icon, 1));
    // The first picture appears on the frame that ends the reveal. Fourteen frames later it is
    // still there, the fifteenth switches to the second picture, and fifteen more bring the first
    // one back.
    step(14);
    EXPECT_TRUE(showsTap(icon, 1));
    step(1);
    EXPECT_TRUE(showsTap(icon, 2));
    step(15);
    EXPECT_TRUE(showsTap(icon, 1));
    EXPECT_EQ(icon->getPosition(), Vec2(475, -29));

    // Off: hidden, and its first (empty) picture back.
    window->setDispTapIcon(false);
    EXPECT_FALSE(icon->isVisible());
    EXPECT_EQ(icon->getTexture(), nullptr);
    EXPECT_EQ(icon->getNumberOfRunningActions(), 0u);
    // Switching off twice must be harmless, and switching on twice must not stack a second
    // animation.
    window->setDispTapIcon(false);
    window->setDispTapIcon(true);
    window->setDispTapIcon(true); // already on: still one animation
    EXPECT_EQ(icon->getNumberOfRunningActions(), 1u);
    step(1);
    EXPECT_TRUE(showsTap(icon, 1));

    // A window shown while everything is out brings the icon back.
    setTextMode(Text::Kana);
    Ptr<TaleTextWindow> hidden = TaleTextWindow::create();
    scene->addChild(hidden);
    hidden->setWindowType(0);
    hidden->setTextData("あ");
    hidden->dispTextAll();
    // The icon is switched off by hand after the text is out, so that only setDispWindow(true) can
    // be what makes it visible again.
    hidden->setDispTapIcon(false);
    hidden->setDispWindow(true);
    EXPECT_TRUE(hidden->getTapIcon()->isVisible());
}

// Checks each way the icon could come on under auto play: the reveal running out, dispTextAll, and
// showing a window whose text is already complete.
TEST_F(TaleTextWindowTest, AutoPlayNeverShowsTheTapIcon) {
    open(Text::Kana);
    window->setAutoPlayFlg(true);
    window->setTextData("あ<br>い");
    window->dispTextStart();
    step(30);
    EXPECT_EQ(window->getDispTextMode(), TaleTextWindow::kModeAllShown);
    EXPECT_FALSE(window->getTapIcon()->isVisible());
    window->dispTextAll();
    EXPECT_FALSE(window->getTapIcon()->isVisible());

    setTextMode(Text::Kana);
    Ptr<TaleTextWindow> hidden = TaleTextWindow::create();
    scene->addChild(hidden);
    hidden->setAutoPlayFlg(true);
    // Filled while still hidden, so the later setDispWindow(true) meets a finished block.
    hidden->setTextData("あ");
    hidden->dispTextAll();
    hidden->setDispWindow(true);
    EXPECT_FALSE(hidden->getTapIcon()->isVisible());
}

// Lines beyond the capacity are still created and kept in getTextLines, but they do not become
// children of the window and take no time in the reveal.
TEST_F(TaleTextWindowTest, OnlyTheLinesThatFitAreShown) {
    const struct {
        Text mode;
        int type;
        int lines;
        int capacity;
    } cases[] = {
        {Text::Kanji, 0, 5, 3},
        {Text::Kana, 2, 6, 4},
        {Text::Kanji, 3, 12, 10},
        {Text::Kana, 3, 16, 14},
    };
    for (const auto& c : cases) {
        open(c.mode, c.type);
        std::string block;
        for (int i = 0; i < c.lines; ++i) {
            block += (i ? "<br>" : "") + std::string("あい");
        }
        window->setTextData(block);
        ASSERT_EQ(int(window->getTextLines().size()), c.lines);
        window->dispTextStart();
        int frames = 0;
        // Sums only the lines that fit; one frame short of this total the window must still be
        // revealing, and the next frame must end it.
        for (int i = 0; i < c.capacity; ++i) {
            frames += framesFor(*lineAt(i));
        }
        step(frames - 1);
        EXPECT_EQ(window->getDispTextMode(), TaleTextWindow::kModeRevealing);
        step(1);
        EXPECT_EQ(window->getDispTextMode(), TaleTextWindow::kModeAllShown);
        EXPECT_EQ(window->getCompletedLineCount(), c.capacity);
        EXPECT_TRUE(lineShown(c.capacity - 1));
        for (int i = c.capacity; i < c.lines; ++i) {
            EXPECT_EQ(lineAt(i)->getParent(), nullptr) << i;
        }
        // Asking for everything once more must not bring in the surplus lines either.
        window->dispTextAll();
        EXPECT_EQ(lineAt(c.capacity)->getParent(), nullptr);
        window->removeFromParent();
    }
}

// A colour lasts until the next colour tag, across line breaks: the second line keeps the red of
// the first, and the fourth the blue of the third. The tag takes hexadecimal with 0x as well as
// decimal, so 255 means 0x0000ff. A new block starts from white again.
TEST_F(TaleTextWindowTest, ColourCarriesAcrossLinesButNotBlocks) {
    open(Text::Kana);
    window->setTextData("<COLOR:0xFF0000>あか<br>つづき<br><COLOR:255>あお<br>まだ");
    ASSERT_EQ(window->getTextLines().size(), 4u);
    const uint32_t expected[] = {0xff0000, 0xff0000, 0x0000ff, 0x0000ff};
    for (size_t i = 0; i < 4; ++i) {
        // Takes the last run, since that is the colour the following line inherits.
        const engine::Label& run = *lineAt(i)->getTextLabels().back();
        engine::Color3B c = run.getColor();
        // Packs the three channels into one number to compare with the hex constants, for example
        // r = 255 and g = b = 0 into 0xff0000.
        EXPECT_EQ(uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b, expected[i]) << i;
        EXPECT_EQ(uint32_t(lineAt(i)->getLastTextHexColor()), expected[i]) << i;
    }
    window->setTextData("しろ");
    EXPECT_EQ(lineAt(0)->getTextLabels()[0]->getColor(), engine::Color3B::white());
}

// A break at the start or a doubled one yields an empty line, but a break at the very end adds
// none. An empty block has no lines at all rather than one empty line.
TEST_F(TaleTextWindowTest, JapaneseBlocksSplitAtBreaks) {
    const struct {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"いち<br>に", {"いち", "に"}},
        {"いち<br>に<br>", {"いち", "に"}},
        {"<br>いち", {"", "いち"}},
        {"いち<br><br>さん", {"いち", "", "さん"}},
        {"", {}},
    };
    open(Text::Kana);
    for (const auto& c : cases) {
        window->setTextData(c.text);
        EXPECT_EQ(window->getLineStrings(), c.lines) << c.text;
        ASSERT_EQ(window->getTextLines().size(), c.lines.size()) << c.text;
        for (size_t i = 0; i < c.lines.size(); ++i) {
            EXPECT_EQ(lineAt(i)->getText(), c.lines[i]);
        }
    }
    // An empty block is all shown at once.
    window->setTextData("");
    window->dispTextStart();
    // With no line to reveal, one frame is enough to get from revealing to all shown.
    step();
    EXPECT_EQ(window->getDispTextMode(), TaleTextWindow::kModeAllShown);
}

// Hiding in mid-reveal throws the block away: lines, strings and scheduled step all go, so showing
// the window again does not resume the old text.
TEST_F(TaleTextWindowTest, HidingClearsTheTextAndShowingAgainIsEmpty) {
    open(Text::Kana);
    window->setTextData("むかしむかし<br>あるところに");
    window->dispTextStart();
    step(3);
    window->setDispWindow(false);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->getDispTextMode(), TaleTextWindow::kModeEmpty);
    EXPECT_TRUE(window->getTextLines().empty());
    EXPECT_TRUE(window->getLineStrings().empty());
    EXPECT_FALSE(window->isScheduled("dispTextControl"));
    EXPECT_EQ(window->getChildByTag(3), nullptr);
    EXPECT_EQ(window->getChildByTag(4), nullptr);

    window->setDispWindow(true);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->getChildrenCount(), 2u); // the frame and the hidden tap icon
    EXPECT_FALSE(window->getTapIcon()->isVisible());
    step(5);
    EXPECT_EQ(window->getDispTextMode(), TaleTextWindow::kModeEmpty);
}

// The blinking runs as an action on the icon, apart from the reveal's schedule, so hiding has to
// stop it as well.
TEST_F(TaleTextWindowTest, HidingAfterTheRevealStopsTheTapIcon) {
    open(Text::Kana);
    window->setTextData("あ");
    window->dispTextAll();
    step(2);
    window->setDispWindow(false);
    EXPECT_FALSE(window->getTapIcon()->isVisible());
    EXPECT_EQ(window->getTapIcon()->getNumberOfRunningActions(), 0u);
    window->setDispWindow(false); // already hidden: nothing more
    EXPECT_EQ(window->getDispTextMode(), TaleTextWindow::kModeEmpty);
}

TEST_F(TaleTextWindowTest, NewTextReplacesTheOldMidReveal) {
    open(Text::Kana);
    window->setTextData("むかしむかし<br>あるところに<br>おじいさんと");
    window->dispTextStart();
    step(20);
    // Copies the pointers so that the old lines outlive the replacement and can be asked for their
    // parent afterwards.
    std::vector<Ptr<TextLine>> old = window->getTextLines();
    window->setTextData("つぎ");
    EXPECT_EQ(window->getDispTextMode(), TaleTextWindow::kModeTextSet);
    for (const auto& l : old) {
        EXPECT_EQ(l->getParent(), nullptr);
    }
    // New text cancels the running reveal and waits; it does not start by itself but needs its own
    // dispTextStart.
    EXPECT_FALSE(window->isScheduled("dispTextControl"));
    window->dispTextStart();
    step(framesFor(*lineAt(0)));
    EXPECT_EQ(window->getDispTextMode(), TaleTextWindow::kModeAllShown);
}

// Nothing is compared here: the test passes if the director can go on stepping after the last
// reference held by the test is dropped while the icon's action has not been cleaned up.
TEST_F(TaleTextWindowTest, WindowWithABlinkingIconCanGoAway) {
    open(Text::Kana);
    window->setTextData("あ");
    window->dispTextAll();
    step(3);
    window->removeFromParent(false); // without clean-up: the animation still runs
    window.reset();
    step(20);
    SUCCEED();
}

// ---- English ------------------------------------------------------------------------

class EnglishWrapTest : public TaleTextWindowTest {
protected:
    // Measures with the bold face at 32 points, the size storyFontSize() reports, so the widths in
    // these tests are comparable with the wrapping limit.
    static float width(const std::string& s) {
        return TaleTextWindow::stringWidthOnLabel(s, "Arial-BoldMT", 32);
    }
};

TEST_F(EnglishWrapTest, LabelWidthIsWhatALabelMeasures) {
    for (const char* s : {"Once upon a time", "peach", "ももたろう", " a "}) {
        EXPECT_EQ(width(s), engine::Label::create(s, "Arial-BoldMT", 32)->getContentSize().width)
            << s;
    }
    // In numbers, 952 is the 1072-point area less the 60-point text indent on both sides.
    EXPECT_EQ(TaleTextWindow::englishLineWidthLimit(), 952);
    EXPECT_EQ(TaleTextWindow::storyFontSize(), 32);
    EXPECT_EQ(TaleTextWindow::rubyFontSize(), 18);
}

// Removes at most one byte, and only a space, comma, full stop or underscore at the very start; a
// second one stays, as "  a" to " a" shows. The full-width space is three bytes in UTF-8 and is
// left alone.
TEST_F(EnglishWrapTest, WordHeadsLoseOneIllegalByte) {
    // The full-width space is a separate literal because a hex escape takes as many hex digits as
    // follow, and the letter a would be read as one of them.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {" a", "a"},
        {",a", "a"},
        {".a", "a"},
        {"_a", "a"},
        {"  a", " a"},
        {",,a", ",a"},
        {"a,", "a,"},
        {"-a", "-a"},
        {"\xe3\x80\x80"
         "a",
         "\xe3\x80\x80"
         "a"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(TaleTextWindow::removeIllegalCharactersFromWordHead(in), out) << in;
    }
}

// The separator is put in front of each piece, the first included, so joining the words gives the
// text back with one extra separator at its head. Doubled or trailing separators give a piece that
// is just the separator, and so does an empty text.
TEST_F(EnglishWrapTest, WordsKeepTheSeparatorInFront) {
    const struct {
        std::string text, separator;
        std::vector<std::string> words;
    } cases[] = {
        {"Once upon", " ", {" Once", " upon"}},
        {"a  b", " ", {" a", " ", " b"}},
        {"a ", " ", {" a", " "}},
        {"", " ", {" "}},
        {"xaby", "ab", {"abx", "aby"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TaleTextWindow::getWordArrayWithSeparateString(c.text, c.separator), c.words)
            << c.text;
    }
}

// A tag runs from its opening bracket to the next closing one, whatever lies between, so "a<b<c>d"
// becomes "ad". Without a closing bracket the rest of the text is dropped, while a closing bracket
// on its own stays.
TEST_F(EnglishWrapTest, TagsAreTakenOutForMeasuring) {
    const std::pair<std::string, std::string> cases[] = {
        {"a<COLOR:0xFF0000>b", "ab"},
        {"<x><y>z", "z"},
        {"a<b", "a"},
        {"a>b", "a>b"},
        {"<>", ""},
        {"a<b<c>d", "ad"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(TaleTextWindow::removeTagStringFromText(in), out) << in;
    }
}

TEST_F(EnglishWrapTest, ParagraphsAreWrappedToTheLimit) {
    const float limit = 952;
    // Four long words of which only the first three fit on a line.
    const std::string a = "Grandfather", b = "discovered", c3 = "extraordinarily", d = "enormous";
    ASSERT_LE(width(a + " " + b + " " + c3), limit);
    // Four words fit within the limit and the fifth, the first word again, goes over it, so the
    // long rows below must break right before that fifth word.
    ASSERT_GT(width(a + " " + b + " " + c3 + " " + d + " " + a), limit);
    ASSERT_LE(width(a + " " + b + " " + c3 + " " + d), limit);
    // Fits only because the tag does not count.
    const std::string tag = "<COLOR:0xFF0000>";
    const std::string tagged = a + " " + b + " " + tag + c3 + " " + d;
    // With the tag counted, the line would be too wide. The row for this text expects it back as a
    // single line with its tag still in it, since tags are left out of the measuring but not of
    // the result.
    ASSERT_GT(width(tagged), limit);
    // A single word wider than the limit is not cut: it gets a line to itself, and the words
    // around it move to lines of their own.
    const std::string longWord(80, 'W');
    ASSERT_GT(width(longWord), limit);

    // The head of a paragraph or wrapped line loses its separator, while spaces inside a line stay
    // as they are, doubled ones too. Breaks behave as in Japanese: one at the end adds no line,
    // two in a row leave an empty one.
    const struct {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"Once upon a time", {"Once upon a time"}},
        {",Once upon a time", {"Once upon a time"}},
        {" Once upon", {"Once upon"}},
        {"Once<br>upon a time", {"Once", "upon a time"}},
        {"Once<br> upon", {"Once", "upon"}},
        {"Once<br><br>time", {"Once", "", "time"}},
        {"Once<br>", {"Once"}},
        {"", {}},
        {a + " " + b + " " + c3 + " " + d + " " + a, {a + " " + b + " " + c3 + " " + d, a}},
        {a + " " + b + " " + c3 + " " + d + " " + a + " " + b,
         {a + " " + b + " " + c3 + " " + d, a + " " + b}},
        {tagged, {tagged}},
        {"a " + longWord + " b", {"a", longWord, "b"}},
        {longWord, {longWord}},
        {"a  b", {"a  b"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TaleTextWindow::makeTextDataArrayForEnglish(c.text), c.lines) << c.text;
    }
}

TEST_F(EnglishWrapTest, WrappingIsLoggedLiterally) {
    // Has to exist before the call whose output it collects.
    otogi::test::LogCapture log;
    std::vector<std::string> lines =
        TaleTextWindow::makeTextDataArrayForEnglish(",100% sure<br>%s and %d");
    // The percent signs must come through unchanged, which shows the text is logged as data and
    // not used as a format string. baseLineData counts from 0, the final listing from 1.
    ASSERT_EQ(lines, (std::vector<std::string>{"100% sure", "%s and %d"}));
    EXPECT_TRUE(log.has("baseLineData[0] is 100% sure"));
    EXPECT_TRUE(log.has("baseLineData[1] is %s and %d"));
    EXPECT_TRUE(log.has("tmpLineStr is 100% sure"));
    EXPECT_TRUE(log.has("tmpLineStr is %s and %d"));
    EXPECT_TRUE(log.has("dataArray Count is 2"));
    EXPECT_TRUE(log.has("Disp Text Line is ..."));
    EXPECT_TRUE(log.has("  1行目:100% sure"));
    EXPECT_TRUE(log.has("  2行目:%s and %d"));
}

// The same five words as in the wrapping test make two lines here. English uses the kana layout,
// with four lines and an indent of 60, because the kanji setting has no effect outside Japanese.
TEST_F(EnglishWrapTest, EnglishWindowWrapsAndRevealsWithoutRuby) {
    open(Text::English);
    EXPECT_FALSE(window->isKanjiMode());
    EXPECT_EQ(window->getLineCapacity(), 4);
    const std::string text = "Grandfather discovered extraordinarily enormous Grandfather";
    window->setTextData(text);
    EXPECT_EQ(window->getLineStrings(), TaleTextWindow::makeTextDataArrayForEnglish(text));
    ASSERT_EQ(window->getTextLines().size(), 2u);
    EXPECT_FALSE(lineAt(0)->isRubyMode());
    EXPECT_EQ(lineAt(0)->getFontSize(), 32);
    EXPECT_EQ(window->getTextLineOffsetPosX(), -536 + 60);
    window->dispTextStart();
    step(framesFor(*lineAt(0)) + framesFor(*lineAt(1)));
    EXPECT_EQ(window->getDispTextMode(), TaleTextWindow::kModeAllShown);
}

} // namespace
