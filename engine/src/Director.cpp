/*
 * Drives the engine: owns the scheduler, actions, touch dispatcher and texture cache, advances
 * them once per frame and draws the running scene. Scene changes are requested at any point but
 * carried out by applyPendingScene(), which keeps the enter, exit and cleanup calls in order,
 * cross-fades included. The same object maps between output pixels and the design area, and
 * updateViewport() must follow each change of the sizes or the renderer.
 */
#include "engine/Director.h"

#include <algorithm>

#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/MainThreadQueue.h"
#include "engine/Renderer.h"
#include "engine/Scene.h"
#include "engine/SoundPlayer.h"
#include "engine/TextureCache.h"
#include "engine/Transition.h"

namespace engine {

Director& Director::instance() {
    // Never destroyed: nodes in static storage may still ask for it at exit.
    static Director* director = new Director();
    return *director;
}

Director::Director()
    : scheduler_(std::make_unique<Scheduler>()), actionManager_(std::make_unique<ActionManager>()),
      touchDispatcher_(std::make_unique<TouchDispatcher>()),
      textureCache_(std::make_unique<TextureCache>()), defaultClock_(std::make_unique<RealClock>()) {
    clock_ = defaultClock_.get();
    scheduler_->setActionManager(actionManager_.get());
    updateViewport();
}

Director::~Director() = default;

// ---- time ---------------------------------------------------------------------------

void Director::setClock(Clock* clock) {
    // A clock passed in is not owned and must outlive its use here; null returns to the director's
    // own clock.
    clock_ = clock ? clock : defaultClock_.get();
    lastTime_ = clock_->now();
    // Times from two clocks cannot be subtracted, so the first frame after the change counts as
    // zero.
    nextDeltaZero_ = true;
}

void Director::setAnimationInterval(double seconds) {
    if (seconds > 0) {
        animationInterval_ = seconds;
    }
}

void Director::startAnimation() {
    if (!animating_) {
        animating_ = true;
        nextDeltaZero_ = true; // the time spent stopped is not played through
    }
}

void Director::stopAnimation() { animating_ = false; }

void Director::mainLoop() {
    if (!animating_) {
        return;
    }
    double now = clock_->now();
    double dt;
    // A fixed-step clock advances by the animation interval whatever now() says, even on the first
    // frame.
    if (clock_->isFixedStep()) {
        dt = animationInterval_;
    } else {
        // The lower bound keeps a clock that moves backwards from producing a negative delta.
        dt = nextDeltaZero_ ? 0.0 : std::max(0.0, now - lastTime_);
    }
    nextDeltaZero_ = false;
    lastTime_ = now;
    deltaTime_ = static_cast<float>(dt);

    MainThreadQueue::instance().drain();
    scheduler_->update(deltaTime_);
    SoundPlayer::instance()->update();
    // Scenes are swapped after all callbacks of the frame have run, so none of them loses its
    // scene midway, and before drawing, so the new scene shows in this frame.
    applyPendingScene();
    if (drawEveryFrame_) {
        draw();
    }
    ++totalFrames_;
}

void Director::step(int frames) {
    for (int i = 0; i < frames; ++i) {
        // While stopped, mainLoop() returns at once, so the clock must stand still too.
        if (animating_) {
            clock_->advance(animationInterval_);
        }
        mainLoop();
    }
}

// ---- scenes -------------------------------------------------------------------------

void Director::runWithScene(const Ptr<Scene>& scene) {
    if (!scene) {
        return;
    }
    if (runningScene_) {
        log("Director::runWithScene: a scene is already running; replacing it");
        replaceScene(scene);
        return;
    }
    // With no scene to leave there is nothing to wait for, so the first scene is entered at once
    // and not at the end of a frame.
    nextScene_ = scene;
    applyPendingScene();
}

// Only notes the request: of several calls in one frame, the last one wins.
void Director::replaceScene(const Ptr<Scene>& scene) {
    if (scene) {
        nextScene_ = scene;
    }
}

// Answers where the game is heading: a pending scene comes before the running one, and a
// transition stands for the scene it leads to.
Scene* Director::getTargetScene() const {
    Scene* s = nextScene_ ? nextScene_.get() : runningScene_.get();
    if (s && s->isTransition()) {
        return static_cast<TransitionCrossFade*>(s)->getInScene();
    }
    return s;
}

void Director::applyPendingScene() {
    if (!nextScene_) {
        return;
    }
    // Moved out before any callback runs, so a replaceScene() called from onExit() or onEnter()
    // stays pending for the next frame instead of being lost.
    Ptr<Scene> next = std::move(nextScene_);
    Ptr<Scene> old = runningScene_;
    auto* oldTransition = old && old->isTransition() ? static_cast<TransitionCrossFade*>(old.get())
                                                     : nullptr;

    if (oldTransition && oldTransition->getInScene() == next.get()) {
        // The cross-fade is over: its in-scene, already entered, simply takes its place.
        runningScene_ = next;
        old->onExit();
        old->cleanup();
        return;
    }
    if (old) {
        old->onExit();
        old->cleanup();
        if (oldTransition) {
            // Interrupted mid-fade: its in-scene was entered too and must leave as well.
            Scene* in = oldTransition->getInScene();
            in->onExit();
            in->cleanup();
        }
    }
    runningScene_ = next;
    if (next->isTransition()) {
        // An interrupted transition is not passed on as the out-scene, so one cross-fade never
        // holds another.
        static_cast<TransitionCrossFade*>(next.get())->setOutScene(oldTransition ? nullptr : old);
        next->onEnter();
    } else {
        next->onEnter();
        next->onEnterTransitionDidFinish();
    }
}

void Director::end() {
    // A pending scene has not been entered, so it is dropped without onExit().
    nextScene_.reset();
    if (runningScene_) {
        Ptr<Scene> old = std::move(runningScene_);
        old->onExit();
        old->cleanup();
        if (old->isTransition()) {
            Scene* in = static_cast<TransitionCrossFade*>(old.get())->getInScene();
            in->onExit();
            in->cleanup();
        }
    }
    // Scenes leave first, while the services still work; this then clears whatever they left
    // behind. The main-thread queue goes last, so jobs posted during the teardown are dropped as
    // well.
    scheduler_->unscheduleAll();
    actionManager_->removeAllActions();
    touchDispatcher_->removeAllDelegates();
    touchDispatcher_->cancelAll();
    touchDispatcher_->setDispatchEvents(true);
    textureCache_->removeAllTextures();
    MainThreadQueue::instance().clear();
}

void Director::reset() {
    end();
    // Cleared before updateViewport() runs below, so the former renderer does not receive the
    // default view.
    renderer_ = nullptr;
    setClock(nullptr);
    animationInterval_ = 1.0 / 60;
    animating_ = true;
    drawEveryFrame_ = true;
    nextDeltaZero_ = true;
    totalFrames_ = 0;
    deltaTime_ = 0;
    frameSize_ = Size(1280, 720);
    designSize_ = Size(1280, 720);
    policy_ = ResolutionPolicy::ShowAll;
    contentScaleFactor_ = 1;
    clearColor_ = Color4B(0, 0, 0, 255);
    updateViewport();
}

// ---- view ---------------------------------------------------------------------------

void Director::setFrameSize(Size pixels) {
    frameSize_ = pixels;
    updateViewport();
}

void Director::setDesignResolutionSize(float width, float height, ResolutionPolicy policy) {
    // updateViewport() divides by both sides, so a size of zero must not get through.
    if (width <= 0 || height <= 0) {
        return;
    }
    designSize_ = Size(width, height);
    policy_ = policy;
    updateViewport();
}

bool Director::dispatchKey(Key key) {
    if (!touchDispatcher_->isDispatchEvents() || !runningScene_) {
        return false;
    }
    Ptr<Scene> scene = runningScene_; // a key may replace the scene
    return KeyDispatcher::dispatch(scene.get(), key);
}

// Fits the design area into the frame at one scale and centres it. A 1920x1200 frame with a
// 1280x720 design gives ratios of 1.5 and 1.67; the scale is 1.5, the picture 1080 high, and the
// offset (0, 60).
void Director::updateViewport() {
    float sx = frameSize_.width / designSize_.width;
    float sy = frameSize_.height / designSize_.height;
    viewScale_ = std::min(sx, sy);
    // Sharper pictures for a scaled output, for everything loaded from now on.
    FileUtils::instance().setOutputScale(viewScale_);
    viewOffset_ = Vec2((frameSize_.width - designSize_.width * viewScale_) / 2,
                       (frameSize_.height - designSize_.height * viewScale_) / 2);
    if (renderer_) {
        renderer_->setView(viewScale_, viewOffset_, designSize_.height);
    }
}

Size Director::getVisibleSize() const { return designSize_; }

Vec2 Director::getVisibleOrigin() const { return Vec2(); }

// Pixels count down from the top and design units up from the bottom. With that scale of 1.5 and
// offset (0, 60), pixel (960, 60) becomes (640, 720), the middle of the top edge.
Vec2 Director::convertToGL(Vec2 p) const {
    return {(p.x - viewOffset_.x) / viewScale_, designSize_.height - (p.y - viewOffset_.y) / viewScale_};
}

// Exact inverse of convertToGL(), apart from rounding.
Vec2 Director::convertToUI(Vec2 p) const {
    return {viewOffset_.x + p.x * viewScale_, viewOffset_.y + (designSize_.height - p.y) * viewScale_};
}

// ---- services -----------------------------------------------------------------------

void Director::setRenderer(Renderer* renderer) {
    // The renderer is not owned; a new one is given the current view straight away.
    renderer_ = renderer;
    updateViewport();
}

void Director::purgeUnusedTextures() { textureCache_->removeUnusedTextures(); }

void Director::draw() {
    if (!renderer_) {
        return;
    }
    // The frame is begun and ended even without a scene, so the output is still cleared.
    renderer_->beginFrame(clearColor_);
    if (runningScene_) {
        // Nothing shows outside the design area: the letter-box bars stay clear.
        renderer_->pushClip(Rect(0, 0, designSize_.width, designSize_.height));
        runningScene_->visit(*renderer_, VisitState{});
        renderer_->popClip();
    }
    renderer_->endFrame();
}

} // namespace engine
