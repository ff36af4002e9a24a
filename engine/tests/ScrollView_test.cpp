#include "engine/ScrollView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "HeadlessFixture.h"
#include "engine/Menu.h"
#include "engine/MenuItem.h"
#include "engine/Sprite.h"

namespace engine {
namespace {

constexpr Color4B kBlack{0, 0, 0, 255};
constexpr Color4B kRed{255, 0, 0, 255};
constexpr Color4B kBlue{0, 0, 255, 255};

bool near(Color4B a, Color4B b) {
    return std::abs(a.r - b.r) <= 3 && std::abs(a.g - b.g) <= 3 && std::abs(a.b - b.b) <= 3;
}

struct RecordingDelegate : ScrollViewDelegate {
    void scrollViewDidScroll(ScrollView* view) override {
        offsets.push_back(view->getContentOffset());
    }
    std::vector<Vec2> offsets;
};

// A 400 × 300 window at (100, 100) onto 1200 × 300 of content, scrolling sideways: the
// offset runs from -800 (the right end shown) to 0.
class ScrollViewTest : public test::HeadlessFixture {
protected:
    static constexpr Vec2 kViewOrigin{100, 100};
    static constexpr Size kViewSize{400, 300};
    static constexpr Vec2 kInside{300, 250};

    void SetUp() override {
        HeadlessFixture::SetUp();
        view = ScrollView::create(kViewSize);
        view->setPosition(kViewOrigin);
        view->setDirection(ScrollView::Direction::Horizontal);
        view->setContentSize(Size(1200, 300));
        view->setDelegate(&delegate);
        scene->addChild(view);
    }

    TouchDispatcher& touches() { return Director::instance().getTouchDispatcher(); }
    void press(Vec2 p) { touches().touchesBegan({{1, p}}); }
    void moveTo(Vec2 p) { touches().touchesMoved({{1, p}}); }
    void release(Vec2 p) { touches().touchesEnded({{1, p}}); }

    // Moves the finger from `from` by `by` in `steps` equal moves, a frame after each.
    // Returns where the finger is.
    Vec2 drag(Vec2 from, Vec2 by, int steps) {
        for (int i = 1; i <= steps; ++i) {
            moveTo(from + by * (float(i) / float(steps)));
            Director::instance().step(1);
        }
        return from + by;
    }

    // Frames until the content stops moving by itself (at most `limit`).
    int settle(int limit = 300) {
        int frames = 0;
        while (view->isAutoScrolling() && frames < limit) {
            Director::instance().step(1);
            ++frames;
        }
        return frames;
    }

    // A solid sprite with its bottom-left corner at a point of the container.
    Ptr<Sprite> addBlock(Vec2 at, Size size, Color4B c) {
        Ptr<Sprite> s =
            Sprite::createWithTexture(solidTexture(int(size.width), int(size.height), c));
        s->setAnchorPoint({0, 0});
        s->setPosition(at);
        view->getContainer()->addChild(s);
        return s;
    }

