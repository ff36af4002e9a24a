/*
 * Checks scripted play in two stages: parseScenario turns text into commands or one error, and
 * ScenarioDriver carries the commands out against a headless engine, returning 0 or, in the
 * failing runs here, 1 with a message. The driver tests go through run(), which wires the driver's
 * hooks to counters in the fixture and keeps the message for the test to read. Durations are
 * measured on the engine's clock, which moves 1/30 s a frame. Script points count y down from the
 * top of a 720-point-high design area, while nodes count it up from the bottom.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "HeadlessFixture.h"
#include "ScenarioDriver.h"
#include "engine/Layer.h"
#include "engine/Menu.h"
#include "engine/Sprite.h"
#include "engine/Transition.h"

using namespace engine;
using host::parseScenario;
using host::ScenarioDriver;

namespace {

TEST(ScenarioParse, ReadsEveryCommandAndSkipsComments) {
    auto p = parseScenario("# a tour\n"
                           "wait 1.5\n"
                           "frames 3   # three\n"
                           "tap 10 20\n"
                           "drag 1 2 3 4 0.5\n"
                           "press 5 6 1\n"
                           "key Return\n"
                           "background\n"
                           "foreground\n"
                           "screenshot map-01\n"
                           "until-scene TitleScene 12\n"
                           "until-log the story is ready\n"
                           "until-log took 3 s 5\n"
                           "expect-scene StoryScene\n"
                           "\n"
                           "quit\n");
    ASSERT_TRUE(p.ok()) << p.error;
    ASSERT_EQ(p.commands.size(), 14u);
    EXPECT_EQ(p.commands[0].numbers, std::vector<double>{1.5});
    EXPECT_EQ(p.commands[3].numbers, (std::vector<double>{1, 2, 3, 4, 0.5}));
    EXPECT_EQ(p.commands[9].text, "TitleScene");
    // The last word of a wait is taken as its bound in seconds when it is a number, and left in
    // the text otherwise: "ready" stays text below, and of "took 3 s 5" only the 5 is split off.
    EXPECT_EQ(p.commands[9].bound, 12);
    EXPECT_EQ(p.commands[10].text, "the story is ready");
    EXPECT_FALSE(p.commands[10].bound);
    EXPECT_EQ(p.commands[11].text, "took 3 s");
    EXPECT_EQ(p.commands[11].bound, 5);
    EXPECT_EQ(p.commands[13].line, 16);
}

TEST(ScenarioParse, TypeTakesTheRestOfTheLine) {
    auto p = parseScenario("type たろう and 2\n");
    ASSERT_TRUE(p.ok()) << p.error;
    // Unlike the until commands, type has no bound, so its closing 2 stays part of the text.
    EXPECT_EQ(p.commands[0].text, "たろう and 2");
}

TEST(ScenarioParse, AMalformedLineIsNamedWithItsNumber) {
    struct Case {
        const char* script;
        const char* error;
    };
    const Case cases[] = {
        {"wait 1\njump 3\n", "line 2: unknown command \"jump\": jump 3"},
        {"tap 10\n", "line 1: tap needs 2 number(s): tap 10"},
        {"tap 10 ten\n", "line 1: not a number: \"ten\": tap 10 ten"},
        {"wait -1\n", "line 1: a negative length: wait -1"},
        {"frames 1.5\n", "line 1: frames takes a whole number: frames 1.5"},
        {"quit now\n", "line 1: unexpected \"now\": quit now"},
        {"screenshot ../../etc/x\n",
         "line 1: a screenshot name is letters, digits, '-', '_' and '.' only: screenshot ../../etc/x"},
        {"expect-scene\n", "line 1: expect-scene needs a name: expect-scene"},
        {"until-scene A B\n", "line 1: too many words: until-scene A B"},
        {"until-scene A 0\n", "line 1: the bound must be more than 0 seconds: until-scene A 0"},
    };
    for (const Case& c : cases) {
        auto p = parseScenario(c.script);
        EXPECT_FALSE(p.ok());
        EXPECT_EQ(p.error, c.error);
        // One bad line voids the whole script: in the first case "wait 1" is valid, yet no command
        // is left to run.
        EXPECT_TRUE(p.commands.empty());
    }
}

// Empty on purpose: the scene commands compare the class name of a layer inside a plain Scene, so
// these types only supply names.
class TitleLayer : public Layer {};
class MapLayer : public Layer {};

class ScenarioDriverTest : public test::HeadlessFixture {
protected:
    int run(const std::string& script) {
        auto p = parseScenario(script);
        // A parse error is recorded without stopping, so the result of a script that does not
        // parse means nothing.
        EXPECT_TRUE(p.ok()) << p.error;
        ScenarioDriver::Hooks hooks;
        hooks.background = [this] { ++backgrounds; };
        hooks.foreground = [this] { ++foregrounds; };
        // The key is recorded before it is judged, so refused keys land in the list too; returning
        // false is what makes the driver report an unknown key.
        hooks.key = [this](const std::string& k) {
            keys.push_back(k);
            return k == "Return";
        };
        hooks.screenshot = [this](const std::string& path) { return backend->saveScreenshot(path); };
        // Left unset, the hook tells the driver that this run has no calendar, and next-day then
        // fails.
        if (calendar) {
            hooks.nextDay = [this] {
                ++days;
                return true;
            };
        }
        ScenarioDriver driver(hooks, shots);
        int rc = driver.run(p.commands);
        failure = driver.failure();
        return rc;
    }
    // A 200×100 button centred at the top-left design point (x, y).
    Ptr<MenuItemImage> button(float x, float y) {
        auto item = MenuItemImage::createWithSprites(
            Sprite::createWithTexture(solidTexture(200, 100, {255, 255, 255, 255})), nullptr, nullptr,
            [this](MenuItem*) { ++presses; });
        // The y is flipped here because nodes are placed from the bottom: a button asked for at y
        // 100 sits at 620.
        item->setPosition(x, 720 - y);
        Ptr<Menu> menu = Menu::create({item});
        menu->setPosition(0, 0);
        scene->addChild(menu);
        return item;
    }
    double engineTime() const { return Director::instance().clock().now(); }

    std::string shots = ::testing::TempDir() + "scenario-shots";
    std::string failure;
    bool calendar = false; // whether the run has a calendar to move
    int days = 0;
    // These add up over all runs within a test, so later expectations build on earlier ones.
    int presses = 0, backgrounds = 0, foregrounds = 0;
    std::vector<std::string> keys;
};

TEST_F(ScenarioDriverTest, WaitsAdvanceEngineTimeFrameByFrame) {
    double t0 = engineTime();
    EXPECT_EQ(run("wait 1\nframes 3\n"), 0);
    EXPECT_NEAR(engineTime() - t0, 1.0 + 3.0 / 30, 1e-9);
}

TEST_F(ScenarioDriverTest, TapsUseTopLeftDesignPoints) {
    button(300, 100); // near the top of the screen
    // The button is at engine y 620, so this tap would hit it if the driver passed y through
    // without flipping it.
    EXPECT_EQ(run("tap 300 620\n"), 0); // mirrored: nothing there
    EXPECT_EQ(presses, 0);
    // Near a corner of the button, which covers x 200 to 400 and y 50 to 150 from the top.
    EXPECT_EQ(run("tap 390 140\n"), 0);
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(run("press 300 100 1.0\n"), 0);
    EXPECT_EQ(presses, 2);
    EXPECT_EQ(run("drag 300 100 1000 600 0.3\n"), 0); // slid off: no press
    EXPECT_EQ(presses, 2);
}

class DragLayer : public Layer {
public:
    DragLayer() {
        init();
        setTouchEnabled(true);
    }
    // Keeps the first touch of each move event, one entry an event, so the path's length counts
    // the moves.
    void onTouchesMoved(const std::vector<Touch*>& t) override { path.push_back(t[0]->getLocation()); }
    std::vector<Vec2> path;
};

TEST_F(ScenarioDriverTest, DragsMoveOncePerFrameAlongTheLine) {
    Ptr<DragLayer> layer = adopt(new DragLayer());
    scene->addChild(layer);
    EXPECT_EQ(run("drag 100 100 400 100 0.1\n"), 0); // 3 frames
    ASSERT_EQ(layer->path.size(), 3u);
    // Three frames split the 300 points into steps of 100, giving x 200, 300 and 400. The starting
    // point is not reported as a move, and the last move lands exactly on the end point; y is 720
    // - 100.
    EXPECT_EQ(layer->path[0], Vec2(200, 620));
    EXPECT_EQ(layer->path[2], Vec2(400, 620));
}

TEST_F(ScenarioDriverTest, UntilSceneWaitsForTheSceneAndGivesUpAfterItsBound) {
    Ptr<Scene> title = Scene::create();
    title->addChild(adopt(new TitleLayer()));
    // The lambda holds its own reference to the title scene, keeping it alive until the change two
    // seconds later.
    scene->scheduleOnce([title](float) {
        Director::instance().replaceScene(TransitionCrossFade::create(0.5f, title));
    }, "go", 2.0f);
    double t0 = engineTime();
    EXPECT_EQ(run("until-scene TitleLayer\nexpect-scene TitleLayer\n"), 0) << failure;
    // 2 s to the change, and the half-second fade before the title is the running scene.
    EXPECT_NEAR(engineTime() - t0, 2.5 + 1.0 / 30, 0.05);

    t0 = engineTime();
    // The bound runs from the start of its own command, not of the script, hence 0.1 + 3 s in
    // total. The failure ends the run, so the screenshot after it must not be taken.
    EXPECT_EQ(run("wait 0.1\nuntil-scene MapLayer 3\nscreenshot never\n"), 1);
    EXPECT_EQ(failure, "line 2: gave up after 3 s of engine time: until-scene MapLayer 3");
    EXPECT_NEAR(engineTime() - t0, 3.1, 0.05);
    EXPECT_FALSE(std::filesystem::exists(shots + "/never.png"));
}

TEST_F(ScenarioDriverTest, ExpectSceneFailsAtOnceWithTheSceneSeen) {
    scene->addChild(adopt(new TitleLayer()));
    EXPECT_EQ(run("expect-scene MapLayer\n"), 1);
    EXPECT_EQ(failure, "line 1: the scene is TitleLayer: expect-scene MapLayer");
}

TEST_F(ScenarioDriverTest, UntilLogMatchesEachLineOnce) {
    int n = 0;
    scene->schedule([&](float) { log("tick %d", ++n); }, "log", 0.5f);
    // A last number is the bound, so text ending in a number is followed by one.
    EXPECT_EQ(run("until-log tick 2 10\nuntil-log tick\n"), 0) << failure; // the second needs tick 3
    EXPECT_EQ(n, 3);
}

TEST_F(ScenarioDriverTest, NextDayMovesTheCalendarOnceALine) {
    calendar = true;
    EXPECT_EQ(run("next-day\nnext-day\n"), 0) << failure;
    EXPECT_EQ(days, 2);
}

TEST_F(ScenarioDriverTest, ScreenshotsKeysLifecycleAndQuit) {
    // The temporary directory can outlive a test run, and an old first.png would satisfy the check
    // below even if no screenshot were taken.
    std::filesystem::remove_all(shots);
    std::filesystem::create_directories(shots);
    // Quit ends the script with success, and "key Never" behind it shows that nothing further is
    // sent: the hook would have recorded that key.
    EXPECT_EQ(run("screenshot first\nkey Return\nbackground\nforeground\nquit\nkey Never\n"), 0);
    EXPECT_TRUE(std::filesystem::exists(shots + "/first.png"));
    EXPECT_EQ(keys, std::vector<std::string>{"Return"});
    EXPECT_EQ(backgrounds, 1);
    EXPECT_EQ(foregrounds, 1);
    // The calendar flag is still false here, so run() gives the driver no hook for moving the day.
    EXPECT_EQ(run("next-day\n"), 1) << "no calendar to move in this run";
    EXPECT_EQ(failure, "line 1: the calendar cannot be moved in this run: next-day");
    EXPECT_EQ(run("key Sideways\n"), 1);
    EXPECT_EQ(failure, "line 1: unknown key \"Sideways\": key Sideways");
}

} // namespace
