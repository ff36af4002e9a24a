/*
 * Tests the application object's work around the scenes: the stored version's migration, the
 * registry that tells a scene about the return to the foreground, the pause in the background, the
 * choice of design resolution and the start-up. The fixture supplies a data directory and a host
 * that records the calls made to it. Settings, the director, the platform class and the observer
 * registry are reached through static calls and so are shared state, which is why tests set or
 * clear what they depend on first and the teardown empties the registry.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AppFixture.h"
#include "app/GameApp.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Settings.h"
#include "platform/PlatformInterface1.h"

using engine::Settings;

namespace {

class GameAppTest : public otogi::test::AppFixture {
protected:
    void TearDown() override {
        while (GameApp::hasForegroundRegistry()) {
            // Removal goes by kind and takes the newest entry of it, so naming the front entry's
            // kind removes exactly that entry, and the loop ends when the last one releases the
            // registry. The listeners were locals of the finished test body, so only the stored
            // kind is read here, not the scene pointer.
            GameApp::removeForegroundObserver(GameApp::foregroundObservers().front()->sceneKind);
        }
        nativeShutdown();
        // A factory set by a test may capture that test's locals by reference, as the scene
        // counter below, so it must not outlive the test.
        GameApp::setFirstSceneFactory(nullptr);
        AppFixture::TearDown();
    }
};

TEST_F(GameAppTest, VersionMigration) {
    struct Case {
        const char* name;
        std::optional<int> storedVersion;
        std::optional<std::string> lastLaunch;
        std::optional<bool> firstLaunchAfter; // none: key absent
        int versionAfter;
    };
    // The flag depends on both inputs: 110 with a real date sets it, while 110 without a date and
    // 111 with the same date leave it absent. A last launch of "0" counts like none.
    const Case cases[] = {
        {"fresh installation", std::nullopt, std::nullopt, std::nullopt, 112},
        {"fresh, date still 0", std::nullopt, "0", std::nullopt, 112},
        {"upgrade from 110 that updated before", 110, "20261201", true, 112},
        {"upgrade from 110 that never updated", 110, std::nullopt, std::nullopt, 112},
        {"111 only rewrites the version", 111, "20261201", std::nullopt, 112},
        {"112 writes nothing", 112, "20261201", std::nullopt, 112},
        {"a later version is left alone", 130, "20261201", std::nullopt, 130},
    };
    for (const Case& c : cases) {
        Settings& s = Settings::instance();
        // The cases share one settings store, so a key left by the case before, such as the
        // first-launch flag, would spoil the next.
        for (const char* key : {"UDKeyAppVersion", "UDKeyLastLaunchingDate", "UDKeyFirstLaunch"}) {
            s.remove(key);
        }
        if (c.storedVersion) {
            s.setInt("UDKeyAppVersion", *c.storedVersion);
        }
        if (c.lastLaunch) {
            s.setString("UDKeyLastLaunchingDate", *c.lastLaunch);
        }
        GameApp::updateAppVer();
        // The default 100 differs from every expected version, so a version that was never written
        // fails here instead of passing by its default.
        EXPECT_EQ(s.getInt("UDKeyAppVersion", 100), c.versionAfter) << c.name;
        // Presence is checked apart from the value, because reading an absent flag would just
        // return a default.
        EXPECT_EQ(s.hasKey("UDKeyFirstLaunch"), c.firstLaunchAfter.has_value()) << c.name;
        if (c.firstLaunchAfter) {
            EXPECT_EQ(s.getBool("UDKeyFirstLaunch"), *c.firstLaunchAfter) << c.name;
        }
    }
    // What was written is on disk, not only in memory: the last write was the 111 case's
    // (the later cases write nothing, so the 130 set up by the test never reached the file).
    Settings::instance().close();
    // Reopening replaces the values in memory with those of the file, so the next check sees what
    // was really stored.
    Settings::instance().open(engine::FileUtils::instance().writablePath() + "settings.json");
    EXPECT_EQ(Settings::instance().getInt("UDKeyAppVersion", 100), 112);
}

// Appends its name to a log that several listeners share, so one vector shows both who was told
// and in what order. The log must outlive the listener, which keeps only a pointer.
struct Listener : ForegroundListener {
    explicit Listener(std::vector<std::string>* log, std::string name) : log(log), name(std::move(name)) {}
    void informForeground() override { log->push_back(name); }
    std::vector<std::string>* log;
    std::string name;
};

TEST_F(GameAppTest, TheNewestRegistrationAloneHearsOfTheForeground) {
    std::vector<std::string> told;
    Listener title(&told, "title"), map(&told, "map"), story(&told, "story");
    GameApp app;
    EXPECT_FALSE(GameApp::hasForegroundRegistry());
    app.applicationWillEnterForeground(); // no registry: only the engine resumes
    EXPECT_TRUE(told.empty());

    GameApp::addForegroundObserver(&title, SCENE_TITLE);
    GameApp::addForegroundObserver(&map, SCENE_STORY_SELECTION);
    GameApp::addForegroundObserver(&story, SCENE_STORY);
    auto list = GameApp::foregroundObservers();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]->sceneKind, SCENE_STORY); // newest first

    app.applicationDidEnterBackground();
    EXPECT_FALSE(engine::Director::instance().isAnimating());
    app.applicationWillEnterForeground();
    EXPECT_TRUE(engine::Director::instance().isAnimating());
    // Three are registered but a single name is logged: the title and the map hear nothing while
    // the story is registered above them.
    EXPECT_EQ(told, std::vector<std::string>{"story"});

    // Leaving the story removes its registration: the map is told next time.
    GameApp::removeForegroundObserver(SCENE_STORY);
    GameApp::removeForegroundObserver(SCENE_STORY); // not registered any more: nothing
    app.applicationWillEnterForeground();
    // The log is not cleared in between, so "story" is still the entry from the first return and
    // only "map" is new.
    EXPECT_EQ(told, (std::vector<std::string>{"story", "map"}));

    GameApp::removeForegroundObserver(SCENE_STORY_SELECTION);
    GameApp::removeForegroundObserver(SCENE_TITLE);
    EXPECT_FALSE(GameApp::hasForegroundRegistry()); // released once empty
}

TEST_F(GameAppTest, RemovalTakesTheNewestOfAKind) {
    std::vector<std::string> told;
    Listener oldTitle(&told, "old"), newTitle(&told, "new"), map(&told, "map");
    GameApp::addForegroundObserver(&oldTitle, SCENE_TITLE);
    GameApp::addForegroundObserver(&map, SCENE_STORY_SELECTION);
    GameApp::addForegroundObserver(&newTitle, SCENE_TITLE);
    // The newest title goes although the map lies between the two. Were the oldest taken instead,
    // the list would be the new title, then the map.
    GameApp::removeForegroundObserver(SCENE_TITLE);
    auto list = GameApp::foregroundObservers();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->scene, &map);
    EXPECT_EQ(list[1]->scene, &oldTitle);
}

TEST_F(GameAppTest, BackgroundPausesSoundAndLetsTheScreenSleep) {
    GameApp app;
    app.applicationDidEnterBackground();
    // Stops the test here when nothing was recorded, since back() on an empty vector is undefined.
    ASSERT_FALSE(host.calls.empty());
    EXPECT_EQ(host.calls.back().method, "setAppSleep");
    EXPECT_EQ(host.calls.back().value, 1.0);
    // The foreground handler leaves the sleep flag to the story scene.
    host.calls.clear();
    app.applicationWillEnterForeground();
    EXPECT_FALSE(host.called("setAppSleep"));
}

TEST_F(GameAppTest, DesignResolutionTable) {
    struct Case {
        TargetPlatform platform;
        engine::Size frame;
        float designW, designH;
        int resolution, device;
        std::vector<std::string> order;
    };
    // The iPhone and iPad frames are given upright while the design sizes are landscape: 640 x
    // 1136 becomes 568 x 320, half of each side with the sides swapped. Frames of the same shape
    // share a design size and resolution class and differ in device class and search order, as 640
    // x 960 and 320 x 480 do. Both Android frames give the same row, though their shapes differ.
    const Case cases[] = {
        {TargetPlatform::Android, {1920, 1080}, 1280, 720, 6, 5, {"android", "story_test_android"}},
        {TargetPlatform::Android, {800, 480}, 1280, 720, 6, 5, {"android", "story_test_android"}},
        {TargetPlatform::IPhone, {640, 1136}, 568, 320, 1, 2, {"iPhone5", "iPhoneRetina"}},
        {TargetPlatform::IPhone, {640, 960}, 480, 320, 0, 1, {"iPhoneRetina"}},
        {TargetPlatform::IPhone, {320, 480}, 480, 320, 0, 0, {"iPhone", "story_test_iPhone"}},
        {TargetPlatform::IPad, {1536, 2048}, 1024, 768, 4, 4, {"iPadRetina", "story_test_iPadRetina"}},
        {TargetPlatform::IPad, {768, 1024}, 1024, 768, 4, 3, {"iPad", "story_test_iPad"}},
    };
    for (const Case& c : cases) {
        DesignResolution r = designResolutionFor(c.platform, c.frame);
        EXPECT_TRUE(r.known);
        EXPECT_EQ(r.designSize, engine::Size(c.designW, c.designH));
        EXPECT_EQ(r.resolutionClass, c.resolution);
        EXPECT_EQ(r.deviceClass, c.device);
        EXPECT_EQ(r.resolutionOrder, c.order);
    }
    // The platform decides, not the size: 1280 x 720 is Android's design size and still gives no
    // known result here.
    EXPECT_FALSE(designResolutionFor(TargetPlatform::Other, {1280, 720}).known);
}

TEST_F(GameAppTest, StartUpRunsOnceInItsOrder) {
    int scenesMade = 0;
    GameApp::setFirstSceneFactory([&] {
        ++scenesMade;
        return engine::Scene::create();
    });
    engine::Director::instance().end(); // the fixture's scene gives way to the first scene
    // Starts from a class other than the 6 expected below, so that the check proves the start-up
    // set it.
    PlatformInterface1::setResolution(0);
    // Left by a download the process was killed in; a finished file stays.
    std::ofstream(dataDir + "/Story_01_001_03_Page.jpg.download") << "half";
    std::ofstream(dataDir + "/Story_01_001_02_Page.jpg") << "whole";
    nativeInit(1920, 1080);
    EXPECT_FALSE(std::filesystem::exists(dataDir + "/Story_01_001_03_Page.jpg.download"));
    EXPECT_TRUE(std::filesystem::exists(dataDir + "/Story_01_001_02_Page.jpg"));
    engine::Director& d = engine::Director::instance();
    EXPECT_EQ(scenesMade, 1);
    // The window size is the design size, not the 1920 x 1080 frame passed in; this and the
    // classes below match the first row of the resolution table.
    EXPECT_EQ(d.getWinSize(), engine::Size(1280, 720));
    EXPECT_DOUBLE_EQ(d.getAnimationInterval(), 1.0 / 30);
    EXPECT_EQ(PlatformInterface1::resolution(), 6);
    EXPECT_EQ(PlatformInterface1::device(), 5);
    EXPECT_EQ(engine::FileUtils::instance().searchResolutionsOrder(),
              (std::vector<std::string>{"android", "story_test_android"}));
    EXPECT_EQ(engine::Settings::instance().getInt("UDKeyAppVersion", 100), 112);
    EXPECT_TRUE(std::filesystem::exists(dataDir + "/otogi.db"));

    nativeInit(1920, 1080); // the surface came back: nothing runs again
    EXPECT_EQ(scenesMade, 1);
    EXPECT_EQ(nativeOnLoad(), 0x00010004);
}

// The start-up's settings (the version, the table guards) are not flushed before the first
// frame, which would wait for the disk; they reach the file with the frame after it.
TEST_F(GameAppTest, TheStartUpsSettingsReachTheFileWithTheSecondFrame) {
    GameApp::setFirstSceneFactory([] { return engine::Scene::create(); });
    engine::Director::instance().end();
    nativeInit(1280, 720);
    const std::string path = Settings::instance().filePath();
    // Opens a second settings object on the same file, so it sees only what was flushed, not the
    // live instance's values. A file that cannot be opened counts as not having the key.
    auto onDisk = [&](const char* key) {
        Settings stored;
        return stored.open(path) && stored.hasKey(key);
    };
    // Already set in memory before any frame, so the key's absence from the file after the first
    // step means not flushed rather than not set.
    EXPECT_EQ(Settings::instance().getInt("UDKeyAppVersion", 100), 112);
    engine::Director::instance().step(1);
    EXPECT_FALSE(onDisk("UDKeyAppVersion"));
    EXPECT_FALSE(onDisk("UDKeyCreateDBTableStory"));
    engine::Director::instance().step(1);
    EXPECT_TRUE(onDisk("UDKeyAppVersion"));
    EXPECT_TRUE(onDisk("UDKeyCreateDBTableStory"));
}

} // namespace
