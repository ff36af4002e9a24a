#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "DatabaseFixture.h"
#include "LogCapture.h"
#include "app/GameApp.h"
#include "audio/CustomAudioEngine.h"
#include "engine/Application.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Settings.h"
#include "engine/TextureCache.h"
#include "engine/Touch.h"
#include "general/Language.h"
#include "general/StoryDataFile.h"
#include "platform/PlatformInterface1.h"
#include "scene/StoryScene.h"
#include "sprite/TaleTextWindow.h"

namespace {

using general::StoryDataFile;
using layer::TalePageLayer;
using scene::StoryScene;

constexpr float kFrame = 1.0f / 30;

// One page of a story written for a test: its event script and its text blocks (kana).
struct Page {
    std::string script;
    std::string text;
};

// A story that reads like a real one: every page shows a text block with its narration,
// then ends. Page 2 sets story flag 3; page 3 sets story flag 7 and checks flag 3, setting
// its page flag 1 when it is set and page flag 2 when it is not.
const std::vector<Page> kThreePages = {
    {"0|33,0|35,1|6\n", "いちまいめ\n"},
    {"0|22,3,1|33,0|35,1|6\n", "にまいめ\n"},
    {"0|22,7,1|12,3,1,2|33,0|35,1|6\n1|21,1,1\n2|21,2,1\n", "さんまいめ\n"},
};

class StorySceneTest : public otogi::test::DatabaseFixture {
protected:
    void SetUp() override {
        DatabaseFixture::SetUp();
        savedResolution_ = PlatformInterface1::resolution();
        PlatformInterface1::setResolution(6);
        savedLanguage_ = engine::Application::getCurrentLanguage();
        engine::Application::setCurrentLanguage(engine::LanguageType::Japanese);
        engine::Settings::instance().setBool(general::kKanjiModeKey, false);
        audio::CustomAudioEngine::resetSharedCustomAudioEngineForTesting();
        // Nothing here looks at the picture: frames are not drawn.
        engine::Director::instance().setDrawEveryFrame(false);
        StoryScene::setReturnSceneFactory([this](const std::vector<std::string>& parameters) {
            returns.push_back(parameters);
            return engine::Scene::create();
        });
    }
    void TearDown() override {
        closeStory();
        StoryScene::setReturnSceneFactory(nullptr);
        audio::CustomAudioEngine::resetSharedCustomAudioEngineForTesting();
        PlatformInterface1::setResolution(savedResolution_);
        engine::Application::setCurrentLanguage(savedLanguage_);
        DatabaseFixture::TearDown();
    }

