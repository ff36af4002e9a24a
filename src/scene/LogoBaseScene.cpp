/*
 * Gives the logo scenes their centred picture, their input handling and the choice of what
 * follows. Touches and keys end in the subclass's touched(), which is expected to call leave()
 * before changing scene. The left_ flag behind leave() is what keeps a logo from starting two
 * transitions.
 */
#include "scene/LogoBaseScene.h"

#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Settings.h"
#include "engine/Sprite.h"
#include "engine/Transition.h"
#include "platform/PlatformInterface2.h"
#include "scene/TitleScene.h"
#include "scene/UpdatingScene.h"

namespace scene {

namespace {

// A null scene is logged and the current one stays on screen.
void crossFadeTo(const engine::Ptr<engine::Scene>& next, const char* what) {
    if (!next) {
        engine::log("LogoBaseScene: the %s scene could not be made", what);
        return;
    }
    engine::Director::instance().replaceScene(
        engine::TransitionCrossFade::create(engine::TransitionCrossFade::kDefaultDuration, next));
}

} // namespace

bool LogoBaseScene::init() {
    if (!engine::Layer::init()) {
        return false;
    }
    setTouchMode(TouchMode::AllAtOnce);
    setTouchEnabled(true);
    setKeyboardEnabled(true);
    const std::string file = backgroundFileName();
    if (engine::Ptr<engine::Sprite> picture = engine::Sprite::create(file)) {
        engine::Director& director = engine::Director::instance();
        const engine::Size visible = director.getVisibleSize();
        const engine::Vec2 origin = director.getVisibleOrigin();
        // The visible area may not start at 0, so its origin is added to half its size.
        picture->setPosition(
            engine::Vec2(origin.x + visible.width / 2, origin.y + visible.height / 2));
        addChild(picture, 0);
    } else {
        // A missing picture does not fail init(), so the logo can still be left by time or touch.
        engine::log("LogoBaseScene: no picture %s", file.c_str());
    }
    return true;
}

// The title is chosen only when the server is unreachable and UDKeyFirstLaunch is stored as true;
// an absent key reads as false and leads to the update scene.
bool LogoBaseScene::isRequestChangeToUpdate() {
    if (PlatformInterface2::checkCommValid()) {
        return true;
    }
    if (!engine::Settings::instance().getBool("UDKeyFirstLaunch", false)) {
        return true;
    }
    engine::log("isRequestChangeToUpdate : false !!");
    return false;
}

void LogoBaseScene::changeSceneToUpdate() {
    crossFadeTo(UpdatingScene::scene(UpdatingScene::SCENE_TITLE, 0, 0), "update");
}

void LogoBaseScene::changeSceneToTitle() {
    crossFadeTo(TitleScene::scene(), "title");
}

bool LogoBaseScene::onKeyPressed(engine::Key) {
    // Once the scene is being left, the key is reported as not handled.
    if (left_) {
        return false;
    }
    touched(); // any key skips the logo, as a touch does
    return true;
}

void LogoBaseScene::onTouchesBegan(const std::vector<engine::Touch*>& touches) {
    if (touches.empty() || left_) {
        return;
    }
    touched();
}

void LogoBaseScene::changeSceneToUpdateOrTitle() {
    if (isRequestChangeToUpdate()) {
        changeSceneToUpdate();
    } else {
        changeSceneToTitle();
    }
}

// True for the first caller only; it also stops the scheduled callbacks, so the timed change
// cannot fire during the cross-fade.
bool LogoBaseScene::leave() {
    if (left_) {
        return false;
    }
    left_ = true;
    unscheduleAllCallbacks();
    return true;
}

} // namespace scene
