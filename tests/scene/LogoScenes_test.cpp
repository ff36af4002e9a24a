/*
 * Steps the director through the two start-up logos and checks by scene name where they lead,
 * when, and what a touch changes. Left alone, the first logo gives way to the second after 1.5 s,
 * and that one to the update or the title; a touch leads straight there. The choice rests on
 * host.commValid and the stored first-launch flag, which the tests set before a logo opens.
 * target() already names the incoming scene when a cross-fade begins, while getRunningScene() is
 * checked once the fade is over.
 */
#include <gtest/gtest.h>

#include <string>

#include "DatabaseFixture.h"
#include "app/GameApp.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/HttpClient.h"
#include "engine/Settings.h"
#include "engine/Sprite.h"
#include "engine/TextureCache.h"
#include "engine/TouchDispatcher.h"
#include "platform/Host.h"
#include "scene/Logo1Scene.h"
#include "scene/Logo2Scene.h"
#include "scene/LogoBaseScene.h"
#include "scene/UpdatingScene.h"

namespace {

using otogi::test::LogCapture;
using scene::Logo1Scene;
using scene::Logo2Scene;
using scene::LogoBaseScene;

// Reads the other way round from its name: true means that an update has completed, while false or
// a missing key means a first start.
constexpr const char* kFirstLaunch = "UDKeyFirstLaunch";
// Frames of 1/30 s in a logo's 1.5 s.
constexpr int kLogoFrames = 45;
// A cross-fade's frames (0.5 s).
constexpr int kFadeFrames = 15;

class LogoScenesTest : public otogi::test::DatabaseFixture {
protected:
    // The director lets go of its scenes before the HTTP client is shut down, as an update scene
    // opened by a test may still be waiting for an answer.
    void TearDown() override {
        engine::Director::instance().end();
        engine::HttpClient::instance().shutdown();
        GameApp::setFirstSceneFactory(nullptr);
        DatabaseFixture::TearDown();
    }
    static engine::Director& director() { return engine::Director::instance(); }
    void step(int frames) { director().step(frames); }
    // The scene that is shown or being faded to.
    static std::string target() {
        // Without any scene the result is an empty string, so a comparison fails with a message
        // where a null pointer would crash the run.
        engine::Scene* s = director().getTargetScene();
        return s ? s->sceneName() : "";
    }
    // As after a completed catalogue update; `comm` is what the host says of the connection.
    void updatedBefore(bool comm) {
        engine::Settings::instance().setBool(kFirstLaunch, true);
        engine::Settings::instance().flush();
        host.commValid = comm;
    }
    // A failed ASSERT_TRUE leaves only this helper, not the calling test. The one frame stepped
    // here counts towards the logo's 45.
    void open(const engine::Ptr<engine::Scene>& logo) {
        ASSERT_TRUE(logo);
        director().replaceScene(logo);
        step(1);
    }
    // Begin and end use the same touch id, at the centre of the 1280 x 720 screen.
    static void touch() {
        director().getTouchDispatcher().touchesBegan({{1, {640, 360}}});
        director().getTouchDispatcher().touchesEnded({{1, {640, 360}}});
    }
};

// ---- where the logos lead ---------------------------------------------------------------

TEST_F(LogoScenesTest, RequestChangeToUpdateFollowsTheConnectionThenTheFirstUpdate) {
    struct Case {
        const char* name;
        bool hostInstalled;
        bool comm;
        int firstLaunch; // -1: never written
        bool expected;
    };
    // Only one combination gives false: the host reports no connection and the flag is true. A
    // device that never completed an update is sent to it even when offline.
    const Case cases[] = {
        {"connection, updated before", true, true, 1, true},
        {"connection, never updated", true, true, -1, true},
        {"no connection, never updated", true, false, -1, true},
        {"no connection, flag written false", true, false, 0, true},
        {"no connection, updated before", true, false, 1, false},
        // A host that cannot tell counts as a usable connection.
        {"no host method, updated before", false, false, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::Settings& settings = engine::Settings::instance();
        // The flag of the previous case would otherwise remain, and the "never updated" cases need
        // a key that does not exist.
        settings.remove(kFirstLaunch);
        if (c.firstLaunch >= 0) {
            settings.setBool(kFirstLaunch, c.firstLaunch == 1);
        }
        host.commValid = c.comm;
        platform::installHost(c.hostInstalled ? &host : nullptr);
        LogCapture log;
        EXPECT_EQ(LogoBaseScene::isRequestChangeToUpdate(), c.expected);
        // The log line must appear for a false answer and be absent for a true one.
        EXPECT_EQ(log.has("isRequestChangeToUpdate : false !!"), !c.expected);
    }
    // The last case ran with no host installed, so the fixture's own is put back before the
    // teardown.
    platform::installHost(&host);
}

TEST_F(LogoScenesTest, EachLogoStaysOneAndAHalfSecondsThenTheSecondLeadsOn) {
    struct Case {
        const char* name;
        bool updatedBefore;
        bool comm;
        const char* next;
    };
    const Case cases[] = {
        {"first start without network", false, false, "UpdatingScene"},
        {"later start with network", true, true, "UpdatingScene"},
        {"later start without network", true, false, "TitleScene"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::Settings::instance().setBool(kFirstLaunch, c.updatedBefore);
        host.commValid = c.comm;
        open(Logo1Scene::scene());
        EXPECT_EQ(target(), "Logo1Scene");
        // With the frame from open() this makes 43 of the logo's 45 frames; the four after it make
        // 47. The change is thus pinned to a few frames around 1.5 s, with some room for rounding.
        step(kLogoFrames - 3);
        EXPECT_EQ(target(), "Logo1Scene");
        step(4);
        EXPECT_EQ(target(), "Logo2Scene");
        step(kFadeFrames);
        EXPECT_EQ(director().getRunningScene()->sceneName(), "Logo2Scene");
        // The second logo's own 1.5 s start when it is made, with the fade.
        step(kLogoFrames - kFadeFrames - 4);
        // 15 + 26 = 41 frames have passed since the second logo was first seen, and it can be at
        // most three frames older, so it is still short of 45. The next four frames take it to 45
        // or more.
        EXPECT_EQ(target(), "Logo2Scene");
        step(4);
        EXPECT_EQ(target(), c.next);
        step(kFadeFrames + 1);
        EXPECT_EQ(director().getRunningScene()->sceneName(), c.next);
        // Ends any request the update scene has started, so that the next case does not inherit
        // it.
        engine::HttpClient::instance().shutdown();
    }
}

TEST_F(LogoScenesTest, ATouchOnTheFirstLogoSkipsTheSecond) {
    struct Case {
        const char* name;
        bool comm;
        const char* next;
    };
    const Case cases[] = {
        {"with network", true, "UpdatingScene"},
        {"without network, updated before", false, "TitleScene"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The flag has to be true in both cases: without it the offline case would lead to the
        // update scene and not to the title.
        updatedBefore(c.comm);
        open(Logo1Scene::scene());
        step(5);
        touch();
        touch(); // a second touch changes nothing
        step(1);
        EXPECT_EQ(target(), c.next);
        // The first logo's timer is gone with it: the second logo never comes.
        for (int i = 0; i < 2 * kLogoFrames; ++i) {
            // Frame by frame for twice a logo's time, because a second logo that came and went
            // would be missed by one check at the end.
            step(1);
            ASSERT_NE(target(), "Logo2Scene") << "frame " << i;
        }
        engine::HttpClient::instance().shutdown();
    }
}

TEST_F(LogoScenesTest, ATouchOnTheSecondLogoGoesOnAtOnceAndOnlyOnce) {
    updatedBefore(false);
    open(Logo2Scene::scene());
    step(3);
    touch();
    step(1);
    EXPECT_EQ(target(), "TitleScene");
    // The pointer is kept because a second title scene would have the same name. The 60 frames
    // that follow outlast both the logo's timer and a cross-fade.
    engine::Scene* title = director().getTargetScene();
    step(kLogoFrames + kFadeFrames);
    // Neither the timer nor the touch opened a second title.
    EXPECT_EQ(director().getRunningScene(), title);
}

TEST_F(LogoScenesTest, TheLogoPictureIsCentredAndTheSecondLogoDropsUnusedTextures) {
    // create() gives the bare logo layer, whereas scene() further down returns a scene with the
    // layer as its first child.
    engine::Ptr<Logo1Scene> first = Logo1Scene::create();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->backgroundFileName(), "loading01.png");
    EXPECT_TRUE(first->isTouchEnabled());
    EXPECT_EQ(first->getTouchMode(), engine::Layer::TouchMode::AllAtOnce);
    ASSERT_EQ(first->getChildren().size(), 1u);
    const engine::Node* picture = first->getChildren().front().get();
    EXPECT_EQ(picture->getPosition(), engine::Vec2(640, 360));
    EXPECT_EQ(picture->getZOrder(), 0);

    engine::TextureCache& cache = director().getTextureCache();
    ASSERT_TRUE(cache.addImage("btm_menu_window.png")); // held by nothing
    // This count includes the texture nobody holds. Making the second logo drops that one and may
    // add the logo's own picture, so the total can stay equal but must not grow.
    const size_t before = cache.count();
    engine::Ptr<engine::Scene> second = Logo2Scene::scene();
    ASSERT_TRUE(second);
    EXPECT_FALSE(cache.textureForKey(
        engine::FileUtils::instance().fullPathForFilename("btm_menu_window.png")));
    EXPECT_LE(cache.count(), before);
    auto* logo2 = dynamic_cast<Logo2Scene*>(second->getChildren().front().get());
    ASSERT_NE(logo2, nullptr);
    EXPECT_EQ(logo2->backgroundFileName(), "loading02.png");
}

TEST_F(LogoScenesTest, TheUpdateOpensTheRealTitleOrMapByDefault) {
    // With no factory set, the update scene falls back on the real title and story selection
    // scenes, which are what this test is about.
    scene::UpdatingScene::setNextSceneFactory(nullptr);
    engine::Ptr<scene::UpdatingScene> update =
        scene::UpdatingScene::create(scene::UpdatingScene::SCENE_TITLE, 0, 0);
    ASSERT_TRUE(update);
    update->changeSceneToTitle();
    step(1);
    EXPECT_EQ(target(), "TitleScene");
    update->changeSceneToStorySelection(1, 3);
    step(1);
    EXPECT_EQ(target(), "StorySelectionScene");
}

// ---- start-up -----------------------------------------------------------------------------

TEST_F(LogoScenesTest, TheApplicationOpensWithTheFirstLogo) {
    GameApp::setFirstSceneFactory(nullptr);
    // Start-up must find neither a replaced first scene nor one already running, or the check on
    // the first logo could pass or fail for the wrong reason.
    director().end();
    nativeInit(1280, 720);
    ASSERT_NE(director().getRunningScene(), nullptr);
    EXPECT_EQ(director().getRunningScene()->sceneName(), "Logo1Scene");
    nativeShutdown();
}

} // namespace
