/*
 * Fades a full-screen black layer by setting its opacity from the elapsed time in update. start
 * resets the clock and takes touch and key input, finish gives the input back; ending a fade early
 * this way means the delegate is not called for it.
 */
#include "layer/dialog/BlackLayer.h"

#include <algorithm>
#include <cmath>

#include "layer/dialog/DialogLayout.h"

namespace layer {

namespace {

constexpr float kFadeSeconds = 1.0f;

uint8_t opacityOf(float fraction) {
    return uint8_t(std::clamp(std::round(fraction * 255.0f), 0.0f, 255.0f));
}

} // namespace

engine::Ptr<BlackLayer> BlackLayer::create() {
    return engine::makeInitialized<BlackLayer>();
}

bool BlackLayer::init() {
    if (!dialog::initFullScreen(*this, engine::Color4B(0, 0, 0, 255))) {
        return false;
    }
    scheduleUpdate();
    return true;
}

void BlackLayer::start(TYPE type) {
    running_ = true;
    notified_ = false;
    type_ = type;
    time_ = 0;
    setFocus(true);
}

void BlackLayer::finish() {
    running_ = false;
    setFocus(false);
}

// Lasts only until the next update, which sets the opacity anew, to 0 if no fade has been started.
void BlackLayer::setOpaque(bool opaque) {
    setOpacity(opaque ? 255 : 0);
}

void BlackLayer::setFocus(bool focus) {
    setTouchEnabled(focus);
    setKeyboardEnabled(focus); // names no button: keys go nowhere while the screen is black
}

void BlackLayer::update(float dt) {
    if (!running_) {
        setOpacity(0);
        return;
    }
    // Capped so that the last step lands exactly on 255 or 0 however long the frame was.
    time_ = std::min(time_ + dt, kFadeSeconds);
    switch (type_) {
    case TYPE_TO_BLACK:
        setOpacity(opacityOf(time_ / kFadeSeconds));
        break;
    case TYPE_FROM_BLACK:
        setOpacity(opacityOf(1.0f - time_ / kFadeSeconds));
        break;
    default:
        setOpacity(0);
        break;
    }
    if (time_ >= kFadeSeconds && !notified_) {
        // Set before the call: if the delegate calls start for another fade, the flag reset there
        // must survive, or that fade's end would go unreported.
        notified_ = true;
        if (delegate_) {
            engine::Ptr<BlackLayer> hold(this); // the delegate may remove the layer
            delegate_->blackLayerCallbackDidFinish(type_);
        }
    }
}

} // namespace layer
