#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HeadlessFixture.h"
#include "engine/KeyDispatcher.h"
#include "engine/Layer.h"
#include "engine/Menu.h"
#include "engine/MenuItem.h"

using namespace engine;

namespace {

// A layer that takes keys, with a default and a cancel button that record their presses.
class KeyLayer : public Layer {
public:
    static Ptr<KeyLayer> make(const std::string& name, std::vector<std::string>* pressed) {
        Ptr<KeyLayer> l = makeInitialized<KeyLayer>();
        l->setKeyboardEnabled(true);
        l->ok = MenuItem::create([pressed, name](MenuItem*) { pressed->push_back(name + " ok"); });
        l->cancel =
            MenuItem::create([pressed, name](MenuItem*) { pressed->push_back(name + " cancel"); });
        Ptr<Menu> menu = Menu::create({l->ok, l->cancel});
        l->addChild(menu);
        l->setKeyButtons(l->ok.get(), l->cancel.get());
        return l;
    }
    Ptr<MenuItem> ok;
    Ptr<MenuItem> cancel;
};

class KeyDispatcherTest : public test::HeadlessFixture {
protected:
    bool press(Key k) { return Director::instance().dispatchKey(k); }
    std::vector<std::string> pressed;
};

TEST_F(KeyDispatcherTest, TheTopmostLayerThatTakesKeysGetsThemAndNothingUnderIt) {
    Ptr<KeyLayer> screen = KeyLayer::make("screen", &pressed);
    Ptr<KeyLayer> dialog = KeyLayer::make("dialog", &pressed);
    scene->addChild(screen, 0);
    scene->addChild(dialog, 10);
    // Enter and Space press the default button, Back the cancel button; Left presses none
    // and still goes no further.
    struct Case {
        Key key;
        bool acted;
        const char* pressed;
    } cases[] = {
        {Key::Enter, true, "dialog ok"},
        {Key::Space, true, "dialog ok"},
        {Key::Back, true, "dialog cancel"},
        {Key::Left, false, nullptr},
    };
    for (const Case& c : cases) {
        pressed.clear();
        EXPECT_EQ(press(c.key), c.acted);
        EXPECT_EQ(pressed, c.pressed ? std::vector<std::string>{c.pressed}
                                     : std::vector<std::string>{});
    }
    // The dialog's focus off (as in its fade-out) or hidden: the screen has the keys.
    dialog->setKeyboardEnabled(false);
    pressed.clear();
    press(Key::Back);
    EXPECT_EQ(pressed, std::vector<std::string>{"screen cancel"});
    dialog->setKeyboardEnabled(true);
    dialog->setVisible(false);
    pressed.clear();
    press(Key::Enter);
    EXPECT_EQ(pressed, std::vector<std::string>{"screen ok"});
}

TEST_F(KeyDispatcherTest, DrawingOrderDecidesNotTheOrderOfAdding) {
    Ptr<KeyLayer> above = KeyLayer::make("above", &pressed);
    Ptr<KeyLayer> below = KeyLayer::make("below", &pressed);
    scene->addChild(above, 5);
    scene->addChild(below, 1); // added later but drawn under
    press(Key::Enter);
    EXPECT_EQ(pressed, std::vector<std::string>{"above ok"});
    // A layer inside an invisible parent is not drawn and takes nothing.
    Ptr<Node> hidden = Node::create();
    hidden->setVisible(false);
    scene->addChild(hidden, 9);
    Ptr<KeyLayer> inside = KeyLayer::make("inside", &pressed);
    hidden->addChild(inside);
    pressed.clear();
    press(Key::Enter);
    EXPECT_EQ(pressed, std::vector<std::string>{"above ok"});
}

TEST_F(KeyDispatcherTest, HiddenOrDisabledButtonsAreNotPressedAndABarrierTakesKeysItself) {
    Ptr<KeyLayer> screen = KeyLayer::make("screen", &pressed);
    scene->addChild(screen, 0);
    screen->ok->setEnabled(false);
    screen->cancel->setVisible(false);
    EXPECT_FALSE(press(Key::Enter));
    EXPECT_FALSE(press(Key::Back));
    EXPECT_TRUE(pressed.empty());

    // A layer that takes keys but names no button (a black fade, a download) keeps them
    // from the screen beneath.
    screen->ok->setEnabled(true);
    Ptr<Layer> barrier = Layer::create();
    barrier->setKeyboardEnabled(true);
    scene->addChild(barrier, 3);
    EXPECT_FALSE(press(Key::Enter));
    EXPECT_TRUE(pressed.empty());
}

TEST_F(KeyDispatcherTest, AButtonMayRemoveItsLayerAndKeysWaitDuringATransition) {
    Ptr<KeyLayer> dialog = KeyLayer::make("dialog", &pressed);
    scene->addChild(dialog);
    Layer* raw = dialog.get();
    Ptr<MenuItem> removing = MenuItem::create([raw](MenuItem*) { raw->removeFromParent(); });
    static_cast<Menu*>(dialog->getChildren().front().get())->addItem(removing);
    dialog->setKeyButtons(removing.get(), nullptr);
    removing.reset();
    dialog.reset();
    EXPECT_TRUE(press(Key::Enter));
    EXPECT_EQ(KeyDispatcher::target(scene.get()), nullptr);

    Ptr<KeyLayer> other = KeyLayer::make("other", &pressed);
    scene->addChild(other);
    Director::instance().getTouchDispatcher().setDispatchEvents(false);
    EXPECT_FALSE(press(Key::Enter));
    EXPECT_TRUE(pressed.empty());
    Director::instance().getTouchDispatcher().setDispatchEvents(true);
}

} // namespace
