/*
 * Checks when timers and per-frame updates fire by stepping the director a fixed number of frames
 * and comparing counts, frame numbers or call order with exact values. Each test starts with a
 * node already in the running scene, since nodes outside it do not tick. Callbacks write to the
 * test's local variables by reference, so they must not run once those have gone out of scope. The
 * later tests change the schedule from inside a callback and check what the current tick and the
 * following ones still run.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HeadlessFixture.h"
#include "engine/Node.h"

using namespace engine;

namespace {

class SchedulerTest : public test::HeadlessFixture {
protected:
    void SetUp() override {
        HeadlessFixture::SetUp();
        node = Node::create();
        scene->addChild(node);
    }
    Director& director() { return Director::instance(); }
    // Holds its own reference, so the node outlives its removal from the scene and can be added
    // again.
    Ptr<Node> node;
};

// Frame numbers (1-based) at which a timer fires, over `frames` frames at 1/30 s.
std::vector<int> firingFrames(Node* n, float interval, unsigned repeat, float delay, int frames) {
    std::vector<int> fired;
    int frame = 0;
    // The callback reads the loop's counter by reference, so it records the frame being stepped; a
    // call made during scheduling itself would show up as 0.
    n->schedule([&](float) { fired.push_back(frame); }, "t", interval, repeat, delay);
    for (frame = 1; frame <= frames; ++frame) {
        Director::instance().step(1);
    }
    // The callback refers to locals of this function, and the next case uses the same key on the
    // same node.
    n->unschedule("t");
    return fired;
}

TEST_F(SchedulerTest, TimersFireOnExactFrames) {
    struct Case {
        float interval;
        unsigned repeat;
        float delay;
        std::vector<int> frames;
    };
    // A delay replaces the first interval instead of adding to it: 0.1 s and 0.1 s give frames 3
    // and 6, not 6 and 9. A time between frames fires on the first frame past it: 0.06 s is 1.8
    // frames, so frame 2.
    const Case cases[] = {
        {0, Node::kRepeatForever, 0, {1, 2, 3, 4, 5, 6}},   // every frame
        {0.1f, Node::kRepeatForever, 0, {3, 6}},             // 0.1 s = 3 frames
        {1.0f, Node::kRepeatForever, 0, {}},                 // not within 6 frames
        {0.1f, 0, 0, {3}},                                   // once
        {0.1f, 1, 0, {3, 6}},                                // repeat 1: twice in all
        {0.1f, Node::kRepeatForever, 0.1f, {3, 6}},           // delay, then the interval
        {0.1f, 0, 0.06f, {2}},                               // once after a delay
    };
    for (const Case& c : cases) {
        EXPECT_EQ(firingFrames(node.get(), c.interval, c.repeat, c.delay, 6), c.frames)
            << "interval " << c.interval << " repeat " << c.repeat << " delay " << c.delay;
    }
}

TEST_F(SchedulerTest, OneSecondAtThirtyFramesIsThirtyFrames) {
    int firedAt = 0, frame = 0;
    node->scheduleOnce([&](float) { firedAt = frame; }, "once", 1.0f);
    // Ten frames beyond the expected one, so that a late or second firing would overwrite firedAt.
    for (frame = 1; frame <= 40; ++frame) {
        director().step(1);
    }
    EXPECT_EQ(firedAt, 30);
    EXPECT_FALSE(node->isScheduled("once"));
}

TEST_F(SchedulerTest, UpdatesRunEveryFrameByPriorityAndPauseWithTheirTarget) {
    std::vector<std::string> order;
    Ptr<Node> late = Node::create(), early = Node::create();
    scene->addChild(late);
    scene->addChild(early);
    // The later update is registered first, so only the priority can put "early" ahead.
    director().getScheduler().scheduleUpdate(late.get(), 5, false, [&](float) { order.push_back("late"); });
    director().getScheduler().scheduleUpdate(early.get(), -5, false, [&](float) { order.push_back("early"); });
    director().step(1);
    EXPECT_EQ(order, (std::vector<std::string>{"early", "late"}));

    order.clear();
    early->pause();
    director().step(1);
    EXPECT_EQ(order, (std::vector<std::string>{"late"}));
    early->resume();
    director().step(1);
    // The list was not cleared after the paused step, so its first "late" comes from there.
    EXPECT_EQ(order, (std::vector<std::string>{"late", "early", "late"}));
}

TEST_F(SchedulerTest, NodesOutsideTheRunningSceneDoNotTick) {
    Ptr<Node> loose = Node::create();
    int ticks = 0;
    loose->schedule([&](float) { ++ticks; }, "t", 0);
    director().step(3);
    EXPECT_EQ(ticks, 0);
    scene->addChild(loose);
    director().step(3);
    // Three and not six: frames spent off stage are not made up.
    EXPECT_EQ(ticks, 3);
}

TEST_F(SchedulerTest, CallbacksMayChangeTheSchedulerFreely) {
    int a = 0, b = 0, c = 0;
    Ptr<Node> other = Node::create();
    scene->addChild(other);
    // a unschedules itself on its second call; it schedules b (which starts next frame);
    // c removes its own node from the tree, which drops the last owner but this one.
    node->schedule([&](float) {
        ++a;
        if (a == 1) {
            node->schedule([&](float) { ++b; }, "b", 0);
        }
        if (a == 2) {
            node->unschedule("a");
        }
    }, "a", 0);
    other->schedule([&](float) {
        ++c;
        // Needs the pointer, so it comes before the reset, which gives up the test's own reference
        // while the callback is still running.
        other->removeFromParent();
        other.reset();
    }, "c", 0);
    director().step(4);
    EXPECT_EQ(a, 2);
    // Added during frame 1, b runs in frames 2, 3 and 4.
    EXPECT_EQ(b, 3);
    EXPECT_EQ(c, 1);
}

TEST_F(SchedulerTest, ReschedulingAKeyReplacesIt) {
    int first = 0, second = 0;
    node->schedule([&](float) { ++first; }, "k", 0);
    node->schedule([&](float) {
        ++second;
        node->schedule([&](float) { ++second; }, "k", 0); // replaces itself while running
    }, "k", 0);
    director().step(3);
    EXPECT_EQ(first, 0);
    // One call from the outer callback, then two from its replacement; running the replacement in
    // the same tick would give 4.
    EXPECT_EQ(second, 3);
}

TEST_F(SchedulerTest, AfterCleanupANodeStartsAfresh) {
    int ticks = 0;
    node->schedule([&](float) { ++ticks; }, "old", 0);
    node->removeFromParent(true); // everything of it dropped
    director().step(1);
    EXPECT_EQ(ticks, 0);
    EXPECT_FALSE(node->isScheduled("old"));

    // Scheduled while off stage: waits until the node is on stage again.
    node->schedule([&](float) { ticks += 10; }, "new", 0);
    director().step(2);
    EXPECT_EQ(ticks, 0);
    scene->addChild(node);
    director().step(2);
    // Two calls of 10; a surviving "old" timer would add 1 for each frame.
    EXPECT_EQ(ticks, 20);
}

TEST_F(SchedulerTest, DroppingEverythingMidTickStopsTheRestOfThatTick) {
    std::vector<std::string> order;
    Ptr<Node> other = Node::create();
    scene->addChild(other);
    node->schedule([&](float) {
        order.push_back("first");
        director().getScheduler().unscheduleAllForTarget(other.get());
    }, "a", 0);
    other->schedule([&](float) { order.push_back("other"); }, "b", 0);
    director().step(2);
    // Other's timer is dropped before its turn in the first tick, while the node's own timer
    // carries on into the second.
    EXPECT_EQ(order, (std::vector<std::string>{"first", "first"}));
}

} // namespace
