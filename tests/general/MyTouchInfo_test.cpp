/*
 * Checks how MyTouchInfo classifies the movement of a touch. setStartPoint begins a touch and
 * resets its state; each setCurrentPoint then moves the current point into the previous one and
 * judges the step between the two, axis by axis, against the no-move distance. The direction
 * describes the latest step alone, while the moved status is kept until the next start.
 */
#include <gtest/gtest.h>

#include "engine/Types.h"
#include "general/MyTouchInfo.h"

namespace {

using engine::Vec2;
using general::MyTouchInfo;

// direction is 0 for none, 1 up, 2 up right, 3 up left, 4 down, 5 down right, 6 down left, 7 right
// and 8 left, with y growing upwards.
struct StepCase {
    float noMove;
    Vec2 step;
    int direction;
    int moved;
};

TEST(MyTouchInfoTest, ClassifiesOneStepByTheDirectionTable) {
    // With a threshold of 20, the step (-25, -10) passes on x only and gives 8, while (-21, 30)
    // passes on both axes and gives 3.
    const StepCase cases[] = {
        // Default threshold 0.5: each axis counts only beyond it.
        {0.5f, {0, 0}, 0, 0},
        {0.5f, {0.4f, 0.4f}, 0, 0},
        {0.5f, {0.5f, -0.5f}, 0, 0}, // exactly the distance is still no movement
        {0.5f, {0, 1}, 1, 1},
        {0.5f, {1, 1}, 2, 1},
        {0.5f, {-1, 1}, 3, 1},
        {0.5f, {0, -1}, 4, 1},
        {0.5f, {3, -2}, 5, 1},
        {0.5f, {-1, -1}, 6, 1},
        {0.5f, {1, 0}, 7, 1},
        {0.5f, {-1, 0}, 8, 1},
        {0.5f, {2, 0.3f}, 7, 1},   // the small vertical part does not count
        {0.5f, {-0.3f, -2}, 4, 1}, // nor the small horizontal one
        // The parental-control gate's threshold of 20.
        {20, {15, 25}, 1, 1},
        {20, {-25, -10}, 8, 1},
        {20, {-21, 30}, 3, 1},
        {20, {19, -19}, 0, 0},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "threshold " << c.noMove << ", step (" << c.step.x
                                        << ", " << c.step.y << ")");
        engine::Ptr<MyTouchInfo> info = MyTouchInfo::create();
        ASSERT_TRUE(info);
        // The setter is skipped for 0.5, so those cases also test the threshold a new object
        // starts with.
        if (c.noMove != 0.5f) {
            info->setNoMoveDistance(c.noMove);
        }
        Vec2 start(100, 100);
        info->setStartPoint(start);
        Vec2 next = start + c.step;
        info->setCurrentPoint(next);
        EXPECT_EQ(info->getCurrentSwipeDirection(), c.direction);
        EXPECT_EQ(info->getMovedStatus(), c.moved);
        EXPECT_EQ(info->getPreviosPoint(), start);
        EXPECT_EQ(info->getCurrentPoint(), next);
        EXPECT_EQ(info->getStartPoint(), start);
    }
}

TEST(MyTouchInfoTest, DirectionIsThatOfTheLatestStepAndMovedStaysUntilTheNextStart) {
    engine::Ptr<MyTouchInfo> info = MyTouchInfo::create();
    Vec2 start(10, 10);
    info->setStartPoint(start);
    // A start does not copy its point into the previous one, which reads (0, 0) until the first
    // step.
    EXPECT_EQ(info->getPreviosPoint(), Vec2(0, 0));
    EXPECT_EQ(info->getCurrentPoint(), start);

    Vec2 right(30, 10);
    info->setCurrentPoint(right);
    EXPECT_EQ(info->getCurrentSwipeDirection(), 7);
    Vec2 up(30, 40);
    info->setCurrentPoint(up);
    EXPECT_EQ(info->getCurrentSwipeDirection(), 1);
    EXPECT_EQ(info->getPreviosPoint(), right);
    // A tiny step resets the direction but not the moved status.
    Vec2 tremble(30.2f, 40.1f);
    info->setCurrentPoint(tremble);
    EXPECT_EQ(info->getCurrentSwipeDirection(), 0);
    EXPECT_EQ(info->getMovedStatus(), 1);
    EXPECT_EQ(info->getStartPoint(), start);

    Vec2 again(500, 500);
    info->setStartPoint(again);
    EXPECT_EQ(info->getMovedStatus(), 0);
    EXPECT_EQ(info->getCurrentSwipeDirection(), 0);
    EXPECT_EQ(info->getPreviosPoint(), Vec2(0, 0));
}

TEST(MyTouchInfoTest, SmallStepsAddingUpDoNotCountAsMovement) {
    // Movement is judged step by step, so a slow drift never passes the threshold.
    engine::Ptr<MyTouchInfo> info = MyTouchInfo::create();
    // Each step is 10 on either axis, below 20, though the touch ends 100 away from its start on
    // both.
    info->setNoMoveDistance(20);
    Vec2 p(0, 0);
    info->setStartPoint(p);
    for (int i = 0; i < 10; ++i) {
        p = p + Vec2(10, 10);
        info->setCurrentPoint(p);
    }
    EXPECT_EQ(info->getMovedStatus(), 0);
    EXPECT_EQ(info->getCurrentSwipeDirection(), 0);
    EXPECT_EQ(info->getCurrentPoint(), Vec2(100, 100));
}

} // namespace
