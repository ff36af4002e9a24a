#pragma once

#include "engine/Ref.h"

// The scenes that ask to be told when the application comes back to the foreground.
enum SCENE : int32_t {
    SCENE_TITLE = 0,
    SCENE_PACK_SELECTION = 1, // reserved: no scene registers with it
    SCENE_STORY_SELECTION = 2,
    SCENE_STORY = 3,
};

// What a registering scene offers: called when the application returns to the foreground
// while that scene is the newest registration.
class ForegroundListener {
public:
    virtual ~ForegroundListener() = default;
    virtual void informForeground() = 0;
};

// One registration: the scene (not owned) and its kind.
class ForegroundObserver : public engine::Ref {
public:
    ForegroundObserver(ForegroundListener* scene, SCENE sceneKind) : scene(scene), sceneKind(sceneKind) {}
    ForegroundListener* scene;
    SCENE sceneKind;
};
