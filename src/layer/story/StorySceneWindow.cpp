/*
 * Fades a window in or out with a scheduled step that adds up frame time in fadeTime_. Both
 * directions share that timer, so a new fade resets it and cancels both steps first.
 */
#include "layer/story/StorySceneWindow.h"

#include <cmath>

namespace layer {

bool StorySceneWindow::init() {
    if (!engine::Node::init()) {
        return false;
    }
    setCascadeOpacityEnabled(true);
    return true;
}

void StorySceneWindow::setVisibleAnimation(bool show) {
    fadeTime_ = 0;
    unschedule("fadeIn");
    unschedule("fadeOut");
    if (show) {
        shown_ = true;
        setOpacity(0);
        setVisible(true);
        schedule([this](float dt) { fadeIn(dt); }, "fadeIn");
    } else {
        opened_ = false;
        setOpacity(255);
        schedule([this](float dt) { fadeOut(dt); }, "fadeOut");
    }
}

void StorySceneWindow::fadeIn(float dt) {
    fadeTime_ += dt;
    // Past the limit the formula below would exceed 255 and wrap in uint8_t, so the end value is
    // set directly.
    if (fadeTime_ > kFadeSeconds) {
        setOpacity(255);
        unschedule("fadeIn");
        didOpen();
        opened_ = true;
        return;
    }
    // 0.25 s gives 127.5, rounded to 128.
    setOpacity(uint8_t(std::lround(fadeTime_ * 2 * 255)));
}

void StorySceneWindow::fadeOut(float dt) {
    fadeTime_ += dt;
    if (fadeTime_ > kFadeSeconds) {
        setOpacity(0);
        setVisible(false);
        unschedule("fadeOut");
        didClose();
        shown_ = false;
        return;
    }
    setOpacity(uint8_t(std::lround(255 - fadeTime_ * 2 * 255)));
}

} // namespace layer
