#include "scene/Logo1Scene.h"

#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Transition.h"
#include "scene/Logo2Scene.h"

namespace scene {

engine::Ptr<engine::Scene> Logo1Scene::scene() {
    engine::Ptr<engine::Scene> s = engine::Scene::create();
    engine::Ptr<Logo1Scene> layer = create();
    if (!s || !layer) {
        return nullptr;
    }
    s->addChild(layer);
    layer->scheduleOnce([raw = layer.get()](float) { raw->changeSceneToLogo2(); },
                        "changeSceneToLogo2", kShowSeconds);
    return s;
}

engine::Ptr<Logo1Scene> Logo1Scene::create() {
    engine::Ptr<Logo1Scene> layer(new Logo1Scene());
    if (!layer->init()) {
        return nullptr;
    }
    return layer;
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
    if (!leave()) {
        return;
    }
    if (isRequestChangeToUpdate()) {
        changeSceneToUpdate();
    } else {
        changeSceneToTitle();
    }
}

} // namespace scene
