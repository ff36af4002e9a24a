#include "layer/gesture/XTLayer.h"

#include <algorithm>
#include <cmath>

#include "engine/Director.h"

namespace layer {
namespace {
const char* const kTapHandlerKey = "XTLayer::tapHandler";
} // namespace

engine::Ptr<XTLayer> XTLayer::create() {
    return engine::makeInitialized<XTLayer>();
}

bool XTLayer::init() {
    if (!engine::Layer::init()) {
        return false;
    }
    setTouchMode(TouchMode::AllAtOnce);
    setTouchEnabled(true);
    return true;
}

int XTLayer::millisecondNow() {
    double ms = engine::Director::instance().clock().now() * 1000.0;
    // Keep the low 32 bits, as a 32-bit millisecond counter would.
    return static_cast<int>(static_cast<uint32_t>(static_cast<int64_t>(ms)));
}

int XTLayer::millisecondsBetween(int earlier, int later) {
    // Unsigned subtraction wraps instead of overflowing, so a counter that wrapped between
    // the two readings still gives the right (small) difference.
    return static_cast<int>(static_cast<uint32_t>(later) - static_cast<uint32_t>(earlier));
}

std::vector<engine::Touch*> XTLayer::xtAllTouchextromSet(const std::vector<engine::Touch*>& set) {
    return set;
}

engine::Vec2 XTLayer::pointOf(const engine::Touch* touch) const {
    // Touch locations are already design points with the engine's bottom-left origin.
    return convertToNodeSpace(touch->getLocation());
}

void XTLayer::onTouchesBegan(const std::vector<engine::Touch*>& touches) {
    if (touches.empty()) {
        return;
    }
    engine::Vec2 point = pointOf(touches.front());
    moved_ = false;
    touchTime_ = millisecondNow();
    startPoint_ = point;
    lastPoint_ = point;
    xtTouchesBegan(point);
    xtTouchesBegan(touches);
}

void XTLayer::onTouchesMoved(const std::vector<engine::Touch*>& touches) {
    if (touches.empty()) {
        return;
    }
    engine::Vec2 point = pointOf(touches.front());
    moved_ = true;
    currentPoint_ = point;
    xtTouchesMoved(point);
    xtTouchesMoved(touches);
}

void XTLayer::onTouchesEnded(const std::vector<engine::Touch*>& touches) {
    if (touches.empty()) {
        return;
    }
    endPoint_ = pointOf(touches.front());
    float dx = startPoint_.x - endPoint_.x;
    float dy = startPoint_.y - endPoint_.y;
    float adx = std::fabs(dx);
    float ady = std::fabs(dy);
    int duration = millisecondsBetween(touchTime_, millisecondNow());
    // A swipe within the same millisecond still gets a finite speed.
    float speedTime = static_cast<float>(std::max(duration, 1));
    engine::Size screen = engine::Director::instance().getWinSize();

    if (adx > ady && adx / screen.width * 100 > xtSwipeThreshold_ && duration < xtSwipeTime_) {
        // dx < 0: the finger moved right, which asks the content to go left.
        swipeDirection_ = dx < 0 ? XTTouchDirectionLeft : XTTouchDirectionRight;
        xtSwipeGesture(swipeDirection_, adx, adx / speedTime);
    } else if (adx < ady && ady / screen.height * 100 > xtSwipeThreshold_ &&
               duration < xtSwipeTime_) {
        // dy < 0: the finger moved up, which asks the content to go down.
        swipeDirection_ = dy < 0 ? XTTouchDirectionDown : XTTouchDirectionUp;
        xtSwipeGesture(swipeDirection_, ady, ady / speedTime);
    } else if (duration >= xtLongTapThreshold_) {
        xtLongTapGesture(endPoint_);
    } else {
        if (tapCount_ == 0) {
            touchTime_ = millisecondNow();
            scheduleOnce([this](float dt) { tapHandler(dt); }, kTapHandlerKey,
                         xtDoubleTapTime_ / 1000);
        }
        ++tapCount_;
    }
    xtTouchesEnded(endPoint_);
    xtTouchesEnded(touches);
}

void XTLayer::tapHandler(float dt) {
    unschedule(kTapHandlerKey);
    int count = tapCount_;
    tapCount_ = 0;
    if (count == 1) {
        if (!moved_) {
            xtTapGesture(endPoint_);
        }
    } else if (count == 2) {
        xtDoubleTapGesture(endPoint_);
    }
}

} // namespace layer
