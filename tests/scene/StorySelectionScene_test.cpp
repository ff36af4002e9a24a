/*
 * Drives the story selection map through a headless director and checks what comes out: children,
 * positions, focus, sounds, log lines and scene changes. The fixture fills a small story database
 * and pins the clock, and open() then puts a map on the running scene and runs it past its start
 * check. From there the tests send touches or call the map's methods and step the director at 30
 * frames a second, so animation lengths are checked as frame counts. Expected positions are worked
 * out from top-down design rectangles and flipped to the engine's bottom-up y. The backend's sound
 * calls and the host's calls pile up during a test, so sound counts start from clearCalls() where
 * earlier calls would disturb them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "DatabaseFixture.h"
#include "LogCapture.h"
#include "ParentalGateSupport.h"
#include "app/GameApp.h"
#include "audio/CustomAudioEngine.h"
#include "engine/Application.h"
#include "engine/Director.h"
#include "engine/Settings.h"
#include "engine/TouchDispatcher.h"
#include "engine/Transition.h"
#include "general/General.h"
#include "platform/PlatformInterface1.h"
#include "platform/ServerDomain.h"
#include "scene/MovingScene.h"
#include "scene/StorySelectionLayout.h"
#include "scene/StorySelectionScene.h"
#include "scene/UpdatingScene.h"
#include "sprite/PointButton.h"

namespace {

using engine::Vec2;
using scene::StorySelectionScene;

// Stands for the map without a chosen region. It serves both as the region passed to create() and
// as the value that region() and targetRegion() report.
constexpr int kWhole = StorySelectionScene::kWholeMap;

// 2026-07-05 12:00 local time: a fixed "today" for the once-a-day rules.
time_t fixedNow() {
    // tm_mon counts from 0 while tm_mday counts from 1, so 6 with 5 is the fifth day of the
    // seventh month. tm_isdst = -1 leaves the daylight saving decision to mktime. Noon leaves
    // twelve hours on both sides, so adding 24 hours lands on the next calendar day even when the
    // clocks shift by an hour.
    std::tm tm{};
    tm.tm_year = 2026 - 1900;
    tm.tm_mon = 6;
    tm.tm_mday = 5;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// Holds the map under test in a counted pointer, so the raw pointer returned by open() stays valid
// until the member is reset or replaced.
class StorySelectionSceneTest : public otogi::test::DatabaseFixture {
protected:
    // The base SetUp comes first because addStory() needs its database. The clock is pinned before
    // the save calls, which take no date themselves, so the saved days agree with the day the map
    // sees later. A test that wants a new day overwrites the launching date or moves the clock on.
    void SetUp() override {
        DatabaseFixture::SetUp();
        PlatformInterface1::setResolution(6);
        engine::Application::setCurrentLanguage(engine::LanguageType::English);
        audio::CustomAudioEngine::resetSharedCustomAudioEngineForTesting();
        general::setNowForTesting(fixedNow());
        // Nothing due today: no update, no recommended story.
        general::saveLastLaunchingDate();
        // These two keep the recommended story and the news quiet. Were either due, the start
        // check could put something in front of the map and open() would not find the focus on it.
        general::saveLastDisplayingRecommendedStoryDate();
        general::saveLastDisplayingNewsDate();
        // Region 3: stories 1 and 2 open, 3 closed; story 4 lies in region 4; story 5 has
        // no English texts.
        addStory(1, 3, 100, 50, 1);
        addStory(2, 3, 0, 0, 1);
        addStory(3, 3, 200, 100, 0);
        addStory(4, 4, 10, 10, 1);
        addStory(5, 3, 300, 200, 1, /*english=*/false);
    }
    // The map goes before the base TearDown, while the fixture's scene and database still exist
    // for its destructor. The member is empty in tests that build their own map, hence the check.
    // Clock and resolution are global state and would leak into the next test if they were not put
    // back.
    void TearDown() override {
        if (layer) {
            layer->removeFromParent();
        }
        layer.reset();
        general::setNowForTesting(std::nullopt);
        PlatformInterface1::setResolution(6);
        DatabaseFixture::TearDown();
    }

    // Inserts a story of pack 1 whose data counts as downloaded, with its Japanese text (language
    // 1) and, unless english is false, its English one (language 2). Numbers are formatted into
    // the SQL, while the title is bound to ?1. Leaving out the English row gives a story that
    // exists but cannot be listed in English.
    static void addStory(int story, int region, int x, int y, int open, bool english = true) {
        run(database::formatSql(
            "INSERT INTO s_story (pack_id, story_id, guide_face_id, guide_cloth_id, "
            "guide_accessory_id, region, icon_disp_x, icon_disp_y, open, data_downloaded) "
            "VALUES (1, %d, 1, 1, 0, %d, %d, %d, %d, 1)",
            story, region, x, y, open));
        run(database::formatSql("INSERT INTO s_story_contents (pack_id, story_id, language_id, "
                                "title, guid_start_comment, guid_end_comment) VALUES (1, %d, 1, "
                                "?1, 'hajime', 'owari')",
                                story),
            {"title ja " + std::to_string(story)});
        if (english) {
            run(database::formatSql("INSERT INTO s_story_contents (pack_id, story_id, "
                                    "language_id, title, guid_start_comment, guid_end_comment) "
                                    "VALUES (1, %d, 2, ?1, 'start', 'end')",
                                    story),
                {"title en " + std::to_string(story)});
        }
    }

    // A map scene on the fixture's running scene, given the focus as at its start.
    StorySelectionScene* open(int region, int pack = 1) {
        // Uses EXPECT rather than ASSERT because a gtest ASSERT returns without a value and so
        // compiles only in functions returning void. Assigning to the member drops the previous
        // map's reference but does not take that map off the scene, so a loop that opens several
        // maps has to remove them itself.
        layer = StorySelectionScene::create(pack, false, false, false, region, 0);
        EXPECT_TRUE(layer);
        scene->addChild(layer);
        step(31); // the start check runs after 1.0 s and, with nothing due, gives the focus
        EXPECT_TRUE(layer->hasFocus());
        return layer.get();
    }

    // One frame is 1/30 s, so step(30) is one second of map time.
    static void step(int frames = 1) { engine::Director::instance().step(frames); }
    static engine::TouchDispatcher& touches() {
        return engine::Director::instance().getTouchDispatcher();
    }
    // Press and release have one frame between them, and the action happens at the release. An
    // animation started by a tap is therefore still at time 0 when this returns, and the next
    // step() is its first frame.
    static void tap(Vec2 p) {
        touches().touchesBegan({{1, p}});
        step(1);
        touches().touchesEnded({{1, p}});
    }
    // A finger stroke from one design point to another in 9 frames (a swipe).
    static void stroke(Vec2 from, Vec2 to) {
        // Nine frames are 0.3 s: four before the move and five after it. Both points are in screen
        // coordinates with y from the bottom, and the start point matters because strokes begun
        // off screen are not acted on.
        touches().touchesBegan({{1, from}});
        step(4);
        touches().touchesMoved({{1, to}});
        step(5);
        touches().touchesEnded({{1, to}});
    }

    // The layer of the scene the director changes to, reached with a cross-fade.
    template <class T> static T* targetLayer() {
        // Returns null when there is no target scene, when it has no children, or when its first
        // child is not a T, so callers assert on the result before using it. The target is fetched
        // before the step and the running scene after it, because the transition has to be running
        // by the time isTransition() is asked.
        engine::Scene* target = engine::Director::instance().getTargetScene();
        if (!target || target->getChildren().empty()) {
            return nullptr;
        }
        step();
        engine::Scene* running = engine::Director::instance().getRunningScene();
        EXPECT_TRUE(running && running->isTransition()) << "a cross-fade";
        return dynamic_cast<T*>(target->getChildren()[0].get());
    }

    // Collects tags in the half-open range [from, to), in the order of the menu's children, so
    // comparing with a vector checks order as well as content. Region plates carry 1000 + region
    // and story icons 2000 + story, so 1000 to 3000 takes in both kinds.
    std::vector<int> menuTags(int from, int to) const {
        std::vector<int> tags;
        for (const auto& child : layer->menu()->getChildren()) {
            if (child->getTag() >= from && child->getTag() < to) {
                tags.push_back(child->getTag());
            }
        }
        return tags;
    }
    // The world position of a menu item, where a finger has to touch it.
    Vec2 worldOf(int tag) const {
        // An item's position is in the menu's coordinates, so the menu does the conversion, not
        // the item. The tag must exist in the menu, as the lookup result is used without a check.
        engine::Node* item = layer->menu()->getChildByTag(tag);
        return layer->menu()->convertToWorldSpace(item->getPosition());
    }
    // Counts recorded playEffect calls for one file since the record was last cleared. Other
    // operations, such as background music, are passed over.
    size_t effectCount(const std::string& file) const {
        size_t n = 0;
        for (const auto& call : backend->sound().calls()) {
            if (call.op == "playEffect" && call.file == file) {
                ++n;
            }
        }
        return n;
    }

    engine::Ptr<StorySelectionScene> layer;
};

