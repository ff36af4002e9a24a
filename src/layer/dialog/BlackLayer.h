#pragma once

#include "engine/LayerColor.h"

namespace layer {

class BlackLayerDelegate;

// A full-screen fade from black to clear or from clear to black, over one second, that
// tells its delegate once when it is complete. A fade to black then stays black until
// finish(); after finish() the layer is clear from the next frame on.
class BlackLayer : public engine::LayerColor {
public:
    // Any other value gives a layer that stays clear while it runs.
    enum TYPE : int {
        TYPE_FROM_BLACK = 0, // black to clear
        TYPE_TO_BLACK = 1,   // clear to black
    };

    static engine::Ptr<BlackLayer> create();
    // Black, fully opaque, the per-frame step scheduled.
    bool init() override;

    // Not owned.
    void setDelegate(BlackLayerDelegate* delegate) { delegate_ = delegate; }

    void start(TYPE type);
    void finish();
    // Fully black or fully clear at once (before start(TYPE_FROM_BLACK), so that the very
    // first frame is black).
    void setOpaque(bool opaque);
    void setFocus(bool focus);

    void update(float dt) override;

    // Between start and finish (Node::isRunning says whether the layer is on stage).
    bool isStarted() const { return running_; }
    TYPE type() const { return type_; }
    float time() const { return time_; }

private:
    BlackLayerDelegate* delegate_ = nullptr; // not owned
    bool running_ = false;                   // between start and finish
    TYPE type_ = TYPE_FROM_BLACK;            // of the current fade
    float time_ = 0;                         // seconds into the fade, 0..1
    bool notified_ = false;                  // the delegate heard of this fade's end
};

class BlackLayerDelegate {
public:
    virtual ~BlackLayerDelegate() = default;
    virtual void blackLayerCallbackDidFinish(BlackLayer::TYPE type) = 0;
};

} // namespace layer
