/*
 * Runs a title scene headless on simulated frames and checks its layout, timing and the order in
 * which it hands over focus. A test usually sets the stored launch date and any pending points or
 * news first, then calls open() to build the title and make it the director's scene, and then
 * steps frames past the delays it examines. Results are read from the title's child layers, the
 * director's target scene, the recorded sound calls and the destinations caught by a replacement
 * scene builder. The director, HTTP client, audio engine and scene builder are shared by the whole
 * process, so the fixture resets them between tests.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DatabaseFixture.h"
#include "app/GameApp.h"
#include "audio/CustomAudioEngine.h"
#include "engine/Director.h"
#include "engine/HttpClient.h"
#include "engine/Menu.h"
#include "engine/MenuItem.h"
#include "engine/Settings.h"
#include "engine/Transition.h"
#include "general/DayChange.h"
#include "general/General.h"
#include "headless/SimulatedSoundPlayer.h"
#include "layer/guide/GuideLayer.h"
#include "layer/news/NewsLayer.h"
#include "platform/PlatformInterface1.h"
#include "scene/MovingScene.h"
#include "scene/TitleScene.h"

namespace {

using otogi::test::LogCapture;
using scene::MovingScene;
using scene::TitleScene;

// 1/30 s frames.
constexpr int kFramesPerSecond = 30;

class TitleSceneTest : public otogi::test::DatabaseFixture {
protected:
    void SetUp() override {
        DatabaseFixture::SetUp();
        audio::CustomAudioEngine::resetSharedCustomAudioEngineForTesting();
        // Moves are recorded and answered with a blank scene, so a test can follow a scene change
        // to its end without building the real destination. The lambda holds this fixture's
        // pointer, which is why TearDown has to remove it before the fixture goes.
        MovingScene::setSceneBuilder([this](const MovingScene::Destination& d) {
            moves.push_back(d);
            return engine::Scene::create();
        });
    }
    void TearDown() override {
        // The director's end() releases the running scene, so the borrowed pointer is dropped
        // first.
        title = nullptr;
        engine::Director::instance().end();
        engine::HttpClient::instance().shutdown();
        MovingScene::setSceneBuilder(nullptr);
        general::setNowForTesting(std::nullopt);
        audio::CustomAudioEngine::resetSharedCustomAudioEngineForTesting();
        DatabaseFixture::TearDown();
    }
    static engine::Director& director() { return engine::Director::instance(); }
    void step(int frames) { director().step(frames); }
    // Names the scene the director is heading for, or gives an empty string when it has none, so a
    // comparison fails with a readable message instead of dereferencing null.
    static std::string target() {
        engine::Scene* s = director().getTargetScene();
        return s ? s->sceneName() : "";
    }
    engine::SimulatedSoundPlayer& sound() { return backend->sound(); }

    // The last update was today (no new day) or yesterday (a day has passed).
    void lastUpdate(bool today) {
        if (today) {
            general::saveLastLaunchingDate();
        } else {
            // A date far in the past counts as a passed day whatever the clock says when the test
            // runs.
            engine::Settings::instance().setString(general::kLastLaunchingDateKey, "20000101");
            engine::Settings::instance().flush();
        }
    }
    // Replaces the single user row, so a repeated call doesn't add up. The last two columns are
    // the login and the invitation points: pendingPoints(5, 3) leaves 5 and 3 waiting.
    void pendingPoints(int login, int invitation) {
        run("DELETE FROM s_user");
        run("INSERT INTO s_user VALUES (1, '', 'CODE', 0, 10, " + std::to_string(login) + ", " +
            std::to_string(invitation) + ")");
    }
    // Builds the title through its own scene factory and expects it as the scene's first child.
    // The closing step(1) counts towards every delay: a test that then steps 22 frames stands at
    // frame 23.
    void open() {
        engine::Ptr<engine::Scene> s = TitleScene::scene();
        ASSERT_TRUE(s);
        title = dynamic_cast<TitleScene*>(s->getChildren().front().get());
        ASSERT_NE(title, nullptr);
        director().replaceScene(s);
        step(1);
    }
    layer::GuideLayer* guide() const { return title->guideLayer(); }
    // Taps through the guide's page: the first tap shows it whole, the second ends it.
    void tapThroughGuide() {
        for (int i = 0; i < 2; ++i) {
            director().getTouchDispatcher().touchesBegan({{1, {640, 360}}});
            director().getTouchDispatcher().touchesEnded({{1, {640, 360}}});
            step(2);
        }
    }
    // A touch anywhere: what the bonus banner waits for once the guide has spoken.
    void touchBanner() {
        director().getTouchDispatcher().touchesBegan({{1, {640, 360}}});
        director().getTouchDispatcher().touchesEnded({{1, {640, 360}}});
        step(2);
    }
    // Gives null for an unknown tag or a child that is not a menu item. The title must be open and
    // have its menu.
    engine::MenuItem* item(int tag) const {
        return dynamic_cast<engine::MenuItem*>(title->menu()->getChildByTag(tag));
    }
    // Counts starts of the main theme among the recorded calls, so a second start would show up as
    // 2. Clearing the sound calls also resets this count.
    int musicFadeIns() const {
        int n = 0;
        for (const auto& c : backend->sound().calls()) {
            if (c.op == "playBackgroundMusic" && c.file == "sound/main_theme.mp3") {
                ++n;
            }
        }
        return n;
    }

    // Borrowed from the scene that owns it; it must not be used once that scene has been replaced
    // or the director ended.
    TitleScene* title = nullptr;
    // Destinations in the order in which the scene builder was asked for them.
    std::vector<MovingScene::Destination> moves;
};

TEST_F(TitleSceneTest, LayoutForTheDesktopClass) {
    lastUpdate(true);
    open();
    engine::Menu* menu = title->menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getZOrder(), 1);
    EXPECT_EQ(menu->getPosition(), engine::Vec2(-0.5f, -0.5f));
    ASSERT_NE(item(TitleScene::kTagStartButton), nullptr);
    ASSERT_NE(item(TitleScene::kTagSealButton), nullptr);
    EXPECT_EQ(item(TitleScene::kTagStartButton)->getPosition(),
              general::center(376, 505, 903, 564));
    EXPECT_EQ(item(TitleScene::kTagSealButton)->getPosition(), general::center(536, 598, 743, 657));
    ASSERT_NE(guide(), nullptr);
    EXPECT_EQ(guide()->getZOrder(), 17);
    EXPECT_FALSE(guide()->isShowing());
    // Set-up leaves the title without the focus until its 1.0 s check.
    EXPECT_FALSE(title->hasFocus());
    EXPECT_FALSE(menu->isEnabled());
    // And it listens for the foreground.
    auto observers = GameApp::foregroundObservers();
    ASSERT_FALSE(observers.empty());
    EXPECT_EQ(observers.front()->scene, title);
    EXPECT_EQ(observers.front()->sceneKind, SCENE_TITLE);
}

// Each row holds a resolution class and the two boxes whose centres the buttons must take. The row
// for 6 has the same boxes as the desktop layout test.
TEST_F(TitleSceneTest, EveryResolutionClassHasItsOwnButtonPlaces) {
    struct Case {
        int resolution;
        float start[4];
        float seal[4];
    };
    const Case cases[] = {
        {0, {123, 224, 357, 250}, {194, 265, 286, 291}},
        {1, {167, 224, 401, 250}, {238, 265, 330, 291}},
        {4, {278, 532, 746, 584}, {420, 616, 604, 668}},
        {6, {376, 505, 903, 564}, {536, 598, 743, 657}},
    };
    // The resolution is process-wide, so the old value is put back after the loop for the tests
    // that follow.
    const int saved = PlatformInterface1::resolution();
    lastUpdate(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resolution);
        PlatformInterface1::setResolution(c.resolution);
        // The layer is created but never handed to the director: button places are settled at
        // creation, without a frame being run.
        engine::Ptr<TitleScene> layer = TitleScene::create();
        ASSERT_TRUE(layer);
        auto* menu = layer->menu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->getChildByTag(TitleScene::kTagStartButton)->getPosition(),
                  general::center(c.start[0], c.start[1], c.start[2], c.start[3]));
        EXPECT_EQ(menu->getChildByTag(TitleScene::kTagSealButton)->getPosition(),
                  general::center(c.seal[0], c.seal[1], c.seal[2], c.seal[3]));
    }
    PlatformInterface1::setResolution(saved);
}

// An update needs a new day and a connection that is not known to be missing. With no host
// installed there is nobody to ask, and the title goes to the update all the same; on the same day
// even a good connection changes nothing.
TEST_F(TitleSceneTest, TheUpdateCheckComesAfterOneSecond) {
    struct Case {
        const char* name;
        bool updatedToday;
        bool comm;
        bool hostInstalled;
        bool update;
    };
    const Case cases[] = {
        {"a new day with a connection", false, true, true, true},
        {"a new day, the host cannot tell", false, false, false, true},
        {"a new day without a connection", false, false, true, false},
        {"the same day with a connection", true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lastUpdate(c.updatedToday);
        host.commValid = c.comm;
        platform::installHost(c.hostInstalled ? &host : nullptr);
        open();
        // With the frame run in open() this makes 28 frames, 0.93 s: just short of the check.
        step(kFramesPerSecond - 3);
        EXPECT_EQ(target(), "TitleScene");
        EXPECT_FALSE(title->hasFocus());
        // Now 32 frames, 1.07 s: just past the check.
        step(4);
        if (c.update) {
            EXPECT_EQ(target(), "UpdatingScene");
            EXPECT_FALSE(title->hasFocus());
        } else {
            EXPECT_EQ(target(), "TitleScene");
            EXPECT_TRUE(title->hasFocus()); // nothing pending: the child may start
        }
        // Ends this row's scene so that the next row starts its one second afresh. The title
        // pointer is stale until open() sets it again.
        director().end();
        engine::HttpClient::instance().shutdown();
        platform::installHost(&host);
    }
}

TEST_F(TitleSceneTest, ComingBackToTheForegroundOnANewDayOpensTheUpdate) {
    lastUpdate(true);
    open();
    step(kFramesPerSecond + 2);
    ASSERT_EQ(target(), "TitleScene");
    title->informForeground(); // still the same day
    step(1);
    EXPECT_EQ(target(), "TitleScene");
    lastUpdate(false);
    // Goes through the registry this time, as a real return to the foreground would, so it also
    // shows that the registered observer leads to this title.
    GameApp::foregroundObservers().front()->scene->informForeground();
    step(1);
    EXPECT_EQ(target(), "UpdatingScene");
}

TEST_F(TitleSceneTest, TheMainThemeFadesInOnlyAfterMoreThanEightTenthsOfASecond) {
    lastUpdate(true);
    open();
    EXPECT_EQ(musicFadeIns(), 0); // not at creation
    step(22);                     // 23 frames so far, 0.77 s
    EXPECT_FALSE(title->isMusicStarted());
    // 26 frames, 0.87 s, so the 0.8 s mark has been passed.
    step(3);
    EXPECT_TRUE(title->isMusicStarted());
    // A further second gives the fade time to finish and would reveal a theme that is started
    // twice.
    step(kFramesPerSecond);
    EXPECT_EQ(musicFadeIns(), 1);
    EXPECT_EQ(sound().currentMusicFile(), "sound/main_theme.mp3");
    // The fade (0.3 s, one step a frame) has reached its volume.
    EXPECT_NEAR(sound().musicVolume(), 0.8f, 0.01f);
}

TEST_F(TitleSceneTest, PendingLoginPointsAloneShowOnlyTheLoginPresent) {
    lastUpdate(true);
    pendingPoints(5, 0);
    open();
    step(kFramesPerSecond + 2);
    EXPECT_FALSE(guide()->isShowing()); // the present follows 0.5 s later
    EXPECT_FALSE(title->hasFocus());
    // Frame 49, 1.63 s: past the check at 1.0 s and the 0.5 s that follow it.
    step(kFramesPerSecond / 2 + 1);
    ASSERT_TRUE(guide()->isShowing());
    EXPECT_EQ(guide()->kind(), TitleScene::kGuideKindLogin);
    EXPECT_EQ(guide()->faceID(), 1);
    const std::string expected =
        TitleScene::formatWithPoint(general::localizedString("GUIDE_POINT_PRESENT_LOGIN"), 5);
    // Guards the expectation itself: a localized string without %d would come back unchanged, and
    // the page comparison below would then pass without any number shown.
    EXPECT_NE(expected.find('5'), std::string::npos);
    EXPECT_EQ(guide()->pages(), layer::GuideLayer::pageTextList(expected.c_str()));
    EXPECT_FALSE(title->hasFocus());
    // The banner shows beside the guide, without focus until the guide has spoken; the
    // guide puts no second veil over it.
    layer::PointPresentLayer* banner = title->pointPresentLayer(0);
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->getZOrder(), 14);
    EXPECT_TRUE(banner->isShowing());
    EXPECT_FALSE(banner->hasFocus());
    EXPECT_FALSE(title->pointPresentLayer(1)->isShowing());
    step(20);
    EXPECT_EQ(guide()->getOpacity(), 0);
    tapThroughGuide();
    // The guide is done: the banner takes the touch; the points stay pending until it has.
    EXPECT_TRUE(banner->hasFocus());
    EXPECT_EQ(general::loginPoint(), 5);
    EXPECT_FALSE(title->hasFocus());
    touchBanner();
    // Taken: the points are cleared and, with nothing more pending, the title has the
    // focus again.
    EXPECT_FALSE(banner->isShowing());
    EXPECT_EQ(general::loginPoint(), 0);
    EXPECT_TRUE(title->hasFocus());
    // The banner stops showing at the touch but may stay visible while it leaves; two seconds
    // later it is gone, and no further present has come up.
    step(2 * kFramesPerSecond);
    EXPECT_FALSE(guide()->isShowing());
    EXPECT_FALSE(banner->isVisible());
}

TEST_F(TitleSceneTest, TheLoginPresentComesBeforeTheInvitationPresent) {
    lastUpdate(true);
    pendingPoints(5, 3);
    open();
    // Frame 50, 1.67 s, enough for the update check and the delay before the first present.
    step(kFramesPerSecond + kFramesPerSecond / 2 + 4);
    ASSERT_TRUE(guide()->isShowing());
    EXPECT_EQ(guide()->kind(), TitleScene::kGuideKindLogin);
    step(20);
    tapThroughGuide();
    touchBanner();
    // The touch clears only the points of the banner it closed. The 3 invitation points are still
    // waiting, so the title stays without focus until their present is taken too.
    EXPECT_EQ(general::loginPoint(), 0);
    EXPECT_EQ(general::invitationPoint(), 3);
    EXPECT_FALSE(title->hasFocus());
    // The second present comes after a pause of its own; 17 frames are 0.57 s.
    step(kFramesPerSecond / 2 + 2);
    ASSERT_TRUE(guide()->isShowing());
    EXPECT_EQ(guide()->kind(), TitleScene::kGuideKindInvitation);
    const std::string expected =
        TitleScene::formatWithPoint(general::localizedString("GUIDE_POINT_PRESENT_INVITATION"), 3);
    EXPECT_EQ(guide()->pages(), layer::GuideLayer::pageTextList(expected.c_str()));
    EXPECT_TRUE(title->pointPresentLayer(1)->isShowing());
    step(20);
    tapThroughGuide();
    touchBanner();
    EXPECT_EQ(general::invitationPoint(), 0);
    EXPECT_TRUE(title->hasFocus());
}

TEST_F(TitleSceneTest, TheDaysNewsComeFirstThenThePresentsAndOnlyOnceADay) {
    lastUpdate(true);
    pendingPoints(5, 0);
    run("INSERT INTO s_news VALUES (1, '20240705T000000', '', 1)");
    // Contents are stored for both language numbers, so the test doesn't depend on which one is in
    // use.
    for (int language : {1, 2}) {
        run("INSERT INTO s_news_contents VALUES (1, " + std::to_string(language) +
            ", 'one<br>two', 'https://a.example/')");
    }
    open();
    layer::NewsLayer* news = title->newsLayer();
    ASSERT_NE(news, nullptr);
    EXPECT_EQ(title->getChildByTag(TitleScene::kTagNews), news);
    EXPECT_EQ(news->getZOrder(), 16);
    step(kFramesPerSecond + 2);
    EXPECT_FALSE(news->isShowing()); // 0.5 s after the update check
    step(kFramesPerSecond / 2 + 1);
    ASSERT_TRUE(news->isShowing());
    EXPECT_FALSE(guide()->isShowing()) << "the presents wait for the news";
    EXPECT_FALSE(title->hasFocus());

    step(10);
    news->menuCallbackOK();
    EXPECT_FALSE(news->isShowing());
    step(kFramesPerSecond / 2 + 1);
    ASSERT_TRUE(guide()->isShowing());
    EXPECT_EQ(guide()->kind(), TitleScene::kGuideKindLogin);
    step(20);
    tapThroughGuide();
    touchBanner();
    EXPECT_TRUE(title->hasFocus());

    // Another title the same day has no news to show.
    open();
    // The news row is still in the database, so it is the earlier showing that day that keeps the
    // list empty.
    EXPECT_EQ(title->newsLayer(), nullptr);
    EXPECT_TRUE(title->newsList().empty());
}

TEST_F(TitleSceneTest, TheFormatTakesThePointsOnlyInPlaceOfItsFirstInteger) {
    EXPECT_EQ(TitleScene::formatWithPoint("Here are %d points", 5), "Here are 5 points");
    // Only the first %d is replaced; the second stays as text.
    EXPECT_EQ(TitleScene::formatWithPoint("%d and %d", 1), "1 and %d");
    // Anything else a strings file holds stays text; it never reaches printf.
    EXPECT_EQ(TitleScene::formatWithPoint("%s %n %d", 7), "%s %n 7");
    EXPECT_EQ(TitleScene::formatWithPoint("no number", 7), "no number");
}

TEST_F(TitleSceneTest, TheStartButtonGoesThroughTheMovingSceneToTheMap) {
    lastUpdate(true);
    open();
    step(kFramesPerSecond + 2);
    ASSERT_TRUE(title->hasFocus());
    // Drops what was played while opening, so the decide sound found below must come from the
    // button.
    sound().clearCalls();
    item(TitleScene::kTagStartButton)->activate();
    EXPECT_FALSE(title->hasFocus());
    bool decided = false;
    for (const auto& c : sound().calls()) {
        decided =
            decided || (c.op == "playEffect" && c.file.find("sys_decide") != std::string::npos);
    }
    EXPECT_TRUE(decided);
    step(1);
    ASSERT_EQ(target(), "MovingScene");
    auto* moving =
        dynamic_cast<MovingScene*>(director().getTargetScene()->getChildren().front().get());
    ASSERT_NE(moving, nullptr);
    EXPECT_EQ(moving->fromSceneID(), MovingScene::SCENE_ID_TITLE);
    EXPECT_EQ(moving->toSceneID(), MovingScene::SCENE_ID_STORY_SELECTION);
    EXPECT_TRUE(moving->params().empty());
    // A return to the foreground on a new day while the title fades out starts no second
    // change.
    lastUpdate(false);
    title->informForeground();
    step(1);
    EXPECT_EQ(target(), "MovingScene");
    title = nullptr; // gone with the cross-fade
    // Long enough for the cross-fade to end and the moving scene to ask the builder for its
    // destination. Exactly one request is expected, and with empty params it carries 1, 0 and -1
    // beside the scene ID.
    step(2 * kFramesPerSecond);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0],
              (MovingScene::Destination{MovingScene::SCENE_ID_STORY_SELECTION, 1, 0, -1}));
}

TEST_F(TitleSceneTest, TheStickerButtonOpensTheStickerListUntilTheStickersAreDone) {
    lastUpdate(true);
    open();
    layer::SealSequenceLayer* seals = title->sealSequenceLayer();
    ASSERT_NE(seals, nullptr);
    EXPECT_EQ(seals->getZOrder(), 2);
    EXPECT_EQ(seals->sealLayer()->scene(), layer::SealLayer::kSceneTitle);
    step(kFramesPerSecond + 2);
    sound().clearCalls();
    item(TitleScene::kTagSealButton)->activate();
    EXPECT_FALSE(sound().calls().empty());
    EXPECT_TRUE(seals->listLayer()->isShowing());
    EXPECT_TRUE(seals->isDimBackground());
    EXPECT_FALSE(title->hasFocus());
    // Closed, then done editing: the title answers again.
    seals->listLayer()->menuCallbackClose();
    EXPECT_TRUE(seals->sealLayer()->isEditMode());
    EXPECT_FALSE(title->hasFocus());
    seals->sealLayer()->menuCallbackComplete();
    EXPECT_TRUE(title->hasFocus());
    step(5);
    EXPECT_EQ(target(), "TitleScene");
}

TEST_F(TitleSceneTest, TheTitleLeavesTheForegroundRegistryWhenItGoes) {
    lastUpdate(true);
    open();
    ASSERT_FALSE(GameApp::foregroundObservers().empty());
    title = nullptr;
    director().end();
    // The registry outlives the scene and may hold observers of other kinds, so the loop looks for
    // a leftover title entry rather than expecting an empty list.
    for (const auto& o : GameApp::foregroundObservers()) {
        EXPECT_NE(o->sceneKind, SCENE_TITLE);
    }
}

} // namespace