// Compares both coordinates within a thousandth of a unit, which absorbs float rounding in the
// interpolated positions. The text names the object in the failure message.
void expectNear(Vec2 actual, Vec2 expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-3) << what;
}

// ---- the map and its buttons -------------------------------------------------------------------

TEST_F(StorySelectionSceneTest, WholeMapOfPackOneHasTheEightRegionPlates) {
    StorySelectionScene* map = open(kWhole);
    EXPECT_EQ(map->region(), kWhole);
    EXPECT_EQ(menuTags(1000, 3000),
              (std::vector<int>{1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008}));
    // An ASSERT, since the next lines index into the list and must not run on a shorter one.
    ASSERT_EQ(map->regionButtons().size(), 8u);
    // Region 1's plate (766, 124)-(856, 192) from the map origin (167, 81): centre
    // (978, 239) from the top, 481 from the bottom.
    EXPECT_EQ(map->regionButtons()[0]->tag, 1001);
    // Region 1 ends at (978, 481). For region 8 the same sum gives x = 167 + 131 = 298 and y = 720
    // - (81 + 454) = 185.
    expectNear(map->menu()->getChildByTag(1001)->getPosition(), {978, 720 - 239}, "region 1");
    expectNear(map->menu()->getChildByTag(1008)->getPosition(), {167 + 131, 720 - (81 + 454)},
               "region 8");
    // The menu sits at (-0.5, -0.5), so item positions are screen positions.
    expectNear(map->menu()->getPosition(), {-0.5f, -0.5f}, "menu");
    // The map picture fills the map area.
    engine::Node* picture = map->getChildByTag(StorySelectionScene::kTagMap);
    ASSERT_NE(picture, nullptr);
    // The offsets are half the picture's size, 945 / 2 = 472.5 and 558 / 2 = 279, so the position
    // is the picture's centre: (639.5, 360).
    expectNear(picture->getPosition(), {167 + 472.5f, 720 - (81 + 279)}, "map");
    EXPECT_NEAR(picture->boundingBox().size.width, 945, 1e-3);
    EXPECT_NEAR(picture->boundingBox().size.height, 558, 1e-3);
}

// Each row adds the class's map origin to the plate's centre within the map, both from the top,
// and then flips with the screen height of that class. Class 4 gives x = 21 + 843 = 864 and y =
// 768 - (94 + 163) = 511.
TEST_F(StorySelectionSceneTest, RegionPlatesFollowEachResolutionClass) {
    struct Case {
        int resolution;
        Vec2 region1; // centre, top-down
        float height;
    };
    const Case cases[] = {
        {0, {30 + 361, 36 + 70}, 320},
        {1, {74 + 361, 36 + 70}, 320},
        {4, {21 + 843, 94 + 163}, 768},
        {6, {167 + 811, 81 + 158}, 720},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resolution);
        // The class is set before create(), because the button positions are read straight after
        // it. The map is not added to a scene here: the positions are already there once it is
        // created.
        PlatformInterface1::setResolution(c.resolution);
        engine::Ptr<StorySelectionScene> map =
            StorySelectionScene::create(1, false, false, false, kWhole, 0);
        ASSERT_TRUE(map);
        expectNear(map->regionButtons()[0]->position, {c.region1.x, c.height - c.region1.y},
                   "region 1");
    }
}

