/*
 * Gives a node the size of the window and lets it receive touches and keys. Touch settings can be
 * changed at any time, but the layer is registered with the dispatcher only while it is both
 * touch-enabled and running; entering, leaving and the setters keep that in step. Keys are turned
 * into presses of two chosen buttons.
 */
#include "engine/Layer.h"

#include "engine/Director.h"
#include "engine/MenuItem.h"

namespace engine {

Layer::Layer() {
    setAnchorPoint({0.5f, 0.5f});
    // The position then places the layer's origin, while scaling and rotation still turn about its
    // centre.
    setIgnoreAnchorPointForPosition(true);
}

// The dispatcher is given plain pointers to this object, so they must be gone before it is.
Layer::~Layer() { unregisterFromTouchDispatcher(); }

Ptr<Layer> Layer::create() { return makeInitialized<Layer>(); }

bool Layer::init() {
    setContentSize(Director::instance().getWinSize());
    return true;
}

void Layer::registerWithTouchDispatcher() {
    TouchDispatcher& d = Director::instance().getTouchDispatcher();
    if (touchMode_ == TouchMode::OneByOne) {
        d.addTargetedDelegate(this, touchPriority_, swallows_);
    } else {
        d.addStandardDelegate(this, touchPriority_);
    }
}

void Layer::unregisterFromTouchDispatcher() {
    // Both roles are removed whatever the current mode is, because setTouchMode() stores the new
    // mode before it calls this.
    Director::instance().getTouchDispatcher().removeDelegate(
        static_cast<TargetedTouchDelegate*>(this));
    Director::instance().getTouchDispatcher().removeDelegate(
        static_cast<StandardTouchDelegate*>(this));
}

void Layer::setTouchEnabled(bool enabled) {
    if (touchEnabled_ == enabled) {
        return;
    }
    touchEnabled_ = enabled;
    // Off stage only the flag changes; onEnter() registers later.
    if (isRunning()) {
        if (enabled) {
            registerWithTouchDispatcher();
        } else {
            unregisterFromTouchDispatcher();
        }
    }
}

void Layer::setTouchMode(TouchMode mode) {
    if (touchMode_ == mode) {
        return;
    }
    touchMode_ = mode;
    if (touchEnabled_ && isRunning()) {
        unregisterFromTouchDispatcher();
        registerWithTouchDispatcher();
    }
}

void Layer::setTouchPriority(int priority) {
    if (touchPriority_ == priority) {
        return;
    }
    touchPriority_ = priority;
    if (touchEnabled_ && isRunning()) {
        // The dispatcher takes the priority at registration, so a new value needs a fresh one.
        unregisterFromTouchDispatcher();
        registerWithTouchDispatcher();
    }
}

void Layer::setSwallowsTouches(bool swallows) {
    if (swallows_ == swallows) {
        return;
    }
    swallows_ = swallows;
    // Only the targeted registration carries the swallow flag, so in the other mode there is
    // nothing to renew.
    if (touchEnabled_ && isRunning() && touchMode_ == TouchMode::OneByOne) {
        unregisterFromTouchDispatcher();
        registerWithTouchDispatcher();
    }
}

void Layer::onEnter() {
    if (touchEnabled_) {
        registerWithTouchDispatcher();
    }
    Node::onEnter();
}

void Layer::onExit() {
    if (touchEnabled_) {
        unregisterFromTouchDispatcher();
    }
    Node::onExit();
}

void Layer::setKeyButtons(MenuItem* defaultButton, MenuItem* cancelButton) {
    defaultButton_ = defaultButton;
    cancelButton_ = cancelButton;
}

bool Layer::pressButton(MenuItem* button) {
    if (!button || !button->isEnabled() || !button->isRunning()) {
        return false;
    }
    // A button under a hidden ancestor is not on screen and must not react to a key.
    for (Node* n = button; n; n = n->getParent()) {
        if (!n->isVisible()) {
            return false;
        }
    }
    Ptr<MenuItem> hold(button); // its callback may rebuild the buttons
    hold->activate();
    // True means the key was used, even if the button has no callback.
    return true;
}

bool Layer::onKeyPressed(Key key) {
    switch (key) {
    case Key::Enter:
    case Key::Space:
        return pressButton(defaultButton_.get());
    case Key::Back:
        return pressButton(cancelButton_.get());
    default:
        return false;
    }
}

} // namespace engine
