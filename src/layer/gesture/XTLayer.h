#pragma once

#include <cstdint>
#include <vector>

#include "engine/Layer.h"

namespace layer {

// The way a swipe asks the content to move, which is opposite to the finger: a finger
// moving right gives XTTouchDirectionLeft, a finger moving down gives XTTouchDirectionUp.
using XTTouchDirection = int;
enum : XTTouchDirection {
    XTTouchDirectionLeft = 0,
    XTTouchDirectionRight = 1,
    XTTouchDirectionUp = 2,
    XTTouchDirectionDown = 3,
};

// A layer that turns each finished touch into a gesture and reports it through virtual
// operations (all empty here) for a subclass to override:
//  - a swipe: longer than 30 % of the screen width (horizontal) or height (vertical) along
//    its dominant axis and over in less than 500 ms -> xtSwipeGesture(direction, length,
//    length per millisecond);
//  - otherwise a touch of 2000 ms or more -> xtLongTapGesture;
//  - otherwise a tap. Taps are collected for 250 ms after the first one: one tap that did
//    not move -> xtTapGesture, two -> xtDoubleTapGesture, more -> nothing.
// The raw touches are forwarded too (xtTouchesBegan/Moved/Ended, as a point and as the
// set). Touches come all at once (the engine's standard delegate) and only the first touch
// of each set counts. Touch is enabled by init.
//
// The overloads share names, so a subclass that overrides one of them should bring the
// others into scope (`using XTLayer::xtTouchesBegan;`).
//
// Time is read from the engine's clock, so on the fixed-step clock every rule above is
// exact to the frame.
class XTLayer : public engine::Layer {
public:
    static engine::Ptr<XTLayer> create();
    bool init() override;

    // The engine clock in milliseconds, wrapped to 32 bits; differences of two readings
    // are taken in the same wrapping arithmetic (millisecondsBetween).
    static int millisecondNow();
    static int millisecondsBetween(int earlier, int later);
    // The touches of a set, as a list of their own.
    static std::vector<engine::Touch*> xtAllTouchextromSet(const std::vector<engine::Touch*>& set);

    void onTouchesBegan(const std::vector<engine::Touch*>& touches) override;
    void onTouchesMoved(const std::vector<engine::Touch*>& touches) override;
    void onTouchesEnded(const std::vector<engine::Touch*>& touches) override;

    virtual void xtTouchesBegan(const std::vector<engine::Touch*>& touches) {}
    virtual void xtTouchesMoved(const std::vector<engine::Touch*>& touches) {}
    virtual void xtTouchesEnded(const std::vector<engine::Touch*>& touches) {}
    virtual void xtTouchesBegan(engine::Vec2 position) {}
    virtual void xtTouchesMoved(engine::Vec2 position) {}
    virtual void xtTouchesEnded(engine::Vec2 position) {}
    virtual void xtTapGesture(engine::Vec2 position) {}
    virtual void xtDoubleTapGesture(engine::Vec2 position) {}
    virtual void xtLongTapGesture(engine::Vec2 position) {}
    virtual void xtSwipeGesture(XTTouchDirection direction, float distance, float speed) {}

    // Runs once, 250 ms after the first tap: reports the taps collected meanwhile.
    void tapHandler(float dt);

    XTTouchDirection getSwipeDirection() const { return swipeDirection_; }
    engine::Vec2 getStartPoint() const { return startPoint_; }
    engine::Vec2 getCurrentPoint() const { return currentPoint_; }
    engine::Vec2 getLastPoint() const { return lastPoint_; }
    engine::Vec2 getEndPoint() const { return endPoint_; }
    bool isMoved() const { return moved_; }
    int getTapCount() const { return tapCount_; }

protected:
    XTTouchDirection swipeDirection_ = XTTouchDirectionLeft; // of the last swipe
    float xtSwipeThreshold_ = 30;     // minimum swipe length, percent of screen width/height
    float xtSwipeTime_ = 500;         // a swipe ends less than this many ms after it began
    float xtLongTapThreshold_ = 2000; // ms; a touch this long that is no swipe: long tap
    float xtDoubleTapTime_ = 250;     // ms to wait after a first tap for a second one

    // In the layer's coordinates (origin bottom left, y up).
    engine::Vec2 startPoint_;
    engine::Vec2 currentPoint_;
    engine::Vec2 lastPoint_;
    engine::Vec2 endPoint_;
    bool moved_ = false; // a move event arrived for the current touch
    int touchTime_ = 0;  // millisecondNow() of the touch start, later of the first tap
    int tapCount_ = 0;   // taps collected during the double-tap wait

private:
    engine::Vec2 pointOf(const engine::Touch* touch) const;
};

} // namespace layer
