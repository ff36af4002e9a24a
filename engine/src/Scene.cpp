/*
 * Sizes a scene to the director's window size and names it after its first child that is a Layer,
 * or after its own class when there is none.
 */
#include "engine/Scene.h"

#include "engine/Director.h"
#include "engine/Layer.h"

namespace engine {

Scene::Scene() {
    setAnchorPoint({0.5f, 0.5f});
    setIgnoreAnchorPointForPosition(true);
}

Ptr<Scene> Scene::create() { return makeInitialized<Scene>(); }

bool Scene::init() {
    setContentSize(Director::instance().getWinSize());
    return true;
}

std::string Scene::sceneName() const {
    for (const auto& c : getChildren()) {
        if (dynamic_cast<const Layer*>(c.get())) {
            return c->className();
        }
    }
    return className();
}

} // namespace engine
