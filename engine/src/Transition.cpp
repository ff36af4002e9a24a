/*
 * Fades from one scene to the next: the incoming scene is drawn whole, and the outgoing one over
 * it with falling opacity. Entering the transition switches touch dispatch off and starts a timer
 * that runs each frame. Once the duration is reached the director is handed the incoming scene,
 * and leaving the transition tears down the old scene and switches touches on again.
 */
#include "engine/Transition.h"

#include <algorithm>

#include "engine/Director.h"
#include "engine/Renderer.h"

namespace engine {

TransitionCrossFade::TransitionCrossFade(float duration, const Ptr<Scene>& in)
    : duration_(duration), in_(in) {}

Ptr<TransitionCrossFade> TransitionCrossFade::create(float duration, const Ptr<Scene>& scene) {
    if (!scene) {
        return nullptr;
    }
    Ptr<TransitionCrossFade> t = adopt(new TransitionCrossFade(duration, scene));
    t->init();
    return t;
}

void TransitionCrossFade::onEnter() {
    Scene::onEnter();
    Director::instance().getTouchDispatcher().setDispatchEvents(false);
    if (out_) {
        out_->onExitTransitionDidStart();
    }
    in_->onEnter();
    elapsed_ = 0;
    finished_ = false;
    schedule([this](float dt) {
        elapsed_ += dt;
        // The small margin keeps rounding in the summed frame times from costing the fade one more
        // frame.
        if (elapsed_ + 1e-7 >= duration_) {
            finish();
        }
    }, "crossfade", 0);
}

void TransitionCrossFade::finish() {
    if (finished_) {
        return;
    }
    finished_ = true;
    unschedule("crossfade");
    // The director sees its in-scene come back and only swaps, without entering it again.
    Director::instance().replaceScene(in_);
}

void TransitionCrossFade::onExit() {
    Scene::onExit();
    if (out_) {
        out_->onExit();
        out_->cleanup();
        out_.reset();
    }
    Director::instance().getTouchDispatcher().setDispatchEvents(true);
    in_->onEnterTransitionDidFinish();
}

void TransitionCrossFade::visit(Renderer& renderer, const VisitState& parent) {
    in_->visit(renderer, parent);
    if (!out_) {
        return;
    }
    float t = std::clamp(float(elapsed_ / std::max(1e-6f, duration_)), 0.0f, 1.0f);
    // Adding 0.5 rounds to the nearest step: halfway through, 127.5 + 0.5 gives 128.
    uint8_t alpha = static_cast<uint8_t>(255.0f * (1.0f - t) + 0.5f);
    renderer.beginOffscreen();
    out_->visit(renderer, parent);
    SDL_Texture* snapshot = renderer.endOffscreen();
    renderer.drawFullOutput(snapshot, alpha);
}

} // namespace engine
