#pragma once

#include "engine/Director.h"
#include "engine/TouchDispatcher.h"
#include "layer/parental/ParentalControlLayer.h"

namespace otogi::test {

// A finger drawn across a started gate, two frames of 40 points each, in one of the gate's
// directions (ParentalControlLayer::Direction; engine space, up is +y). The gate is first
// told to ask for `required`, so a test need not guess the random one.
inline void swipeGate(layer::ParentalControlLayer& gate, int required, int direction) {
    gate.setRequiredDirection(required);
    static const engine::Vec2 kSteps[] = {{0, 40}, {0, -40}, {-40, 0}, {40, 0}};
    const engine::Vec2 step = kSteps[direction >= 0 && direction < 4 ? direction : 0];
    engine::TouchDispatcher& touches = engine::Director::instance().getTouchDispatcher();
    engine::Vec2 at{640, 360};
    touches.touchesBegan({{7, at}});
    for (int frame = 0; frame < 2; ++frame) {
        engine::Director::instance().step(1);
        at = at + step;
        touches.touchesMoved({{7, at}});
    }
    touches.touchesEnded({{7, at}});
    engine::Director::instance().step(1);
}

// A swipe the gate asks for: it passes.
inline void passGate(layer::ParentalControlLayer& gate) {
    swipeGate(gate, layer::ParentalControlLayer::Right, layer::ParentalControlLayer::Right);
}

// A swipe the other way: the gate stays.
inline void failGate(layer::ParentalControlLayer& gate) {
    swipeGate(gate, layer::ParentalControlLayer::Right, layer::ParentalControlLayer::Left);
}

} // namespace otogi::test