    // ---- the story on disk --------------------------------------------------------------
    static std::string writable(const std::string& name) {
        return engine::FileUtils::instance().writablePath() + name;
    }
    static void writeFile(const std::string& name, const std::string& contents) {
        std::ofstream(writable(name), std::ios::binary) << contents;
    }
    // The pages' scripts and kana texts, and the catalogue row with the page count (none
    // when totalPages is 0).
    void writeStory(int pack, int tale, const std::vector<Page>& pages, int totalPages = -1) {
        for (size_t i = 0; i < pages.size(); ++i) {
            const int page = int(i) + 1;
            writeFile(StoryDataFile::scriptFileName(pack, tale, page), pages[i].script);
            writeFile(StoryDataFile::textFileName(pack, tale, page, 0), pages[i].text);
        }
        if (totalPages < 0) {
            totalPages = int(pages.size());
        }
        if (totalPages != 0) {
            run(database::formatSql(
                "INSERT INTO s_story (pack_id, story_id, total_pages) VALUES (%d, %d, %d)", pack,
                tale, totalPages));
        }
    }
    // A sine tone of the given length, made by sox, as the story's sound file `name`.
    static void makeSound(const std::string& name, double seconds) {
        const std::string command = "sox -n -r 22050 -c 1 '" + writable(name) + "' synth " +
                                    std::to_string(seconds) + " sine 440 2>/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    // Narration for text block 1 of every page, in Japanese.
    static void makeVoices(int pack, int tale, int pages, double seconds) {
        for (int page = 1; page <= pages; ++page) {
            makeSound(StoryScene::voiceFileName(pack, tale, page, 1, 1), seconds);
        }
    }

    // ---- the scene ----------------------------------------------------------------------
    StoryScene* open(int pack = 1, int tale = 1, bool resume = false, int region = 2,
                     bool passThrough = false) {
        story = StoryScene::createWithPackIDAndTaleID(pack, tale, region, passThrough, resume);
        EXPECT_TRUE(story);
        if (story) {
            scene->addChild(story);
        }
        return story.get();
    }
    void closeStory() {
        if (story) {
            story->removeFromParent();
            story.reset();
        }
    }
    TalePageLayer* page() const { return story->pageLayer(); }
    bool visible(int buttonTag) const {
        engine::Menu* b = story->button(buttonTag);
        return b && b->isVisible();
    }
    // Which page buttons show: back, next, skip, touch-mode end, diorama end, open, close.
    std::vector<bool> pageButtons() const {
        std::vector<bool> shown;
        for (int tag : {int(StoryScene::kTagBackButton), int(StoryScene::kTagNextButton),
                        int(StoryScene::kTagSkipButton), int(StoryScene::kTagTouchModeEndButton),
                        int(StoryScene::kTagDioramaEndButton), int(StoryScene::kTagMenuOpenButton),
                        int(StoryScene::kTagMenuCloseButton)}) {
            shown.push_back(visible(tag));
        }
        return shown;
    }

    // ---- input --------------------------------------------------------------------------
    static engine::TouchDispatcher& touches() {
        return engine::Director::instance().getTouchDispatcher();
    }
    static void tap(engine::Vec2 p) {
        touches().touchesBegan({{1, p}});
        touches().touchesEnded({{1, p}});
    }
    static void swipe(engine::Vec2 from, engine::Vec2 to) {
        touches().touchesBegan({{1, from}});
        touches().touchesMoved({{1, (from + to) * 0.5f}});
        touches().touchesMoved({{1, to}});
        touches().touchesEnded({{1, to}});
    }
    static void tapPage() { tap({640, 360}); }
    static engine::Vec2 middleOf(const engine::Node* node) {
        engine::Size s = node->getContentSize();
        return node->convertToWorldSpace({s.width / 2, s.height / 2});
    }
    // Presses a button of the menu layer where it stands.
    void press(int buttonTag) {
        engine::Menu* b = story->button(buttonTag);
        ASSERT_NE(b, nullptr);
        ASSERT_FALSE(b->getChildren().empty());
        tap(middleOf(b->getChildren().front().get()));
    }
    static void step(int frames = 1) { engine::Director::instance().step(frames); }
    static double now() { return engine::Director::instance().clock().now(); }

    // Taps the page, a frame apart, until its script has reached its page end; the number
    // of frames it took.
    int readToPageEnd(int maxFrames = 300) {
        for (int frame = 0; frame < maxFrames; ++frame) {
            if (page()->getPageControlMode() == TalePageLayer::ControlModeWaitNextPage) {
                return frame;
            }
            tapPage();
            step();
        }
        ADD_FAILURE() << "the page did not end";
        return -1;
    }
    // Steps until a running page change is through.
    void finishPageChange() {
        for (int frame = 0; frame < 40 && story->pageChangeMode() != 0; ++frame) {
            step();
        }
        EXPECT_EQ(story->pageChangeMode(), 0);
        EXPECT_FALSE(story->fadeLayer()->isVisible());
    }
    // Opens the menu bar with its button and waits for the slide.
    void openMenuBar() {
        press(StoryScene::kTagMenuOpenButton);
        step(12);
        ASSERT_EQ(story->menuBarState(), StoryScene::MenuBarOpen);
    }
    void closeMenuBar() {
        press(StoryScene::kTagMenuCloseButton);
        step(12);
        ASSERT_EQ(story->menuBarState(), StoryScene::MenuBarClosed);
    }
    void pressBarItem(engine::MenuItemImage* item) {
        ASSERT_NE(item, nullptr);
        tap(middleOf(item));
    }
    // Switches automatic reading on through the menu bar.
    void turnAutoPlayOn() {
        openMenuBar();
        pressBarItem(story->menuBar()->autoOffItem());
        closeMenuBar();
        ASSERT_TRUE(story->isAutoPlay());
    }

    std::vector<std::string> suspendedFlags(int pack, int tale) const {
        std::vector<std::string> flags;
        for (int f : database::queryIntList(database::formatSql(
                 "SELECT flg_id FROM d_suspended_storyflg WHERE pack_id=%d AND story_id=%d "
                 "ORDER BY flg_id",
                 pack, tale))) {
            flags.push_back(std::to_string(f));
        }
        return flags;
    }
    int suspendedPage(int pack, int tale) const {
        return database::queryInt(database::formatSql(
            "SELECT page FROM d_story_suspended_data WHERE pack_id=%d AND story_id=%d", pack,
            tale));
    }
    bool hostCalled(const std::string& method, double value) const {
        for (const auto& c : host.calls) {
            if (c.method == method && c.value == value) {
                return true;
            }
        }
        return false;
    }
    std::optional<double> lastAppSleep() const {
        std::optional<double> last;
        for (const auto& c : host.calls) {
            if (c.method == "setAppSleep") {
                last = c.value;
            }
        }
        return last;
    }
    // The effects the simulated player was asked to play, in order.
    std::vector<std::string> effectsPlayed() const {
        std::vector<std::string> files;
        for (const auto& c : backend->sound().calls()) {
            if (c.op == "playEffect") {
                files.push_back(c.file);
            }
        }
        return files;
    }
    // The clock time of the simulated player's last call of op on file.
    std::optional<double> timeOfCall(const std::string& op, const std::string& file) const {
        std::optional<double> time;
        for (const auto& c : backend->sound().calls()) {
            if (c.op == op && c.file == file) {
                time = c.time;
            }
        }
        return time;
    }

    engine::Ptr<StoryScene> story;
    std::vector<std::vector<std::string>> returns;

private:
    int savedResolution_ = 6;
    engine::LanguageType savedLanguage_ = engine::LanguageType::Japanese;
};

// ---- building the scene ------------------------------------------------------------------

TEST_F(StorySceneTest, SetsUpThePageTheMenuLayerAndTheFadeLayer) {
    writeStory(1, 1, kThreePages);
    otogi::test::LogCapture log;
    open();
    EXPECT_TRUE(log.has("==== startPage is 1"));
    EXPECT_EQ(story->pageCount(), 3);
    EXPECT_EQ(story->furthestPage(), 0);
    EXPECT_FALSE(story->isDiorama());

    EXPECT_EQ(story->getChildByTag(StoryScene::kTagPageLayer), page());
    EXPECT_EQ(page()->getZOrder(), 2);
    EXPECT_EQ(page()->getDelegate(), story.get());
    EXPECT_EQ(page()->getNowSetPageID(), 1);
    EXPECT_EQ(story->getChildByTag(StoryScene::kTagMenuLayer), story->menuLayer());
    EXPECT_EQ(story->menuLayer()->getZOrder(), 3);
    EXPECT_EQ(story->menuLayer()->getOpacity(), 0);
    EXPECT_EQ(story->menuLayer()->getColor(), engine::Color3B::white());
    EXPECT_EQ(story->getChildByTag(StoryScene::kTagFadeLayer), story->fadeLayer());
    EXPECT_EQ(story->fadeLayer()->getZOrder(), 4);
    EXPECT_EQ(story->fadeLayer()->getColor(), engine::Color3B(0, 0, 0));
    EXPECT_FALSE(story->fadeLayer()->isVisible());

    // The bar waits below the screen, the windows hidden, all in the menu layer.
    engine::LayerColor* menu = story->menuLayer();
    EXPECT_EQ(menu->getChildByTag(StoryScene::kTagMenuBar), story->menuBar());
    EXPECT_EQ(menu->getChildByTag(StoryScene::kTagMenuWindow), story->menuWindow());
    EXPECT_EQ(menu->getChildByTag(StoryScene::kTagVolumeWindow), story->volumeWindow());
    EXPECT_EQ(story->menuBar()->getPosition(), engine::Vec2(640, -52));
    EXPECT_FALSE(story->menuBar()->isValidButton());
    EXPECT_FALSE(story->menuBar()->coverLayer()->isVisible());
    EXPECT_FALSE(story->menuWindow()->isVisible());
    EXPECT_FALSE(story->volumeWindow()->isVisible());
    EXPECT_EQ(story->menuBarState(), StoryScene::MenuBarClosed);

    // Only the menu open button shows on page 1.
    EXPECT_EQ(pageButtons(), (std::vector<bool>{false, false, false, false, false, true, false}));

    // The application hears of the scene; the screen may sleep in manual reading.
    std::vector<engine::Ptr<ForegroundObserver>> observers = GameApp::foregroundObservers();
    ASSERT_FALSE(observers.empty());
    EXPECT_EQ(observers.front()->sceneKind, SCENE_STORY);
    EXPECT_EQ(observers.front()->scene, static_cast<ForegroundListener*>(story.get()));
    EXPECT_EQ(lastAppSleep(), 1.0);
    EXPECT_EQ(audio::CustomAudioEngine::sharedCustomAudioEngine()->delegate(), story.get());

    // Leaving removes the registration.
    closeStory();
    EXPECT_FALSE(GameApp::hasForegroundRegistry());
    EXPECT_EQ(audio::CustomAudioEngine::sharedCustomAudioEngine()->delegate(), nullptr);
}

TEST_F(StorySceneTest, ButtonsStandWhereTheLayoutPutsThem) {
    writeStory(1, 1, kThreePages);
    open();
    struct Case {
        int tag;
        const char* picture;
        engine::Vec2 position;
    };
    const Case cases[] = {
        {StoryScene::kTagBackButton, "bt_text_left.png", {67.5f, 360.5f}},
        {StoryScene::kTagNextButton, "bt_text_right.png", {1212.5f, 360.5f}},
        {StoryScene::kTagTouchModeEndButton, "bt_text_finish.png", {1212.5f, 360.5f}},
        {StoryScene::kTagSkipButton, "bt_text_back.png", {1212.5f, 675}},
        {StoryScene::kTagDioramaEndButton, "bt_text_end.png", {1212.5f, 67.5f}},
        {StoryScene::kTagMenuOpenButton, "bt_menu_up.png", {59, 31.5f}},
        {StoryScene::kTagMenuCloseButton, "bt_menu_close.png", {59, 135.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        engine::Menu* b = story->button(c.tag);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->getPosition(), engine::Vec2(-0.5f, -0.5f));
        EXPECT_EQ(b->getZOrder(), 1);
        ASSERT_EQ(b->getChildren().size(), 1u);
        auto* item = dynamic_cast<engine::MenuItemImage*>(b->getChildren().front().get());
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->getPosition(), c.position);
        engine::Ptr<engine::SpriteFrame> frame =
            engine::Director::instance().getTextureCache().spriteFrameForFile(c.picture);
        auto* normal = dynamic_cast<engine::Sprite*>(item->getNormalImage());
        ASSERT_TRUE(frame && normal);
        EXPECT_TRUE(normal->isFrameDisplayed(frame.get()));
    }
}

TEST_F(StorySceneTest, LocalizedButtonsFollowTheLanguage) {
    writeStory(1, 1, kThreePages);
    engine::Application::setCurrentLanguage(engine::LanguageType::English);
    open();
    for (auto [tag, picture] : {std::pair{int(StoryScene::kTagSkipButton), "bt_text_back_en.png"},
                                {int(StoryScene::kTagDioramaEndButton), "bt_text_end_en.png"},
                                {int(StoryScene::kTagMenuOpenButton), "bt_menu_up_en.png"},
                                {int(StoryScene::kTagMenuCloseButton), "bt_menu_close_en.png"},
                                {int(StoryScene::kTagNextButton), "bt_text_right.png"}}) {
        auto* item =
            dynamic_cast<engine::MenuItemImage*>(story->button(tag)->getChildren().front().get());
        auto* normal = dynamic_cast<engine::Sprite*>(item->getNormalImage());
        EXPECT_TRUE(normal->isFrameDisplayed(
            engine::Director::instance().getTextureCache().spriteFrameForFile(picture).get()))
            << picture;
    }
}

TEST_F(StorySceneTest, SceneWrapsTheStoryAndMissingRowsGiveOnePage) {
    writeStory(1, 5, {{"0|6\n", ""}}, 0); // no catalogue row
    engine::Ptr<engine::Scene> s = StoryScene::scene(1, 5, 4, true, false);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->sceneName(), "StoryScene");
    auto* layer = dynamic_cast<StoryScene*>(s->getChildren().front().get());
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->pageCount(), 1);
    EXPECT_EQ(layer->regionID(), 4);
    EXPECT_TRUE(layer->isPassThrough());

