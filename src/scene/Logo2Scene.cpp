/*
 * Shows the second logo; the timed change and a touch share changeSceneToNext(), where leave()
 * lets only the first of them choose the next scene.
 */
#include "scene/Logo2Scene.h"

#include "engine/Director.h"
#include "engine/TextureCache.h"

namespace scene {

engine::Ptr<engine::Scene> Logo2Scene::scene() {
    engine::Director::instance().getTextureCache().removeUnusedTextures();
    return sceneShowing(create(), "changeSceneToNext", &Logo2Scene::changeSceneToNext);
}

engine::Ptr<Logo2Scene> Logo2Scene::create() {
    return engine::makeInitialized<Logo2Scene>();
}

void Logo2Scene::changeSceneToNext() {
    if (leave()) {
        changeSceneToUpdateOrTitle();
    }
}

void Logo2Scene::touched() {
    changeSceneToNext();
}

} // namespace scene
