#pragma once

#include "engine/Scene.h"

namespace engine {

// Cross-fades from the running scene to a new one: the new scene is entered at once and
// drawn below while the old one fades out over the duration. Touches are off until the
// change is through.
class TransitionCrossFade : public Scene {
public:
    static constexpr float kDefaultDuration = 0.5f;
    static Ptr<TransitionCrossFade> create(float duration, const Ptr<Scene>& scene);

    bool isTransition() const override { return true; }
    Scene* getInScene() const { return in_.get(); }
    // Set by the director when the change starts.
    void setOutScene(const Ptr<Scene>& out) { out_ = out; }

    void onEnter() override;
    void onExit() override;
    void visit(Renderer& renderer, const VisitState& parent) override;

private:
    TransitionCrossFade(float duration, const Ptr<Scene>& in);
    void finish();

    float duration_;
    double elapsed_ = 0;
    Ptr<Scene> in_;
    Ptr<Scene> out_;
    bool finished_ = false;
};

} // namespace engine