    // A page count below 1 counts as 1 as well; the last row is the one used.
    run("INSERT INTO s_story (pack_id, story_id, total_pages) VALUES (1, 6, 0)");
    s = StoryScene::scene(1, 6, 0, false, false);
    EXPECT_EQ(dynamic_cast<StoryScene*>(s->getChildren().front().get())->pageCount(), 1);

    // A faulty catalogue's count is taken no further than page file names can number.
    run("INSERT INTO s_story (pack_id, story_id, total_pages) VALUES (1, 7, 2147483647)");
    s = StoryScene::scene(1, 7, 0, false, false);
    EXPECT_EQ(dynamic_cast<StoryScene*>(s->getChildren().front().get())->pageCount(), 99);
}

// ---- reading -----------------------------------------------------------------------------

TEST_F(StorySceneTest, ManualReadingTurnsPagesWithTheNextButtonAndReturnsCompleted) {
    writeStory(1, 1, kThreePages);
    makeVoices(1, 1, 3, 0.4);
    open(1, 1, false, 2, false);

    // Page 1: the next button only once the script has ended, never the back button.
    for (int frame = 0; frame < 5; ++frame) {
        step();
        EXPECT_FALSE(visible(StoryScene::kTagNextButton));
    }
    readToPageEnd();
    EXPECT_EQ(pageButtons(), (std::vector<bool>{false, true, false, false, false, true, false}));

    // The page change: 0.5 s to black, the page set up, 0.5 s back, then it starts.
    press(StoryScene::kTagNextButton);
    EXPECT_EQ(story->pageChangeMode(), StoryScene::PageChangeFade);
    EXPECT_EQ(story->targetPage(), 2);
    EXPECT_EQ(story->furthestPage(), 2);
    EXPECT_TRUE(story->fadeLayer()->isVisible());
    EXPECT_EQ(story->fadeLayer()->getOpacity(), 0);
    EXPECT_EQ(pageButtons(), std::vector<bool>(7, false));
    for (int frame = 1; frame <= 15; ++frame) {
        step();
        EXPECT_EQ(story->fadeLayer()->getOpacity(), 17 * frame) << frame;
        EXPECT_EQ(page()->getNowSetPageID(), 1) << frame;
        // Touches are refused while the page changes.
        engine::Touch t(9, {640, 360});
        EXPECT_FALSE(story->ccTouchBegan(&t));
    }
    step(); // past 0.5 s: the new page is set up behind the black
    EXPECT_EQ(page()->getNowSetPageID(), 2);
    EXPECT_EQ(page()->getPageControlMode(), TalePageLayer::ControlModeStopped);
    EXPECT_EQ(story->fadeLayer()->getOpacity(), 255);
    for (int frame = 1; frame <= 15; ++frame) {
        step();
        EXPECT_EQ(story->fadeLayer()->getOpacity(), 255 - 17 * frame) << frame;
        EXPECT_EQ(page()->getPageControlMode(), TalePageLayer::ControlModeStopped) << frame;
    }
    step();
    EXPECT_FALSE(story->fadeLayer()->isVisible());
    EXPECT_EQ(story->pageChangeMode(), 0);
    EXPECT_EQ(story->targetPage(), 0);
    EXPECT_EQ(page()->getPageControlMode(), TalePageLayer::ControlModeScript);
    // Page 2 may go back; the skip button has nowhere to lead.
    EXPECT_EQ(pageButtons(), (std::vector<bool>{true, false, false, false, false, true, false}));

    readToPageEnd();
    press(StoryScene::kTagNextButton);
    finishPageChange();
    EXPECT_EQ(story->currentPage(), 3);
    readToPageEnd();

    // The last page: the menu goes, nothing to turn to, and the next touch leaves.
    EXPECT_TRUE(story->isTaleEnded());
    EXPECT_FALSE(visible(StoryScene::kTagMenuOpenButton));
    EXPECT_FALSE(visible(StoryScene::kTagMenuCloseButton));
    EXPECT_FALSE(visible(StoryScene::kTagNextButton));
    step(10);
    EXPECT_TRUE(returns.empty());
    tap({100, 600});
    ASSERT_EQ(returns.size(), 1u);
    EXPECT_EQ(returns[0], (std::vector<std::string>{"1", "1", "1", "0", "2", "1"}));
    EXPECT_FALSE(story->isTouchEnabled());
    EXPECT_EQ(audio::CustomAudioEngine::sharedCustomAudioEngine()->delegate(), nullptr);
    // A second touch cannot leave twice.
    tap({100, 600});
    EXPECT_EQ(returns.size(), 1u);
    // The story's scene is replaced with a cross-fade.
    step(20);
    EXPECT_NE(engine::Director::instance().getRunningScene(), scene.get());
}

// The back button stands on the last page while it is read; once the last words stand, a
// touch where it was leaves the story completed instead of turning back a page.
TEST_F(StorySceneTest, AfterTheLastWordsATouchOnTheBackButtonsPlaceLeaves) {
    writeStory(1, 1, kThreePages);
    run("INSERT INTO d_story_suspended_data (pack_id, story_id, page) VALUES (1, 1, 3)");
    open(1, 1, true);
    ASSERT_EQ(story->currentPage(), 3);
    ASSERT_TRUE(visible(StoryScene::kTagBackButton));
    engine::Menu* back = story->button(StoryScene::kTagBackButton);
    const engine::Vec2 where = middleOf(back->getChildren().front().get());

    readToPageEnd();
    ASSERT_TRUE(story->isTaleEnded());
    EXPECT_EQ(pageButtons(), std::vector<bool>(7, false));
    tap(where);
    ASSERT_EQ(returns.size(), 1u);
    EXPECT_EQ(returns[0][2], "1");
    EXPECT_EQ(story->pageChangeMode(), 0);
    EXPECT_EQ(story->currentPage(), 3);
}

TEST_F(StorySceneTest, ATapThatEndsATextStopsItsVoice) {
    writeStory(1, 1, kThreePages);
    makeVoices(1, 1, 1, 3.0);
    open();
    const std::string voice = writable(StoryScene::voiceFileName(1, 1, 1, 1, 1));
    step(3);
    EXPECT_EQ(backend->sound().currentVoiceFile(), voice);
    EXPECT_EQ(story->currentVoiceTextNumber(), 1);
    EXPECT_EQ(page()->getReatTextVoiceStatus(), 1);
    readToPageEnd();
    EXPECT_EQ(backend->sound().currentVoiceFile(), "");
    EXPECT_EQ(story->currentVoiceTextNumber(), 0);
    EXPECT_EQ(page()->getReatTextVoiceStatus(), 2);
}

