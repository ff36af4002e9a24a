#pragma once

#include "engine/Scene.h"
#include "scene/LogoBaseScene.h"

namespace scene {

// The first logo: after 1.5 s the second logo; a touch skips the second logo and goes
// straight to the update scene or the title.
class Logo1Scene : public LogoBaseScene {
public:
    static engine::Ptr<engine::Scene> scene();
    static engine::Ptr<Logo1Scene> create();

    // The first picture the application shows.
    static constexpr const char* kPictureFile = "loading01.png";

    std::string backgroundFileName() const override { return kPictureFile; }
    void changeSceneToLogo2();

public:
    Logo1Scene() = default;

protected:
    void touched() override;
};

} // namespace scene
