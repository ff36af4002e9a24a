/*
 * Checks who receives a touch, in what order, and what stops it. Layers that write a line for each
 * call they get are put in a scene, touches are fed straight to the Director's dispatcher, and the
 * written lines are compared with the expected order. The menu tests use the same fixture but
 * count presses through a callback. Layers write through a global pointer that is set only while a
 * test of the fixture runs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HeadlessFixture.h"
#include "engine/Layer.h"
#include "engine/Menu.h"
#include "engine/Sprite.h"

using namespace engine;

namespace {

// Points at the running fixture's `events`. The layers use it without a null check, so they may be
// sent touches only between SetUp and TearDown.
std::vector<std::string>* g_events = nullptr;

// A targeted layer that claims touches inside its rectangle and writes what it sees.
class TapLayer : public Layer {
public:
    // Whether the layer claims a touch is fixed here and does not depend on where the touch lands.
    // Mode, priority and swallowing are set before touches are enabled, so the layer is never
    // enabled with default values.
    TapLayer(std::string name, int priority, bool swallows, bool claims = true)
        : name_(std::move(name)), claims_(claims) {
        init();
        setTouchMode(TouchMode::OneByOne);
        setTouchPriority(priority);
        setSwallowsTouches(swallows);
        setTouchEnabled(true);
    }
    bool onTouchBegan(Touch*) override {
        // Written before the hook runs, so the event is on record even if the hook changes the
        // scene in the middle of the dispatch.
        g_events->push_back(name_ + ":began");
        if (onBegan) {
            onBegan();
        }
        return claims_;
    }
    void onTouchMoved(Touch*) override { g_events->push_back(name_ + ":moved"); }
    void onTouchEnded(Touch*) override { g_events->push_back(name_ + ":ended"); }
    std::function<void()> onBegan;

private:
    std::string name_;
    bool claims_;
};

// Keeps the layer's default touch mode and gets touches as a list; the number in its events is the
// size of that list.
class AllLayer : public Layer {
public:
    AllLayer() {
        init();
        setTouchEnabled(true);
    }
    void onTouchesBegan(const std::vector<Touch*>& t) override {
        g_events->push_back("all:began" + std::to_string(t.size()));
    }
    void onTouchesEnded(const std::vector<Touch*>& t) override {
        g_events->push_back("all:ended" + std::to_string(t.size()));
    }
};

class TouchTest : public test::HeadlessFixture {
protected:
    void SetUp() override {
        HeadlessFixture::SetUp();
        g_events = &events;
    }
    void TearDown() override {
        // Cleared here because the vector goes away with the fixture object.
        g_events = nullptr;
        HeadlessFixture::TearDown();
    }
    // Both halves carry the same id, which is how the dispatcher matches the end to its beginning.
    // No move is sent between them.
    void tap(Vec2 p, int id = 0) {
        auto& d = Director::instance().getTouchDispatcher();
        d.touchesBegan({{id, p}});
        d.touchesEnded({{id, p}});
    }
    std::vector<std::string> events;
};

TEST_F(TouchTest, TargetedByPriorityThenStandardWithWhatIsLeft) {
    // Layers are added in the reverse of the expected order, so the result can come only from
    // priority (-10 before 10) and from the targeted layers going ahead of the standard one.
    Ptr<Layer> all = adopt(new AllLayer());
    Ptr<Layer> second = adopt(new TapLayer("second", 10, false));
    Ptr<Layer> first = adopt(new TapLayer("first", -10, false));
    scene->addChild(all);
    scene->addChild(second);
    scene->addChild(first);
    tap({5, 5});
    EXPECT_EQ(events, (std::vector<std::string>{"first:began", "second:began", "all:began1",
                                                "first:ended", "second:ended", "all:ended1"}));
}

TEST_F(TouchTest, ASwallowingClaimStopsEveryoneAfter) {
    Ptr<Layer> all = adopt(new AllLayer());
    Ptr<Layer> low = adopt(new TapLayer("low", 5, true));
    Ptr<Layer> high = adopt(new TapLayer("high", 0, true));
    scene->addChild(all);
    scene->addChild(low);
    scene->addChild(high);
    tap({5, 5});
    EXPECT_EQ(events, (std::vector<std::string>{"high:began", "high:ended"}));
}

TEST_F(TouchTest, AHandlerThatDeclinesGetsNothingMoreOfThatTouch) {
    // This layer is set to swallow but declines, and the next one still gets the touch: swallowing
    // takes effect only together with a claim.
    Ptr<Layer> decliner = adopt(new TapLayer("no", 0, true, false));
    Ptr<Layer> taker = adopt(new TapLayer("yes", 1, true));
    scene->addChild(decliner);
    scene->addChild(taker);
    auto& d = Director::instance().getTouchDispatcher();
    d.touchesBegan({{0, {1, 1}}});
    d.touchesMoved({{0, {2, 2}}});
    d.touchesEnded({{0, {2, 2}}});
    EXPECT_EQ(events, (std::vector<std::string>{"no:began", "yes:began", "yes:moved", "yes:ended"}));
}

TEST_F(TouchTest, EqualPrioritiesGoInOrderOfRegistration) {
    Ptr<Layer> a = adopt(new TapLayer("a", 0, false));
    Ptr<Layer> b = adopt(new TapLayer("b", 0, false));
    scene->addChild(a);
    scene->addChild(b);
    Director::instance().getTouchDispatcher().touchesBegan({{0, {1, 1}}});
    EXPECT_EQ(events, (std::vector<std::string>{"a:began", "b:began"}));
}

TEST_F(TouchTest, AHandlerRemovedDuringDispatchGetsNothingMore) {
    Ptr<TapLayer> first = adopt(new TapLayer("first", 0, false));
    Ptr<TapLayer> second = adopt(new TapLayer("second", 1, false));
    scene->addChild(first);
    scene->addChild(second);
    // The removal falls between the two layers' turns. The test still holds `second`, so its
    // silence comes from the dispatcher skipping it and not from its being destroyed.
    first->onBegan = [&] { second->removeFromParent(); };
    tap({1, 1});
    EXPECT_EQ(events, (std::vector<std::string>{"first:began", "first:ended"}));
}

TEST_F(TouchTest, LayersOffStageOrDisabledGetNothing) {
    Ptr<TapLayer> layer = adopt(new TapLayer("x", 0, true));
    // One condition is missing at a time: first the layer is enabled but not in the scene, then in
    // the scene but disabled. With both met, a tap gives two events, began and ended.
    tap({1, 1});
    scene->addChild(layer);
    layer->setTouchEnabled(false);
    tap({1, 1});
    EXPECT_TRUE(events.empty());
    layer->setTouchEnabled(true);
    tap({1, 1});
    EXPECT_EQ(events.size(), 2u);
}

class MenuTest : public TouchTest {
protected:
    // `presses` is kept as a pointer in the callback, so the counter must outlive the item. The
    // item is centred on `at`: at (200, 200) it reaches from 150 to 250 across and from 175 to 225
    // in height.
    Ptr<MenuItemImage> button(Vec2 at, int* presses) {
        Ptr<Sprite> normal = Sprite::createWithTexture(solidTexture(100, 50, {200, 0, 0, 255}));
        Ptr<Sprite> pressed = Sprite::createWithTexture(solidTexture(100, 50, {0, 200, 0, 255}));
        Ptr<MenuItemImage> item =
            MenuItemImage::createWithSprites(normal, pressed, nullptr, [presses](MenuItem*) { ++*presses; });
        item->setPosition(at);
        return item;
    }
};

TEST_F(MenuTest, APressOnTheItemActivatesItOnRelease) {
    int presses = 0;
    Ptr<MenuItemImage> item = button({200, 200}, &presses);
    Ptr<Menu> menu = Menu::create({item});
    // With the menu at the origin, the item's position is also its position in the scene, so
    // touches can be given in the same numbers.
    menu->setPosition(0, 0);
    scene->addChild(menu);
    auto& d = Director::instance().getTouchDispatcher();

    d.touchesBegan({{0, {210, 210}}});
    EXPECT_TRUE(item->isSelected());
    EXPECT_TRUE(item->getSelectedImage()->isVisible());
    EXPECT_FALSE(item->getNormalImage()->isVisible());
    EXPECT_EQ(presses, 0);
    d.touchesEnded({{0, {210, 210}}});
    EXPECT_EQ(presses, 1);
    EXPECT_FALSE(item->isSelected());

    // Sliding off before release cancels the press.
    d.touchesBegan({{0, {210, 210}}});
    d.touchesMoved({{0, {600, 600}}});
    d.touchesEnded({{0, {600, 600}}});
    EXPECT_EQ(presses, 1);
}

TEST_F(MenuTest, MenusComeBeforeOtherHandlersAndSwallow) {
    int presses = 0;
    // Even -100 does not put the layer ahead of the menu, and the claimed tap leaves it without
    // events.
    Ptr<Layer> layer = adopt(new TapLayer("layer", -100, true));
    scene->addChild(layer);
    Ptr<Menu> menu = Menu::create({button({200, 200}, &presses)});
    menu->setPosition(0, 0);
    scene->addChild(menu);
    tap({200, 200});
    EXPECT_EQ(presses, 1);
    EXPECT_TRUE(events.empty());
    tap({900, 600}); // no item there: the menu lets it through
    EXPECT_EQ(events, (std::vector<std::string>{"layer:began", "layer:ended"}));
}

TEST_F(MenuTest, DisabledHiddenOrTurnedAway) {
    int presses = 0;
    Ptr<MenuItemImage> item = button({200, 200}, &presses);
    Ptr<Node> holder = Node::create();
    Ptr<Menu> menu = Menu::create({item});
    menu->setPosition(0, 0);
    holder->addChild(menu);
    scene->addChild(holder);

    // Each obstacle is lifted before the next is set, so every tap is blocked by one cause: the
    // item, the menu, then a hidden parent.
    item->setEnabled(false);
    tap({200, 200});
    item->setEnabled(true);
    menu->setEnabled(false);
    tap({200, 200});
    menu->setEnabled(true);
    holder->setVisible(false);
    tap({200, 200});
    holder->setVisible(true);
    EXPECT_EQ(presses, 0);

    // The hit area follows the item's turn: 100×50 turned 90° is 50 wide, 100 high.
    item->setRotation(90);
    // 40 to the side is within the unturned half width of 50 but beyond the turned one of 25; 40
    // upwards is the other way round, within the turned half height of 50.
    tap({200 + 40, 200});
    EXPECT_EQ(presses, 0);
    tap({200, 200 + 40});
    EXPECT_EQ(presses, 1);
}

TEST_F(MenuTest, ACallbackMayRemoveItsOwnMenu) {
    int presses = 0;
    Ptr<MenuItemImage> item = button({100, 100}, &presses);
    Ptr<Menu> menu = Menu::create({item});
    menu->setPosition(0, 0);
    scene->addChild(menu);
    // A plain pointer, because a Ptr kept in the callback would hold the menu that holds the item
    // that holds the callback, and none would be freed.
    Menu* raw = menu.get();
    item->setCallback([&presses, raw](MenuItem*) {
        ++presses;
        raw->removeFromParent(); // the scene held the last reference
    });
    // With both local references gone, removal from the scene inside the callback can destroy the
    // menu and item while the touch is still being handled. The second tap then finds nothing to
    // press.
    menu.reset();
    item.reset();
    tap({100, 100});
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(scene->getChildrenCount(), 0u);
    tap({100, 100});
    EXPECT_EQ(presses, 1);
}

} // namespace
