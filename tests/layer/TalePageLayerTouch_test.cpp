// The page in touch mode: touches from the engine's dispatcher (through a stand-in for the
// story scene) acting on the page objects, and the touch-action events they start.
#include "TalePageTestSupport.h"

#include <cmath>

#include "general/MyTouchInfo.h"
#include "general/Screen.h"

namespace otogi::test {
namespace {

using layer::TalePageLayer;

// Authored (480 × 320, top-down) point to a node position of the stage on class 6.
engine::Vec2 stagePoint(float x, float y) {
    return {x * 2.25f, 720 - y * 2.25f};
}

void expectNear(engine::Vec2 actual, engine::Vec2 expected, float tolerance = 1e-3f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

class TalePageTouchTest : public TalePageFixture {
protected:
    // The page in touch mode (command 3 on the first frame) with these objects and the
    // further events given.
    void startTouchMode(const std::vector<std::string>& objects,
                        std::vector<std::string> events = {}) {
        writeObjects(objects);
        events.insert(events.begin(), "0|3,0,-1");
        writeScript(events);
        startPage();
        step();
        ASSERT_EQ(page->getPageControlMode(), TalePageLayer::ControlModeTouch);
    }
    // The screen point where object id's node stands.
    engine::Vec2 on(int id) const { return fromStage(object(id)->getPosition()); }
    // A finger that presses at p and moves by `by` in `steps` equal steps, without release.
    static engine::Vec2 drag(engine::Vec2 p, engine::Vec2 by, int steps = 5) {
        press(p);
        for (int i = 1; i <= steps; ++i) {
            moveTo(p + by * (float(i) / float(steps)));
        }
        return p + by;
    }
    // A finger that turns about `center` from angle `from` by `degrees` (clockwise
    // positive) at radius r, in one-degree steps.
    static engine::Vec2 turn(engine::Vec2 center, float from, float degrees, float r = 60) {
        auto at = [&](float deg) {
            float rad = -deg * 3.14159265f / 180; // clockwise in a y-up space
            return center + engine::Vec2(std::cos(rad), std::sin(rad)) * r;
        };
        press(at(from));
        int steps = int(std::fabs(degrees));
        for (int i = 1; i <= steps; ++i) {
            moveTo(at(from + degrees * float(i) / float(steps)));
        }
        return at(from + degrees);
    }
};

// ---- targets ----------------------------------------------------------------------------

TEST_F(TalePageTouchTest, TheHighestZOrderIsTheTargetAndAmongEqualsTheLaterObject) {
    startTouchMode({"1|1,60,60|2,100,100|5,1|7,1|15,2", "2|1,60,60|2,110,100|5,1|7,1|15,1",
                    "3|1,60,60|2,300,100|5,1|7,1", "4|1,60,60|2,310,100|5,1|7,1"});
    press(fromStage(stagePoint(105, 100)));
    EXPECT_EQ(page->getTouchTarget(), 1);
    release(fromStage(stagePoint(105, 100)));
    press(fromStage(stagePoint(305, 100)));
    EXPECT_EQ(page->getTouchTarget(), 4);
    release(fromStage(stagePoint(305, 100)));
    press(fromStage(stagePoint(460, 300)));
    EXPECT_EQ(page->getTouchTarget(), 0);
    release(fromStage(stagePoint(460, 300)));
}

TEST_F(TalePageTouchTest, AnObjectWithoutAPictureIsStillATarget) {
    startTouchMode({"1|1,40,40|2,100,100|5,1|7,1"});
    ASSERT_EQ(object(1)->getImageSprite(), nullptr);
    tap(on(1));
    EXPECT_EQ(object(1)->getTapCount(), 1);
}

// ---- tap --------------------------------------------------------------------------------

TEST_F(TalePageTouchTest, EachReleaseOnATapObjectCountsAndAnInvalidOneCountsNothing) {
    startTouchMode({"1|1,40,40|2,100,100|5,1|7,1", "2|1,40,40|2,300,100|5,0|7,1"});
    for (int i = 0; i < 3; ++i) {
        tap(on(1));
        tap(on(2));
    }
    EXPECT_EQ(object(1)->getTapCount(), 3);
    EXPECT_EQ(object(2)->getTapCount(), 0);
}

TEST_F(TalePageTouchTest, InScriptModeATouchOnlySetsTheTapFlag) {
    writeObjects({"1|1,40,40|2,100,100|5,1|7,1", "2|1,40,40|2,300,100|5,1|7,2"});
    writeScript({"0|1,0|21,1,1"});
    startPage();
    step();
    engine::Vec2 end = drag(on(2), {80, 0});
    release(end);
    tap(on(1));
    EXPECT_EQ(object(1)->getTapCount(), 0);
    expectNear(object(2)->getPosition(), stagePoint(300, 100));
    EXPECT_TRUE(page->getTapFlg());
    step(2);
    EXPECT_TRUE(page->getPageFlg(1));
}

// ---- drags ------------------------------------------------------------------------------

TEST_F(TalePageTouchTest, AFreeDragFollowsTheFingerAndMayGoBackOnRelease) {
    startTouchMode({"1|1,40,40|2,100,100|5,1|7,2", "2|1,40,40|2,300,100|5,1|7,2|9,1"});
    engine::Vec2 end = drag(on(1), {60, -30});
    expectNear(object(1)->getPosition(), stagePoint(100, 100) + engine::Vec2(60, -30));
    release(end);
    expectNear(object(1)->getPosition(), stagePoint(100, 100) + engine::Vec2(60, -30));

    end = drag(on(2), {-50, 40});
    expectNear(object(2)->getPosition(), stagePoint(300, 100) + engine::Vec2(-50, 40));
    release(end);
    // Back to the start; the settled position was never changed.
    expectNear(object(2)->getPosition(), stagePoint(300, 100));
    expectNear(object(2)->getNowPosition(), {675, 225});
}

TEST_F(TalePageTouchTest, AStraightDragFollowsItsLineAndStaysBetweenItsEnds) {
    // From (100, 100) to (200, 100), driven by the horizontal movement.
    startTouchMode({"1|1,40,40|2,100,100|5,1|7,3|12,200,100"});
    engine::Vec2 start = stagePoint(100, 100);
    engine::Vec2 p = drag(on(1), {60, 45}); // diagonal: only x counts
    expectNear(object(1)->getPosition(), start + engine::Vec2(60, 0));
    for (int i = 0; i < 10; ++i) {
        p = p + engine::Vec2(50, -20);
        moveTo(p);
    }
    expectNear(object(1)->getPosition(), stagePoint(200, 100));
    for (int i = 0; i < 20; ++i) {
        p = p + engine::Vec2(-50, 7);
        moveTo(p);
    }
    expectNear(object(1)->getPosition(), start);
    release(p);
}

TEST_F(TalePageTouchTest, AStraightDragAlongTheOtherAxisAndASlantedOne) {
    // Vertical axis on a slanted line: y drives, x follows the slope.
    startTouchMode({"1|1,40,40|2,100,100|5,1|7,3|10,1|12,200,200"});
    engine::Vec2 end = drag(on(1), {0, -45}); // the finger goes down the screen
    engine::Vec2 start = stagePoint(100, 100);
    expectNear(object(1)->getPosition(), start + engine::Vec2(45, -45));
    release(end);
}

TEST_F(TalePageTouchTest, AVerticalLineDrivenHorizontallyCannotMove) {
    startTouchMode({"1|1,40,40|2,100,100|5,1|7,3|10,0|12,100,200"});
    engine::Vec2 end = drag(on(1), {70, -70});
    expectNear(object(1)->getPosition(), stagePoint(100, 100));
    release(end);
}

TEST_F(TalePageTouchTest, ACurveDragFollowsItsCurveByTheFingersShare) {
    // From (100, 100) through (150, 40) to (200, 100).
    startTouchMode({"1|1,40,40|2,100,100|5,1|7,4|11,150,40|12,200,100"});
    engine::Vec2 p0 = stagePoint(100, 100);
    engine::Vec2 c = stagePoint(150, 40);
    engine::Vec2 p1 = stagePoint(200, 100);
    // The finger on the initial position: rate 0.
    press(on(1));
    moveTo(on(1) + engine::Vec2(0, 0.25f));
    expectNear(object(1)->getPosition(), p0);
    // Half-way along x: t = 0.5.
    engine::Vec2 half = fromStage(p0) + engine::Vec2((p1.x - p0.x) / 2, 0);
    moveTo(half);
    expectNear(object(1)->getPosition(), p0 * 0.25f + c * 0.5f + p1 * 0.25f);
    // Beyond the end and before the start the rate stays in [0, 1].
    moveTo(half + engine::Vec2(1000, 0));
    expectNear(object(1)->getPosition(), p1);
    moveTo(half - engine::Vec2(1000, 0));
    expectNear(object(1)->getPosition(), p0);
    release(half);
}

// ---- swipe and rotate -------------------------------------------------------------------

TEST_F(TalePageTouchTest, ASwipeRemembersItsLastDirectionUntilTheNextTouch) {
    startTouchMode({"1|1,80,80|2,100,100|5,1|7,5"});
    engine::Vec2 p = on(1);
    press(p);
    moveTo(p + engine::Vec2(10, 10));
    EXPECT_EQ(object(1)->getSwipeDirection(), general::MyTouchInfo::DirectionUpRight);
    moveTo(p + engine::Vec2(10.2f, 10)); // no movement: the direction stays
    EXPECT_EQ(object(1)->getSwipeDirection(), general::MyTouchInfo::DirectionUpRight);
    moveTo(p + engine::Vec2(-10, 10));
    EXPECT_EQ(object(1)->getSwipeDirection(), general::MyTouchInfo::DirectionLeft);
    release(p + engine::Vec2(-10, 10));
    EXPECT_EQ(object(1)->getSwipeDirection(), general::MyTouchInfo::DirectionLeft);
    press(p);
    EXPECT_EQ(object(1)->getSwipeDirection(), 0);
    release(p);
}

TEST_F(TalePageTouchTest, ARotationStopsAtItsLimitAndCountsWhatItTurned) {
    startTouchMode({"1|1,80,80|2,200,160|5,1|7,6|14,30"});
    engine::Vec2 center = on(1);
    engine::Vec2 end = turn(center, 0, 50);
    EXPECT_NEAR(object(1)->getRotation(), 30, 1e-2);
    EXPECT_NEAR(object(1)->getAmountOfRotation(), 30, 1e-2);
    release(end);
    // Back the other way beyond the limit on that side.
    end = turn(center, 0, -80);
    EXPECT_NEAR(object(1)->getRotation(), -30, 1e-2);
    EXPECT_NEAR(object(1)->getAmountOfRotation(), -30, 1e-2);
    release(end);
}

TEST_F(TalePageTouchTest, AClockwiseOnlyRotationIgnoresAnticlockwiseTurns) {
    startTouchMode({"1|1,80,80|2,200,160|5,1|7,6|13,1", "2|1,80,80|2,350,160|5,1|7,6|13,2"});
    engine::Vec2 end = turn(on(1), 90, -40);
    EXPECT_NEAR(object(1)->getRotation(), 0, 1e-3);
    release(end);
    end = turn(on(1), 90, 25);
    EXPECT_NEAR(object(1)->getRotation(), 25, 1e-2);
    release(end);
    end = turn(on(2), 90, 25);
    EXPECT_NEAR(object(2)->getRotation(), 0, 1e-3);
    release(end);
    end = turn(on(2), 90, -25);
    EXPECT_NEAR(object(2)->getRotation(), -25, 1e-2);
    release(end);
}

TEST_F(TalePageTouchTest, ARotationWithTouchUpGoesBackToItsInitialAngle) {
    startTouchMode({"1|1,80,80|2,200,160|3,10|5,1|7,6|9,1"});
    engine::Vec2 end = turn(on(1), 0, 45);
    EXPECT_NEAR(object(1)->getRotation(), 55, 1e-2);
    release(end);
    EXPECT_FLOAT_EQ(object(1)->getRotation(), 10);
    EXPECT_EQ(object(1)->getAmountOfRotation(), 0);
}

TEST_F(TalePageTouchTest, TheTurnAngleIsSignedAndFilteredByDirection) {
    auto info = general::MyTouchInfo::create();
    // Stage origin (100, 0): the centre (200, 300) of the stage is (300, 300) on the page.
    info->setStartPoint({400, 300});
    info->setCurrentPoint({300, 200}); // a quarter turn clockwise about the centre
    LogCapture log;
    EXPECT_NEAR(page->getDegreeRotation(0, info.get(), {200, 300}), 90, 1e-3);
    EXPECT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].rfind("degree is 90.0", 0), 0u) << log.lines[0];
    EXPECT_NEAR(page->getDegreeRotation(1, info.get(), {200, 300}), 90, 1e-3);
    EXPECT_EQ(page->getDegreeRotation(2, info.get(), {200, 300}), 0);
    info->setCurrentPoint({400, 300}); // and back
    EXPECT_NEAR(page->getDegreeRotation(2, info.get(), {200, 300}), -90, 1e-3);
    EXPECT_EQ(page->getDegreeRotation(1, info.get(), {200, 300}), 0);
}

TEST(TalePageGeometry, StraightAndCurveRates) {
    using L = TalePageLayer;
    EXPECT_FLOAT_EQ(L::changeRateStraightMove({0, 0}, {100, 50}, 0), 0.5f);
    EXPECT_FLOAT_EQ(L::changeRateStraightMove({0, 0}, {100, 50}, 1), 2.0f);
    EXPECT_EQ(L::changeRateStraightMove({0, 0}, {0, 50}, 0), 0);
    EXPECT_EQ(L::changeRateStraightMove({0, 0}, {100, 0}, 1), 0);
    EXPECT_EQ(L::touchActionStraightMove({0, 0}, {100, 0}, {130, 40}, 0, 0), engine::Vec2(100, 0));
    EXPECT_EQ(L::touchActionStraightMove({0, 0}, {100, 50}, {40, 90}, 0.5f, 0),
              engine::Vec2(40, 20));
    EXPECT_FLOAT_EQ(L::moveRateCurveMove({0, 0}, {200, 100}, {50, 90}, 0), 0.25f);
    EXPECT_FLOAT_EQ(L::moveRateCurveMove({0, 0}, {200, 100}, {50, 90}, 1), 0.9f);
    EXPECT_EQ(L::moveRateCurveMove({0, 0}, {200, 100}, {-50, 0}, 0), 0);
    EXPECT_EQ(L::moveRateCurveMove({0, 0}, {200, 100}, {500, 0}, 0), 1);
    EXPECT_EQ(L::moveRateCurveMove({0, 0}, {0, 100}, {50, 50}, 0), 0);
    EXPECT_EQ(L::touchActionCurveMove({0, 0}, {200, 0}, {100, 100}, 0.5f), engine::Vec2(100, 50));
}

// ---- touch-action events ----------------------------------------------------------------

TEST_F(TalePageTouchTest, ATouchActionEventRunsToItsEndWithinTheNextFrame) {
    startTouchMode({"1|1,40,40|2,100,100|5,1|7,1|8,10,-1,-1"},
                   {"10|44,1,300,200,1|45,1,90,0.5|21,10,1"});
    press(on(1));
    EXPECT_EQ(page->getObjectEventCue(), std::vector<int>{10});
    step();
    // A one-second move and a half-second turn, done in one frame.
    expectNear(object(1)->getPosition(), stagePoint(300, 200));
    EXPECT_FLOAT_EQ(object(1)->getRotation(), 90);
    EXPECT_TRUE(page->getPageFlg(10));
    EXPECT_TRUE(page->getObjectEventCue().empty());
    EXPECT_FALSE(running(10));
    release(on(1));
}

TEST_F(TalePageTouchTest, ManyMovesBeforeAFrameQueueTheMovedEventOnce) {
    startTouchMode({"1|1,40,40|2,100,100|5,1|7,2|8,-1,11,12"}, {"11|24,1,1,99", "12|24,2,1,99"});
    engine::Vec2 end = drag(on(1), {40, 0}, 8);
    EXPECT_EQ(page->getObjectEventCue(), std::vector<int>{11});
    step();
    EXPECT_EQ(page->getPageParam(1), 1.0f);
    release(end);
    step();
    EXPECT_EQ(page->getPageParam(2), 1.0f);
    // Queued again by the next touch, it runs again from its start.
    end = drag(end, {10, 0}, 2);
    step();
    EXPECT_EQ(page->getPageParam(1), 2.0f);
    release(end);
}

TEST_F(TalePageTouchTest, AnEventThatRunsInTheScriptIsNotQueuedByATouch) {
    startTouchMode({"1|1,40,40|2,100,100|5,1|7,1|8,10,-1,-1"}, {"10|1,5"});
    page->addEventToEventCue(10);
    tap(on(1));
    EXPECT_TRUE(page->getObjectEventCue().empty());
    page->addEventToObjectEventCue(77); // no such event
    EXPECT_TRUE(page->getObjectEventCue().empty());
}

TEST_F(TalePageTouchTest, AnEndlessTouchActionEventEndsTheFrameIsLoggedAndCanBeTouchedAgain) {
    // Waiting for a tap never ends in touch mode: the event is cut off after the bound.
    startTouchMode({"1|1,40,40|2,100,100|5,1|7,1|8,-1,-1,12"},
                   {"12|24,3,1,99|1,0|21,12,1", "20|24,4,1,99"});
    page->addEventToEventCue(20);
    tap(on(1));
    LogCapture log;
    step(); // returns: the frame is over
    EXPECT_TRUE(log.has("Touch Action Event : eventID[12] did not end within 10000 steps "
                        "(command 2) : stopped !!"));
    EXPECT_TRUE(page->getObjectEventCue().empty());
    EXPECT_FALSE(page->getPageFlg(12));
    EXPECT_EQ(page->getPageParam(3), 1.0f);
    // The script went on in the same frame.
    EXPECT_EQ(page->getPageParam(4), 1.0f);
    step(3);
    EXPECT_EQ(page->getPageParam(3), 1.0f);
    // The next release starts it over.
    tap(on(1));
    step();
    EXPECT_EQ(page->getPageParam(3), 2.0f);
}

TEST_F(TalePageTouchTest, AFrameWithoutTimeLeavesTheTouchActionEventsQueued) {
    startTouchMode({"1|1,40,40|2,100,100|5,1|7,1|8,10,-1,-1"}, {"10|44,1,300,200,1"});
    press(on(1));
    LogCapture log;
    page->runObjectTouchActionEvent(0);
    EXPECT_EQ(page->getObjectEventCue(), std::vector<int>{10});
    EXPECT_TRUE(log.startingWith("Touch Action Event").empty());
    step();
    expectNear(object(1)->getPosition(), stagePoint(300, 200));
    release(on(1));
}

TEST_F(TalePageTouchTest, ATouchActionEventThatEndsTouchModeEmptiesTheQueue) {
    startTouchMode({"1|1,40,40|2,100,100|5,1|7,1|8,10,-1,-1", "2|1,40,40|2,300,100|5,1|7,1"},
                   {"10|4|21,10,1"});
    press(on(1));
    step();
    EXPECT_EQ(page->getPageControlMode(), TalePageLayer::ControlModeScript);
    EXPECT_TRUE(page->getPageFlg(10));
    release(on(1));
    // Back in script mode the objects do nothing.
    tap(on(2));
    EXPECT_EQ(object(2)->getTapCount(), 0);
}

} // namespace
} // namespace otogi::test
