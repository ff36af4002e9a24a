#include "scene/Logo2Scene.h"

#include "engine/Director.h"
#include "engine/TextureCache.h"

namespace scene {

engine::Ptr<engine::Scene> Logo2Scene::scene() {
    engine::Director::instance().getTextureCache().removeUnusedTextures();
    engine::Ptr<engine::Scene> s = engine::Scene::create();
    engine::Ptr<Logo2Scene> layer = create();
    if (!s || !layer) {
        return nullptr;
    }
    s->addChild(layer);
    layer->scheduleOnce([raw = layer.get()](float) { raw->changeSceneToNext(); },
                        "changeSceneToNext", kShowSeconds);
    return s;
}

engine::Ptr<Logo2Scene> Logo2Scene::create() {
    engine::Ptr<Logo2Scene> layer(new Logo2Scene());
    if (!layer->init()) {
        return nullptr;
    }
    return layer;
}

void Logo2Scene::changeSceneToNext() {
    if (!leave()) {
        return;
    }
    if (isRequestChangeToUpdate()) {
        changeSceneToUpdate();
    } else {
        changeSceneToTitle();
    }
}

void Logo2Scene::touched() {
    changeSceneToNext();
}

} // namespace scene
