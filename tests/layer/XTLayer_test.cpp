/*
 * Sends touches through the engine's dispatcher to a recording XTLayer and checks whether they
 * count as tap, double tap, long tap, swipe or nothing. Time is the engine's clock, which advances
 * by 1/30 s for each stepped frame, so durations are exact and no test really waits. A swipe is
 * reported at the release, but a tap only once the double-tap wait is over, so tests step past
 * that wait before they read the gestures. Tests with several cases clear the recorded events
 * before each one.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "AppFixture.h"
#include "engine/Director.h"
#include "engine/TouchDispatcher.h"
#include "layer/gesture/XTLayer.h"

namespace {

using engine::Vec2;
using layer::XTLayer;
using layer::XTTouchDirection;

// Records every report of the gesture layer, in order.
class RecordingLayer : public XTLayer {
public:
    static engine::Ptr<RecordingLayer> create() {
        return engine::makeInitialized<RecordingLayer>();
    }

    // Distance is in points along the swipe's main axis, speed in points per millisecond.
    struct Swipe {
        XTTouchDirection direction;
        float distance;
        float speed;
    };

    // A touch event is reported twice, first with the point of its first touch and then with the
    // whole set. The set versions record only the number of touches, so the two can be told apart
    // in events.
    void xtTouchesBegan(const std::vector<engine::Touch*>& t) override {
        events.push_back("began(set " + std::to_string(t.size()) + ")");
    }
    void xtTouchesMoved(const std::vector<engine::Touch*>& t) override {
        events.push_back("moved(set " + std::to_string(t.size()) + ")");
    }
    void xtTouchesEnded(const std::vector<engine::Touch*>& t) override {
        events.push_back("ended(set " + std::to_string(t.size()) + ")");
    }
    void xtTouchesBegan(Vec2 p) override { record("began", p); }
    void xtTouchesMoved(Vec2 p) override { record("moved", p); }
    void xtTouchesEnded(Vec2 p) override { record("ended", p); }
    void xtTapGesture(Vec2 p) override { record("tap", p); }
    void xtDoubleTapGesture(Vec2 p) override { record("doubletap", p); }
    void xtLongTapGesture(Vec2 p) override { record("longtap", p); }
    void xtSwipeGesture(XTTouchDirection d, float distance, float speed) override {
        swipes.push_back({d, distance, speed});
        events.push_back("swipe " + std::to_string(d));
    }

    // The gestures only, without the raw touch reports.
    std::vector<std::string> gestures() const {
        std::vector<std::string> out;
        for (const std::string& e : events) {
            // rfind with position 0 matches only at the start of the string. So "doubletap" is not
            // taken for "tap", and "began", "moved" and "ended" drop out.
            if (e.rfind("tap", 0) == 0 || e.rfind("doubletap", 0) == 0 ||
                e.rfind("longtap", 0) == 0 || e.rfind("swipe", 0) == 0) {
                out.push_back(e);
            }
        }
        return out;
    }

    std::vector<std::string> events;
    std::vector<Swipe> swipes;

private:
    // Coordinates are cut to whole points, which keeps the expected strings short; the tests use
    // whole coordinates.
    void record(const std::string& what, Vec2 p) {
        events.push_back(what + " " + std::to_string(static_cast<int>(p.x)) + "," +
                         std::to_string(static_cast<int>(p.y)));
    }
};

class XTLayerTest : public otogi::test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        layer = RecordingLayer::create();
        ASSERT_TRUE(layer);
        scene->addChild(layer);
    }
    void TearDown() override {
        // Lets go of the layer while the engine is still up; the base class takes that down next.
        layer.reset();
        AppFixture::TearDown();
    }

    static engine::TouchDispatcher& touches() {
        return engine::Director::instance().getTouchDispatcher();
    }
    // Press, drag and release use the same touch ID, 1, so the dispatcher sees them as one finger.
    static void press(Vec2 p) { touches().touchesBegan({{1, p}}); }
    static void drag(Vec2 p) { touches().touchesMoved({{1, p}}); }
    static void release(Vec2 p) { touches().touchesEnded({{1, p}}); }
    static void step(int frames) { engine::Director::instance().step(frames); }

    // Press at `from`, move to `to` half-way through, release at `to` after `frames`
    // frames of 1/30 s.
    static void stroke(Vec2 from, Vec2 to, int frames) {
        // An odd count is split without losing a frame: 9 gives 4 before the move and 5 after it.
        // The move is sent even when both points are equal, so a stroke never counts as an unmoved
        // tap.
        press(from);
        step(frames / 2);
        drag(to);
        step(frames - frames / 2);
        release(to);
    }
    // A touch that neither moves nor lasts.
    static void tap(Vec2 p) {
        press(p);
        step(1);
        release(p);
    }

    // Long enough for the double-tap wait to run out.
    static constexpr int kAfterTapWait = 9;

    engine::Ptr<RecordingLayer> layer;
};

struct SwipeCase {
    const char* what;
    Vec2 from;
    Vec2 to;
    int frames;
    std::vector<std::string> gestures; // after the double-tap wait too
};

TEST_F(XTLayerTest, ClassifiesStrokesBySwipeThresholdsAndTime) {
    // Screen 1280 × 720: a swipe is longer than 384 points across or 216 points up or
    // down, and ends in less than 500 ms (15 frames).
    const SwipeCase cases[] = {
        {"finger right, 40 % in 300 ms", {300, 360}, {812, 360}, 9, {"swipe 0"}},
        {"finger left", {900, 360}, {388, 360}, 9, {"swipe 1"}},
        {"finger down", {640, 600}, {640, 312}, 9, {"swipe 2"}},
        {"finger up", {640, 100}, {640, 388}, 9, {"swipe 3"}},
        {"just over 30 % across", {100, 360}, {490, 360}, 9, {"swipe 0"}},
        {"just under 30 % across: a moved tap, dropped", {100, 360}, {480, 360}, 9, {}},
        {"just over 30 % of the height", {640, 100}, {640, 320}, 9, {"swipe 3"}},
        {"just under 30 % of the height", {640, 100}, {640, 310}, 9, {}},
        // Horizontal lengths are measured against the width, vertical ones the height.
        {"300 across is 41 % of the height but 23 % of the width", {100, 360}, {400, 360}, 9, {}},
        {"250 down is 20 % of the width but 35 % of the height",
         {640, 500},
         {640, 250},
         9,
         {"swipe 2"}},
        {"mostly horizontal", {100, 100}, {600, 300}, 9, {"swipe 0"}},
        {"diagonal |dx| = |dy| is never a swipe", {100, 100}, {600, 600}, 9, {}},
        {"467 ms is still a swipe", {300, 360}, {812, 360}, 14, {"swipe 0"}},
        {"600 ms: a moved tap, dropped", {300, 360}, {812, 360}, 18, {}},
        {"slow long drag of 2.5 s is a long tap", {300, 360}, {812, 360}, 75, {"longtap 812,360"}},
    };
    for (const SwipeCase& c : cases) {
        SCOPED_TRACE(c.what);
        layer->events.clear();
        stroke(c.from, c.to, c.frames);
        step(kAfterTapWait);
        EXPECT_EQ(layer->gestures(), c.gestures);
        // The count has to return to 0 even when the gesture was dropped, or the next tap would be
        // counted as a second one.
        EXPECT_EQ(layer->getTapCount(), 0);
    }
}

TEST_F(XTLayerTest, SwipeReportsLengthAndSpeedBetweenTheTouchReports) {
    stroke({300, 360}, {812, 360}, 9);
    ASSERT_EQ(layer->swipes.size(), 1u);
    // The direction is named opposite to the finger: moving right reports XTTouchDirectionLeft,
    // and moving down reports XTTouchDirectionUp.
    EXPECT_EQ(layer->swipes[0].direction, layer::XTTouchDirectionLeft);
    EXPECT_FLOAT_EQ(layer->swipes[0].distance, 512);
    // Points per millisecond over the 300 ms (within the millisecond clock's rounding).
    EXPECT_NEAR(layer->swipes[0].speed, 512.0 / 300, 512.0 / 300 * 0.01);
    EXPECT_EQ(layer->getSwipeDirection(), layer::XTTouchDirectionLeft);
    // The swipe is reported before the end of its touch, so an xtTouchesEnded override can already
    // rely on getSwipeDirection.
    const std::vector<std::string> expected = {
        "began 300,360", "began(set 1)",  "moved 812,360", "moved(set 1)",
        "swipe 0",       "ended 812,360", "ended(set 1)",
    };
    EXPECT_EQ(layer->events, expected);
    step(kAfterTapWait);
    EXPECT_EQ(layer->events.size(), expected.size()) << "no tap after a swipe";
}

TEST_F(XTLayerTest, VerticalSwipeSpeedUsesTheVerticalLength) {
    // Six frames are 200 ms for 300 points, so 1.5 points per millisecond are expected.
    stroke({640, 600}, {640, 300}, 6);
    ASSERT_EQ(layer->swipes.size(), 1u);
    EXPECT_EQ(layer->swipes[0].direction, layer::XTTouchDirectionUp);
    EXPECT_FLOAT_EQ(layer->swipes[0].distance, 300);
    EXPECT_NEAR(layer->swipes[0].speed, 300.0 / 200, 300.0 / 200 * 0.01);
}

TEST_F(XTLayerTest, SwipeWithinOneFrameHasAFiniteSpeed) {
    // No frame passes between press and release, so the elapsed time reads 0 ms and a plain
    // division by it would give infinity.
    press({300, 360});
    drag({812, 360});
    release({812, 360});
    ASSERT_EQ(layer->swipes.size(), 1u);
    EXPECT_TRUE(std::isfinite(layer->swipes[0].speed));
    EXPECT_FLOAT_EQ(layer->swipes[0].distance, 512);
}

struct HoldCase {
    int frames;
    Vec2 to;
    std::vector<std::string> gestures;
};

TEST_F(XTLayerTest, LongTapAfterTwoSeconds) {
    // The limit lies between 1967 and 2033 ms. A move does not stop a long tap, but below the
    // limit it drops the tap, which is why the 59-frame row expects nothing.
    const HoldCase cases[] = {
        {75, {400, 300}, {"longtap 400,300"}}, // held 2.5 s in place
        {75, {450, 350}, {"longtap 450,350"}}, // with a short drag
        {61, {400, 300}, {"longtap 400,300"}}, // 2033 ms
        {59, {400, 300}, {}},                  // 1967 ms: a tap, but it moved
    };
    for (const HoldCase& c : cases) {
        SCOPED_TRACE(c.frames);
        layer->events.clear();
        stroke({400, 300}, c.to, c.frames);
        step(kAfterTapWait);
        EXPECT_EQ(layer->gestures(), c.gestures);
    }
    // Without any move event a short press is a tap.
    layer->events.clear();
    // The same 59 frames as the last row, but without a drag, which makes it a tap.
    press({400, 300});
    step(59);
    release({400, 300});
    step(kAfterTapWait);
    EXPECT_EQ(layer->gestures(), std::vector<std::string>{"tap 400,300"});
}

TEST_F(XTLayerTest, SingleTapIsReportedWhenTheDoubleTapWaitEnds) {
    // tap() steps its one frame before the release, so the wait counts from here.
    tap({200, 100});
    step(7); // 233 ms after the release
    EXPECT_TRUE(layer->gestures().empty());
    step(1); // 267 ms
    EXPECT_EQ(layer->gestures(), std::vector<std::string>{"tap 200,100"});
    // Another second passes to show that the tap is not reported again.
    step(30);
    EXPECT_EQ(layer->gestures().size(), 1u);
}

TEST_F(XTLayerTest, TapWithAMoveEventIsDropped) {
    // Any move event marks the touch as moved, however short.
    press({200, 100});
    drag({200, 100});
    release({200, 100});
    step(kAfterTapWait);
    EXPECT_TRUE(layer->gestures().empty());
}

struct TapSeriesCase {
    int taps;
    int framesBetween;
    std::vector<std::string> gestures;
};

TEST_F(XTLayerTest, TapsWithinTheWaitMakeADoubleTapOrNothing) {
    // The decision falls when the wait ends: one tap is a tap, two are a double tap, and three are
    // neither and are dropped. Ten frames are 333 ms, longer than the wait, so the first tap is
    // reported before the second begins.
    const TapSeriesCase cases[] = {
        {1, 0, {"tap 500,400"}},
        {2, 2, {"doubletap 500,400"}},
        {3, 1, {}},
        // The second tap comes after the wait: two single taps.
        {2, 10, {"tap 500,400", "tap 500,400"}},
    };
    for (const TapSeriesCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.taps << " taps, " << c.framesBetween << " apart");
        layer->events.clear();
        for (int i = 0; i < c.taps; ++i) {
            if (i > 0) {
                step(c.framesBetween);
            }
            tap({500, 400});
        }
        step(kAfterTapWait);
        EXPECT_EQ(layer->gestures(), c.gestures);
        EXPECT_EQ(layer->getTapCount(), 0);
    }
}

TEST_F(XTLayerTest, DoubleTapIsReportedAtTheSecondTapsEndPoint) {
    tap({500, 400});
    step(2);
    tap({520, 410});
    step(kAfterTapWait);
    EXPECT_EQ(layer->gestures(), std::vector<std::string>{"doubletap 520,410"});
}

TEST_F(XTLayerTest, OnlyTheFirstTouchOfASetCounts) {
    // Both touches go in with one call, so they form one set. The point reports and the tap use
    // touch 1 alone, while the set reports give 2.
    touches().touchesBegan({{1, {100, 100}}, {2, {900, 600}}});
    step(1);
    touches().touchesEnded({{1, {100, 100}}, {2, {900, 600}}});
    step(kAfterTapWait);
    const std::vector<std::string> expected = {
        "began 100,100", "began(set 2)", "ended 100,100", "ended(set 2)", "tap 100,100",
    };
    EXPECT_EQ(layer->events, expected);
}

TEST_F(XTLayerTest, PointsAreInTheLayersSpace) {
    layer->setPosition(100, 50);
    tap({300, 200});
    step(kAfterTapWait);
    // The layer is moved by (100, 50), so the stage point (300, 200) becomes (200, 150) in its
    // space. The start point can still be read after the gesture is over.
    EXPECT_EQ(layer->getStartPoint(), Vec2(200, 150));
    EXPECT_EQ(layer->gestures(), std::vector<std::string>{"tap 200,150"});
}

TEST_F(XTLayerTest, DisabledTouchReportsNothing) {
    layer->setTouchEnabled(false);
    tap({300, 200});
    step(kAfterTapWait);
    EXPECT_TRUE(layer->events.empty());
}

TEST_F(XTLayerTest, MillisecondClockFollowsTheEngineClockAndWraps) {
    int before = XTLayer::millisecondNow();
    step(3);
    int elapsed = XTLayer::millisecondsBetween(before, XTLayer::millisecondNow());
    // Three frames are 100 ms. The readings are whole milliseconds, so rounding may shift the
    // difference by one either way.
    EXPECT_GE(elapsed, 99);
    EXPECT_LE(elapsed, 101);
    // Readings on either side of the 32-bit wrap.
    EXPECT_EQ(XTLayer::millisecondsBetween(INT_MAX - 10, INT_MIN + 20), 31);
    // Passing zero is no wrap: from -16 to 16 is 32.
    EXPECT_EQ(XTLayer::millisecondsBetween(-16, 16), 32);
}

} // namespace
