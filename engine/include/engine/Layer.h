#pragma once

#include <vector>

#include "engine/KeyDispatcher.h"
#include "engine/MenuItem.h"
#include "engine/Node.h"
#include "engine/Touch.h"

namespace engine {

// A full-screen node that can receive touches: one at a time (targeted, with a priority
// and optional swallowing) or all at once (standard). It registers with the touch
// dispatcher while it is running and touch is enabled.
class Layer : public Node, public TargetedTouchDelegate, public StandardTouchDelegate {
public:
    enum class TouchMode { AllAtOnce, OneByOne };

    static Ptr<Layer> create();
    bool init() override;
    ~Layer() override;

    void setTouchEnabled(bool enabled);
    bool isTouchEnabled() const { return touchEnabled_; }
    void setTouchMode(TouchMode mode);
    TouchMode getTouchMode() const { return touchMode_; }
    // Lower runs first.
    void setTouchPriority(int priority);
    int getTouchPriority() const { return touchPriority_; }
    void setSwallowsTouches(bool swallows);
    bool isSwallowsTouches() const { return swallows_; }

    void onEnter() override;
    void onExit() override;

    // Targeted: return true to claim the touch. Default: claims nothing.
    bool onTouchBegan(Touch* touch) override { return false; }

    // Keys (see KeyDispatcher for how a layer joins). Off by default.
    void setKeyboardEnabled(bool enabled) { keyboardEnabled_ = enabled; }
    bool isKeyboardEnabled() const { return keyboardEnabled_; }
    // The buttons Enter/Space and Escape press; either may be none. Held until replaced.
    void setKeyButtons(MenuItem* defaultButton, MenuItem* cancelButton);
    MenuItem* defaultButton() const { return defaultButton_.get(); }
    MenuItem* cancelButton() const { return cancelButton_.get(); }
    // A key for this layer, the topmost that takes keys. Default: Enter and Space press the
    // default button, Back the cancel button, if it is shown and enabled. Returns whether
    // anything was done.
    virtual bool onKeyPressed(Key key);
    // Presses a button as a finger would (its callback runs); false when it is none, hidden
    // (itself or an ancestor) or disabled.
    static bool pressButton(MenuItem* button);

public:
    Layer();

protected:
    virtual void registerWithTouchDispatcher();
    void unregisterFromTouchDispatcher();

private:
    bool touchEnabled_ = false;
    TouchMode touchMode_ = TouchMode::AllAtOnce;
    int touchPriority_ = 0;
    bool swallows_ = true;
    bool keyboardEnabled_ = false;
    Ptr<MenuItem> defaultButton_;
    Ptr<MenuItem> cancelButton_;
};

} // namespace engine
