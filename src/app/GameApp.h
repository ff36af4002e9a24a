#pragma once

#include <functional>
#include <vector>

#include "app/ForegroundObserver.h"
#include "engine/Application.h"
#include "engine/Ref.h"
#include "engine/Scene.h"
#include "engine/Types.h"

// The platforms the start-up table knows. The desktop host plays the Android row.
enum class TargetPlatform { IPhone, IPad, Android, Other };

// One row of the design-resolution table.
struct DesignResolution {
    bool known = false;                 // false: no resolution, no classes, empty order
    float contentScaleFactor = 1;
    std::vector<std::string> resolutionOrder;
    engine::Size designSize;
    int resolutionClass = 0;
    int deviceClass = 0;
};

// The row for a platform and the view's frame size.
DesignResolution designResolutionFor(TargetPlatform platform, engine::Size frameSize);

// The application object: start-up, the background and foreground handlers, and the
// registry of scenes that want to hear of the foreground.
class GameApp : public engine::Application {
public:
    GameApp();
    ~GameApp() override;

    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;

    void setDesignResolution();
    // Both flush the settings they changed unless told not to (the start-up flushes once,
    // after its first frame).
    static void updateAppVer(bool flushSettings = true);
    static void createDatabaseTables(bool flushSettings = true);

    static void addForegroundObserver(ForegroundListener* scene, SCENE sceneKind);
    static void removeForegroundObserver(SCENE sceneKind);
    // The registrations, newest first (empty when there is no registry).
    static std::vector<engine::Ptr<ForegroundObserver>> foregroundObservers();
    static bool hasForegroundRegistry();

    // Replaces the scene the application opens with (by default the first logo): the host
    // opens an author's story preview or its demonstration this way. Empty restores the
    // default.
    static void setFirstSceneFactory(std::function<engine::Ptr<engine::Scene>()> factory);
    // The platform whose row of the table applies (the desktop: Android).
    static void setTargetPlatform(TargetPlatform platform);
    // Starts decoding the first scene's picture for a frame of this size on a thread of its
    // own (nothing when the host opens a scene of its own): a host that knows the size
    // before its backend is up calls this first, so the decoding runs while the rest
    // starts. The application calls it itself otherwise.
    static void prefetchFirstPicture(engine::Size frame);

private:
    // Flushes the settings on the frame after the first one.
    static void flushSettingsAfterFirstFrame();
};

// The host's entry points.
// The initialisation entry, with the drawing surface's size: starts the application once.
void nativeInit(int width, int height);
// The library-load entry: the native interface version the library speaks (1.4).
int nativeOnLoad();
// Destroys the application (the host's exit; tests). A later nativeInit starts anew.
void nativeShutdown();
