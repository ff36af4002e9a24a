#pragma once

#include <vector>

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
};

} // namespace engine