TEST_F(StorySceneTest, AutomaticReadingTurnsThePageWhenTheVoiceHasEnded) {
    writeStory(1, 1, kThreePages);
    makeVoices(1, 1, 3, 1.0);
    open();
    turnAutoPlayOn();
    EXPECT_EQ(lastAppSleep(), 0.0); // automatic reading keeps the screen awake
    EXPECT_EQ(pageButtons(), (std::vector<bool>{false, false, false, false, false, true, false}));

    // Page 1 runs by itself to page 2.
    for (int frame = 0; frame < 200 && story->currentPage() != 2; ++frame) {
        step();
    }
    ASSERT_EQ(story->currentPage(), 2);
    finishPageChange();

    // Page 2, frame by frame: its voice starts, ends on the engine clock, and the page
    // changes from then on by the fade alone.
    const std::string voice = writable(StoryScene::voiceFileName(1, 1, 2, 1, 1));
    std::optional<double> voiceStart;
    for (int frame = 0; frame < 20 && !voiceStart; ++frame) {
        step();
        voiceStart = timeOfCall("playVoice", voice);
    }
    ASSERT_TRUE(voiceStart);
    const double duration = backend->sound().clipDuration(voice);
    ASSERT_GT(duration, 0.3);
    const double voiceEnd = *voiceStart + duration;

    int endFrame = -1, setUpFrame = -1, startFrame = -1;
    for (int frame = 1; frame <= 120 && startFrame < 0; ++frame) {
        step();
        if (endFrame < 0 && story->currentVoiceTextNumber() == 0) {
            endFrame = frame;
            // Reported on the first frame at which the clip's time is up, not before.
            EXPECT_GE(now() + 1e-6, voiceEnd);
            EXPECT_LT(now() - kFrame + 1e-6, voiceEnd);
        }
        if (setUpFrame < 0 && story->currentPage() == 3) {
            setUpFrame = frame;
        }
        if (setUpFrame > 0 && !story->fadeLayer()->isVisible()) {
            startFrame = frame;
        }
        // Automatic reading shows neither back nor next.
        EXPECT_FALSE(visible(StoryScene::kTagBackButton)) << frame;
        EXPECT_FALSE(visible(StoryScene::kTagNextButton)) << frame;
    }
    ASSERT_GT(endFrame, 0);
    // The frame after the voice's end the text goes on to the page end, which starts the
    // change; it sets up page 3 after 16 frames of fading out and starts it after 16 more.
    EXPECT_EQ(setUpFrame, endFrame + 1 + 16);
    EXPECT_EQ(startFrame, setUpFrame + 16);
    EXPECT_EQ(page()->getPageControlMode(), TalePageLayer::ControlModeScript);
    EXPECT_EQ(story->furthestPage(), 3);

    // The last page ends the story by itself, as completed.
    for (int frame = 0; frame < 200 && returns.empty(); ++frame) {
        step();
    }
    ASSERT_EQ(returns.size(), 1u);
    EXPECT_EQ(returns[0][2], "1");
    EXPECT_EQ(lastAppSleep(), 1.0); // outside the story the screen may sleep again
}

TEST_F(StorySceneTest, AVoiceThatCannotPlayEndsAtOnceSoAutomaticReadingGoesOn) {
    writeStory(1, 1, kThreePages); // no voice files at all
    open();
    turnAutoPlayOn();
    for (int frame = 0; frame < 300 && returns.empty(); ++frame) {
        step();
    }
    ASSERT_EQ(returns.size(), 1u);
    EXPECT_EQ(returns[0][2], "1");
}

TEST_F(StorySceneTest, AutoPlayChosenInTheMenuAppliesWhenTheBarHasClosed) {
    writeStory(1, 1, kThreePages);
    open();
    readToPageEnd();
    ASSERT_TRUE(visible(StoryScene::kTagNextButton));

    openMenuBar();
    pressBarItem(story->menuBar()->autoOffItem());
    EXPECT_TRUE(story->isPendingAutoPlay());
    EXPECT_FALSE(story->isAutoPlay());
    EXPECT_TRUE(story->menuBar()->autoOnItem()->isVisible());
    EXPECT_FALSE(story->menuBar()->autoOffItem()->isVisible());
    EXPECT_FALSE(page()->getAutoPlayFlg());

    // The page had already ended: the bar's closing turns it at once.
    press(StoryScene::kTagMenuCloseButton);
    step(11);
    EXPECT_EQ(story->pageChangeMode(), 0);
    step();
    EXPECT_TRUE(story->isAutoPlay());
    EXPECT_TRUE(page()->getAutoPlayFlg());
    EXPECT_EQ(story->pageChangeMode(), StoryScene::PageChangeFade);
    EXPECT_EQ(story->targetPage(), 2);
    EXPECT_EQ(story->furthestPage(), 2);
    // The open button stays, but like every button it waits for the change to end.
    EXPECT_EQ(pageButtons(), (std::vector<bool>{false, false, false, false, false, true, false}));
    press(StoryScene::kTagMenuOpenButton);
    EXPECT_EQ(story->menuBarState(), StoryScene::MenuBarClosed);
    finishPageChange();
    // With automatic reading the back button stays away, though page 2 could go back.
    EXPECT_EQ(pageButtons(), (std::vector<bool>{false, false, false, false, false, true, false}));

    // Switching it off again shows back as remembered when the bar closes.
    openMenuBar();
    pressBarItem(story->menuBar()->autoOnItem());
    closeMenuBar();
    EXPECT_FALSE(story->isAutoPlay());
    EXPECT_TRUE(visible(StoryScene::kTagBackButton));
}

TEST_F(StorySceneTest, StoryFlagsAreSharedByThePagesAndChecksAnswerThePage) {
    writeStory(1, 1, kThreePages);
    open();
    readToPageEnd();
    EXPECT_FALSE(story->taleFlag(3));
    press(StoryScene::kTagNextButton);
    finishPageChange();
    readToPageEnd();
    EXPECT_TRUE(story->taleFlag(3)); // set by page 2's script
    press(StoryScene::kTagNextButton);
    finishPageChange();
    step(3);
    // Page 3 sees page 2's flag.
    EXPECT_TRUE(page()->getPageFlg(1));
    EXPECT_FALSE(page()->getPageFlg(2));
    EXPECT_TRUE(story->taleFlag(7));
}

TEST_F(StorySceneTest, FlagChecksWithSeveralFlagsAndFlagsOutOfRange) {
    // Flag 5 set; And(5) true, Or(5, 300) true, And() true, Or() false, Check(0) false;
    // setting flag 300 or 0 is ignored.
    writeStory(1, 1,
               {{"0|22,5,1|22,300,1|22,0,1|16,10,11,5|17,12,13,300,5|16,14,15|17,16,17|"
                 "12,0,18,19|16,20,21,5,6|6\n"
                 "10|21,1,1\n11|21,2,1\n12|21,3,1\n13|21,4,1\n14|21,5,1\n15|21,6,1\n"
                 "16|21,7,1\n17|21,8,1\n18|21,9,1\n19|21,10,1\n20|21,11,1\n21|21,12,1\n",
                 ""}});
    open();
    step(20);
    EXPECT_TRUE(story->taleFlag(5));
    EXPECT_FALSE(story->taleFlag(300));
    EXPECT_FALSE(story->taleFlag(0));
    const bool expected[] = {true,  false, true,  false, true,  false,
                             false, true,  false, true,  false, true};
    for (int flag = 1; flag <= 12; ++flag) {
        EXPECT_EQ(page()->getPageFlg(flag), expected[flag - 1]) << "page flag " << flag;
    }
}

// ---- leaving and coming back -------------------------------------------------------------

TEST_F(StorySceneTest, FinishingThroughTheMenuRecordsThePageAndTheFlags) {
    writeStory(1, 1, kThreePages);
    open(1, 1, false, 5, true);
    for (int page = 1; page < 3; ++page) {
        readToPageEnd();
        press(StoryScene::kTagNextButton);
        finishPageChange();
    }
    step(3);
    ASSERT_EQ(story->currentPage(), 3);
    openMenuBar();
    pressBarItem(story->menuBar()->stopItem());
    EXPECT_TRUE(story->menuWindow()->isShown());
    EXPECT_FALSE(visible(StoryScene::kTagMenuCloseButton));
    step(16);
    ASSERT_TRUE(story->menuWindow()->isOpened());
    tap(middleOf(story->menuWindow()->yesItem()));

    EXPECT_EQ(suspendedPage(1, 1), 3);
    EXPECT_EQ(suspendedFlags(1, 1), (std::vector<std::string>{"3", "7"}));
    EXPECT_TRUE(StoryScene::isStorySuspendedData(1, 1));
    EXPECT_FALSE(StoryScene::isStorySuspendedData(1, 2));
    ASSERT_EQ(returns.size(), 1u);
    EXPECT_EQ(returns[0], (std::vector<std::string>{"1", "1", "0", "1", "5", "1"}));

    // Reading on starts on page 3 with the flags; the record is used once.
    closeStory();
    otogi::test::LogCapture log;
    open(1, 1, true);
    EXPECT_TRUE(log.has("==== startPage is 3"));
    EXPECT_EQ(story->currentPage(), 3);
    EXPECT_TRUE(story->taleFlag(3));
    EXPECT_TRUE(story->taleFlag(7));
    EXPECT_FALSE(StoryScene::isStorySuspendedData(1, 1));
    EXPECT_TRUE(suspendedFlags(1, 1).empty());
}

