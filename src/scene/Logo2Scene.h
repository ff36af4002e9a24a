#pragma once

#include "engine/Scene.h"
#include "scene/LogoBaseScene.h"

namespace scene {

// The second logo: after 1.5 s, or at once on a touch, the update scene when
// isRequestChangeToUpdate says so, else the title.
class Logo2Scene : public LogoBaseScene {
public:
    // Drops the textures no node holds (the first logo's) before it builds the scene.
    static engine::Ptr<engine::Scene> scene();
    static engine::Ptr<Logo2Scene> create();

    std::string backgroundFileName() const override { return "loading02.png"; }
    void changeSceneToNext();

public:
    Logo2Scene() = default;

protected:
    void touched() override;
};

} // namespace scene
