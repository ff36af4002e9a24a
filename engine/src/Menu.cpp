/*
 * Follows one touch at a time over a set of buttons. A touch that begins on an item selects it,
 * moving shifts the selection to whatever item lies beneath, and lifting activates the one still
 * selected. The tracking flag and the active item hold this state between calls, and leaving the
 * stage resets both.
 */
#include "engine/Menu.h"

#include "engine/Director.h"

namespace engine {

Ptr<Menu> Menu::create() { return create({}); }

Ptr<Menu> Menu::create(const std::vector<Ptr<MenuItem>>& items) {
    Ptr<Menu> m = adopt(new Menu());
    if (!m->initWithItems(items)) {
        return nullptr;
    }
    return m;
}

bool Menu::initWithItems(const std::vector<Ptr<MenuItem>>& items) {
    Size win = Director::instance().getWinSize();
    setContentSize(win);
    // A layer's position places its origin, so items count from the window's centre: at 800 by 600
    // an item at (0,0) sits at (400,300).
    setPosition(win.width / 2, win.height / 2);
    setCascadeOpacityEnabled(true);
    setCascadeColorEnabled(true);
    setTouchMode(TouchMode::OneByOne);
    setTouchPriority(TouchDispatcher::kMenuPriority);
    setSwallowsTouches(true);
    setTouchEnabled(true);
    int z = 0;
    for (const auto& item : items) {
        if (item) {
            // Rising z draws later items on top; null entries are skipped and use up no z.
            addChild(item, z++);
        }
    }
    return true;
}

void Menu::registerWithTouchDispatcher() {
    // Always targeted and swallowing, whatever the layer's own mode and swallow settings say.
    Director::instance().getTouchDispatcher().addTargetedDelegate(this, getTouchPriority(), true);
}

bool Menu::ancestorsVisible() const {
    for (const Node* n = this; n; n = n->getParent()) {
        if (!n->isVisible()) {
            return false;
        }
    }
    return true;
}

MenuItem* Menu::itemAt(Vec2 world) const {
    const auto& children = getChildren();
    // Backwards through the drawing order, so the topmost of overlapping items wins.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        auto* item = dynamic_cast<MenuItem*>(it->get());
        if (item && item->isVisible() && item->isEnabled() && item->containsWorldPoint(world)) {
            return item;
        }
    }
    return nullptr;
}

bool Menu::onTouchBegan(Touch* touch) {
    if (tracking_ || !enabled_ || !ancestorsVisible()) {
        return false;
    }
    MenuItem* item = itemAt(touch->getLocation());
    if (!item) {
        return false;
    }
    active_ = item;
    tracking_ = true;
    item->selected();
    return true;
}

void Menu::onTouchMoved(Touch* touch) {
    if (!tracking_) {
        return;
    }
    MenuItem* item = itemAt(touch->getLocation());
    if (item != active_.get()) {
        if (active_) {
            active_->unselected();
        }
        // Null while the finger is off the items; tracking goes on, so sliding back selects again.
        active_ = item;
        if (active_) {
            active_->selected();
        }
    }
}

void Menu::onTouchEnded(Touch* touch) {
    if (!tracking_) {
        return;
    }
    tracking_ = false;
    // State is cleared before the callback runs, as it may remove this menu and so reach onExit().
    Ptr<MenuItem> item = std::move(active_);
    if (item) {
        item->unselected();
        item->activate();
    }
}

void Menu::onTouchCancelled(Touch* touch) {
    tracking_ = false;
    if (Ptr<MenuItem> item = std::move(active_)) {
        item->unselected();
    }
}

void Menu::onExit() {
    if (active_) {
        active_->unselected();
        active_.reset();
    }
    tracking_ = false;
    Layer::onExit();
}

} // namespace engine