TEST_F(StorySceneTest, FinishingOnPageOneWritesNoRecord) {
    writeStory(1, 1, kThreePages);
    open();
    step(3);
    openMenuBar();
    pressBarItem(story->menuBar()->stopItem());
    step(16);
    tap(middleOf(story->menuWindow()->yesItem()));
    EXPECT_FALSE(StoryScene::isStorySuspendedData(1, 1));
    EXPECT_TRUE(suspendedFlags(1, 1).empty());
    ASSERT_EQ(returns.size(), 1u);
    EXPECT_EQ(returns[0][2], "0");
}

TEST_F(StorySceneTest, ResumingOnPageFiveRestoresExactlyItsFlagsAndTheSkipButton) {
    std::vector<Page> five(5, Page{"0|33,0|35,1|6\n", "ぺーじ\n"});
    writeStory(1, 2, five);
    run("INSERT INTO d_story_suspended_data (pack_id, story_id, page) VALUES (1, 2, 5)");
    for (int flag : {3, 7, 300, 0}) {
        run(database::formatSql(
            "INSERT INTO d_suspended_storyflg (pack_id, story_id, flg_id) VALUES (1, 2, %d)",
            flag));
    }
    open(1, 2, true);
    EXPECT_EQ(story->currentPage(), 5);
    EXPECT_EQ(story->furthestPage(), 5);
    for (int flag = 0; flag <= 300; ++flag) {
        EXPECT_EQ(story->taleFlag(flag), flag == 3 || flag == 7) << flag;
    }
    EXPECT_FALSE(StoryScene::isStorySuspendedData(1, 2));
    EXPECT_TRUE(suspendedFlags(1, 2).empty());
    // On page 5 itself there is nothing to skip to.
    EXPECT_EQ(pageButtons(), (std::vector<bool>{true, false, false, false, false, true, false}));

    // Back to page 4 (before its script ends): the skip button leads to page 5.
    press(StoryScene::kTagBackButton);
    finishPageChange();
    EXPECT_EQ(story->currentPage(), 4);
    EXPECT_TRUE(visible(StoryScene::kTagSkipButton));
    press(StoryScene::kTagBackButton);
    finishPageChange();
    EXPECT_EQ(story->currentPage(), 3);
    // Reading forward from page 3 keeps the furthest page.
    readToPageEnd();
    press(StoryScene::kTagNextButton);
    finishPageChange();
    EXPECT_EQ(story->currentPage(), 4);
    EXPECT_EQ(story->furthestPage(), 5);
    ASSERT_TRUE(visible(StoryScene::kTagSkipButton));
    press(StoryScene::kTagSkipButton);
    EXPECT_EQ(story->targetPage(), 5);
    finishPageChange();
    EXPECT_EQ(story->currentPage(), 5);
    EXPECT_FALSE(visible(StoryScene::kTagSkipButton));
}

TEST_F(StorySceneTest, ANewReadingClearsAnOldRecord) {
    writeStory(1, 1, kThreePages);
    run("INSERT INTO d_story_suspended_data (pack_id, story_id, page) VALUES (1, 1, 3)");
    run("INSERT INTO d_suspended_storyflg (pack_id, story_id, flg_id) VALUES (1, 1, 4)");
    open(1, 1, false);
    EXPECT_EQ(story->currentPage(), 1);
    EXPECT_FALSE(story->taleFlag(4));
    EXPECT_FALSE(StoryScene::isStorySuspendedData(1, 1));
    EXPECT_TRUE(suspendedFlags(1, 1).empty());
}

TEST_F(StorySceneTest, NoInTheFinishWindowGoesBackToTheOpenBar) {
    writeStory(1, 1, kThreePages);
    open();
    openMenuBar();
    layer::StorySceneMenuBar* bar = story->menuBar();
    pressBarItem(bar->stopItem());
    EXPECT_FALSE(bar->isValidButton());
    EXPECT_TRUE(bar->coverLayer()->isVisible());
    step(16);
    // The other window cannot open over this one.
    story->informTappedChangeSoundVolumeButton();
    EXPECT_FALSE(story->volumeWindow()->isShown());

    tap(middleOf(story->menuWindow()->noItem()));
    EXPECT_FALSE(story->menuWindow()->isOpened());
    step(15);
    EXPECT_FALSE(visible(StoryScene::kTagMenuCloseButton));
    step();
    EXPECT_FALSE(story->menuWindow()->isShown());
    EXPECT_TRUE(visible(StoryScene::kTagMenuCloseButton));
    EXPECT_EQ(story->menuBarState(), StoryScene::MenuBarOpen);
    EXPECT_TRUE(bar->isValidButton());
    EXPECT_FALSE(bar->coverLayer()->isVisible());
    EXPECT_TRUE(returns.empty());
    EXPECT_TRUE(story->isPaused());
}

TEST_F(StorySceneTest, WithoutAReturnSceneFactoryTheStoryGoesBackThroughTheMovingScene) {
    writeStory(1, 1, {{"0|6\n", ""}});
    StoryScene::setReturnSceneFactory(nullptr);
    open();
    step(3);
    ASSERT_TRUE(story->isTaleEnded());
    otogi::test::LogCapture log;
    tapPage();
    // The scenes shown one after another (cross-fades aside) until the map opens.
    std::vector<std::string> shown;
    for (int frame = 0; frame < 150 && (shown.empty() || shown.back() != "StorySelectionScene");
         ++frame) {
        step(1);
        engine::Scene* running = engine::Director::instance().getRunningScene();
        std::string name = running ? running->sceneName() : "";
        if (name != "TransitionCrossFade" && (shown.empty() || shown.back() != name)) {
            shown.push_back(name);
        }
    }
    EXPECT_TRUE(log.startingWith("StoryScene: no scene to return to").empty());
    EXPECT_EQ(shown, (std::vector<std::string>{"MovingScene", "StorySelectionScene"}));
}

TEST_F(StorySceneTest, ADioramaEndsOnlyWithItsEndButton) {
    writeStory(1, 900, {{"0|6\n", ""}, {"0|6\n", ""}});
    open(1, 900);
    EXPECT_TRUE(story->isDiorama());
    EXPECT_TRUE(story->menuBar()->autoDisabledPicture()->isVisible());
    EXPECT_FALSE(story->menuBar()->autoOffItem()->isVisible());
    step(3);
    press(StoryScene::kTagNextButton);
    finishPageChange();
    step(3);
    // The last page has ended: only its end button leads out.
    EXPECT_FALSE(story->isTaleEnded());
    EXPECT_TRUE(visible(StoryScene::kTagDioramaEndButton));
    EXPECT_TRUE(visible(StoryScene::kTagMenuOpenButton));
    tapPage();
    step(5);
    EXPECT_TRUE(returns.empty());
    // The end button survives a trip to the menu bar.
    openMenuBar();
    EXPECT_FALSE(visible(StoryScene::kTagDioramaEndButton));
    closeMenuBar();
    EXPECT_TRUE(visible(StoryScene::kTagDioramaEndButton));
    press(StoryScene::kTagDioramaEndButton);
    ASSERT_EQ(returns.size(), 1u);
    EXPECT_EQ(returns[0], (std::vector<std::string>{"1", "1", "1", "0", "2", "900"}));
    EXPECT_TRUE(story->isTaleEnded());
}