TEST_F(StorySelectionSceneTest, OtherPacksHaveNoRegionsAndNoSwipes) {
    // The swipe chain is checked through regionRelations(): with no entries there is no neighbour
    // to go to.
    StorySelectionScene* map = open(kWhole, 2);
    EXPECT_TRUE(map->regionButtons().empty());
    EXPECT_TRUE(map->regionRelations().empty());
    EXPECT_TRUE(menuTags(1000, 3000).empty());
    // The four menu buttons are there all the same.
    EXPECT_EQ(menuTags(28, 32), (std::vector<int>{28, 29, 30, 31}));
}

TEST_F(StorySelectionSceneTest, RegionMapListsItsOpenStoriesInTheLanguage) {
    StorySelectionScene* map = open(3);
    // Story 3 is closed, 4 lies elsewhere, 5 has no English row.
    EXPECT_EQ(menuTags(1000, 3000), (std::vector<int>{2001, 2002}));
    // The count is asserted before the first button is used. Closed story 3 has no button at all,
    // so looking it up gives null rather than a disabled icon.
    ASSERT_EQ(map->storyButtons().size(), 2u);
    EXPECT_EQ(map->storyButtons()[0]->storyID, 1);
    EXPECT_EQ(map->storyButtons()[0]->tag, 2001);
    ASSERT_NE(map->storyButton(1), nullptr);
    EXPECT_EQ(map->storyButton(3), nullptr);

    // Japanese: story 5 has its row there.
    engine::Application::setCurrentLanguage(engine::LanguageType::Japanese);
    // loadMap() on the region already shown builds the icons anew with the texts of the current
    // language. Stories 1 and 2 have a row in both languages, so the list grows just by story 5.
    map->loadMap(3);
    EXPECT_EQ(menuTags(1000, 3000), (std::vector<int>{2001, 2002, 2005}));
}

// In class 6 the stored icon position is multiplied by 2.25: 100 becomes 225 and 50 becomes 112.5.
// The button's position is its centre with y from the bottom, so the left edge is x - 36 and the
// top edge, measured from the top, is 720 - (y + 36). For story 1 that gives 167 + 225 = 392 and
// 81 + 112.5 = 193.5.
TEST_F(StorySelectionSceneTest, IconTopLeftCornerIsTheScaledIconPositionFromTheMapOrigin) {
    StorySelectionScene* map = open(3);
    // icon_disp 100, 50 in class 6: top-left (167 + 225, 81 + 112.5), 72 square.
    const Vec2 centre = map->storyButton(1)->getPosition();
    EXPECT_FLOAT_EQ(centre.x - 36, 392.0f);
    EXPECT_FLOAT_EQ(720 - (centre.y + 36), 193.5f);
    // icon_disp 0, 0: the map origin itself.
    const Vec2 origin = map->storyButton(2)->getPosition();
    EXPECT_FLOAT_EQ(origin.x - 36, 167.0f);
    EXPECT_FLOAT_EQ(720 - (origin.y + 36), 81.0f);
}

TEST_F(StorySelectionSceneTest, RegionWithoutStoriesHasNoIcons) {
    // The fixture adds no story to region 7. The map still has to open and take the focus, which
    // open() checks.
    StorySelectionScene* map = open(7);
    EXPECT_TRUE(map->storyButtons().empty());
    EXPECT_TRUE(menuTags(1000, 3000).empty());
}

TEST_F(StorySelectionSceneTest, ChildrenSitAtTheirTagsAndDepths) {
    StorySelectionScene* map = open(kWhole);
    struct Child {
        int tag;
        int z;
    };
    // Pairs of tag and z-order. Tags are unique among the map's children but depths are not: tags
    // 1, 2, 3 and 24 share depth 0. Anything inserted later, like the settings panel at depth 25,
    // takes its place among these by z-order and not by tag.
    const Child children[] = {{1, 0},   {2, 0},   {3, 0},   {24, 0},  {25, 1},  {42, 2},
                              {4, 3},   {5, 14},  {6, 16},  {8, 18},  {10, 20}, {11, 21},
                              {12, 22}, {17, 27}, {21, 31}, {43, 32}, {26, 33}, {22, 35}};
    for (const Child& c : children) {
        engine::Node* node = map->getChildByTag(c.tag);
        ASSERT_NE(node, nullptr) << c.tag;
        EXPECT_EQ(node->getZOrder(), c.z) << c.tag;
    }
    // The point counter is registered, so a new balance reaches it.
    auto* counter =
        dynamic_cast<sprite::PointButton*>(map->getChildByTag(StorySelectionScene::kTagPointButton));
    ASSERT_NE(counter, nullptr);
    run("INSERT INTO s_user VALUES (1, '', 'CODE', 0, 0, 0, 0)");
    // The new balance is given to the general function and not to the button. The text changes
    // without the test touching the counter, and it comes out with a thousands separator.
    general::updateDBUserPoint(1234);
    EXPECT_EQ(counter->text(), "1,234");
    engine::Node* clouds = map->getChildByTag(StorySelectionScene::kTagCloudBatch);
    // At rest the cloud batch is hidden rather than removed, so both clouds can be looked up at
    // any time. The left cloud is turned by half a circle.
    EXPECT_FALSE(clouds->isVisible());
    EXPECT_FLOAT_EQ(clouds->getChildByTag(StorySelectionScene::kTagCloudL)->getRotation(), 180);
}

// ---- swipes ------------------------------------------------------------------------------------

