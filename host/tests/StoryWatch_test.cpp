#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "DatabaseFixture.h"
#include "LogCapture.h"
#include "StoryPreview.h"
#include "StoryWatch.h"
#include "audio/CustomAudioEngine.h"
#include "engine/Application.h"
#include "engine/Director.h"
#include "engine/Scene.h"
#include "engine/Settings.h"
#include "general/Language.h"
#include "platform/PlatformInterface1.h"
#include "scene/StoryScene.h"

namespace {

namespace fs = std::filesystem;

// The authors' guide's two-page example as the build makes it, copied so the test can edit
// it, previewed on page 2 as `otogi --story DIR 99 10 --page 2 --watch` opens it.
class StoryWatchTest : public otogi::test::DatabaseFixture {
protected:
    void SetUp() override {
        DatabaseFixture::SetUp();
        savedResolution_ = PlatformInterface1::resolution();
        PlatformInterface1::setResolution(6);
        engine::Application::setCurrentLanguage(engine::LanguageType::English);
        engine::Settings::instance().setBool(general::kKanjiModeKey, false);
        audio::CustomAudioEngine::resetSharedCustomAudioEngineForTesting();
        engine::Director::instance().setDrawEveryFrame(false);
        if (!fs::is_directory(OTOGI_EXAMPLE_STORY_DIR)) {
            GTEST_SKIP() << "build the content first: " << OTOGI_EXAMPLE_STORY_DIR;
        }
        storyDir_ = dataDir + "-story";
        fs::remove_all(storyDir_);
        fs::copy(OTOGI_EXAMPLE_STORY_DIR, storyDir_);
        std::string error;
        ASSERT_TRUE(preview_.prepare(storyDir_, 99, 10, 2, &error)) << error;
        engine::Director::instance().runWithScene(preview_.scene());
        settle();
        ASSERT_EQ(story()->currentPage(), 2);
    }
    void TearDown() override {
        engine::Director::instance().end();
        fs::remove_all(storyDir_);
        audio::CustomAudioEngine::resetSharedCustomAudioEngineForTesting();
        PlatformInterface1::setResolution(savedResolution_);
        DatabaseFixture::TearDown();
    }

    // The page's fade in done.
    static void settle() { engine::Director::instance().step(60); }
    static scene::StoryScene* story() {
        engine::Scene* running = engine::Director::instance().getRunningScene();
        if (!running) {
            return nullptr;
        }
        for (const auto& child : running->getChildren()) {
            if (auto* s = dynamic_cast<scene::StoryScene*>(child.get())) {
                return s;
            }
        }
        return nullptr;
    }
    // An author's save: the file written anew, a little later than it was.
    void touch(const std::string& name) {
        fs::path path = fs::path(storyDir_) / name;
        fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(++saves_));
    }

    host::StoryPreview preview_;
    std::string storyDir_;
    int savedResolution_ = 0;
    int saves_ = 0;
};

TEST_F(StoryWatchTest, ReloadsThePageItShowsOnceAChangeHasSettled) {
    host::StoryWatch watch(preview_, storyDir_, 99, 10);
    EXPECT_FALSE(watch.look()) << "the first look only notes the files";
    EXPECT_FALSE(watch.look()) << "nothing changed";

    scene::StoryScene* before = story();
    touch("Story_99_010_02_Scr.dat");
    EXPECT_FALSE(watch.look()) << "a change is first seen";
    // A build writes its files one after the other: a second change before the next look
    // puts the reload off again.
    touch("Story_99_010_02_Txt_02.dat");
    EXPECT_FALSE(watch.look());
    EXPECT_TRUE(watch.look()) << "the same on two looks: reloaded";
    EXPECT_EQ(watch.reloads(), 1);
    settle();
    ASSERT_NE(story(), nullptr);
    EXPECT_NE(story(), before) << "a new story scene";
    EXPECT_EQ(story()->currentPage(), 2) << "on the same page";
    EXPECT_FALSE(watch.look()) << "the reloaded page is the page as it is now";
}

TEST_F(StoryWatchTest, LooksAtThePagesOwnFilesAndTheStorysSounds) {
    host::StoryWatch watch(preview_, storyDir_, 99, 10);
    watch.look();
    // Table: a file, and whether a change to it reloads page 2.
    const std::pair<const char*, bool> cases[] = {
        {"Story_99_010_01_Scr.dat", false},        // another page's script
        {"Story_99_010_01_Page.jpg", false},       // another page's picture
        {"Story_99_010_02_Page.jpg", true},        // its picture
        {"Story_99_010_02_Obj.dat", true},         // its objects
        {"Story_99_010_02_01_Voice_02.mp3", true}, // its narration
        {"Story_99_010_01_BGM.mp3", true},         // the story's music, which any page plays
    };
    // A build writes each file beside it first and renames it into place.
    std::ofstream(fs::path(storyDir_) / "Story_99_010_02_Scr.dat.tmp") << "0|6\n";
    watch.look();
    EXPECT_FALSE(watch.look()) << "a half-written file is no change yet";
    int reloads = 0;
    for (const auto& [name, reloads_page] : cases) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(fs::exists(fs::path(storyDir_) / name));
        touch(name);
        watch.look();
        watch.look();
        reloads += reloads_page ? 1 : 0;
        EXPECT_EQ(watch.reloads(), reloads);
        settle();
    }
    // A page added after this one: opened again, now with three pages.
    fs::copy_file(fs::path(storyDir_) / "Story_99_010_02_Scr.dat",
                  fs::path(storyDir_) / "Story_99_010_03_Scr.dat");
    watch.look();
    EXPECT_TRUE(watch.look());
    EXPECT_EQ(preview_.pageCount(), 3);
}

TEST_F(StoryWatchTest, RunsOnTheSchedulerAndKeepsThePageWhenTheEditBreaksIt) {
    otogi::test::LogCapture log;
    host::StoryWatch watch(preview_, storyDir_, 99, 10);
    watch.start();
    settle();
    touch("Story_99_010_02_Scr.dat");
    settle();
    EXPECT_EQ(watch.reloads(), 1);
    EXPECT_TRUE(log.has("story preview: reloaded page 2 after a change"));
    EXPECT_EQ(story()->currentPage(), 2);

    // Page 2 taken away (a build that has not finished, a page renamed): the page on screen
    // stays and the author is told.
    scene::StoryScene* shown = story();
    for (const auto& entry : fs::directory_iterator(storyDir_)) {
        if (entry.path().filename().string().rfind("Story_99_010_02_", 0) == 0) {
            fs::remove(entry.path());
        }
    }
    settle();
    EXPECT_EQ(watch.reloads(), 1);
    EXPECT_TRUE(log.has("story preview: cannot reload page 2: the story has 1 pages, not 2"));
    EXPECT_EQ(story(), shown);
    watch.stop();
}

} // namespace
