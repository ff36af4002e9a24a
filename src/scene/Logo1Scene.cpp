/*
 * Shows the first logo and leaves it by one of two routes: the timed change to the second logo, or
 * a touch that goes past it. Both ask leave() first, so whichever comes first wins and the other
 * does nothing.
 */
#include "scene/Logo1Scene.h"

#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Transition.h"
#include "scene/Logo2Scene.h"

namespace scene {

engine::Ptr<engine::Scene> Logo1Scene::scene() {
    return sceneShowing(create(), "changeSceneToLogo2", &Logo1Scene::changeSceneToLogo2);
}

engine::Ptr<Logo1Scene> Logo1Scene::create() {
    return engine::makeInitialized<Logo1Scene>();
}

void Logo1Scene::changeSceneToLogo2() {
    if (!leave()) {
        return;
    }
    engine::Ptr<engine::Scene> next = Logo2Scene::scene();
    if (!next) {
        engine::log("Logo1Scene: the second logo could not be made");
        return;
    }
    engine::Director::instance().replaceScene(
        engine::TransitionCrossFade::create(engine::TransitionCrossFade::kDefaultDuration, next));
}

void Logo1Scene::touched() {
    // A touch skips the second logo as well.
    if (leave()) {
        changeSceneToUpdateOrTitle();
    }
}

} // namespace scene