// ---- the menu bar ------------------------------------------------------------------------

TEST_F(StorySceneTest, MenuBarSlidesNinePointsAFrameWithItsVeil) {
    writeStory(1, 1, kThreePages);
    open();
    step(2);
    press(StoryScene::kTagMenuOpenButton);
    EXPECT_EQ(effectsPlayed(), std::vector<std::string>{"sound/sys_decide.mp3"});
    EXPECT_EQ(story->menuBarState(), StoryScene::MenuBarOpening);
    EXPECT_TRUE(story->isPaused());
    EXPECT_EQ(pageButtons(), std::vector<bool>(7, false));
    // convertPointForPlatform(4) = 9 points a frame from -52; open once at 52 or above.
    for (int frame = 1; frame <= 11; ++frame) {
        step();
        const float y = -52 + 9.0f * float(frame);
        EXPECT_EQ(story->menuBar()->getPosition(), engine::Vec2(640, y)) << frame;
        EXPECT_EQ(story->menuLayer()->getOpacity(), std::lround((y + 52) / 104 * 204)) << frame;
        EXPECT_EQ(story->menuBarState(), StoryScene::MenuBarOpening);
        EXPECT_FALSE(story->menuBar()->isValidButton());
    }
    step();
    EXPECT_EQ(story->menuBarState(), StoryScene::MenuBarOpen);
    EXPECT_EQ(story->menuBar()->getPosition(), engine::Vec2(640, 52));
    EXPECT_EQ(story->menuLayer()->getOpacity(), 204);
    EXPECT_TRUE(story->menuBar()->isValidButton());
    EXPECT_EQ(pageButtons(), (std::vector<bool>{false, false, false, false, false, false, true}));

    backend->sound().clearCalls();
    press(StoryScene::kTagMenuCloseButton);
    EXPECT_EQ(effectsPlayed(), std::vector<std::string>{"sound/sys_cancel.mp3"});
    EXPECT_EQ(story->menuBarState(), StoryScene::MenuBarClosing);
    EXPECT_FALSE(visible(StoryScene::kTagMenuCloseButton));
    for (int frame = 1; frame <= 11; ++frame) {
        step();
        const float y = 52 - 9.0f * float(frame);
        EXPECT_EQ(story->menuBar()->getPosition(), engine::Vec2(640, y)) << frame;
        EXPECT_EQ(story->menuLayer()->getOpacity(), std::lround(204 - (52 - y) / 104 * 204))
            << frame;
        EXPECT_TRUE(story->isPaused());
    }
    step();
    EXPECT_EQ(story->menuBarState(), StoryScene::MenuBarClosed);
    EXPECT_EQ(story->menuBar()->getPosition(), engine::Vec2(640, -52));
    EXPECT_EQ(story->menuLayer()->getOpacity(), 0);
    EXPECT_FALSE(story->isPaused());
    EXPECT_FALSE(story->menuBar()->isValidButton());
    EXPECT_EQ(pageButtons(), (std::vector<bool>{false, false, false, false, false, true, false}));
}

TEST_F(StorySceneTest, SwipesInTheBottomStripOpenAndCloseTheBar) {
    writeStory(1, 1, kThreePages);
    open();
    step(2);
    // Too short, or outside the strip: nothing.
    swipe({600, 20}, {600, 28});
    swipe({600, 200}, {600, 300});
    swipe({1100, 20}, {1100, 60}); // the strip ends at x 1024
    step();
    EXPECT_EQ(story->menuBarState(), StoryScene::MenuBarClosed);
    // Downwards in the closed strip: nothing either.
    swipe({600, 60}, {600, 5});
    EXPECT_EQ(story->menuBarState(), StoryScene::MenuBarClosed);

    swipe({600, 10}, {600, 40});
    EXPECT_EQ(story->menuBarState(), StoryScene::MenuBarOpening);
    step(12);
    ASSERT_EQ(story->menuBarState(), StoryScene::MenuBarOpen);
    swipe({300, 100}, {300, 80}); // between the bar's buttons, inside the open strip
    EXPECT_EQ(story->menuBarState(), StoryScene::MenuBarClosing);
    step(12);
    EXPECT_EQ(story->menuBarState(), StoryScene::MenuBarClosed);
}

