/*
 * Checks how actions run on nodes when the director is stepped by hand at 30 frames a second: how
 * many frames they take, where they end, and what happens when actions or nodes go away in
 * mid-step. The fixture puts one fresh node on the running scene, and a test starts actions on it,
 * steps a set number of frames and then looks at the node. No time passes between steps, so the
 * expected values follow from frame counts alone. The last tests use a node that reports its own
 * destruction to check reference counts.
 */
#include <gtest/gtest.h>

#include <vector>

#include "HeadlessFixture.h"
#include "engine/Actions.h"
#include "engine/Animation.h"
#include "engine/Sprite.h"

using namespace engine;

namespace {

class ActionTest : public test::HeadlessFixture {
protected:
    void SetUp() override {
        HeadlessFixture::SetUp();
        node = Node::create();
        scene->addChild(node);
    }
    // Frames until the node has no running action (at most `limit`).
    int framesUntilDone(int limit = 1000) {
        for (int f = 1; f <= limit; ++f) {
            Director::instance().step(1);
            // Looked at after the step, so an action that ends in the first frame gives 1. A
            // result of -1 means it was still running when the limit was reached.
            if (node->getNumberOfRunningActions() == 0) {
                return f;
            }
        }
        return -1;
    }
    Ptr<Node> node;
};

TEST_F(ActionTest, IntervalActionsTakeExactlyTheirFramesAndEndOnTheirValue) {
    struct Case {
        const char* name;
        Ptr<Action> action;
        int frames;
    };
    node->setPosition(0, 0);
    const Case cases[] = {
        {"move 0.5 s", MoveTo::create(0.5, {100, 50}), 15},
        {"delay 1 s", DelayTime::create(1.0), 30},
        {"fade 0.3 s", FadeOut::create(0.3), 9},
        {"rotate 0.1 s", RotateBy::create(0.1, 90), 3},
        {"zero length", ScaleTo::create(0, 2), 1},
        {"sequence 0.2 + 0.3 s", Sequence::create({DelayTime::create(0.2), MoveBy::create(0.3, {1, 1})}), 15},
        {"spawn max(0.2, 0.4) s", Spawn::create({DelayTime::create(0.2), DelayTime::create(0.4)}), 12},
        {"repeat 3 × 0.1 s", Repeat::create(DelayTime::create(0.1), 3), 9},
    };
    for (const Case& c : cases) {
        node->runAction(c.action);
        // Each case runs to its end before the next begins, so the shared node carries one action
        // at a time. Frames are seconds times 30: the sequence takes 6 + 9 = 15, the spawn lasts
        // as long as its longer part, 0.4 s or 12 frames, and an action of no length still needs
        // one step.
        EXPECT_EQ(framesUntilDone(), c.frames) << c.name;
    }
}

TEST_F(ActionTest, MovesInterpolateAndLandOnTheEndPoint) {
    node->setPosition(0, 0);
    node->runAction(MoveTo::create(1.0, {300, 30}));
    Director::instance().step(15);
    EXPECT_NEAR(node->getPositionX(), 150, 1e-3);
    EXPECT_NEAR(node->getPositionY(), 15, 1e-3);
    Director::instance().step(15);
    // The end point has to be hit exactly, so there is no tolerance here as there is halfway.
    EXPECT_EQ(node->getPosition(), Vec2(300, 30));
}

TEST_F(ActionTest, BezierCurvesPassTheirMidpointAndEnd) {
    node->setPosition(0, 0);
    node->runAction(QuadBezierTo::create(1.0, {100, 200}, {200, 0}));
    Director::instance().step(15); // t = 0.5: 0.25·p0 + 0.5·p1 + 0.25·p2
    // With the start at 0, x is 0.5·100 + 0.25·200 = 100 and y is 0.5·200 + 0 = 100.
    EXPECT_NEAR(node->getPositionX(), 100, 1e-2);
    EXPECT_NEAR(node->getPositionY(), 100, 1e-2);
    Director::instance().step(15);
    EXPECT_NEAR(node->getPositionX(), 200, 1e-3);
    EXPECT_NEAR(node->getPositionY(), 0, 1e-3);

    // Starting away from the origin shows that the next curve's points are offsets: read as screen
    // positions, they would end it at (100, 0) and not at (110, 10).
    node->setPosition(10, 10);
    node->runAction(BezierBy::create(1.0, {{0, 100}, {100, 100}, {100, 0}}));
    Director::instance().step(15); // t = 0.5: (0.5·c1 + 0.5·c2)·0.75 + 0.125·end, relative
    // The offset in x is 0.75·50 + 0.125·100 = 50, and in y 0.75·100 + 0 = 75.
    EXPECT_NEAR(node->getPositionX(), 10 + 50, 1e-2);
    EXPECT_NEAR(node->getPositionY(), 10 + 75, 1e-2);
    Director::instance().step(15);
    EXPECT_NEAR(node->getPositionX(), 110, 1e-3);
    EXPECT_NEAR(node->getPositionY(), 10, 1e-3);
}

TEST_F(ActionTest, CallFunctionRunsOnTheFrameItsSequenceReachesIt) {
    // The callback reads frame by reference, so the loop below has to advance this very variable
    // for calledAt to hold the frame of the call.
    int calledAt = -1, frame = 0;
    node->runAction(Sequence::create({DelayTime::create(0.5), CallFunc::create([&] { calledAt = frame; })}));
    for (frame = 1; frame <= 20; ++frame) {
        Director::instance().step(1);
    }
    EXPECT_EQ(calledAt, 15);
}

TEST_F(ActionTest, RepeatForeverKeepsItsPeriod) {
    int calls = 0;
    node->runAction(RepeatForever::create(
        Sequence::create({DelayTime::create(0.1), CallFunc::create([&] { ++calls; })})));
    Director::instance().step(30); // 1 s: ten rounds of 0.1 s
    // A round is 3 frames, so 30 frames hold ten. If the call cost a frame of its own, a round
    // would take 4 and only seven would fit.
    EXPECT_EQ(calls, 10);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
    node->stopAllActions();
    Director::instance().step(10);
    EXPECT_EQ(calls, 10);
}

TEST_F(ActionTest, ActionsMayStopThemselvesAndOthersWhileRunning) {
    Ptr<Node> other = Node::create();
    scene->addChild(other);
    other->runAction(MoveBy::create(1.0, {100, 0}));
    // Captured by reference, because the action's address is known only when runAction returns. It
    // is set before the first step, when the callback needs it.
    Action* self = nullptr;
    self = node->runAction(RepeatForever::create(CallFunc::create([&] {
        other->stopAllActions();
        node->stopAction(self);
        node->runAction(DelayTime::create(0.1)); // started while the manager steps
    })));
    Director::instance().step(1);
    EXPECT_EQ(other->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u); // the delay
    // The full 0.1 s is still to come: the step in which the delay was started does not count
    // towards it.
    EXPECT_EQ(framesUntilDone(), 3);
}

TEST_F(ActionTest, ActionsWaitWhileTheirNodeIsPausedOrOffStage) {
    node->setPosition(0, 0);
    node->runAction(MoveBy::create(1.0, {30, 0}));
    node->pause();
    Director::instance().step(10);
    EXPECT_EQ(node->getPositionX(), 0);
    node->resume();
    Director::instance().step(10);
    // Ten of the move's 30 frames give a third of its 30 points. The ten paused frames add nothing
    // and are not caught up.
    EXPECT_NEAR(node->getPositionX(), 10, 1e-3);
    node->removeFromParent(false);
    Director::instance().step(10);
    EXPECT_NEAR(node->getPositionX(), 10, 1e-3);
}

TEST_F(ActionTest, FrameAnimationShowsEachFrameForItsDelayAndRestoresTheOriginal) {
    Ptr<Texture2D> original = solidTexture(8, 8, {0, 0, 0, 0});
    Ptr<Texture2D> red = solidTexture(8, 8, {255, 0, 0, 255});
    Ptr<Texture2D> blue = solidTexture(8, 8, {0, 0, 255, 255});
    Ptr<Sprite> sprite = Sprite::createWithTexture(original);
    scene->addChild(sprite);
    Ptr<Animation> anim = Animation::create(
        {SpriteFrame::create(red, Rect(0, 0, 8, 8)), SpriteFrame::create(blue, Rect(0, 0, 8, 8))}, 0.5f);
    // Asks for the sprite's own picture back when the animation stops, which the last check relies
    // on.
    anim->setRestoreOriginalFrame(true);
    sprite->runAction(RepeatForever::create(Animate::create(anim)));

    std::vector<Texture2D*> shown;
    for (int f = 1; f <= 60; ++f) {
        Director::instance().step(1);
        shown.push_back(sprite->getTexture());
    }
    // Index i holds frame i + 1. A picture lasts 15 frames, so blue comes up at frame 15, red
    // again at frame 30 and blue at frame 45.
    EXPECT_EQ(shown[0], red.get());
    EXPECT_EQ(shown[13], red.get());  // frame 14: 0.467 s
    EXPECT_EQ(shown[14], blue.get()); // frame 15: 0.5 s
    EXPECT_EQ(shown[29], red.get());  // the second round starts without a gap
    EXPECT_EQ(shown[44], blue.get());
    sprite->stopAllActions();
    EXPECT_EQ(sprite->getTexture(), original.get());
}

TEST_F(ActionTest, ASpriteDestroyedMidAnimationIsNotTouchedAgain) {
    // Regression: stopping a restoring animation from the sprite's destructor wrote into
    // the half-destroyed sprite.
    Ptr<Texture2D> a = solidTexture(4, 4, {255, 0, 0, 255});
    Ptr<Texture2D> b = solidTexture(4, 4, {0, 0, 255, 255});
    Ptr<Animation> anim = Animation::create(
        {SpriteFrame::create(a, Rect(0, 0, 4, 4)), SpriteFrame::create(b, Rect(0, 0, 4, 4))}, 0.1f);
    anim->setRestoreOriginalFrame(true);
    // Counted after the two animation pictures exist but before the sprite's own is made. The
    // count can return to this number only if that third picture is freed, which needs both the
    // sprite and its running animation to let go of it.
    size_t before = Texture2D::liveCount();
    {
        Ptr<Sprite> sprite = Sprite::createWithTexture(solidTexture(4, 4, {0, 0, 0, 0}));
        scene->addChild(sprite);
        sprite->runAction(RepeatForever::create(Animate::create(anim)));
        Director::instance().step(2);
        sprite->removeFromParent(false); // still animating, now dropped for good
    }
    Director::instance().step(1);
    EXPECT_EQ(Texture2D::liveCount(), before); // its original picture went with it
}

// A node whose destructor says so, to see when it really goes.
class Mortal : public Node {
public:
    // The flag is borrowed and has to outlive the node, because the destructor writes through it.
    explicit Mortal(bool* gone) : gone_(gone) {}
    ~Mortal() override { *gone_ = true; }

private:
    bool* gone_;
};

TEST_F(ActionTest, ACallActionThatRemovesItsOwnNodeFinishesItsStepOnALiveNode) {
    // Regression: the node was freed inside its own action's step, and the step went on
    // reading it (ASan: heap-use-after-free).
    bool gone = false;
    bool ranAfter = false;
    {
        Ptr<Node> mortal = adopt(new Mortal(&gone));
        scene->addChild(mortal);
        Node* raw = mortal.get();
        // The callback holds a raw pointer on purpose: a Ptr captured here would be a reference
        // kept by the node's own action, and the node could then outlast its removal.
        raw->runAction(Sequence::create({CallFunc::create([raw] { raw->removeFromParent(true); }),
                                         CallFunc::create([&] { ranAfter = true; })}));
        raw->runAction(MoveBy::create(1.0, {10, 0})); // a second action on the same node
    }
    EXPECT_FALSE(gone) << "the scene still holds it";
    Director::instance().step(1);
    EXPECT_TRUE(gone) << "released once its step is over";
    EXPECT_FALSE(ranAfter) << "a removed node's actions stop";
    Director::instance().step(3); // and nothing of it is stepped again
}

TEST(RefTest, ATemporaryHoldOfAFreshObjectDoesNotDeleteIt) {
    // Regression: counts started at zero, so the first Ptr to let go deleted an object that
    // its maker still meant to hand on.
    bool gone = false;
    auto* fresh = new Mortal(&gone);
    { Ptr<Node> moment(fresh); }
    EXPECT_FALSE(gone);
    // What is left is the maker's own reference: the short-lived Ptr took the count to 2 and back
    // to 1.
    EXPECT_EQ(fresh->referenceCount(), 1);
    {
        Ptr<Node> owner = adopt(fresh);
        EXPECT_EQ(owner->referenceCount(), 1) << "adopt takes the maker's reference";
        Ptr<Node> second = owner;
        EXPECT_EQ(owner->referenceCount(), 2);
    }
    // Both Ptrs have let go, taking the count from 2 to 0, and only then is the node deleted.
    EXPECT_TRUE(gone);
}

} // namespace
