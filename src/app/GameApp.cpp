#include "app/GameApp.h"

#include <memory>

#include "audio/CustomAudioEngine.h"
#include "database/Database.h"
#include "database/DatabaseTables.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/MainThreadQueue.h"
#include "engine/PngReader.h"
#include "engine/Settings.h"
#include "engine/SoundPlayer.h"
#include "general/ResourceDownloadSlot.h"
#include "platform/PlatformInterface1.h"
#include "platform/PlatformInterface2.h"
#include "scene/Logo1Scene.h"
#include "scene/ResourceDownloader.h"

namespace {

// Newest first. Absent (null) until the first registration and again once empty.
std::unique_ptr<std::vector<engine::Ptr<ForegroundObserver>>> g_registry;
std::function<engine::Ptr<engine::Scene>()> g_firstScene;
TargetPlatform g_platform = TargetPlatform::Android;
std::unique_ptr<GameApp> g_app;
bool g_viewCreated = false;

constexpr int kAppVersionWritten = 112;

} // namespace

DesignResolution designResolutionFor(TargetPlatform platform, engine::Size frame) {
    DesignResolution r;
    switch (platform) {
    case TargetPlatform::IPhone:
        if (frame.height > 480) {
            if (frame.width == 1136 || frame.height == 1136) {
                r = {true, 2, {"iPhone5", "iPhoneRetina"}, {568, 320}, 1, 2};
            } else {
                r = {true, 2, {"iPhoneRetina"}, {480, 320}, 0, 1};
            }
        } else {
            r = {true, 1, {"iPhone", "story_test_iPhone"}, {480, 320}, 0, 0};
        }
        break;
    case TargetPlatform::IPad:
        if (frame.height > 1024) {
            r = {true, 2, {"iPadRetina", "story_test_iPadRetina"}, {1024, 768}, 4, 4};
        } else {
            r = {true, 1, {"iPad", "story_test_iPad"}, {1024, 768}, 4, 3};
        }
        break;
    case TargetPlatform::Android:
        r = {true, 1, {"android", "story_test_android"}, {1280, 720}, 6, 5};
        break;
    case TargetPlatform::Other:
        break;
    }
    return r;
}

GameApp::GameApp() = default;

GameApp::~GameApp() { g_registry.reset(); }

bool GameApp::applicationDidFinishLaunching() {
    // The resolution first: it says where the pictures are, and the first logo's (the
    // only one the first frame shows) is decoded on a thread while the tables are made,
    // the settings written and the first scene set up.
    setDesignResolution();
    prefetchFirstPicture(engine::Director::instance().getFrameSize());
    createDatabaseTables(false);
    // A download cut off by the end of the process leaves its partial file behind.
    const std::string writable = engine::FileUtils::instance().writablePath();
    if (!writable.empty()) {
        if (int removed = general::removeUnfinishedDownloads(writable)) {
            engine::log("removed %d unfinished downloads", removed);
        }
    }

    engine::Director& director = engine::Director::instance();
    engine::Size frame = director.getFrameSize();
    engine::log("window size: %.0f x %.0f", frame.width, frame.height);

    director.setAnimationInterval(1.0 / 30);
    updateAppVer(false);
    flushSettingsAfterFirstFrame();
    // Every catalogue update is followed by the thumbnail and sticker downloads.
    scene::ResourceDownloader::installAsUpdateStarter();

    // The first logo, unless the host opens something of its own (an author's preview).
    engine::Ptr<engine::Scene> first = g_firstScene ? g_firstScene() : scene::Logo1Scene::scene();
    if (!first) {
        engine::log("GameApp: no first scene to run");
        return true;
    }
    director.runWithScene(first);
    return true;
}

void GameApp::setDesignResolution() {
    engine::Director& director = engine::Director::instance();
    DesignResolution row = designResolutionFor(g_platform, director.getFrameSize());
    engine::FileUtils& files = engine::FileUtils::instance();
    if (row.known) {
        director.setContentScaleFactor(row.contentScaleFactor);
        director.setDesignResolutionSize(row.designSize.width, row.designSize.height,
                                         engine::ResolutionPolicy::ShowAll);
        PlatformInterface1::setResolution(row.resolutionClass);
        PlatformInterface1::setDevice(row.deviceClass);
    }
    files.setSearchPaths({"images"});
    files.setSearchResolutionsOrder(row.resolutionOrder);
}