    RecordingDelegate delegate;
    Ptr<ScrollView> view;
};

TEST_F(ScrollViewTest, DrawsItsContentOnlyInsideTheWindow) {
    // Straddling the right edge (world x 400..600, the edge at 500) and the bottom edge
    // (world y 50..150, the edge at 100).
    addBlock({300, 100}, Size(200, 100), kRed);
    addBlock({50, -50}, Size(100, 100), kBlue);
    // Output pixels: design y 250 is row 470, design y 120 row 600, design y 80 row 640.
    Director::instance().step(1);
    EXPECT_TRUE(near(pixel(450, 470), kRed));
    EXPECT_TRUE(near(pixel(550, 470), kBlack));
    EXPECT_TRUE(near(pixel(200, 600), kBlue));
    EXPECT_TRUE(near(pixel(200, 640), kBlack));
    // Inside the window with its edges: the clip is exact to the pixel.
    EXPECT_TRUE(near(pixel(498, 470), kRed));
    EXPECT_TRUE(near(pixel(502, 470), kBlack));

    // Scrolled 150 to the left, the red block is wholly inside and the blue one outside.
    view->setContentOffset({-150, 0});
    Director::instance().step(1);
    EXPECT_TRUE(near(pixel(300, 470), kRed));
    EXPECT_TRUE(near(pixel(440, 470), kRed));
    EXPECT_TRUE(near(pixel(60, 600), kBlack));

    // Without clipping everything shows: the probes above really were on the blocks.
    view->setContentOffset({0, 0});
    view->setClippingToBounds(false);
    Director::instance().step(1);
    EXPECT_TRUE(near(pixel(550, 470), kRed));
    EXPECT_TRUE(near(pixel(200, 640), kBlue));
}

TEST_F(ScrollViewTest, ClipsInsideAnEnclosingClip) {
    // A scroll view inside another one sees only the overlap of both windows.
    Ptr<ScrollView> inner = ScrollView::create(Size(200, 100));
    inner->setPosition(350, 150); // world 450..650: past the outer window's right edge
    inner->setContentSize(Size(200, 100));
    view->getContainer()->addChild(inner);
    Ptr<Sprite> s = Sprite::createWithTexture(solidTexture(200, 100, kRed));
    s->setAnchorPoint({0, 0});
    inner->getContainer()->addChild(s);
    Director::instance().step(1);
    EXPECT_TRUE(near(pixel(480, 420), kRed));
    EXPECT_TRUE(near(pixel(520, 420), kBlack));
}

TEST_F(ScrollViewTest, OffsetStaysWithinTheContent) {
    struct Case {
        Size content;
        Vec2 requested;
        Vec2 expected;
    } cases[] = {
        {{1200, 300}, {50, 0}, {0, 0}},       // past the left end
        {{1200, 300}, {-5000, 0}, {-800, 0}}, // past the right end
        {{1200, 300}, {-300, 40}, {-300, 0}}, // no room vertically
        {{1200, 900}, {-300, -200}, {-300, -200}},
        {{1200, 900}, {0, -900}, {0, -600}},
        {{1200, 900}, {0, 10}, {0, 0}},
        // Smaller than the window: held at the left edge, its top at the window's top.
        {{200, 100}, {-50, 0}, {0, 200}},
        {{200, 100}, {50, 250}, {0, 200}},
    };
    for (const Case& c : cases) {
        view->setContentSize(c.content);
        view->setContentOffset(c.requested);
        EXPECT_EQ(view->getContentOffset(), c.expected)
            << c.content.width << "x" << c.content.height << " asked " << c.requested.x << ","
            << c.requested.y;
        Vec2 lo = view->minContainerOffset(), hi = view->maxContainerOffset();
        EXPECT_LE(lo.x, hi.x);
        EXPECT_LE(lo.y, hi.y);
    }
    // A content that shrinks pulls the offset back inside.
    view->setContentSize(Size(1200, 300));
    view->setContentOffset({-800, 0});
    view->setContentSize(Size(600, 300));
    EXPECT_EQ(view->getContentOffset(), Vec2(-200, 0));
    EXPECT_EQ(view->getContentSize(), Size(600, 300));
    EXPECT_EQ(static_cast<Node*>(view.get())->getContentSize(), kViewSize);
}

TEST_F(ScrollViewTest, DragMovesTheContentWithTheFingerAlongItsDirection) {
    struct Case {
        ScrollView::Direction direction;
        Vec2 travel;
        Vec2 moved;
    } cases[] = {
        {ScrollView::Direction::Horizontal, {-100, 0}, {-100, 0}},
        {ScrollView::Direction::Horizontal, {100, 30}, {100, 0}},
        {ScrollView::Direction::Vertical, {-60, 90}, {0, 90}},
        {ScrollView::Direction::Both, {-70, -40}, {-70, -40}},
    };
    for (const Case& c : cases) {
        view->setDirection(c.direction);
        view->setContentSize(Size(1200, 900));
        Vec2 start{-400, -300}; // mid-range both ways
        view->setContentOffset(start);
        press(kInside);
        Vec2 finger = drag(kInside, c.travel, 5);
        EXPECT_TRUE(view->isDragging());
        EXPECT_EQ(view->getContentOffset(), start + c.moved) << c.travel.x << "," << c.travel.y;
        // Held still before lifting: no fling, the content stays where it was put.
        Director::instance().step(10);
        release(finger);
        Director::instance().step(5);
        EXPECT_FALSE(view->isAutoScrolling());
        EXPECT_EQ(view->getContentOffset(), start + c.moved);
    }
}

TEST_F(ScrollViewTest, FingerGoingBackGivesBackTheSameOffset) {
    view->setContentOffset({-400, 0});
    press(kInside);
    drag(kInside, {-150, 0}, 3);
    Vec2 finger = drag(kInside + Vec2(-150, 0), {150, 0}, 3);
    EXPECT_EQ(view->getContentOffset(), Vec2(-400, 0));
    Director::instance().step(10);
    release(finger);
}

TEST_F(ScrollViewTest, FlingKeepsGoingSlowsDownAndStops) {
    view->setContentOffset({-100, 0});
    press(kInside);
    Vec2 finger = drag(kInside, {-100, 0}, 5); // 20 points a frame: 600 points a second
    release(finger);
    Vec2 atRelease = view->getContentOffset();
    EXPECT_EQ(atRelease, Vec2(-200, 0));
    ASSERT_TRUE(view->isAutoScrolling());

    std::vector<float> steps;
    float last = atRelease.x;
    int frames = 0;
    while (view->isAutoScrolling() && frames < 300) {
        Director::instance().step(1);
        ++frames;
        float x = view->getContentOffset().x;
        steps.push_back(last - x);
        last = x;
    }
    EXPECT_FALSE(view->isAutoScrolling()) << "still moving after 10 s";
    ASSERT_GE(steps.size(), 5u);
    // Onwards in the finger's direction at first about the finger's speed, each frame a
    // little less far than the one before.
    EXPECT_NEAR(steps[0], 20, 2);
    for (size_t i = 1; i < steps.size(); ++i) {
        EXPECT_GT(steps[i], 0) << "frame " << i;
        EXPECT_LT(steps[i], steps[i - 1]) << "frame " << i;
    }
    EXPECT_LT(steps.back(), 1) << "stops only once slow";
    float travelled = atRelease.x - last;
    EXPECT_GT(travelled, 100);
    EXPECT_LT(travelled, 600);
    // And then it rests.
    Director::instance().step(10);
    EXPECT_EQ(view->getContentOffset().x, last);
}

TEST_F(ScrollViewTest, FlingAgainstAnEndStopsThere) {
    for (bool bounceable : {true, false}) {
        view->setBounceable(bounceable);
        view->setContentOffset({-700, 0});
        press(kInside);
        release(drag(kInside, {-80, 0}, 4));
        float furthest = 0;
        for (int i = 0; i < 300 && view->isAutoScrolling(); ++i) {
            Director::instance().step(1);
            furthest = std::min(furthest, view->getContentOffset().x);
        }
        EXPECT_FALSE(view->isAutoScrolling());
        EXPECT_EQ(view->getContentOffset(), Vec2(-800, 0)) << "bounceable " << bounceable;
        if (bounceable) {
            EXPECT_LT(furthest, -800) << "a bounceable view overshoots, then comes back";
        } else {
            EXPECT_EQ(furthest, -800);
        }
    }
}

TEST_F(ScrollViewTest, PulledPastAnEndItResistsAndEasesBack) {
    press(kInside);
    Vec2 finger = drag(kInside, {100, 0}, 5);
    EXPECT_EQ(view->getContentOffset(), Vec2(50, 0)) << "past the end it moves half as far";
    Director::instance().step(5); // held still: no fling
    release(finger);
    ASSERT_TRUE(view->isAutoScrolling());
    Director::instance().step(3); // halfway through 0.2 s
    float mid = view->getContentOffset().x;
    EXPECT_GT(mid, 0);
    EXPECT_LT(mid, 50 * 0.5f) << "eases out: most of the way back by half time";
    Director::instance().step(3);
    EXPECT_EQ(view->getContentOffset(), Vec2(0, 0));
    EXPECT_FALSE(view->isAutoScrolling());

    // Not bounceable, the content never leaves its range.
    view->setBounceable(false);
    press(kInside);
    finger = drag(kInside, {100, 0}, 5);
    EXPECT_EQ(view->getContentOffset(), Vec2(0, 0));
    finger = drag(finger, {-130, 0}, 2);
    EXPECT_EQ(view->getContentOffset(), Vec2(-30, 0)) << "follows as soon as back in range";
    release(finger);
}

TEST_F(ScrollViewTest, CancelledTouchDoesNotFlingButReturnsInside) {
    press(kInside);
    drag(kInside, {60, 0}, 3); // 30 points past the left end, moving fast
    touches().cancelAll();
    settle();
    EXPECT_EQ(view->getContentOffset(), Vec2(0, 0));

    view->setContentOffset({-400, 0});
    press(kInside);
    drag(kInside, {-60, 0}, 3);
    touches().cancelAll();
    Director::instance().step(5);
    EXPECT_EQ(view->getContentOffset(), Vec2(-460, 0));
}

TEST_F(ScrollViewTest, IgnoresTouchesOutsideOrWhileHidden) {
    view->setContentOffset({-400, 0});
    struct Case {
        const char* name;
        Vec2 start;
        bool hide;
        bool disable;
    } cases[] = {
        {"left of the window", {50, 250}, false, false},
        {"above the window", {300, 450}, false, false},
        {"hidden", kInside, true, false},
        {"touch disabled", kInside, false, true},
    };
    for (const Case& c : cases) {
        view->setVisible(!c.hide);
        view->setTouchEnabled(!c.disable);
        press(c.start);
        release(drag(c.start, {-100, 0}, 5));
        settle();
        EXPECT_EQ(view->getContentOffset(), Vec2(-400, 0)) << c.name;
    }
}

TEST_F(ScrollViewTest, AnimatedOffsetGlidesThereOnTheClock) {
    view->setContentOffset({-600, 0}, true);
    EXPECT_EQ(view->getContentOffset(), Vec2(0, 0));
    Director::instance().step(2);
    float x = view->getContentOffset().x;
    EXPECT_LT(x, -300);
    EXPECT_GT(x, -600);
    Director::instance().step(3); // 0.15 s is 4.5 frames
    EXPECT_EQ(view->getContentOffset(), Vec2(-600, 0));
    EXPECT_FALSE(view->isAutoScrolling());
    // Beyond the ends it glides to the end.
    view->setContentOffset({-5000, 0}, true);
    settle();
    EXPECT_EQ(view->getContentOffset(), Vec2(-800, 0));
}

TEST_F(ScrollViewTest, TellsTheDelegateOnEveryChange) {
    view->setContentOffset({-100, 0});
    ASSERT_EQ(delegate.offsets.size(), 1u);
    EXPECT_EQ(delegate.offsets.back(), Vec2(-100, 0));
    view->setContentOffset({-100, 0}); // no change, no call
    view->setContentOffset({50, 0});   // clamped to 0: a change
    EXPECT_EQ(delegate.offsets.size(), 2u);
    EXPECT_EQ(delegate.offsets.back(), Vec2(0, 0));

    delegate.offsets.clear();
    view->setContentOffset({-200, 0});
    press(kInside);
    release(drag(kInside, {-100, 0}, 5));
    settle();
    // The drag's five moves, then every frame of the fling.
    ASSERT_GT(delegate.offsets.size(), 6u);
    EXPECT_EQ(delegate.offsets[1], Vec2(-220, 0));
    EXPECT_EQ(delegate.offsets.back(), view->getContentOffset());
    for (size_t i = 1; i < delegate.offsets.size(); ++i) {
        EXPECT_LT(delegate.offsets[i].x, delegate.offsets[i - 1].x);
    }
}

// A button in the content: a 100 × 100 item centred on (150, 150) of the container,
// i.e. world 200..300 × 200..300 at offset 0.
class ScrollViewMenuTest : public ScrollViewTest {
protected:
    void SetUp() override {
        ScrollViewTest::SetUp();
        Ptr<Sprite> picture = Sprite::createWithTexture(solidTexture(100, 100, kRed));
        item = MenuItemImage::createWithSprites(picture, nullptr, nullptr,
                                                [this](MenuItem*) { ++presses; });
        item->setPosition(150, 150);
        menu = Menu::create({item});
        menu->setPosition(0, 0);
        view->getContainer()->addChild(menu);
    }

