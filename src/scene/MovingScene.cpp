/*
 * Carries the player from one scene to the next through a black layer that waits and then replaces
 * itself. The (from, to) pair and its parameter strings are only stored when the layer is made;
 * they are turned into a Destination after the wait, when the next scene is built. The wait is
 * counted in update, which is scheduled once the transition into this layer has finished. The
 * builder is shared by the whole program, so replacing it affects every later move.
 */
#include "scene/MovingScene.h"

#include <cstdlib>

#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/TextureCache.h"
#include "engine/Transition.h"
#include "scene/StoryScene.h"
#include "scene/StorySelectionScene.h"
#include "scene/TitleScene.h"

namespace scene {

namespace {

// Empty until setSceneBuilder is called; while it is empty, startMoveToNextScene falls back to
// buildRealScene.
MovingScene::SceneBuilder g_builder;

// The parameter at index, or the empty string past the end.
const std::string& at(const std::vector<std::string>& params, size_t index) {
    // Static because at returns a reference, which must stay valid after the call when the index
    // is past the end.
    static const std::string empty;
    return index < params.size() ? params[index] : empty;
}

// Integers as a string's integer reading: leading blanks, a sign, digits; 0 without any.
int intValue(const std::vector<std::string>& params, size_t index) {
    return std::atoi(at(params, index).c_str());
}

// "0", "false" and the empty string are false; anything else is true.
bool boolValue(const std::vector<std::string>& params, size_t index) {
    // The comparison is exact, so "1" is true, but so are "00" and "False".
    const std::string& s = at(params, index);
    return !(s.empty() || s == "0" || s == "false");
}

} // namespace

// The parameters are positional, and their order differs by direction, so a caller's list must
// match its branch here. For example, story to selection with {"3", "1", "0", "1", "-1", "12"}
// gives pack 3, fromStory true, storyCompleted false, passThrough true, region -1 and story 12.
// Missing trailing entries read as 0 or false.
MovingScene::Destination MovingScene::destinationFor(int from, int to,
                                                     const std::vector<std::string>& params) {
    Destination d;
    if (from == SCENE_ID_TITLE && to == SCENE_ID_STORY_SELECTION) {
        d.scene = SCENE_ID_STORY_SELECTION;
        // Coming from the title, the parameters are ignored: the selection opens on pack 1 with
        // the whole map.
        d.packID = 1;
        d.region = -1;
    } else if (from == SCENE_ID_STORY_SELECTION && to == SCENE_ID_TITLE) {
        d.scene = SCENE_ID_TITLE;
    } else if (from == SCENE_ID_STORY_SELECTION && to == SCENE_ID_STORY) {
        d.scene = SCENE_ID_STORY;
        d.packID = intValue(params, 0);
        d.storyID = intValue(params, 1);
        d.region = intValue(params, 2);
        d.passThrough = boolValue(params, 3);
        d.resume = boolValue(params, 4);
    } else if (from == SCENE_ID_STORY && to == SCENE_ID_STORY_SELECTION) {
        d.scene = SCENE_ID_STORY_SELECTION;
        d.packID = intValue(params, 0);
        d.fromStory = boolValue(params, 1);
        d.storyCompleted = boolValue(params, 2);
        d.passThrough = boolValue(params, 3);
        d.region = intValue(params, 4);
        d.storyID = intValue(params, 5);
    }
    // An unlisted pair arrives here with scene still 0, which startMoveToNextScene takes as no
    // destination.
    return d;
}

void MovingScene::setSceneBuilder(SceneBuilder builder) {
    g_builder = std::move(builder);
}

engine::Ptr<engine::Scene> MovingScene::buildRealScene(const Destination& d) {
    switch (d.scene) {
    case SCENE_ID_TITLE:
        return TitleScene::scene();
    case SCENE_ID_STORY_SELECTION:
        return StorySelectionScene::scene(d.packID, d.fromStory, d.storyCompleted, d.passThrough,
                                          d.region, d.storyID);
    case SCENE_ID_STORY:
        return StoryScene::scene(d.packID, d.storyID, d.region, d.passThrough, d.resume);
    default:
        return nullptr;
    }
}

engine::Ptr<engine::Scene> MovingScene::scene(int from, int to,
                                              const std::vector<std::string>& params) {
    engine::Director::instance().getTextureCache().removeUnusedTextures();
    engine::Ptr<engine::Scene> s = engine::Scene::create();
    engine::Ptr<MovingScene> layer = createWithParams(from, to, params);
    if (!s || !layer) {
        return nullptr;
    }
    s->addChild(layer);
    return s;
}

engine::Ptr<MovingScene> MovingScene::createWithParams(int from, int to,
                                                       const std::vector<std::string>& params) {
    engine::Ptr<MovingScene> layer = adopt(new MovingScene());
    if (!layer->initWithParams(from, to, params)) {
        return nullptr;
    }
    return layer;
}

bool MovingScene::initWithParams(int from, int to, const std::vector<std::string>& params) {
    const engine::Size size = engine::Director::instance().getWinSize();
    if (!initWithColor(engine::Color4B(0, 0, 0, 255), size.width, size.height)) {
        return false;
    }
    setTouchEnabled(false);
    from_ = from;
    to_ = to;
    params_ = params;
    elapsed_ = 0;
    started_ = false;
    return true;
}

void MovingScene::onEnter() {
    engine::LayerColor::onEnter();
}

void MovingScene::onEnterTransitionDidFinish() {
    engine::LayerColor::onEnterTransitionDidFinish();
    // Counting starts here rather than in onEnter, so the time spent fading in is not taken from
    // the black wait.
    scheduleUpdate();
}

void MovingScene::update(float dt) {
    if (started_) {
        return;
    }
    // Whole frames are added up, so the wait can overrun: with frames of 0.2 s it ends on the
    // third, at 0.6 s.
    elapsed_ += dt;
    if (elapsed_ >= kWaitSeconds) {
        // Set before the move so that a further update cannot ask for a second scene;
        // startMoveToNextScene does not check the flag itself.
        started_ = true;
        unscheduleUpdate();
        startMoveToNextScene();
    }
}

void MovingScene::startMoveToNextScene() {
    const Destination d = destinationFor(from_, to_, params_);
    if (d.scene == 0) {
        engine::log("MovingScene: no way from scene %d to scene %d", from_, to_);
        return;
    }
    engine::Ptr<engine::Scene> next = g_builder ? g_builder(d) : buildRealScene(d);
    if (!next) {
        engine::log("MovingScene: the scene %d could not be made", d.scene);
        return;
    }
    engine::Director::instance().replaceScene(
        engine::TransitionCrossFade::create(engine::TransitionCrossFade::kDefaultDuration, next));
}

} // namespace scene
