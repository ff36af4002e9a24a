/*
 * Checks the node tree: the order of children, their lookup and removal, coordinate conversion,
 * inherited opacity and colour, and the enter and exit calls. Most tests build a small tree from
 * free-standing nodes and query it directly, since ordering, geometry and displayed colours need
 * no running scene. Those about the life of a node attach it to the scene instead, because the
 * callbacks and ticks they count come from there. Probe writes each callback into a log shared by
 * the probes of a test, so one comparison covers both which calls came and in what order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HeadlessFixture.h"
#include "engine/Node.h"

using namespace engine;

namespace {

class NodeTest : public test::HeadlessFixture {};

// Records its life as text, so a test can compare whole sequences.
class Probe : public Node {
public:
    // The log is borrowed, not owned: it must outlive every callback. Null is fine only for a
    // probe that never enters or leaves a scene.
    explicit Probe(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}
    void onEnter() override {
        // Logged before the base call, which passes the event on to the children, so a parent's
        // entry comes before those of its subtree.
        log_->push_back(name_ + ":enter");
        Node::onEnter();
    }
    void onEnterTransitionDidFinish() override {
        log_->push_back(name_ + ":finished");
        Node::onEnterTransitionDidFinish();
    }
    void onExit() override {
        log_->push_back(name_ + ":exit");
        Node::onExit();
    }

private:
    std::string name_;
    std::vector<std::string>* log_;
};

// Reads the children as the node holds them, without sorting, so the node itself must have them in
// order by the time it is asked.
std::vector<int> tagsInDrawOrder(const Node& n) {
    std::vector<int> tags;
    for (const auto& c : n.getChildren()) {
        tags.push_back(c->getTag());
    }
    return tags;
}

TEST_F(NodeTest, ChildrenSortByZAndKeepOrderOfAdditionAmongEquals) {
    Ptr<Node> parent = Node::create();
    struct Case {
        int tag, z;
    };
    for (Case c : {Case{1, 0}, Case{2, -1}, Case{3, 0}, Case{4, 5}, Case{5, -1}, Case{6, 0}}) {
        parent->addChild(Node::create(), c.z, c.tag);
    }
    EXPECT_EQ(tagsInDrawOrder(*parent), (std::vector<int>{2, 5, 1, 3, 6, 4}));

    // Reordering puts the child last among those of its new z.
    parent->reorderChild(parent->getChildByTag(1), 0);
    EXPECT_EQ(tagsInDrawOrder(*parent), (std::vector<int>{2, 5, 3, 6, 1, 4}));
    // A z set on the child itself must reorder the parent too: tag 4 moves from the end to behind
    // 2 and 5, which already have z -1.
    parent->getChildByTag(4)->setZOrder(-1);
    EXPECT_EQ(tagsInDrawOrder(*parent), (std::vector<int>{2, 5, 4, 3, 6, 1}));
}

TEST_F(NodeTest, TagLookupAndRemoval) {
    Ptr<Node> parent = Node::create();
    Ptr<Node> a = Node::create();
    parent->addChild(a, 0, 7);
    parent->addChild(Node::create(), 0, 8);
    EXPECT_EQ(parent->getChildByTag(7), a.get());
    EXPECT_EQ(parent->getChildByTag(99), nullptr);

    parent->removeChildByTag(7);
    EXPECT_EQ(parent->getChildByTag(7), nullptr);
    // The test's own Ptr keeps the removed node alive, so its cleared parent can still be read.
    EXPECT_EQ(a->getParent(), nullptr);
    EXPECT_EQ(parent->getChildrenCount(), 1u);
    parent->removeChildByTag(99); // nothing there: no effect
    EXPECT_EQ(parent->getChildrenCount(), 1u);
}

TEST_F(NodeTest, AChildWithAParentIsNotAddedTwice) {
    Ptr<Node> p1 = Node::create(), p2 = Node::create(), c = Node::create();
    p1->addChild(c);
    // The second add is refused rather than treated as a move: the child stays with p1.
    p2->addChild(c);
    EXPECT_EQ(c->getParent(), p1.get());
    EXPECT_EQ(p2->getChildrenCount(), 0u);
}

TEST_F(NodeTest, TransformsUnderRotationAndScale) {
    Ptr<Node> parent = Node::create();
    parent->setPosition(100, 100);
    Ptr<Node> n = Node::create();
    n->setContentSize(Size(40, 20));
    n->setAnchorPoint({0.5f, 0.5f});
    n->setPosition(50, 0);
    parent->addChild(n);

    struct Case {
        float rotation, sx, sy;
        Vec2 local;    // a point of the node's content
        Vec2 expected; // where it lands in world space
    };
    // The anchor is content point (20, 10) and lands at (150, 100). With scale 2 by 3, the corner
    // (40, 20) is (20, 10) away from it, which becomes (40, 30) and gives (190, 130).
    const Case cases[] = {
        {0, 1, 1, {20, 10}, {150, 100}},    // the anchor sits on the position
        {0, 1, 1, {0, 0}, {130, 90}},
        {90, 1, 1, {40, 10}, {150, 80}},    // clockwise: the right edge turns downwards
        {-90, 1, 1, {40, 10}, {150, 120}},
        {0, 2, 3, {40, 20}, {190, 130}},
        {180, 1, 1, {0, 0}, {170, 110}},
    };
    for (const Case& c : cases) {
        n->setRotation(c.rotation);
        n->setScale(c.sx, c.sy);
        Vec2 w = n->convertToWorldSpace(c.local);
        EXPECT_NEAR(w.x, c.expected.x, 1e-3) << "rotation " << c.rotation;
        EXPECT_NEAR(w.y, c.expected.y, 1e-3) << "rotation " << c.rotation;
        Vec2 back = n->convertToNodeSpace(w);
        EXPECT_NEAR(back.x, c.local.x, 1e-3);
        EXPECT_NEAR(back.y, c.local.y, 1e-3);
    }
}

TEST_F(NodeTest, BoundingBoxIsTheBoxAroundTheTurnedContent) {
    Ptr<Node> n = Node::create();
    n->setContentSize(Size(40, 20));
    n->setAnchorPoint({0.5f, 0.5f});
    n->setPosition(100, 100);
    EXPECT_EQ(n->boundingBox(), Rect(80, 90, 40, 20));
    n->setRotation(90);
    // The centre stays at (100, 100) while the sides swap to 20 by 40, so the origin becomes (100
    // - 10, 100 - 20).
    Rect r = n->boundingBox();
    EXPECT_NEAR(r.origin.x, 90, 1e-3);
    EXPECT_NEAR(r.origin.y, 80, 1e-3);
    EXPECT_NEAR(r.size.width, 20, 1e-3);
    EXPECT_NEAR(r.size.height, 40, 1e-3);
    n->setRotation(0);
    n->setScale(2);
    EXPECT_EQ(n->boundingBox(), Rect(60, 80, 80, 40));
}

TEST_F(NodeTest, IgnoringTheAnchorPlacesTheBottomLeftCorner) {
    Ptr<Node> n = Node::create();
    n->setContentSize(Size(100, 50));
    n->setAnchorPoint({0.5f, 0.5f});
    n->setIgnoreAnchorPointForPosition(true);
    n->setPosition(10, 10);
    EXPECT_EQ(n->convertToWorldSpace({0, 0}), Vec2(10, 10));
    // Rotation still turns about the anchor (the centre).
    n->setRotation(180);
    // The corner at (10, 10) puts the centre at (60, 35); half a turn about it takes the corner to
    // (110, 60).
    Vec2 w = n->convertToWorldSpace({0, 0});
    EXPECT_NEAR(w.x, 110, 1e-3);
    EXPECT_NEAR(w.y, 60, 1e-3);
}

TEST_F(NodeTest, OpacityAndColourCascadeOnlyWhereEnabled) {
    Ptr<Node> root = Node::create(), mid = Node::create(), leaf = Node::create();
    root->addChild(mid);
    mid->addChild(leaf);
    root->setOpacity(128);
    mid->setOpacity(128);
    leaf->setOpacity(255);
    root->setColor(Color3B(255, 0, 0));

    EXPECT_EQ(leaf->getDisplayedOpacity(), 255); // nothing cascades by default
    mid->setCascadeOpacityEnabled(true);
    EXPECT_EQ(leaf->getDisplayedOpacity(), 128);
    root->setCascadeOpacityEnabled(true);
    // The factors multiply down the chain: 128 * 128 / 255 is about 64 for mid, and the leaf's own
    // 255 leaves that unchanged.
    EXPECT_EQ(leaf->getDisplayedOpacity(), 64);
    EXPECT_EQ(mid->getDisplayedOpacity(), 64);

    EXPECT_EQ(mid->getDisplayedColor(), Color3B::white());
    root->setCascadeColorEnabled(true);
    EXPECT_EQ(mid->getDisplayedColor(), Color3B(255, 0, 0));
    EXPECT_EQ(leaf->getDisplayedColor(), Color3B::white()); // mid does not pass it on
}

TEST_F(NodeTest, EnterAndExitReachTheWholeSubtree) {
    std::vector<std::string> log;
    Ptr<Node> a = adopt(new Probe("a", &log));
    Ptr<Node> b = adopt(new Probe("b", &log));
    a->addChild(b);
    scene->addChild(a);
    // The whole subtree has entered before the first node hears that the transition finished.
    EXPECT_EQ(log, (std::vector<std::string>{"a:enter", "b:enter", "a:finished", "b:finished"}));
    EXPECT_TRUE(b->isRunning());

    log.clear();
    Ptr<Node> c = adopt(new Probe("c", &log));
    a->addChild(c); // added to a running parent: entered at once
    EXPECT_EQ(log, (std::vector<std::string>{"c:enter", "c:finished"}));

    log.clear();
    // Leaving the scene here also ends the probes' use of the log before it goes out of scope.
    a->removeFromParent();
    EXPECT_EQ(log, (std::vector<std::string>{"a:exit", "b:exit", "c:exit"}));
    EXPECT_FALSE(b->isRunning());
}

TEST_F(NodeTest, RemovalWithCleanupStopsActionsAndCallbacksWithoutItKeepsThem) {
    Ptr<Node> n = Node::create();
    scene->addChild(n);
    int ticks = 0;
    // An interval of 0 ticks on every frame, so the two steps below give exactly two ticks; any
    // made while detached would show in the count.
    n->schedule([&](float) { ++ticks; }, "tick", 0);
    n->removeFromParent(false);
    EXPECT_TRUE(n->isScheduled("tick"));
    scene->addChild(n);
    Director::instance().step(2);
    EXPECT_EQ(ticks, 2);
    n->removeFromParent(true);
    EXPECT_FALSE(n->isScheduled("tick"));
}

TEST_F(NodeTest, ClassNameIsDemangledWithoutNamespace) {
    EXPECT_EQ(Node::create()->className(), "Node");
    // Probe sits in an unnamed namespace, so that qualifier has to be stripped as well.
    Ptr<Node> p = adopt(new Probe("x", nullptr));
    EXPECT_EQ(p->className(), "Probe");
}

} // namespace