    static constexpr Vec2 kOnButton{250, 250};
    Ptr<MenuItemImage> item;
    Ptr<Menu> menu;
    int presses = 0;
};

TEST_F(ScrollViewMenuTest, TapOnAButtonPressesItAndDoesNotScroll) {
    press(kOnButton);
    EXPECT_TRUE(item->isSelected());
    moveTo(kOnButton + Vec2(3, -2)); // a finger is never quite still
    Director::instance().step(1);
    release(kOnButton + Vec2(3, -2));
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(view->getContentOffset(), Vec2(0, 0));
    EXPECT_TRUE(delegate.offsets.empty());
    Director::instance().step(5);
    EXPECT_FALSE(view->isAutoScrolling());
}

TEST_F(ScrollViewMenuTest, DragStartingOnAButtonScrollsAndDoesNotPressIt) {
    press(kOnButton);
    // The button travels with the content, so the finger stays on it all along.
    Vec2 finger = drag(kOnButton, {-100, 0}, 5);
    EXPECT_EQ(view->getContentOffset(), Vec2(-100, 0));
    EXPECT_TRUE(item->containsWorldPoint(finger));
    EXPECT_FALSE(item->isSelected());
    Director::instance().step(5); // held still: no fling
    release(finger);
    EXPECT_EQ(presses, 0);

    // The menu still works afterwards: the button is now at world 100..200.
    Vec2 button = item->convertToWorldSpace({50, 50});
    press(button);
    release(button);
    EXPECT_EQ(presses, 1);
}

} // namespace
TEST_F(ScrollViewMenuTest, AButtonScrolledOutOfTheWindowCannotBePressed) {
    // Content moved 500 to the right: the button sits at world 700..800, beyond the
    // window's right edge (500), still on the screen.
    view->setBounceable(false);
    view->getContainer()->setPosition(kViewOrigin.x + 500, kViewOrigin.y);
    Vec2 button = item->convertToWorldSpace({50, 50});
    ASSERT_GT(button.x, kViewOrigin.x + kViewSize.width);
    press(button);
    release(button);
    EXPECT_EQ(presses, 0);
}

} // namespace engine
