#pragma once

#include "engine/KeyDispatcher.h"

#include <memory>

#include "engine/ActionManager.h"
#include "engine/Clock.h"
#include "engine/Ref.h"
#include "engine/Scheduler.h"
#include "engine/TouchDispatcher.h"
#include "engine/Types.h"

namespace engine {

class Renderer;
class Scene;
class TextureCache;

// How the design area is fitted into the window. Show-all keeps the whole design area
// visible at its aspect ratio and letter-boxes the rest.
enum class ResolutionPolicy { ShowAll };

// The one director: the running scene and its transitions, the frame loop, the design
// resolution, and the engine's shared services (scheduler, actions, touch dispatch,
// textures, the main-thread queue, the clock).
//
// A frame (mainLoop): take the delta from the clock (exactly one animation interval on a
// fixed-step clock), run the main-thread queue, the scheduler (actions included), the
// sound player's update, switch scenes if a change was asked for, then draw. Nothing runs
// while the animation is stopped (the application is in the background).
class Director {
public:
    static Director& instance();

    // ---- time -----------------------------------------------------------------------
    // Not owned. Every time-dependent rule reads this clock and no other.
    void setClock(Clock* clock);
    Clock& clock() const { return *clock_; }
    double getAnimationInterval() const { return animationInterval_; }
    void setAnimationInterval(double seconds);
    void startAnimation();
    void stopAnimation();
    bool isAnimating() const { return animating_; }
    // Runs one frame now. The host calls this once per animation interval while animating.
    void mainLoop();
    // Fixed-step clocks only: for each frame, advance the clock by one interval and run it.
    void step(int frames = 1);
    // Frames run so far, and the engine time of the last one.
    uint64_t getTotalFrames() const { return totalFrames_; }
    float getDeltaTime() const { return deltaTime_; }

    // ---- scenes ---------------------------------------------------------------------
    void runWithScene(const Ptr<Scene>& scene);
    // Switches after the scheduler of the current (or next) frame, so the scene asking
    // for the change finishes its own callbacks first. A transition scene plays the
    // cross-fade first.
    void replaceScene(const Ptr<Scene>& scene);
    Scene* getRunningScene() const { return runningScene_.get(); }
    // The scene that will run once the current change is through (or the running one).
    Scene* getTargetScene() const;
    // Ends the running scene and frees what the director holds (shutdown).
    void end();
    // end(), then every setting back to its default (tests start from here).
    void reset();

    // ---- view -----------------------------------------------------------------------
    void setFrameSize(Size pixels);
    Size getFrameSize() const { return frameSize_; }
    void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
    // The design size (what scenes lay out against).
    Size getWinSize() const { return designSize_; }
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;
    // Pixels of the pictures per design point (1 on every screen the desktop plays).
    void setContentScaleFactor(float f) { contentScaleFactor_ = f > 0 ? f : 1; }
    float getContentScaleFactor() const { return contentScaleFactor_; }
    // Window pixels per design point, and where the design area's top-left corner lies
    // in the window, in pixels.
    float getViewScale() const { return viewScale_; }
    Vec2 getViewOffset() const { return viewOffset_; }
    // Window pixels (origin top left, y down) to design points (origin bottom left).
    Vec2 convertToGL(Vec2 windowPoint) const;
    Vec2 convertToUI(Vec2 glPoint) const;

    // ---- shared services ------------------------------------------------------------
    // Not owned; the backend installs it. Without one nothing is drawn.
    void setRenderer(Renderer* renderer);
    Renderer* getRenderer() const { return renderer_; }
    Scheduler& getScheduler() { return *scheduler_; }
    ActionManager& getActionManager() { return *actionManager_; }
    TouchDispatcher& getTouchDispatcher() { return *touchDispatcher_; }
    // A key from the host, for the running scene (KeyDispatcher); dropped while touches
    // are (a transition). Returns whether a layer acted on it.
    bool dispatchKey(Key key);
    TextureCache& getTextureCache() { return *textureCache_; }
    // Frees every cached texture no node holds any more.
    void purgeUnusedTextures();
    // Whether each frame is drawn (on by default). A headless run that looks at the picture
    // only now and then turns it off and calls drawFrame() when it looks.
    void setDrawEveryFrame(bool on) { drawEveryFrame_ = on; }
    bool isDrawEveryFrame() const { return drawEveryFrame_; }
    // Draws the running scene as it stands now, without advancing time.
    void drawFrame() { draw(); }
    // Colour the frame is cleared with (what letter-box bars show).
    void setClearColor(Color4B c) { clearColor_ = c; }

private:
    Director();
    ~Director();
    void applyPendingScene();
    void draw();
    void updateViewport();

    std::unique_ptr<Scheduler> scheduler_;
    std::unique_ptr<ActionManager> actionManager_;
    std::unique_ptr<TouchDispatcher> touchDispatcher_;
    std::unique_ptr<TextureCache> textureCache_;
    std::unique_ptr<Clock> defaultClock_;
    Clock* clock_ = nullptr;
    Renderer* renderer_ = nullptr;

    Ptr<Scene> runningScene_;
    Ptr<Scene> nextScene_;

    double animationInterval_ = 1.0 / 60;
    bool animating_ = true;
    bool drawEveryFrame_ = true;
    bool nextDeltaZero_ = true;
    double lastTime_ = 0;
    float deltaTime_ = 0;
    uint64_t totalFrames_ = 0;

    Size frameSize_{1280, 720};
    Size designSize_{1280, 720};
    ResolutionPolicy policy_ = ResolutionPolicy::ShowAll;
    float contentScaleFactor_ = 1;
    float viewScale_ = 1;
    float viewScaleY_ = 1;
    Vec2 viewOffset_;
    Color4B clearColor_{0, 0, 0, 255};
};

} // namespace engine
