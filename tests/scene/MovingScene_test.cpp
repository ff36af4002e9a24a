/*
 * Exercises the black interlude between two scenes, from the bare mapping of scene numbers and
 * strings to a destination, through its timing under the director, to the hand-over from a
 * finished story. The fixture installs a scene builder that records each destination and hands
 * back an empty scene, so the timing tests see what was asked for without building real scenes.
 * The tests move time on with director().step, so waits are counted in frames. The last two tests
 * put back the default builder or return path to reach the real ones.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "DatabaseFixture.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/TextureCache.h"
#include "engine/TouchDispatcher.h"
#include "engine/Transition.h"
#include "general/StoryDataFile.h"
#include "scene/MovingScene.h"
#include "scene/StoryScene.h"

namespace scene {
// Stands in the namespace of Destination so that GoogleTest finds it by argument-dependent lookup;
// otherwise a failed comparison would print raw bytes.
std::ostream& operator<<(std::ostream& out, const MovingScene::Destination& d) {
    return out << "{scene " << d.scene << ", pack " << d.packID << ", story " << d.storyID
               << ", region " << d.region << ", fromStory " << d.fromStory << ", completed "
               << d.storyCompleted << ", passThrough " << d.passThrough << ", resume " << d.resume
               << "}";
}
} // namespace scene

namespace {

using otogi::test::LogCapture;
using scene::MovingScene;
using Destination = MovingScene::Destination;
using Strings = std::vector<std::string>;

// ---- the pairs and their parameters --------------------------------------------------------

TEST(MovingSceneDestination, EachPairReadsItsOwnParameters) {
    struct Case {
        const char* name;
        int from, to;
        // The order of the strings depends on the direction. Map to story reads pack, story,
        // region, passThrough, resume. Story to map reads pack, fromStory, completed, passThrough,
        // region, story, so {"1", "1", "1", "0", "4", "7"} gives pack 1, region 4, story 7.
        Strings params;
        Destination expected;
    };
    // Destination fields: scene, pack, story, region, fromStory, completed, passThrough, resume
    const Case cases[] = {
        {"title to the whole map of pack 1", 4, 5, {}, {5, 1, 0, -1, false, false, false, false}},
        {"title to map ignores parameters",
         4,
         5,
         {"3", "1", "1"},
         {5, 1, 0, -1, false, false, false, false}},
        {"map to title", 5, 4, {"9", "9"}, {4, 0, 0, 0, false, false, false, false}},
        {"map to story", 5, 6, {"1", "7", "3", "1", "0"}, {6, 1, 7, 3, false, false, true, false}},
        {"map to story, resumed",
         5,
         6,
         {"2", "12", "-1", "false", "true"},
         {6, 2, 12, -1, false, false, false, true}},
        {"story to map, completed",
         6,
         5,
         {"1", "1", "1", "0", "4", "7"},
         {5, 1, 7, 4, true, true, false, false}},
        {"story to map, left early, passed through",
         6,
         5,
         {"1", "1", "0", "1", "2", "3"},
         {5, 1, 3, 2, true, false, true, false}},
        // Lenient readings: leading digits and blanks, "false" and "" are false, anything
        // else true; missing strings read as "".
        {"lenient numbers and bools",
         6,
         5,
         {" 3x", "yes", "", "2", "-2", "15th"},
         {5, 3, 15, -2, true, false, true, false}},
        {"too few strings", 5, 6, {"1"}, {6, 1, 0, 0, false, false, false, false}},
        {"an unknown pair", 4, 6, {"1", "2"}, {0, 0, 0, 0, false, false, false, false}},
        {"the same scene", 5, 5, {}, {0, 0, 0, 0, false, false, false, false}},
    };
    for (const Case& c : cases) {
        // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the name
        // tells which row it was.
        EXPECT_EQ(MovingScene::destinationFor(c.from, c.to, c.params), c.expected) << c.name;
    }
}

// ---- the interlude ---------------------------------------------------------------------------

class MovingSceneTest : public otogi::test::DatabaseFixture {
protected:
    void SetUp() override {
        DatabaseFixture::SetUp();
        MovingScene::setSceneBuilder([this](const Destination& d) {
            built.push_back(d);
            // The fixture holds on to the scene it hands out, so tests can compare its address
            // with what the director shows.
            next = engine::Scene::create();
            return next;
        });
    }
    void TearDown() override {
        // The builder is static and captures this, so it has to go before the fixture object does.
        MovingScene::setSceneBuilder(nullptr);
        engine::Director::instance().end();
        DatabaseFixture::TearDown();
    }
    static engine::Director& director() { return engine::Director::instance(); }
    static std::string target() {
        engine::Scene* s = director().getTargetScene();
        // Without a target scene the name is empty, so a comparison fails instead of following a
        // null pointer.
        return s ? s->sceneName() : "";
    }
    // Opens the moving scene with the 0.5 s cross-fade that every change uses.
    MovingScene* open(int from, int to, const Strings& params) {
        engine::Ptr<engine::Scene> s = MovingScene::scene(from, to, params);
        // ASSERT macros return void and cannot be used in a function with a result, hence EXPECT
        // and the explicit null return.
        EXPECT_TRUE(s);
        if (!s) {
            return nullptr;
        }
        director().replaceScene(engine::TransitionCrossFade::create(0.5f, s));
        // This frame counts: the steps in the tests come on top of it.
        director().step(1);
        // The layer is the first child of its scene. The cast gives null for any other type, which
        // callers check before use.
        return dynamic_cast<MovingScene*>(s->getChildren().front().get());
    }

    std::vector<Destination> built;
    engine::Ptr<engine::Scene> next;
};

TEST_F(MovingSceneTest, ABlackScreenThatTakesNoTouchesAndKeepsACopyOfItsParameters) {
    Strings params = {"1", "7", "3", "1", "0"};
    engine::Ptr<MovingScene> layer = MovingScene::createWithParams(5, 6, params);
    ASSERT_TRUE(layer);
    // Changing the caller's vector after creation would show through if the layer only referred to
    // it.
    params[1] = "99";
    EXPECT_EQ(layer->params(), (Strings{"1", "7", "3", "1", "0"}));
    EXPECT_EQ(layer->fromSceneID(), 5);
    EXPECT_EQ(layer->toSceneID(), 6);
    EXPECT_FALSE(layer->isTouchEnabled());
    EXPECT_EQ(layer->getColor(), engine::Color3B(0, 0, 0));
    EXPECT_EQ(layer->getOpacity(), 255);
    EXPECT_EQ(layer->getContentSize(), engine::Size(1280, 720));
}

TEST_F(MovingSceneTest, TheNextSceneComesHalfASecondAfterTheFadeInAndOnlyOnce) {
    MovingScene* layer = open(6, 5, {"1", "1", "1", "0", "4", "7"});
    ASSERT_NE(layer, nullptr);
    // The cross-fade in (0.5 s) does not count towards the wait.
    director().step(14);
    EXPECT_TRUE(built.empty());
    // With the frame run in open, 15 frames (0.5 s at 30 a second) have passed before this step
    // and 29 after it. A wait that began together with the cross-fade would be over by now.
    director().step(14);
    EXPECT_TRUE(built.empty());
    EXPECT_FALSE(layer->isStarted());
    // Frame 33 lies a little past 15 + 15 = 30, so the check does not hang on one exact frame.
    director().step(4);
    ASSERT_EQ(built.size(), 1u);
    EXPECT_TRUE(layer->isStarted());
    EXPECT_EQ(built[0], (Destination{5, 1, 7, 4, true, true, false, false}));
    // Only the target is compared here, because a transition may still be the running scene; 60
    // frames later the new scene itself must be running.
    EXPECT_EQ(director().getTargetScene(), next.get());
    director().step(60);
    EXPECT_EQ(built.size(), 1u);
    EXPECT_EQ(director().getRunningScene(), next.get());
}

TEST_F(MovingSceneTest, AnUnknownPairStaysOnTheBlackScreenAndSaysSo) {
    LogCapture log;
    MovingScene* layer = open(4, 6, {});
    ASSERT_NE(layer, nullptr);
    director().step(60);
    EXPECT_TRUE(built.empty());
    EXPECT_TRUE(log.has("MovingScene: no way from scene 4 to scene 6"));
    EXPECT_EQ(director().getRunningScene()->sceneName(), "MovingScene");
}

TEST_F(MovingSceneTest, MakingTheSceneDropsTheTexturesNoNodeHolds) {
    engine::TextureCache& cache = director().getTextureCache();
    const std::string unused = "btm_menu_window.png";
    const std::string held = "window_frame.png";
    // The returned pointer is dropped, so the cache alone holds this texture, while keep below
    // holds the other one.
    ASSERT_TRUE(cache.addImage(unused));
    engine::Ptr<engine::Texture2D> keep = cache.addImage(held);
    ASSERT_TRUE(keep);
    engine::FileUtils& files = engine::FileUtils::instance();
    // No frame is stepped: making the scene is enough to drop the texture.
    ASSERT_TRUE(MovingScene::scene(5, 4, {}));
    // The cache is keyed by full path, so the bare file name has to be resolved first.
    EXPECT_FALSE(cache.textureForKey(files.fullPathForFilename(unused)));
    EXPECT_TRUE(cache.textureForKey(files.fullPathForFilename(held)));
}

TEST_F(MovingSceneTest, WithoutABuilderTheTitleIsTheRealTitleScene) {
    MovingScene::setSceneBuilder(nullptr);
    engine::Ptr<engine::Scene> title = MovingScene::buildRealScene({4});
    ASSERT_TRUE(title);
    EXPECT_EQ(title->sceneName(), "TitleScene");
    // Scene 0 is what destinationFor gives for an unknown pair; it builds nothing.
    EXPECT_FALSE(MovingScene::buildRealScene({0}));
}

// ---- the way back from a story ----------------------------------------------------------

TEST_F(MovingSceneTest, AStoryReturnsThroughTheMovingSceneWithItsParametersByDefault) {
    const std::string dir = engine::FileUtils::instance().writablePath();
    // The temporary stream closes at the end of the statement, so the script is on disk before the
    // story reads it.
    std::ofstream(dir + general::StoryDataFile::scriptFileName(1, 7, 1)) << "0|6\n";
    std::ofstream(dir + general::StoryDataFile::textFileName(1, 7, 1, 0)) << "";
    // With one page in the catalogue, the end of page 1 is the end of the story.
    run("INSERT INTO s_story (pack_id, story_id, total_pages) VALUES (1, 7, 1)");
    scene::StoryScene::setReturnSceneFactory(nullptr);
    engine::Ptr<scene::StoryScene> story =
        scene::StoryScene::createWithPackIDAndTaleID(1, 7, 2, false, false);
    ASSERT_TRUE(story);
    // Here scene is the fixture's member; in front of :: the same name still means the namespace,
    // since that lookup ignores variables.
    scene->addChild(story);
    director().step(3);
    ASSERT_TRUE(story->isTaleEnded());
    // A touch that begins and ends with the same id at the same point is a tap, which leaves a
    // story that has ended.
    director().getTouchDispatcher().touchesBegan({{1, {640, 360}}});
    director().getTouchDispatcher().touchesEnded({{1, {640, 360}}});
    director().step(20);
    ASSERT_EQ(target(), "MovingScene");
    auto* moving =
        dynamic_cast<MovingScene*>(director().getTargetScene()->getChildren().front().get());
    ASSERT_NE(moving, nullptr);
    EXPECT_EQ(moving->fromSceneID(), MovingScene::SCENE_ID_STORY);
    EXPECT_EQ(moving->toSceneID(), MovingScene::SCENE_ID_STORY_SELECTION);
    ASSERT_EQ(moving->params().size(), 6u);
    // pack 1, from the story, read to its end, not passed through, region 2, story 7
    EXPECT_EQ(MovingScene::destinationFor(6, 5, moving->params()),
              (Destination{5, 1, 7, 2, true, true, false, false}));
    story->removeFromParent();
}

} // namespace
