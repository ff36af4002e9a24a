#pragma once

#include "engine/Layer.h"
#include "engine/Scene.h"

namespace engine {
class Label;
class Sprite;
} // namespace engine

namespace host {

// The host's own demonstration: a picture, a character that bobs, a greeting in Japanese
// and English, and a start button that makes the character jump. Shows that pictures,
// text, actions, touches and sound work in whichever backend runs.
class DemoScene : public engine::Layer {
public:
    static engine::Ptr<engine::Scene> scene(bool japanese);
    bool initWithLanguage(bool japanese);
    void onEnterTransitionDidFinish() override;

    // Presses of the start button so far.
    int presses() const { return presses_; }

private:
    void onStart();

    engine::Ptr<engine::Sprite> peach_;
    int presses_ = 0;
};

} // namespace host
