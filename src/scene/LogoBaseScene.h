#pragma once

#include <string>
#include <vector>

#include "engine/Layer.h"
#include "engine/Scene.h"
#include "engine/Touch.h"

namespace scene {

// A full-screen picture shown at start-up for a moment (the logos). Subclasses name the
// picture and decide where a touch or the timer leads.
class LogoBaseScene : public engine::Layer {
public:
    // How long each logo stays when nothing touches it.
    static constexpr float kShowSeconds = 1.5f;

    bool init() override;

    // The picture the logo shows, centred on the visible screen.
    virtual std::string backgroundFileName() const = 0;

    // True when the catalogue should be updated now: the host reports a usable connection
    // (a host that cannot tell counts as usable), or no update has ever completed
    // ("UDKeyFirstLaunch" false). The date is not looked at here.
    static bool isRequestChangeToUpdate();
    // Cross-fades to the catalogue update, asked to return to the title.
    void changeSceneToUpdate();
    void changeSceneToTitle();
    // The update scene when isRequestChangeToUpdate says so, else the title.
    void changeSceneToUpdateOrTitle();

    void onTouchesBegan(const std::vector<engine::Touch*>& touches) override;
    // Any key skips the logo.
    bool onKeyPressed(engine::Key key) override;

protected:
    LogoBaseScene() = default;
    // A new engine scene holding the logo, whose timer calls next after kShowSeconds
    // (none when the logo could not be made).
    template <class Logo>
    static engine::Ptr<engine::Scene> sceneShowing(const engine::Ptr<Logo>& logo,
                                                   const char* timerKey, void (Logo::*next)()) {
        engine::Ptr<engine::Scene> s = logo ? engine::Scene::create() : nullptr;
        if (!s) {
            return nullptr;
        }
        s->addChild(logo);
        logo->scheduleOnce([raw = logo.get(), next](float) { (raw->*next)(); }, timerKey,
                           kShowSeconds);
        return s;
    }
    // What a touch does. Called at most once per logo (see leave()).
    virtual void touched() = 0;
    // Marks the logo as left: later touches and its timer do nothing. False when it had
    // already been left.
    bool leave();

private:
    bool left_ = false;
};

} // namespace scene