TEST_F(StorySelectionSceneTest, SwipesFollowTheRegionChain) {
    using layer::XTTouchDirection;
    struct Case {
        const char* what;
        int region;
        XTTouchDirection direction;
        int target; // 0: nothing happens
        const char* logLine;
    };
    const Case cases[] = {
        {"whole map: no swipes", kWhole, layer::XTTouchDirectionLeft, 0, nullptr},
        {"region 1 right: no neighbour", 1, layer::XTTouchDirectionRight, 0,
         "StorySelectionScene::xtSwipeGesture:RIGH"},
        {"region 1 left: region 2", 1, layer::XTTouchDirectionLeft, 2,
         "StorySelectionScene::xtSwipeGesture:LEFT"},
        {"region 5 right: region 4", 5, layer::XTTouchDirectionRight, 4,
         "StorySelectionScene::xtSwipeGesture:RIGH"},
        {"region 8 left: no neighbour", 8, layer::XTTouchDirectionLeft, 0,
         "StorySelectionScene::xtSwipeGesture:LEFT"},
        {"up goes nowhere", 4, layer::XTTouchDirectionUp, 0,
         "StorySelectionScene::xtSwipeGesture:UP"},
        {"down goes nowhere", 4, layer::XTTouchDirectionDown, 0,
         "StorySelectionScene::xtSwipeGesture:DOWN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StorySelectionScene* map = open(c.region);
        // Created after open() and before the gesture, so that it is in place for the line the
        // gesture writes.
        otogi::test::LogCapture log;
        map->xtSwipeGesture(c.direction, 500, 1);
        if (c.target == 0) {
            EXPECT_EQ(map->animationState(), StorySelectionScene::AnimationIdle);
            EXPECT_TRUE(map->hasFocus());
        } else {
            EXPECT_EQ(map->animationState(), StorySelectionScene::AnimationCloudIn);
            EXPECT_EQ(map->targetRegion(), c.target);
            EXPECT_FALSE(map->hasFocus());
        }
        // For the row without a log line both sides are false, and the && keeps the null pointer
        // from reaching has().
        EXPECT_EQ(c.logLine != nullptr, c.logLine && log.has(c.logLine));
        // Takes the map off the scene before the next round opens another. Otherwise the old one
        // would stay attached and go on running beside the new one.
        layer->removeFromParent();
        layer.reset();
    }
}

// The finger moves 512 units to the right, and from region 1 this opens region 2. That is the
// result the handler gives for XTTouchDirectionLeft, so the direction name must not be read as the
// way the finger travels.
TEST_F(StorySelectionSceneTest, AFingerStrokeToTheRightOpensTheNextRegionWithoutSound) {
    StorySelectionScene* map = open(1);
    backend->sound().clearCalls();
    stroke({300, 360}, {812, 360});
    EXPECT_EQ(map->animationState(), StorySelectionScene::AnimationCloudIn);
    EXPECT_EQ(map->targetRegion(), 2);
    // Exactly the length of the cloud sequence: 18 frames closing, 24 held and 18 opening make 60.
    step(60);
    EXPECT_EQ(map->region(), 2);
    EXPECT_EQ(map->animationState(), StorySelectionScene::AnimationIdle);
    // Neither the decide nor the cancel sound is heard. A tap on a region plate or on the back
    // button does play one, so sound belongs to the buttons and not to the region change.
    EXPECT_EQ(effectCount("sound/sys_decide.mp3") + effectCount("sound/sys_cancel.mp3"), 0u);
}

TEST_F(StorySelectionSceneTest, SwipesAreIgnoredWhenTheyBeganOffScreenOrWithoutFocus) {
    StorySelectionScene* map = open(1);
    // Begun left of the screen: the stroke counts as a swipe but is not acted on.
    stroke({-20, 360}, {600, 360});
    EXPECT_EQ(map->animationState(), StorySelectionScene::AnimationIdle);
    // Without the focus.
    map->setFocus(false);
    // The handler is called directly here, so the refusal comes from the missing focus and does
    // not depend on how a stroke is recognised.
    map->xtSwipeGesture(layer::XTTouchDirectionLeft, 500, 1);
    EXPECT_EQ(map->animationState(), StorySelectionScene::AnimationIdle);
    // A stroke begun on screen afterwards works again.
    map->setFocus(true);
    stroke({300, 360}, {812, 360});
    EXPECT_EQ(map->animationState(), StorySelectionScene::AnimationCloudIn);
    // And during the clouds a further swipe changes nothing.
    map->setFocus(true);
    map->xtSwipeGesture(layer::XTTouchDirectionLeft, 500, 1);
    EXPECT_EQ(map->targetRegion(), 2);
}

// ---- clouds ------------------------------------------------------------------------------------

TEST_F(StorySelectionSceneTest, CloudsCloseHoldAndOpenFrameByFrame) {
    // Follows the whole sequence by frame count, and so pins its three lengths and the moment the
    // map is exchanged. Changing a duration in the scene means changing the counts here and the
    // step(60) calls elsewhere.
    StorySelectionScene* map = open(kWhole);
    engine::Node* clouds = map->getChildByTag(StorySelectionScene::kTagCloudBatch);
    engine::Node* right = clouds->getChildByTag(StorySelectionScene::kTagCloudR);
    engine::Node* left = clouds->getChildByTag(StorySelectionScene::kTagCloudL);
    // The covering place is the centre of a 1280 x 720 screen. The right cloud rests one screen up
    // and to the right: centre x = 1.5 * 1280 = 1920, and y = -360 from the top, which is 1080
    // from the bottom. The left cloud rests at the opposite corner.
    const Vec2 covered{640, 360};
    const Vec2 restR{1920, 1080}; // (W, -H, 2W, 0) from the top
    const Vec2 restL{-640, -360}; // (-W, H, 0, 2H)
    expectNear(map->cloudCoverdPosition(), covered, "covered");
    expectNear(map->cloudDefaultPositionR(), restR, "rest right");
    expectNear(map->cloudDefaultPositionL(), restL, "rest left");

    backend->sound().clearCalls();
    tap(worldOf(1003));
    EXPECT_EQ(effectCount("sound/sys_decide.mp3"), 1u);
    EXPECT_EQ(map->animationState(), StorySelectionScene::AnimationCloudIn);
    EXPECT_TRUE(clouds->isVisible());
    EXPECT_FALSE(map->hasFocus());

    // Closing: 0.6 s = 18 frames after the tap, moving linearly.
    for (int frame = 1; frame <= 17; ++frame) {
        step();
        ASSERT_EQ(map->animationState(), StorySelectionScene::AnimationCloudIn) << frame;
        const float a = map->stateTime() / 0.6f;
        EXPECT_NEAR(a, frame / 30.0f / 0.6f, 1e-4) << frame;
        expectNear(right->getPosition(),
                   {a * covered.x + (1 - a) * restR.x, a * covered.y + (1 - a) * restR.y},
                   "right cloud");
        expectNear(left->getPosition(),
                   {a * covered.x + (1 - a) * restL.x, a * covered.y + (1 - a) * restL.y},
                   "left cloud");
        EXPECT_EQ(map->region(), kWhole) << "the map changes only behind closed clouds";
    }
    // The 18th frame reaches 0.6 s. In that same frame the clouds meet, the region changes and the
    // new icons are in the menu, so the exchange is hidden from view.
    step();
    EXPECT_EQ(map->animationState(), StorySelectionScene::AnimationCloudCovered);
    expectNear(right->getPosition(), covered, "closed");
    EXPECT_EQ(map->region(), 3);
    EXPECT_EQ(menuTags(1000, 3000), (std::vector<int>{2001, 2002}));

    // Held closed 0.8 s = 24 frames.
    step(23);
    EXPECT_EQ(map->animationState(), StorySelectionScene::AnimationCloudCovered);
    step();
    EXPECT_EQ(map->animationState(), StorySelectionScene::AnimationCloudOut);

    // Opening 0.6 s = 18 frames, then idle, hidden, focus back.
    step(9);
    expectNear(right->getPosition(),
               {0.5f * covered.x + 0.5f * restR.x, 0.5f * covered.y + 0.5f * restR.y}, "half open");
    // 9 + 8 = 17 frames, again one short of the end, so the focus is still off. The next frame
    // brings idle state, hidden clouds, resting positions and focus together.
    step(8);
    EXPECT_EQ(map->animationState(), StorySelectionScene::AnimationCloudOut);
    EXPECT_FALSE(map->hasFocus());
    step();
    EXPECT_EQ(map->animationState(), StorySelectionScene::AnimationIdle);
    EXPECT_FALSE(clouds->isVisible());
    expectNear(right->getPosition(), restR, "at rest");
    EXPECT_TRUE(map->hasFocus());
}

TEST_F(StorySelectionSceneTest, RegionButtonsCannotActWhileTheCloudsMove) {
    StorySelectionScene* map = open(kWhole);
    // Taken before the first tap, so the second tap needs nothing from a menu that is about to be
    // rebuilt.
    const Vec2 region5 = worldOf(1005);
    tap(worldOf(1003));
    ASSERT_EQ(map->animationState(), StorySelectionScene::AnimationCloudIn);
    EXPECT_FALSE(dynamic_cast<engine::MenuItem*>(map->menu()->getChildByTag(1005))->isEnabled());
    tap(region5);
    EXPECT_EQ(map->targetRegion(), 3);
    // The second tap has already used one frame of the 60-frame sequence, so this many more is
    // enough to bring it to its end.
    step(60);
    EXPECT_EQ(map->region(), 3);
    // Once open, the new map's icons answer.
    EXPECT_TRUE(map->storyButton(1)->isEnabled());
}

// ---- back --------------------------------------------------------------------------------------

TEST_F(StorySelectionSceneTest, BackOnARegionReturnsToTheWholeMapInTheScene) {
    StorySelectionScene* map = open(3);
    backend->sound().clearCalls();
    tap(worldOf(StorySelectionScene::kTagBackButton));
    EXPECT_EQ(effectCount("sound/sys_cancel.mp3"), 1u);
    EXPECT_EQ(map->animationState(), StorySelectionScene::AnimationCloudIn);
    EXPECT_EQ(map->targetRegion(), kWhole);
    step(60);
    EXPECT_EQ(map->region(), kWhole);
    EXPECT_EQ(menuTags(1000, 3000).size(), 8u);
    EXPECT_TRUE(map->storyButtons().empty());
    // The target scene is still the fixture's own, so the change happened inside the map layer.
    EXPECT_EQ(engine::Director::instance().getTargetScene(), scene.get()) << "no scene change";
}

TEST_F(StorySelectionSceneTest, BackOnTheWholeMapLeavesForTheTitleThroughTheMovingScene) {
    StorySelectionScene* map = open(kWhole);
    tap(worldOf(StorySelectionScene::kTagBackButton));
    // The focus is gone right at the release, before the cross-fade has run a frame, so a second
    // tap cannot start another change.
    EXPECT_FALSE(map->hasFocus());
    auto* moving = targetLayer<scene::MovingScene>();
    ASSERT_NE(moving, nullptr);
    EXPECT_EQ(moving->fromSceneID(), scene::SCENE_ID_STORY_SELECTION);
    EXPECT_EQ(moving->toSceneID(), scene::SCENE_ID_TITLE);
}

// ---- menu buttons
// --------------------------------------------------------------------------------

TEST_F(StorySelectionSceneTest, MenuButtonsRestAtTheirPlaces) {
    StorySelectionScene* map = open(kWhole);
    struct Case {
        int tag;
        Vec2 centre; // top-down
    };
    const Case cases[] = {
        {StorySelectionScene::kTagBackButton, {128.5f, 40.5f}},
        {StorySelectionScene::kTagSettingButton, {76, 680.5f}},
        {StorySelectionScene::kTagHelpButton, {181, 680.5f}},
        {StorySelectionScene::kTagSealButton, {1151.5f, 680.5f}},
    };
    // The table counts y from the top, as in the design, so it is flipped with 720: back at 40.5
    // from the top is expected at 679.5.
    for (const Case& c : cases) {
        expectNear(map->menu()->getChildByTag(c.tag)->getPosition(), {c.centre.x, 720 - c.centre.y},
                   "button");
    }
}

TEST_F(StorySelectionSceneTest, TheSettingsButtonSlidesThePanelInAndBackGivesTheFocusBack) {
    StorySelectionScene* map = open(3);
    backend->sound().clearCalls();
    tap(worldOf(StorySelectionScene::kTagSettingButton));
    EXPECT_EQ(effectCount("sound/sys_decide.mp3"), 1u);
    // The settings layer must exist once the button is released, as the following lines use it
    // without a check. It is also a child of the map, at a depth above the clouds' normal
    // neighbours but below the layers from depth 27 up.
    ASSERT_NE(map->settingLayer(), nullptr);
    EXPECT_EQ(map->getChildByTag(StorySelectionScene::kTagSetting), map->settingLayer());
    EXPECT_EQ(map->settingLayer()->getZOrder(), 25);
    EXPECT_TRUE(map->settingLayer()->isShowing());
    EXPECT_FALSE(map->hasFocus());
    step(10);
    otogi::test::LogCapture log;
    // Activates the panel's back item directly instead of tapping it, so the check does not depend
    // on where the panel stands after ten frames. The focus returns in that same call, without a
    // further step.
    map->settingLayer()->frame()->backItem()->activate();
    EXPECT_TRUE(log.has("closeSetting"));
    EXPECT_FALSE(map->settingLayer()->isShowing());
    EXPECT_TRUE(map->hasFocus());
    EXPECT_EQ(map->region(), 3);
}

TEST_F(StorySelectionSceneTest, AnAcknowledgedAdditionalDeviceGoesToTheUpdateSceneForThisMap) {
    // The base address is the local machine, so requests built on it do not leave it.
    setServerBaseURL("http://127.0.0.1:1/");
    StorySelectionScene* map = open(3);
    tap(worldOf(StorySelectionScene::kTagSettingButton));
    step(10);
    // The two callbacks are called in the order a registration would bring them: first the
    // success, then the OK on its message. The scene change follows from the OK, and the map's
    // region travels along so that the update scene can come back to region 3.
    map->settingLayer()->userRegistrationCallbackSucceededAdditional();
    map->settingLayer()->errorMessageLayerCallbackOk(layer::SettingLayer::MessageRegisteredAdd);
    step();
    auto* updating = targetLayer<scene::UpdatingScene>();
    ASSERT_NE(updating, nullptr);
    EXPECT_EQ(updating->nextScene(), scene::UpdatingScene::SCENE_STORY_SELECTION);
    EXPECT_EQ(updating->regionIndex(), 3);
}

TEST_F(StorySelectionSceneTest, HelpOpensOnlyThroughTheGate) {
    StorySelectionScene* map = open(kWhole);
    layer::ParentalControlLayer* gate = map->parentalControlLayer();
    ASSERT_NE(gate, nullptr);
    EXPECT_EQ(map->getChildByTag(StorySelectionScene::kTagParentalControl), gate);
    EXPECT_FALSE(gate->isShowing());

    backend->sound().clearCalls();
    tap(worldOf(StorySelectionScene::kTagHelpButton));
    EXPECT_EQ(effectCount("sound/sys_decide.mp3"), 1u);
    ASSERT_TRUE(gate->isShowing());
    EXPECT_EQ(gate->kind(), 0);
    EXPECT_FALSE(map->hasFocus()) << "the map's buttons wait behind the gate";
    step(10);

    // A wrong swipe, then giving up: no help, the map answers again.
    otogi::test::failGate(*gate);
    EXPECT_TRUE(gate->isShowing());
    EXPECT_TRUE(gate->hasFocus());
    // The middle of the item is given in the item's own coordinates, so here the item converts it.
    // worldOf() starts from a position in the menu and lets the menu convert.
    const engine::Size back = gate->backItem()->getContentSize();
    tap(gate->backItem()->convertToWorldSpace({back.width / 2, back.height / 2}));
    EXPECT_FALSE(gate->isShowing());
    EXPECT_TRUE(map->hasFocus());
    // Checked before the second attempt, so that the call found after passing the gate can come
    // from that pass alone.
    EXPECT_FALSE(host.called("startHelpView"));

    // Again, and passed: the host shows the help.
    tap(worldOf(StorySelectionScene::kTagHelpButton));
    ASSERT_TRUE(gate->isShowing());
    step(10);
    otogi::test::passGate(*gate);
    EXPECT_FALSE(gate->isShowing());
    EXPECT_TRUE(map->hasFocus());
    EXPECT_TRUE(host.called("startHelpView"));
}

TEST_F(StorySelectionSceneTest, TheStickerButtonOpensTheListOverTheStickersOfTheMapShown) {
    StorySelectionScene* map = open(3);
    auto* seals = dynamic_cast<layer::SealSequenceLayer*>(
        map->getChildByTag(StorySelectionScene::kTagSealSequence));
    ASSERT_NE(seals, nullptr);
    // The region's place: scene 3 of pack 1.
    EXPECT_EQ(seals->sealLayer()->scene(), layer::SealLayer::kSceneStorySelection);
    EXPECT_EQ(seals->sealLayer()->packID(), 1);
    EXPECT_EQ(seals->sealLayer()->region(), 3);
    backend->sound().clearCalls();
    tap(worldOf(StorySelectionScene::kTagSealButton));
    EXPECT_EQ(effectCount("sound/sys_decide.mp3"), 1u);
    EXPECT_TRUE(seals->listLayer()->isShowing());
    EXPECT_FALSE(map->hasFocus());
    // Two steps lead back: the list is closed, then the sticker layer reports that it is done. The
    // map's focus is checked after both.
    seals->listLayer()->menuCallbackClose();
    seals->sealLayer()->menuCallbackComplete();
    EXPECT_TRUE(map->hasFocus());
}

// The slide is started directly, without choosing a story. Five buttons start 0.3 s apart, so the
// last starts at 4 * 0.3 = 1.2 s and arrives at 1.7 s, which is frame 51. The loop covers the 50
// frames before that.
TEST_F(StorySelectionSceneTest, ButtonsSlideOutOneAfterAnotherThenTheScreenGoesBlack) {
    StorySelectionScene* map = open(3);
    backend->sound().clearCalls();
    map->startChangingToStorySceneAnimation();
    ASSERT_EQ(map->animationState(), StorySelectionScene::AnimationButtonOut);
    // Slide order: point, stickers, help, settings, back; k-th starts at 0.3 k and takes
    // 0.5 s.
    const int order[] = {StorySelectionScene::kTagPointButton, StorySelectionScene::kTagSealButton,
                         StorySelectionScene::kTagHelpButton,
                         StorySelectionScene::kTagSettingButton,
                         StorySelectionScene::kTagBackButton};
    for (int frame = 1; frame <= 50; ++frame) {
        step();
        ASSERT_EQ(map->animationState(), StorySelectionScene::AnimationButtonOut) << frame;
        const float t = map->stateTime();
        EXPECT_NEAR(t, frame / 30.0f, 1e-4);
        for (int i = 0; i < 5; ++i) {
            const int tag = order[i];
            const float s = 0.3f * i;
            // The point counter is a child of the map itself, while the other four are items of
            // the menu, so they are looked up in different parents.
            engine::Node* button = tag == StorySelectionScene::kTagPointButton
                                       ? map->getChildByTag(tag)
                                       : map->menu()->getChildByTag(tag);
            const Vec2 normal = map->buttonDefaultPosition(tag);
            const Vec2 out = map->buttonOutPosition(tag);
            Vec2 expected = normal;
            // Before its start a button is at its normal place, and after 0.5 s it is at its out
            // place. In between, h runs from 0 to 1: at t = 0.5 the sticker button, started at
            // 0.3, has h = 0.4 and is 40 percent of the way out.
            if (t >= s + 0.5f) {
                expected = out;
            } else if (t >= s) {
                const float h = (t - s) * 2;
                expected = {h * out.x + (1 - h) * normal.x, h * out.y + (1 - h) * normal.y};
            }
            expectNear(button->getPosition(), expected, "sliding");
        }
    }
    // One in/out sound per button that moved, the counter's too.
    EXPECT_EQ(effectCount("sound/sys_inout.mp3"), 5u);
    // The black must wait for the last button. It starts in frame 51, the same frame that ends the
    // slide, and the buttons stay outside under it.
    EXPECT_FALSE(map->blackLayer()->isStarted());
    step();
    EXPECT_EQ(map->animationState(), StorySelectionScene::AnimationIdle);
    EXPECT_TRUE(map->blackLayer()->isStarted());
    EXPECT_EQ(map->blackLayer()->type(), layer::BlackLayer::TYPE_TO_BLACK);
    expectNear(map->menu()->getChildByTag(StorySelectionScene::kTagBackButton)->getPosition(),
               map->buttonOutPosition(StorySelectionScene::kTagBackButton), "back out");
    // Back's out place, (-207, -59, 0, 0).
    expectNear(map->buttonOutPosition(StorySelectionScene::kTagBackButton), {-103.5f, 749.5f},
               "back out place");
}

// Built without open(), because here the start check does not hand the focus to the map: the
// story's dialog has it.
TEST_F(StorySelectionSceneTest, ButtonsSlideInBackFirstAndTheFocusReturnsAt1_7Seconds) {
    // Back from an unfinished story: the buttons start outside and slide in around the
    // story's dialog once the black has cleared.
    layer = StorySelectionScene::create(1, true, false, false, 3, 1);
    ASSERT_TRUE(layer);
    scene->addChild(layer);
    StorySelectionScene* map = layer.get();
    for (int tag : {28, 29, 30, 31}) {
        expectNear(map->menu()->getChildByTag(tag)->getPosition(), map->buttonOutPosition(tag),
                   "out after a story");
    }
    backend->sound().clearCalls();
    // Waits for the slide to begin rather than counting the frames of the black. The limit of 40
    // keeps a slide that never starts from hanging the test, and the ASSERT after the loop reports
    // it.
    for (int frame = 0; frame < 40 && map->animationState() != StorySelectionScene::AnimationButtonIn;
         ++frame) {
        step();
    }
    ASSERT_EQ(map->animationState(), StorySelectionScene::AnimationButtonIn);
    ASSERT_TRUE(map->preparationLayer()->hasFocus());
    // Already true as the slide begins, with the buttons still outside. It tells which way they
    // are going, not that they have arrived; the idle state tells that.
    EXPECT_TRUE(map->areButtonsIn());
    // Reverse order: back at 0, settings 0.3, help 0.6, stickers 0.9, point 1.2.
    step(8); // t = 0.267: back moving, settings not yet
    EXPECT_NE(map->menu()->getChildByTag(28)->getPosition().x, map->buttonOutPosition(28).x);
    expectNear(map->menu()->getChildByTag(29)->getPosition(), map->buttonOutPosition(29),
               "settings waits");
    // The slide began within the frame that cleared the black, so that frame counts too.
    step(41);
    // With the frame that began the slide this makes 1 + 8 + 41 = 50 frames, one short of the end.
    // The next is frame 51, or 1.7 s, when the last button arrives.
    EXPECT_EQ(map->animationState(), StorySelectionScene::AnimationButtonIn);
    EXPECT_FALSE(map->hasFocus());
    step();
    EXPECT_EQ(map->animationState(), StorySelectionScene::AnimationIdle);
    for (int tag : {28, 29, 30, 31}) {
        expectNear(map->menu()->getChildByTag(tag)->getPosition(), map->buttonDefaultPosition(tag),
                   "in");
    }
    // Tag 42 is the point counter, a child of the map and not of the menu, so it is checked apart
    // from the four above.
    expectNear(map->getChildByTag(42)->getPosition(), map->buttonDefaultPosition(42), "in");
    EXPECT_EQ(effectCount("sound/sys_inout.mp3"), 5u);
    // The dialog keeps the focus until it is closed; then the map answers.
    EXPECT_FALSE(map->hasFocus());
    EXPECT_TRUE(map->preparationLayer()->hasFocus());
    // Closing the dialog hands the focus over directly, with no frame needed in between.
    map->preparationLayer()->menuCallbackClose();
    EXPECT_TRUE(map->hasFocus());
}

// ---- music and start
// -----------------------------------------------------------------------------

TEST_F(StorySelectionSceneTest, MusicStartsAfterMoreThan0_8Seconds) {
    // Built without open(), whose 31 frames would already be past the start of the music.
    layer = StorySelectionScene::create(1, false, false, false, kWhole, 0);
    scene->addChild(layer);
    auto musicStarts = [&] {
        size_t n = 0;
        for (const auto& call : backend->sound().calls()) {
            if (call.op == "playBackgroundMusic" && call.file == "sound/main_theme_inst.mp3") {
                ++n;
            }
        }
        return n;
    };
    // 24 / 30 = 0.8 s, and the limit itself does not count. The 25th frame, at about 0.833 s, is
    // the first beyond it.
    step(24); // exactly 0.8 s: not more
    EXPECT_FALSE(layer->isMusicStarted());
    EXPECT_EQ(musicStarts(), 0u);
    step();
    EXPECT_TRUE(layer->isMusicStarted());
    EXPECT_EQ(musicStarts(), 1u);
    // Two more seconds pass with the condition still fulfilled, so it is the started flag that
    // must keep the music from starting again.
    step(60);
    EXPECT_EQ(musicStarts(), 1u) << "once";
}

// Checks at 29 frames, just under a second, and at 31, just over it. The frame at exactly 1.0 s is
// left open, as the sum of the frame times may fall on either side.
TEST_F(StorySelectionSceneTest, StartKeepsTheFocusOffForASecondThenChecksTheDay) {
    layer = StorySelectionScene::create(1, false, false, false, kWhole, 0);
    scene->addChild(layer);
    EXPECT_FALSE(layer->hasFocus());
    step(29);
    EXPECT_FALSE(layer->hasFocus());
    step(2);
    EXPECT_TRUE(layer->hasFocus());
}

TEST_F(StorySelectionSceneTest, ANewDayWithAConnectionOpensTheUpdateSceneForThisMap) {
    setServerBaseURL("http://127.0.0.1:1/");
    // Replaces the launching date saved in SetUp with the day before the pinned one, which makes
    // the daily check due. This has to happen before the map runs its start check.
    engine::Settings::instance().setString(general::kLastLaunchingDateKey, "20260704");
    engine::Settings::instance().flush();
    // Built without open(), which expects the map to get the focus. Here the start check, reached
    // within 31 frames, leaves for the update scene instead.
    layer = StorySelectionScene::create(1, false, false, false, 3, 0);
    scene->addChild(layer);
    step(31);
    auto* updating = targetLayer<scene::UpdatingScene>();
    ASSERT_NE(updating, nullptr);
    EXPECT_EQ(updating->nextScene(), scene::UpdatingScene::SCENE_STORY_SELECTION);
    EXPECT_EQ(updating->packID(), 1);
    EXPECT_EQ(updating->regionIndex(), 3);
}

TEST_F(StorySelectionSceneTest, ANewDayWithoutConnectionStaysAndGivesTheFocus) {
    engine::Settings::instance().setString(general::kLastLaunchingDateKey, "20260704");
    engine::Settings::instance().flush();
    // Set before the map starts, since the connection is asked about during the start check. The
    // day is new as in the test above, so the missing connection alone makes the difference.
    host.commValid = false;
    StorySelectionScene* map = open(kWhole);
    EXPECT_EQ(engine::Director::instance().getTargetScene(), scene.get());
    EXPECT_TRUE(map->hasFocus());
}

TEST_F(StorySelectionSceneTest, BackInTheForegroundOnANewDayOpensTheUpdateScene) {
    // The base address is set before the map opens, as in the other update tests. The start check
    // still finds nothing due, so open() gets its focus, and the later change comes from the
    // return to the foreground.
    setServerBaseURL("http://127.0.0.1:1/");
    StorySelectionScene* map = open(5);
    // Same day: nothing.
    GameApp::foregroundObservers().front()->scene->informForeground();
    // The first call on the same day is the counter-check: coming back to the foreground does not
    // by itself change the scene.
    EXPECT_EQ(engine::Director::instance().getTargetScene(), scene.get());
    // The next day, with a connection.
    general::setNowForTesting(fixedNow() + 24 * 3600);
    GameApp::foregroundObservers().front()->scene->informForeground();
    auto* updating = targetLayer<scene::UpdatingScene>();
    ASSERT_NE(updating, nullptr);
    EXPECT_EQ(updating->regionIndex(), 5);
    // The map is still held by the fixture and keeps its region while the cross-fade to the update
    // scene runs.
    EXPECT_EQ(map->region(), 5);
}

TEST_F(StorySelectionSceneTest, RegistersForForegroundAndLeavesTheRegistryWhenGone) {
    {
        // This map is never added to a scene, so the local pointer is its one owner and the
        // closing brace destroys it. Registration must therefore come with creation and end with
        // destruction, not with entering or leaving a scene.
        engine::Ptr<StorySelectionScene> map =
            StorySelectionScene::create(1, false, false, false, kWhole, 0);
        ASSERT_TRUE(map);
        const auto observers = GameApp::foregroundObservers();
        ASSERT_FALSE(observers.empty());
        EXPECT_EQ(observers.front()->sceneKind, SCENE_STORY_SELECTION);
        // The registry holds the map by its listener base class, so the map's address is cast to
        // that base before the comparison.
        EXPECT_EQ(observers.front()->scene, static_cast<ForegroundListener*>(map.get()));
    }
    // Looks for the kind and not for the address, as the map is gone by now. An empty registry
    // passes as well.
    for (const auto& observer : GameApp::foregroundObservers()) {
        EXPECT_NE(observer->sceneKind, SCENE_STORY_SELECTION);
    }
}

} // namespace