TEST_F(StorySceneTest, TouchesAreSortedIntoStripMenuAreaAndPage) {
    writeStory(1, 1, kThreePages);
    open();
    step(2);
    struct Case {
        engine::Vec2 point;
        int closed, open, openWithWindow;
    };
    const Case cases[] = {
        {{0, 0}, 1, 1, 0},     {{1024, 66}, 1, 1, 0}, {{500, 67}, 3, 1, 0},  {{500, 104}, 3, 1, 0},
        {{500, 105}, 3, 2, 2}, {{1025, 10}, 3, 2, 2}, {{640, 360}, 3, 2, 2}, {{1279, 719}, 3, 2, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(story->getTouchTarget(c.point), c.closed) << c.point.x << "," << c.point.y;
    }
    press(StoryScene::kTagMenuOpenButton);
    step();
    EXPECT_EQ(story->getTouchTarget({10, 10}), 0); // sliding: no strip, nothing
    EXPECT_EQ(story->getTouchTarget({640, 360}), 0);
    step(11);
    for (const Case& c : cases) {
        EXPECT_EQ(story->getTouchTarget(c.point), c.open) << c.point.x << "," << c.point.y;
    }
    pressBarItem(story->menuBar()->volumeItem());
    for (const Case& c : cases) {
        EXPECT_EQ(story->getTouchTarget(c.point), c.openWithWindow)
            << c.point.x << "," << c.point.y;
    }
}

TEST_F(StorySceneTest, OnlyPageTouchesReachThePage) {
    writeStory(1, 1, {{"0|1,0|1,0|6\n", ""}}); // waits for two taps
    open();
    step(2);
    tap({500, 20}); // the strip
    EXPECT_FALSE(page()->getTapFlg());
    tapPage();
    EXPECT_EQ(story->touchTarget(), StoryScene::TouchTargetPage);
    EXPECT_TRUE(page()->getTapFlg());
    step();

    // With the bar out, the page is menu area and hears nothing.
    openMenuBar();
    tapPage();
    EXPECT_EQ(story->touchTarget(), StoryScene::TouchTargetMenuArea);
    EXPECT_FALSE(page()->getTapFlg());
}

TEST_F(StorySceneTest, APageScriptFadeBlocksTouchesAndButtonsUntilRemoved) {
    // Fade out over 0.5 s, wait, fade back in over 0.5 s, then wait for a tap.
    writeStory(1, 1, {{"0|32,0.5|1,0.5|31,0.5|1,0|6\n", ""}});
    open();
    step(3);
    ASSERT_TRUE(story->fadeLayer()->isVisible());
    EXPECT_FALSE(story->nowTouchValid());
    press(StoryScene::kTagMenuOpenButton);
    EXPECT_EQ(story->menuBarState(), StoryScene::MenuBarClosed);
    engine::Touch t(9, {640, 360});
    EXPECT_FALSE(story->ccTouchBegan(&t));
    for (int frame = 0; frame < 60 && story->fadeLayer()->isVisible(); ++frame) {
        step();
    }
    ASSERT_FALSE(story->fadeLayer()->isVisible());
    EXPECT_TRUE(story->nowTouchValid());
    press(StoryScene::kTagMenuOpenButton);
    EXPECT_EQ(story->menuBarState(), StoryScene::MenuBarOpening);

    // The fade requests themselves.
    story->requestFadeLayerSet(1);
    EXPECT_TRUE(story->fadeLayer()->isVisible());
    EXPECT_EQ(story->fadeLayer()->getOpacity(), 255);
    story->requestFadeLayerSet(2);
    EXPECT_EQ(story->fadeLayer()->getOpacity(), 0);
    story->requestFadeLayerSetOpacity(127.6f);
    EXPECT_EQ(story->fadeLayer()->getOpacity(), 128);
    story->requestFadeLayerRemove();
    EXPECT_FALSE(story->fadeLayer()->isVisible());
}

TEST_F(StorySceneTest, TouchModeSwapsTheAutoButtonAndItsEndButtonResumesTheScript) {
    writeStory(1, 1, {{"0|3,1,5|6\n5|21,9,1\n", ""}, {"0|6\n", ""}});
    open();
    step(3);
    EXPECT_EQ(page()->getPageControlMode(), TalePageLayer::ControlModeTouch);
    EXPECT_TRUE(visible(StoryScene::kTagTouchModeEndButton));
    EXPECT_TRUE(story->menuBar()->autoDisabledPicture()->isVisible());
    EXPECT_FALSE(story->menuBar()->autoOffItem()->isVisible());

    // The menu bar hides the end button and brings it back as it was.
    openMenuBar();
    EXPECT_FALSE(visible(StoryScene::kTagTouchModeEndButton));
    closeMenuBar();
    EXPECT_TRUE(visible(StoryScene::kTagTouchModeEndButton));

    press(StoryScene::kTagTouchModeEndButton);
    EXPECT_EQ(page()->getPageControlMode(), TalePageLayer::ControlModeScript);
    EXPECT_FALSE(visible(StoryScene::kTagTouchModeEndButton));
    EXPECT_TRUE(story->menuBar()->autoOffItem()->isVisible());
    EXPECT_FALSE(story->menuBar()->autoDisabledPicture()->isVisible());
    step(3);
    EXPECT_TRUE(page()->getPageFlg(9)); // the touch-mode end event ran
    EXPECT_TRUE(visible(StoryScene::kTagNextButton));
}

TEST_F(StorySceneTest, TheStickerButtonOpensThePagesStickersAndTheBarComesBackAfter) {
    writeStory(1, 1, kThreePages);
    open();
    openMenuBar();
    layer::SealSequenceLayer* seals = story->pageLayer()->sealSequenceLayer();
    ASSERT_NE(seals, nullptr);
    // The page's place: scene 4, pack 1, story 1, page 1; under the text while reading.
    EXPECT_EQ(seals->sealLayer()->scene(), layer::SealLayer::kSceneStory);
    EXPECT_EQ(seals->sealLayer()->storyID(), 1);
    EXPECT_EQ(seals->sealLayer()->page(), 1);
    EXPECT_EQ(seals->getZOrder(), 1);
    pressBarItem(story->menuBar()->sealItem());
    EXPECT_EQ(story->menuBarState(), StoryScene::MenuBarHidingForSealEdit);
    EXPECT_TRUE(seals->listLayer()->isShowing());
    // While the child edits, the list and the buttons stand over the text window.
    EXPECT_GT(seals->getZOrder(),
              story->pageLayer()->getChildByTag(layer::TalePageLayer::kTagTextLayer)->getZOrder());
    // Done at once, before the bar is even out of the way: it still comes back.
    seals->listLayer()->menuCallbackClose();
    seals->sealLayer()->menuCallbackComplete();
    EXPECT_EQ(seals->getZOrder(), 1);
    step(26);
    EXPECT_EQ(story->menuBarState(), StoryScene::MenuBarReturningFromSealEdit);
    step(27);
    EXPECT_EQ(story->menuBarState(), StoryScene::MenuBarOpen);
    EXPECT_TRUE(story->menuBar()->isValidButton());
    EXPECT_TRUE(visible(StoryScene::kTagMenuCloseButton));
    EXPECT_TRUE(story->isPaused());
}

TEST_F(StorySceneTest, StickerEditingLowersTheBarFourPointsAFrameAndBringsItBack) {
    writeStory(1, 1, kThreePages);
    open();
    openMenuBar();
    story->requestCloseMenuBarInSealEditMode();
    EXPECT_EQ(story->menuBarState(), StoryScene::MenuBarHidingForSealEdit);
    EXPECT_FALSE(visible(StoryScene::kTagMenuCloseButton));
    // 104 points at 4 a frame: 26 frames down, whatever the class.
    step(25);
    EXPECT_EQ(story->menuBar()->getPosition(), engine::Vec2(640, 52 - 100));
    EXPECT_EQ(story->menuBarState(), StoryScene::MenuBarHidingForSealEdit);
    step();
    EXPECT_EQ(story->menuBarState(), StoryScene::MenuBarHiddenForSealEdit);
    EXPECT_EQ(story->menuBar()->getPosition(), engine::Vec2(640, -52));
    EXPECT_EQ(story->menuLayer()->getOpacity(), 0);
    EXPECT_FALSE(story->menuBar()->isValidButton());
    EXPECT_TRUE(story->isPaused());
    // While the bar is away there is no strip.
    EXPECT_EQ(story->getTouchTarget({10, 10}), 0);

    story->informSealEditFinished();
    EXPECT_EQ(story->menuBarState(), StoryScene::MenuBarReturningFromSealEdit);
    step(26);
    EXPECT_EQ(story->menuBarState(), StoryScene::MenuBarOpen);
    EXPECT_EQ(story->menuBar()->getPosition(), engine::Vec2(640, 52));
    EXPECT_EQ(story->menuLayer()->getOpacity(), 204);
    EXPECT_TRUE(story->menuBar()->isValidButton());
    EXPECT_TRUE(visible(StoryScene::kTagMenuCloseButton));
    EXPECT_TRUE(story->isPaused());
}

// ---- volume ------------------------------------------------------------------------------

TEST_F(StorySceneTest, TheFirstStoryEverGivesTheVolumeItsFirstValue) {
    writeStory(1, 1, kThreePages);
    engine::Settings& settings = engine::Settings::instance();
    ASSERT_FALSE(settings.hasKey(StoryScene::kVolumeKey));
    open();
    EXPECT_FLOAT_EQ(story->volume(), 0.8f);
    EXPECT_TRUE(settings.getBool(StoryScene::kFirstVolumeKey));
    EXPECT_FLOAT_EQ(settings.getFloat(StoryScene::kVolumeKey), 0.8f);
    EXPECT_FLOAT_EQ(backend->sound().musicVolume(), 0.8f);
    EXPECT_FLOAT_EQ(backend->sound().effectsVolume(), 0.8f);
    EXPECT_TRUE(hostCalled("setVoiceVolume", double(0.8f)));

    // Later stories keep what the reader chose.
    closeStory();
    settings.setFloat(StoryScene::kVolumeKey, 0.3f);
    open();
    EXPECT_FLOAT_EQ(story->volume(), 0.3f);
    EXPECT_FLOAT_EQ(backend->sound().musicVolume(), 0.3f);
}

TEST_F(StorySceneTest, VolumeWindowStepsByTenthsAndAppliesTheVolumeWhenItCloses) {
    writeStory(1, 1, kThreePages);
    open();
    openMenuBar();
    layer::StorySceneChangeSoundVolumeWindow* w = story->volumeWindow();
    pressBarItem(story->menuBar()->volumeItem());
    EXPECT_TRUE(w->isShown());
    EXPECT_EQ(w->litBars(), 8);
    EXPECT_FALSE(visible(StoryScene::kTagMenuCloseButton));
    EXPECT_TRUE(story->menuBar()->coverLayer()->isVisible());

    // The level bar does nothing while the window fades in.
    otogi::test::LogCapture log;
    const engine::Vec2 bar4(409 + 40 * 4 + 20, 720 - (250 + 28)); // rectangle 4, bar 3
    for (int frame = 0; frame < 15; ++frame) {
        step();
        tap(bar4);
    }
    EXPECT_TRUE(log.startingWith("volume on").empty());
    EXPECT_FLOAT_EQ(story->volume(), 0.8f);
    step();
    ASSERT_TRUE(w->isOpened());

    auto pressTimes = [&](engine::MenuItemImage* item, int times) {
        for (int i = 0; i < times; ++i) {
            tap(middleOf(item));
        }
    };
    pressTimes(w->upItem(), 3);
    EXPECT_FLOAT_EQ(story->volume(), 1.0f); // 0.8, 0.9, 1.0 and no further
    EXPECT_EQ(w->litBars(), 10);
    pressTimes(w->downItem(), 11);
    EXPECT_FLOAT_EQ(story->volume(), 0.0f);
    EXPECT_EQ(w->litBars(), 0);
    for (int presses = 1; presses <= 10; ++presses) {
        tap(middleOf(w->upItem()));
        EXPECT_EQ(w->litBars(), presses) << presses;
    }
    pressTimes(w->downItem(), 3);
    EXPECT_EQ(w->litBars(), 7); // 0.7 reached by presses lights seven bars

    // A touch on the level bar sets that step; a drag follows the finger.
    tap(bar4);
    EXPECT_EQ(log.startingWith("volume on : "), std::vector<std::string>{"volume on : 4"});
    EXPECT_FLOAT_EQ(story->volume(), 0.4f);
    EXPECT_EQ(w->litBars(), 4);
    touches().touchesBegan({{1, {420, 440}}}); // rectangle 0: left of the first bar
    EXPECT_EQ(w->litBars(), 0);
    touches().touchesMoved({{1, {845, 440}}}); // rectangle 10: the last bar
    touches().touchesEnded({{1, {845, 440}}});
    EXPECT_FLOAT_EQ(story->volume(), 1.0f);
    EXPECT_EQ(w->litBars(), 10);
    tap(bar4);

    // Nothing is applied or stored until the window has closed.
    EXPECT_FLOAT_EQ(engine::Settings::instance().getFloat(StoryScene::kVolumeKey), 0.8f);
    EXPECT_FLOAT_EQ(backend->sound().musicVolume(), 0.8f);
    tap(middleOf(w->closeItem()));
    EXPECT_FALSE(w->isOpened());
    step(15);
    EXPECT_FLOAT_EQ(backend->sound().musicVolume(), 0.8f);
    step();
    EXPECT_FALSE(w->isShown());
    EXPECT_FLOAT_EQ(backend->sound().musicVolume(), 0.4f);
    EXPECT_FLOAT_EQ(backend->sound().effectsVolume(), 0.4f);
    EXPECT_TRUE(hostCalled("setVoiceVolume", double(0.4f)));
    EXPECT_FLOAT_EQ(story->volume(), 0.4f);
    EXPECT_TRUE(visible(StoryScene::kTagMenuCloseButton));
    EXPECT_TRUE(story->menuBar()->isValidButton());

    // Stored on disk, and the next story starts with it.
    engine::Settings::instance().close();
    engine::Settings::instance().open(writable("settings.json"));
    EXPECT_FLOAT_EQ(engine::Settings::instance().getFloat(StoryScene::kVolumeKey), 0.4f);
    closeStory();
    open();
    EXPECT_FLOAT_EQ(story->volume(), 0.4f);
}

// ---- sound -------------------------------------------------------------------------------

TEST_F(StorySceneTest, MusicAndEffectsPlayTheStorysFilesAtTheVolume) {
    writeStory(1, 3, {{"0|81,2,1,0,0,1.5|83,4|6\n", ""}});
    makeSound(StoryScene::musicFileName(1, 3, 2), 3.0);
    makeSound(StoryScene::effectFileName(1, 3, 4, 1), 2.0);
    open(1, 3);
    step(4);
    const std::string music = writable("Story_01_003_02_BGM.mp3");
    const std::string effect = writable("Story_01_003_04_SE_01.mp3");
    EXPECT_EQ(backend->sound().currentMusicFile(), music);
    EXPECT_FLOAT_EQ(backend->sound().musicVolume(), 0.8f);
    EXPECT_TRUE(hostCalled("setLoopTime", 1.5));
    EXPECT_EQ(story->currentMusicNumber(), 2);
    EXPECT_EQ(story->currentEffectNumber(), 4);
    EXPECT_EQ(backend->sound().effectFile(story->currentEffectID()), effect);

    // The same music again does not restart it, unless asked to.
    backend->sound().clearCalls();
    story->requestPlayBGM(2, true, 0, false, 0);
    EXPECT_FALSE(timeOfCall("playBackgroundMusic", music));
    story->requestStopBGM(0);
    EXPECT_EQ(story->currentMusicNumber(), 0);
    EXPECT_EQ(backend->sound().currentMusicFile(), "");
    story->requestPlayBGM(2, false, 0, true, 0);
    EXPECT_TRUE(timeOfCall("playBackgroundMusic", music));
    EXPECT_EQ(story->currentMusicNumber(), 2);

    story->requestStopSE();
    EXPECT_EQ(story->currentEffectNumber(), 0);
    EXPECT_EQ(backend->sound().activeEffectCount(), 0u);
    EXPECT_TRUE(timeOfCall("unloadEffect", effect));
}

TEST_F(StorySceneTest, OpeningTheMenuPausesPageMusicAndVoiceAndStopsTheEffect) {
    writeStory(1, 1, {{"0|81,1,1,0,0,0|83,1|33,0|35,1|6\n", "あ\n"}});
    makeSound(StoryScene::musicFileName(1, 1, 1), 5.0);
    makeSound(StoryScene::effectFileName(1, 1, 1, 1), 5.0);
    makeVoices(1, 1, 1, 5.0);
    open();
    step(6);
    ASSERT_EQ(page()->getReatTextVoiceStatus(), 1);
    const unsigned effect = story->currentEffectID();
    ASSERT_NE(backend->sound().effectFile(effect), "");

    openMenuBar();
    engine::Scheduler& scheduler = engine::Director::instance().getScheduler();
    EXPECT_TRUE(scheduler.isTargetPaused(page()));
    EXPECT_TRUE(backend->sound().isMusicPaused());
    EXPECT_TRUE(backend->sound().isVoicePaused());
    EXPECT_EQ(backend->sound().effectFile(effect), ""); // stopped, not paused
    EXPECT_EQ(story->currentEffectNumber(), 0);
    // Paused time does not count: the voice does not end while the bar is out.
    step(200);
    EXPECT_EQ(page()->getReatTextVoiceStatus(), 1);
    EXPECT_EQ(story->currentVoiceTextNumber(), 1);

    closeMenuBar();
    EXPECT_FALSE(scheduler.isTargetPaused(page()));
    EXPECT_FALSE(backend->sound().isMusicPaused());
    EXPECT_FALSE(backend->sound().isVoicePaused());
    EXPECT_NE(backend->sound().currentVoiceFile(), "");
}

// ---- the application's background and foreground -----------------------------------------

TEST_F(StorySceneTest, ForegroundKeepsAPausedStoryPausedAndAutoReadingAwake) {
    writeStory(1, 1, {{"0|81,1,1,0,0,0|1,0|6\n", ""}, {"0|1,0|6\n", ""}});
    makeSound(StoryScene::musicFileName(1, 1, 1), 5.0);
    open();
    step(3);
    GameApp app;
    ASSERT_EQ(backend->sound().currentMusicFile(), writable("Story_01_001_01_BGM.mp3"));

    // Reading: everything pauses and comes back; manual reading lets the screen sleep.
    app.applicationDidEnterBackground();
    EXPECT_TRUE(backend->sound().isMusicPaused());
    EXPECT_EQ(lastAppSleep(), 1.0);
    app.applicationWillEnterForeground();
    EXPECT_FALSE(backend->sound().isMusicPaused());
    EXPECT_EQ(lastAppSleep(), 1.0);

    // With the bar out, the story keeps its music paused after the application resumed it.
    openMenuBar();
    app.applicationDidEnterBackground();
    app.applicationWillEnterForeground();
    EXPECT_TRUE(backend->sound().isMusicPaused());
    EXPECT_TRUE(story->isPaused());

    // Automatic reading: the screen stays awake after a return to the foreground.
    pressBarItem(story->menuBar()->autoOffItem());
    closeMenuBar();
    app.applicationDidEnterBackground();
    EXPECT_EQ(lastAppSleep(), 1.0);
    app.applicationWillEnterForeground();
    EXPECT_EQ(lastAppSleep(), 0.0);
    EXPECT_FALSE(backend->sound().isMusicPaused());
}

} // namespace