void GameApp::prefetchFirstPicture(engine::Size frame) {
    if (g_firstScene) {
        return;
    }
    // Where setDesignResolution() will look for pictures for this frame.
    engine::FileUtils& files = engine::FileUtils::instance();
    files.setSearchPaths({"images"});
    files.setSearchResolutionsOrder(designResolutionFor(g_platform, frame).resolutionOrder);
    engine::PngReader::prefetch(files.fullPathForFilename(scene::Logo1Scene::kPictureFile));
}

void GameApp::updateAppVer(bool flushSettings) {
    engine::Settings& settings = engine::Settings::instance();
    int version = settings.getInt("UDKeyAppVersion", 100);
    if (version > 111) {
        return;
    }
    // One flush for both keys: a start cut short before it runs the migration again,
    // which sets the same values.
    if (version < 111) {
        if (settings.getString("UDKeyLastLaunchingDate", "0") != "0") {
            settings.setBool("UDKeyFirstLaunch", true);
        }
    }
    settings.setInt("UDKeyAppVersion", kAppVersionWritten);
    if (flushSettings) {
        settings.flush();
    }
}

void GameApp::createDatabaseTables(bool flushSettings) {
    database::createDatabaseTables(flushSettings);
}

void GameApp::flushSettingsAfterFirstFrame() {
    // What the start-up wrote (the table guards, the version) waits for the second frame:
    // a first launch on a disk would otherwise wait for four syncs before showing
    // anything. The queue runs a task posted while it drains on its next drain, i.e. the
    // frame after the first. Lost to a crash before that, both are written again by the
    // next start (the guards of tables that exist are then left unset, as after cleared
    // settings, and the tables keep their data).
    engine::MainThreadQueue::instance().post([] {
        engine::MainThreadQueue::instance().post([] { engine::Settings::instance().flush(); });
    });
}

void GameApp::applicationDidEnterBackground() {
    engine::Director::instance().stopAnimation();
    audio::CustomAudioEngine& audio = *audio::CustomAudioEngine::sharedCustomAudioEngine();
    audio.pauseAllEffects();
    audio.pauseBackgroundMusic();
    audio.pauseVoice();
    PlatformInterface2::setAppSleep(true);
}

void GameApp::applicationWillEnterForeground() {
    engine::Director::instance().startAnimation();
    audio::CustomAudioEngine& audio = *audio::CustomAudioEngine::sharedCustomAudioEngine();
    audio.resumeAllEffects();
    audio.resumeBackgroundMusic();
    audio.resumeVoice();
    if (!g_registry || g_registry->empty()) {
        return;
    }
    // Only the newest registration hears of it.
    engine::Ptr<ForegroundObserver> newest = g_registry->front();
    switch (newest->sceneKind) {
    case SCENE_TITLE:
    case SCENE_STORY_SELECTION:
    case SCENE_STORY:
        newest->scene->informForeground();
        break;
    case SCENE_PACK_SELECTION:
        break;
    }
}

void GameApp::addForegroundObserver(ForegroundListener* scene, SCENE sceneKind) {
    if (!g_registry) {
        g_registry = std::make_unique<std::vector<engine::Ptr<ForegroundObserver>>>();
    }
    g_registry->insert(g_registry->begin(),
                       adopt(new ForegroundObserver(scene, sceneKind)));
}

void GameApp::removeForegroundObserver(SCENE sceneKind) {
    if (!g_registry) {
        return;
    }
    for (auto it = g_registry->begin(); it != g_registry->end(); ++it) {
        if ((*it)->sceneKind == sceneKind) {
            g_registry->erase(it);
            break;
        }
    }
    if (g_registry->empty()) {
        g_registry.reset();
    }
}

std::vector<engine::Ptr<ForegroundObserver>> GameApp::foregroundObservers() {
    return g_registry ? *g_registry : std::vector<engine::Ptr<ForegroundObserver>>{};
}

bool GameApp::hasForegroundRegistry() { return g_registry != nullptr; }

void GameApp::setFirstSceneFactory(std::function<engine::Ptr<engine::Scene>()> factory) {
    g_firstScene = std::move(factory);
}

void GameApp::setTargetPlatform(TargetPlatform platform) { g_platform = platform; }

void nativeInit(int width, int height) {
    if (g_viewCreated) {
        return; // the surface was re-created: the application already runs
    }
    g_viewCreated = true;
    engine::Director::instance().setFrameSize(engine::Size(float(width), float(height)));
    g_app = std::make_unique<GameApp>();
    g_app->run();
}

int nativeOnLoad() { return 0x00010004; }

void nativeShutdown() {
    g_app.reset();
    database::Database::closeSharedDatabase();
    g_viewCreated = false;
}
