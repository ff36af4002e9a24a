/*
 * Drives a StorySelectionScene frame by frame, from tapping a story icon to the handover to the
 * story, and from the return after a story back to a free map. The fixture fills a small database,
 * freezes the clock and fixes the random choice, so each step has one expected outcome. Tests
 * press the layers' menu callbacks directly and then check which layer shows, which one has the
 * focus and what was stored. Reading reports go over real HTTP to a scripted local server, or in
 * one test to the content server process. Time passes through step() and waitForReport(), so the
 * frame counts must match the scene's delays and slides.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ContentServerProcess.h"
#include "DatabaseFixture.h"
#include "LogCapture.h"
#include "LoopbackFileServer.h"
#include "audio/CustomAudioEngine.h"
#include "engine/Application.h"
#include "engine/Director.h"
#include "engine/Settings.h"
#include "general/General.h"
#include "platform/PlatformInterface1.h"
#include "platform/ServerDomain.h"
#include "scene/MovingScene.h"
#include "scene/StorySelectionScene.h"
#include "scene/UpdatingScene.h"

namespace {

using scene::StorySelectionScene;

// Gives noon, local time, on a day of July 2026: tm_mon counts from 0, so 6 is July, and dayAt(5)
// is the date stored as "20260705". Noon keeps the date well away from midnight, and tm_isdst = -1
// lets mktime work out daylight saving itself.
time_t dayAt(int mday) {
    std::tm tm{};
    tm.tm_year = 2026 - 1900;
    tm.tm_mon = 6;
    tm.tm_mday = mday;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// A content server stand-in on 127.0.0.1 that answers POSTs to "/server/readTale.cgi" from a
// queue of scripted answers (the last one repeats) and records the bodies it received.
class ReportServer {
public:
    struct Answer {
        int status;
        std::string body;
    };
    // Returns once the server is accepting, so baseURL() can be used right away. The handler runs
    // on the HTTP library's threads while the test steps frames on its own, which is why whatever
    // both sides touch goes through mutex_.
    ReportServer() {
        // The pattern matches any path, so a POST to a wrong address is recorded too and a test
        // can see where it went.
        server_.Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
            std::string path = req.path;
            // Collapses leading slashes, because baseURL() ends in one and a path joined to it may
            // start with another: "//server/readTale.cgi" becomes "/server/readTale.cgi". The size
            // check keeps path[1] in range when the path is down to "/".
            while (path.size() > 1 && path[0] == '/' && path[1] == '/') {
                path.erase(0, 1);
            }
            // Held to the end of the handler, so recording a request and taking its answer are one
            // step as seen from script() and the getters.
            std::lock_guard<std::mutex> lock(mutex_);
            paths_.push_back(path);
            bodies_.push_back(req.body);
            contentTypes_.push_back(req.get_header_value("Content-Type"));
            // A server that has not been scripted answers 404, yet the request has already been
            // recorded above. Tests that expect silence rely on this.
            if (path != "/server/readTale.cgi" || answers_.empty()) {
                res.status = 404;
                return;
            }
            // Copied rather than referenced, since pop_front() below destroys the element. Keeping
            // the last element makes it repeat: after {500, 200} the first request gets 500 and
            // later ones get 200.
            const Answer answer = answers_.front();
            if (answers_.size() > 1) {
                answers_.pop_front();
            }
            res.status = answer.status;
            res.set_content(answer.body, "text/plain");
        });
        // One request per connection, so no idle kept-open connection holds up the shutdown in the
        // destructor.
        server_.set_keep_alive_max_count(1);
        // The system picks a free port. Binding comes before the thread starts, so port_ is set
        // before anyone reads it.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // Without this wait a test could send, or the destructor could call stop(), before the
        // listening thread has got going.
        while (!server_.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // stop() must come first: it makes listen_after_bind() return, and join() would otherwise wait
    // forever. The join also ends the handler's use of the members before they are destroyed.
    ~ReportServer() {
        server_.stop();
        thread_.join();
    }
    std::string baseURL() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    // Replaces whatever answers are left but keeps the recorded requests, so a test that scripts
    // several times has to compare counts before and after.
    void script(std::vector<Answer> answers) {
        std::lock_guard<std::mutex> lock(mutex_);
        answers_.assign(answers.begin(), answers.end());
    }
    // Hands out a copy taken under the lock, because the handler may append to the vector while
    // the test is looking at the result. The two getters below do the same.
    std::vector<std::string> bodies() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return bodies_;
    }
    std::vector<std::string> paths() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return paths_;
    }
    std::vector<std::string> contentTypes() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return contentTypes_;
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    // Guards the four containers below. It is mutable so that the const getters can lock it.
    mutable std::mutex mutex_;
    std::deque<Answer> answers_;
    // The three vectors grow together, so the same index in bodies_, paths_ and contentTypes_
    // belongs to the same request.
    std::vector<std::string> bodies_;
    std::vector<std::string> paths_;
    std::vector<std::string> contentTypes_;
};

// Gives each test the same five stories, one user with 7 points and a clock at 5 July 2026. The
// scene under test is held in layer, and the raw pointers that open() and returnFrom() return are
// good only while it lives.
class StorySelectionFlowTest : public otogi::test::DatabaseFixture {
protected:
    void SetUp() override {
        // The base fixture goes first, since the inserts further down need its database.
        DatabaseFixture::SetUp();
        PlatformInterface1::setResolution(6);
        engine::Application::setCurrentLanguage(engine::LanguageType::English);
        audio::CustomAudioEngine::resetSharedCustomAudioEngineForTesting();
        // The clock must be set before the three dates are saved, because they record the current
        // day. With all of them on the 5th nothing daily is due when a scene starts; a test makes
        // something due by moving the clock or changing a stored date.
        general::setNowForTesting(dayAt(5));
        general::saveLastLaunchingDate();
        general::saveLastDisplayingRecommendedStoryDate();
        general::saveLastDisplayingNewsDate();
        // Holds a space, an ampersand and an equals sign, which would break the form body if they
        // were not percent-encoded.
        host.uuidValue = "dev ice&x=1";
        // Region 3. Story 1 (face 2, clothes 3, accessory 1): downloaded; story 2: not;
        // story 3: closed. Tags: 1 {10}, 2 {10}, 4 {10, 20}, 3 {10} (closed), 6 {30}.
        addStory(1, 3, 2, 3, 1, 1, 1);
        addStory(2, 3, 1, 1, 0, 0, 1);
        addStory(3, 3, 1, 1, 0, 1, 0);
        addStory(4, 4, 1, 1, 0, 1, 1);
        addStory(6, 4, 1, 1, 0, 1, 1);
        for (auto [story, tag] : std::vector<std::pair<int, int>>{
                 {1, 10}, {2, 10}, {4, 10}, {4, 20}, {3, 10}, {6, 30}}) {
            // The columns are pack, story and tag. Story 4 gets two rows, and its tag 20 is shared
            // with no other story.
            run(database::formatSql("INSERT INTO s_story_registered_tag VALUES (1, %d, %d)", story,
                                    tag));
        }
        // The balance of 7 is the value to look for when a report must leave the points alone.
        // Zero login and present points mean that no present is waiting when a scene starts.
        run("INSERT INTO s_user (master_id, point, login_point, present_point) "
            "VALUES (1, 7, 0, 0)");
        // Nothing listens here: a test that reports opens its server with reportServer().
        setServerBaseURL("http://127.0.0.1:1/");
        // Fixed choices: the first candidate unless a test says otherwise.
        StorySelectionScene::setRandomChooser([this](size_t count) {
            // Notes how many candidates were offered and answers with the index in choice, which
            // must be below that count. The default 0 fits any list that is not empty.
            chooserCounts.push_back(count);
            return choice;
        });
    }
    // The scene goes before the database is torn down. The chooser has to be cleared because it
    // captures this fixture, and both it and the test clock are set outside the fixture object, so
    // they would reach into the next test.
    void TearDown() override {
        // Null when a test has already dropped its scene, as the looping tests do at the end of
        // each case.
        if (layer) {
            layer->removeFromParent();
        }
        layer.reset();
        StorySelectionScene::setRandomChooser(nullptr);
        general::setNowForTesting(std::nullopt);
        DatabaseFixture::TearDown();
    }

    // The parameters are not in column order: downloaded comes before open here, but open is
    // stored first. addStory(2, 3, 1, 1, 0, 0, 1) makes story 2 in region 3 with face 1, clothes
    // 1, no accessory, open and not downloaded.
    static void addStory(int story, int region, int face, int cloth, int accessory, int downloaded,
                         int open) {
        run(database::formatSql(
            "INSERT INTO s_story (pack_id, story_id, guide_face_id, guide_cloth_id, "
            "guide_accessory_id, region, icon_disp_x, icon_disp_y, open, data_downloaded) "
            "VALUES (1, %d, %d, %d, %d, %d, 10, 10, %d, %d)",
            story, face, cloth, accessory, region, open, downloaded));
        // Language 2 is the row the scene reads while the fixture's language is English. The texts
        // are bound as parameters instead of being formatted into the SQL.
        run(database::formatSql("INSERT INTO s_story_contents (pack_id, story_id, language_id, "
                                "title, guid_start_comment, guid_end_comment) VALUES (1, %d, 2, "
                                "?1, ?2, ?3)",
                                story),
            {"Title " + std::to_string(story), "Start of " + std::to_string(story),
             "End of " + std::to_string(story)});
    }

    // The counts in this file follow 30 frames a second: 15 frames are 0.5 s, 51 are 1.7 s, and 31
    // are one second plus a frame to be past it.
    static void step(int frames = 1) { engine::Director::instance().step(frames); }
    static int storedPoints() { return database::queryInt("SELECT point FROM s_user "); }

    // Makes the scene as entered without coming from a story. The 31 frames take it past its start
    // check at one second, so afterwards the map has the focus, or a layer that was due has come
    // up.
    StorySelectionScene* open(int region) {
        layer = StorySelectionScene::create(1, false, false, false, region, 0);
        EXPECT_TRUE(layer);
        scene->addChild(layer);
        step(31);
        return layer.get();
    }
    // The scene as the moving scene makes it after a story.
    StorySelectionScene* returnFrom(int story, bool completed) {
        // The region is 3 whatever the story, even for story 6, which was added to region 4. The
        // last argument is the story just read, and completed decides between the guide's closing
        // words and a plain return to the dialog.
        layer = StorySelectionScene::create(1, true, completed, false, 3, story);
        EXPECT_TRUE(layer);
        scene->addChild(layer);
        step(31); // the black clears over 1 s
        return layer.get();
    }
    // The child taps through the guide's last page.
    void tapThroughGuide() {
        // A failed ASSERT leaves this helper only, and the calling test carries on. The callback
        // acts at once, so the caller can check the next layer without stepping a frame.
        ASSERT_TRUE(layer->guideLayer()->isShowing());
        layer->guideLayer()->menuCallbackOk();
    }
    // The SNS posting window offered after the report, for the story just read; the child
    // closes it and the return goes on.
    void closeContribution(int story) {
        ASSERT_TRUE(layer->contributionLayer()->isShowing());
        EXPECT_EQ(layer->contributionLayer()->storyID(), story);
        EXPECT_TRUE(layer->contributionLayer()->hasFocus());
        // Closing continues the return within the same call: right after it the related story is
        // offered, the buttons start sliding in or the update scene is chosen.
        layer->contributionLayer()->menuCallbackClose();
        EXPECT_FALSE(layer->contributionLayer()->isShowing());
    }
    // A touch anywhere: what a bonus banner waits for once the guide has spoken.
    void touchBanner() {
        engine::TouchDispatcher& touches = engine::Director::instance().getTouchDispatcher();
        // Began and ended share the touch id and the point, which makes them one tap. It goes
        // through the dispatcher, so the banner gets it just as it would a real touch.
        touches.touchesBegan({{1, {640, 360}}});
        touches.touchesEnded({{1, {640, 360}}});
        step(2);
    }
    // Frames until the report's answer has come back.
    bool waitForReport() {
        // The answer comes from another thread after an unknown number of frames, so this waits
        // for the condition and not for a fixed count. Callers assert the result.
        return otogi::test::stepUntil([this] { return !layer->isReportPending(); });
    }
    // Gives the moving scene the director is switching to, or null while the target is still the
    // test's own scene, has no children or starts with a layer of another type.
    scene::MovingScene* movingScene() {
        engine::Scene* target = engine::Director::instance().getTargetScene();
        if (!target || target == scene.get() || target->getChildren().empty()) {
            return nullptr;
        }
        return dynamic_cast<scene::MovingScene*>(target->getChildren()[0].get());
    }

    // The scripted server, started on first use and made the content server.
    ReportServer& reportServer() {
        // Created on demand so that a test which does not call this keeps the address where
        // nothing listens. Later calls return the same server with its recorded requests.
        if (!server_) {
            server_ = std::make_unique<ReportServer>();
            setServerBaseURL(server_->baseURL());
        }
        return *server_;
    }

    // Destroyed with the fixture, after TearDown() has let go of the scene, so the server outlives
    // the scene that may be talking to it.
    std::unique_ptr<ReportServer> server_;
    engine::Ptr<StorySelectionScene> layer;
    size_t choice = 0;
    std::vector<size_t> chooserCounts;
};

// ---- the story's own data --------------------------------------------------------------------

TEST_F(StorySelectionFlowTest, GuideCharacterAndCommentsComeFromTheStoryOrDefaults) {
    // The starting values differ from the first expected set, and that set differs from the
    // second, so an output the call forgot to write would show up.
    int face = 0, cloth = 0, accessory = 9;
    StorySelectionScene::getGuideData(1, 1, face, cloth, accessory);
    EXPECT_EQ((std::vector<int>{face, cloth, accessory}), (std::vector<int>{2, 3, 1}));
    StorySelectionScene::getGuideData(1, 99, face, cloth, accessory);
    EXPECT_EQ((std::vector<int>{face, cloth, accessory}), (std::vector<int>{1, 1, 0}));
    EXPECT_EQ(StorySelectionScene::storyComment(1, 1, true), "Start of 1");
    EXPECT_EQ(StorySelectionScene::storyComment(1, 1, false), "End of 1");
    EXPECT_EQ(StorySelectionScene::storyComment(1, 99, false), "");
    // Comments are used exactly as stored, quotes and all.
    run("UPDATE s_story_contents SET guid_end_comment = ?1 WHERE story_id = 2", {"It's \"done\""});
    EXPECT_EQ(StorySelectionScene::storyComment(1, 2, false), "It's \"done\"");
}

TEST_F(StorySelectionFlowTest, DownloadFlagIsReadAndSetPerStory) {
    EXPECT_TRUE(StorySelectionScene::isDownloaded(1, 1, false));
    EXPECT_FALSE(StorySelectionScene::isDownloaded(1, 2, false));
    // A story without a row counts as not downloaded.
    EXPECT_FALSE(StorySelectionScene::isDownloaded(1, 99, false));
    StorySelectionScene::setStoryDownloadFlag(1, 2, false);
    EXPECT_TRUE(StorySelectionScene::isDownloaded(1, 2, false));
    EXPECT_TRUE(StorySelectionScene::isDownloaded(1, 1, false)) << "others untouched";
}

// ---- into the story --------------------------------------------------------------------------

TEST_F(StorySelectionFlowTest, IconOpensTheGuideWithTheStoryCharacterOverTheDialog) {
    StorySelectionScene* map = open(3);
    otogi::test::LogCapture log;
    // Button tags are 2000 plus the story id, so 2001 is story 1.
    map->menuCallbackStoryButton(2001);
    EXPECT_TRUE(log.has("menuCallbackStoryButton(storyID:1)"));
    EXPECT_EQ(map->storyID(), 1);
    // The focus moves from the map to the guide and then to the dialog. The dialog is already
    // visible behind the guide but must not take touches until the guide's last page has been
    // tapped.
    EXPECT_FALSE(map->hasFocus());
    EXPECT_TRUE(map->preparationLayer()->isShowing());
    EXPECT_EQ(map->preparationLayer()->storyID(), 1);
    EXPECT_FALSE(map->preparationLayer()->hasFocus());
    ASSERT_TRUE(map->guideLayer()->isShowing());
    EXPECT_EQ(map->guideLayer()->kind(), StorySelectionScene::GuideStoryStart);
    EXPECT_EQ(map->guideLayer()->faceID(), 2);
    ASSERT_FALSE(map->guideLayer()->pages().empty());
    EXPECT_EQ(map->guideLayer()->pages()[0], "Start of 1");
    tapThroughGuide();
    EXPECT_TRUE(map->preparationLayer()->hasFocus());
}

// Follows Read through two decisions: whether the data must be fetched, and whether a suspended
// reading can be resumed. The download is decided first and rules the question out, as the last
// case shows: story 2 has suspended data, but after a fresh download it starts from the beginning
// without asking.
TEST_F(StorySelectionFlowTest, ReadGoesThroughDownloadAndResumptionAsNeeded) {
    struct Case {
        const char* what;
        int story;
        bool suspended;
        bool downloads; // the download layer starts
        bool asks;      // the resumption question comes
        bool answerResume;
    };
    const Case cases[] = {
        {"downloaded, not suspended: straight on", 1, false, false, false, false},
        {"downloaded, suspended, resumed", 1, true, false, true, true},
        {"downloaded, suspended, started again", 1, true, false, true, false},
        {"not downloaded: fetched, then from the beginning", 2, false, true, false, false},
        {"not downloaded and suspended: a fresh download starts over", 2, true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A successful download sets story 2's flag and a case may leave suspended data behind, so
        // both are put back before the next one.
        run("DELETE FROM d_story_suspended_data");
        run("UPDATE s_story SET data_downloaded = 0 WHERE story_id = 2");
        if (c.suspended) {
            run(database::formatSql("INSERT INTO d_story_suspended_data VALUES (1, %d, 3)",
                                    c.story));
        }
        StorySelectionScene* map = open(3);
        map->menuCallbackStoryButton(2000 + c.story);
        tapThroughGuide();
        map->preparationLayer()->menuCallbackRead();

        EXPECT_EQ(map->downloadingLayer()->isActive(), c.downloads);
        if (c.downloads) {
            EXPECT_TRUE(map->preparationLayer()->isShowing()) << "stays behind the download";
            EXPECT_FALSE(map->preparationLayer()->hasFocus());
            // The test reports the finished download itself and steps no frames while the layer is
            // active. The callback sets the flag, closes the download layer and goes on to the
            // story.
            map->storyDataDownloadingCallbackSucceeded(1, c.story, false);
            EXPECT_TRUE(StorySelectionScene::isDownloaded(1, c.story, false));
            EXPECT_FALSE(map->downloadingLayer()->isActive());
        }
        EXPECT_FALSE(map->preparationLayer()->isShowing());
        EXPECT_EQ(map->resumptionLayer()->isShowing(), c.asks);
        if (c.asks) {
            // While the question is open nothing slides yet; the answer sets the buttons moving.
            EXPECT_EQ(map->animationState(), StorySelectionScene::AnimationIdle);
            if (c.answerResume) {
                map->resumptionLayer()->menuCallbackResume();
            } else {
                map->resumptionLayer()->menuCallbackStart();
            }
            EXPECT_FALSE(map->resumptionLayer()->isShowing());
        }
        EXPECT_EQ(map->isResume(), c.answerResume);
        // An ASSERT, because the frame counts below are measured from the moment the buttons start
        // to slide out.
        ASSERT_EQ(map->animationState(), StorySelectionScene::AnimationButtonOut);

        // Buttons out (1.7 s), then one second to black, then the moving scene to the story.
        step(51);
        ASSERT_TRUE(map->blackLayer()->isStarted());
        EXPECT_EQ(movingScene(), nullptr);
        step(31);
        scene::MovingScene* moving = movingScene();
        ASSERT_NE(moving, nullptr);
        EXPECT_EQ(moving->fromSceneID(), scene::SCENE_ID_STORY_SELECTION);
        EXPECT_EQ(moving->toSceneID(), scene::SCENE_ID_STORY);
        // The values are pack, story, the region given to open(), a zero and the resume flag.
        // Story 1 resumed gives {"1", "1", "3", "0", "1"}, and started again it ends in "0".
        EXPECT_EQ(moving->params(), (std::vector<std::string>{"1", std::to_string(c.story), "3",
                                                              "0", c.answerResume ? "1" : "0"}));

        // A fresh running scene for the next case.
        layer->removeFromParent();
        layer.reset();
        scene = engine::Scene::create();
        engine::Director::instance().runWithScene(scene);
        step();
    }
}

TEST_F(StorySelectionFlowTest, FailedDownloadShowsTheMessageAndOkShowsTheDialogAgain) {
    StorySelectionScene* map = open(3);
    map->menuCallbackStoryButton(2002);
    tapThroughGuide();
    map->preparationLayer()->menuCallbackRead();
    ASSERT_TRUE(map->downloadingLayer()->isActive());
    // The failure is reported by hand too. The flag must stay unset, because it is what sends the
    // next Read to the download again.
    map->storyDataDownloadingCallbackFailed();
    EXPECT_FALSE(map->downloadingLayer()->isActive());
    ASSERT_TRUE(map->errorMessageLayer()->isShowing());
    EXPECT_EQ(map->errorMessageLayer()->kind(), StorySelectionScene::ErrorDownloadFailed);
    EXPECT_EQ(map->errorMessageLayer()->mode(), layer::ErrorMessageLayer::kModeOk);
    EXPECT_FALSE(StorySelectionScene::isDownloaded(1, 2, false));

    // OK on this message does not retry by itself: it brings back the dialog for the same story,
    // and the child decides.
    map->errorMessageLayerCallbackOk(StorySelectionScene::ErrorDownloadFailed);
    EXPECT_FALSE(map->errorMessageLayer()->isShowing());
    EXPECT_TRUE(map->preparationLayer()->isShowing());
    EXPECT_EQ(map->preparationLayer()->storyID(), 2);
    EXPECT_TRUE(map->preparationLayer()->hasFocus());
    // Reading again fetches again.
    map->preparationLayer()->menuCallbackRead();
    EXPECT_TRUE(map->downloadingLayer()->isActive());
}

TEST_F(StorySelectionFlowTest, ClosingTheDialogOnTheMapGivesTheFocusBack) {
    StorySelectionScene* map = open(3);
    map->menuCallbackStoryButton(2001);
    tapThroughGuide();
    map->preparationLayer()->menuCallbackClose();
    EXPECT_FALSE(map->preparationLayer()->isShowing());
    EXPECT_TRUE(map->hasFocus());
    // The buttons were in place all along, so closing needs no slide. After a return from a story
    // the same close starts AnimationButtonIn.
    EXPECT_EQ(map->animationState(), StorySelectionScene::AnimationIdle);
}

// ---- back from a story -----------------------------------------------------------------------

TEST_F(StorySelectionFlowTest, UnfinishedStoryReturnsToItsDialogWithoutGuideOrReport) {
    // Opened without a script so that a report sent by mistake would be recorded and break the
    // check for empty bodies at the end.
    reportServer();
    StorySelectionScene* map = returnFrom(1, false);
    EXPECT_FALSE(map->guideLayer()->isShowing());
    EXPECT_TRUE(map->preparationLayer()->isShowing());
    EXPECT_EQ(map->preparationLayer()->storyID(), 1);
    EXPECT_TRUE(map->preparationLayer()->hasFocus());
    EXPECT_FALSE(map->blackLayer()->isStarted());
    // The map's frame comes back around the dialog; the map itself waits behind it.
    EXPECT_TRUE(map->areButtonsIn());
    // Two seconds, longer than the 1.7 s slide, so the buttons have come to rest. The dialog keeps
    // the focus throughout.
    step(60);
    EXPECT_EQ(map->animationState(), StorySelectionScene::AnimationIdle);
    EXPECT_FALSE(map->hasFocus());
    EXPECT_TRUE(map->preparationLayer()->hasFocus());
    // Reading again: the buttons slide out, then the black comes.
    map->preparationLayer()->menuCallbackRead();
    EXPECT_EQ(map->animationState(), StorySelectionScene::AnimationButtonOut);
    step(60);
    EXPECT_TRUE(map->blackLayer()->isStarted());
    EXPECT_TRUE(reportServer().bodies().empty());
}

TEST_F(StorySelectionFlowTest, BlackLayerCoversTheFirstFrameAfterAStory) {
    // Made directly because returnFrom() would step 31 frames, and by then the black has cleared.
    // What is checked here is the state before the first frame.
    layer = StorySelectionScene::create(1, true, true, false, 3, 1);
    ASSERT_TRUE(layer);
    EXPECT_TRUE(layer->blackLayer()->isStarted());
    EXPECT_EQ(layer->blackLayer()->type(), layer::BlackLayer::TYPE_FROM_BLACK);
    EXPECT_EQ(layer->blackLayer()->getOpacity(), 255);
    EXPECT_FALSE(layer->hasFocus());
    EXPECT_TRUE(layer->preparationLayer()->isShowing());
    EXPECT_FLOAT_EQ(layer->preparationLayer()->fadeTime(), 0.3f) << "shown at once";
}

// One scripted reply and what it should lead to. The points field is checked only when announced
// is true.
struct ReportCase {
    const char* what;
    std::vector<ReportServer::Answer> answers;
    bool announced; // the guide tells of the points granted
    int points;     // in the announcement
    int stored;     // the user's points afterwards
};

TEST_F(StorySelectionFlowTest, ReadingReportAnswersDecideThePoints) {
    // The reply's third line is the new balance and is stored as it stands: from 7 points, "1, 5,
    // 120" gives 120 and not 12. A code other than 1 or a reply cut short leaves the 7 untouched.
    const ReportCase cases[] = {
        {"accepted: 5 points, 120 in all", {{200, "1\n5\n120\n"}}, true, 5, 120},
        {"accepted without line feed at the end", {{200, "1\n5\n120"}}, true, 5, 120},
        {"accepted, nothing granted today", {{200, "1\n0\n7\n"}}, false, 0, 7},
        {"refused", {{200, "0\n5\n120\n"}}, false, 0, 7},
        {"cut after the points", {{200, "1\n5\n"}}, false, 0, 7},
        {"cut after the code", {{200, "1\n"}}, false, 0, 7},
        {"empty", {{200, ""}}, false, 0, 7},
    };
    for (const ReportCase& c : cases) {
        SCOPED_TRACE(c.what);
        run("UPDATE s_user SET point = 7");
        reportServer().script(c.answers);
        // The same server runs through all cases and its list keeps growing, so the expected count
        // is relative to this one.
        const size_t before = reportServer().bodies().size();
        choice = 0;
        run("DELETE FROM s_story_registered_tag WHERE story_id = 6");
        StorySelectionScene* map = returnFrom(6, true); // no related story for 6 now
        ASSERT_TRUE(map->guideLayer()->isShowing());
        EXPECT_EQ(map->guideLayer()->kind(), StorySelectionScene::GuideStoryEnd);
        EXPECT_EQ(map->guideLayer()->pages()[0], "End of 6");
        EXPECT_TRUE(reportServer().bodies().size() == before) << "the report waits for the tap";
        tapThroughGuide();
        // The connecting layer covers the time from sending the report to its answer, and the tap
        // is what starts both.
        EXPECT_TRUE(map->connectingLayer()->isStarted());
        ASSERT_TRUE(waitForReport());
        EXPECT_FALSE(map->connectingLayer()->isStarted());
        // Exactly one request for each return, whatever the answer says.
        ASSERT_EQ(reportServer().bodies().size(), before + 1);
        EXPECT_EQ(reportServer().bodies().back(), "id=dev%20ice%26x%3D1&pid=1&tid=6");
        EXPECT_EQ(reportServer().paths().back(), "/server/readTale.cgi");
        EXPECT_EQ(reportServer().contentTypes().back(), "application/x-www-form-urlencoded");
        EXPECT_EQ(storedPoints(), c.stored);
        if (c.announced) {
            ASSERT_TRUE(map->guideLayer()->isShowing());
            EXPECT_EQ(map->guideLayer()->kind(), StorySelectionScene::GuideReadingPoint);
            EXPECT_NE(map->guideLayer()->pages()[0].find(std::to_string(c.points) + " points"),
                      std::string::npos)
                << map->guideLayer()->pages()[0];
            // The buttons stay out until the whole return is over, so nothing on the map's frame
            // can be tapped during the announcement.
            EXPECT_FALSE(map->areButtonsIn());
            EXPECT_FALSE(map->contributionLayer()->isShowing()) << "after the points";
            // The reading banner shows beside the guide and takes the touch after it.
            layer::PointPresentLayer* banner =
                map->pointPresentLayer(layer::PointPresentLayerDelegate::Reading);
            ASSERT_NE(banner, nullptr);
            EXPECT_TRUE(banner->isShowing());
            EXPECT_FALSE(banner->hasFocus());
            tapThroughGuide();
            EXPECT_TRUE(banner->hasFocus());
            touchBanner();
            EXPECT_FALSE(banner->isShowing());
        }
        // Reached in every case, refused and cut replies included: with status 200 the report
        // counts as delivered, so no error message or retry comes up.
        closeContribution(6);
        // Then, with no related story, the dialog closes and the buttons slide in.
        EXPECT_FALSE(map->preparationLayer()->isShowing());
        EXPECT_EQ(map->animationState(), StorySelectionScene::AnimationButtonIn);
        // The 1.7 s slide; the map gets the focus back when it ends.
        step(51);
        EXPECT_TRUE(map->hasFocus());
        layer->removeFromParent();
        layer.reset();
    }
}

TEST_F(StorySelectionFlowTest, FailedReportOffersARetryThatCanSucceed) {
    // The first request fails and the retry gets the good answer.
    reportServer().script({{500, "oops"}, {200, "1\n5\n120\n"}});
    StorySelectionScene* map = returnFrom(1, true);
    tapThroughGuide();
    ASSERT_TRUE(waitForReport());
    ASSERT_TRUE(map->errorMessageLayer()->isShowing());
    EXPECT_EQ(map->errorMessageLayer()->kind(), StorySelectionScene::ErrorReadingReportFailed);
    EXPECT_EQ(map->errorMessageLayer()->mode(), layer::ErrorMessageLayer::kModeYesNo);
    // A failed report leaves the balance alone, so the 120 further down can come only from the
    // retry.
    EXPECT_EQ(storedPoints(), 7);
    EXPECT_FALSE(map->connectingLayer()->isStarted());

    // In the yes/no mode, OK is the yes: it sends the same report again and brings the connecting
    // layer back.
    map->errorMessageLayerCallbackOk(StorySelectionScene::ErrorReadingReportFailed);
    EXPECT_FALSE(map->errorMessageLayer()->isShowing());
    EXPECT_TRUE(map->connectingLayer()->isStarted());
    ASSERT_TRUE(waitForReport());
    EXPECT_EQ(reportServer().bodies().size(), 2u);
    EXPECT_EQ(storedPoints(), 120);
    ASSERT_TRUE(map->guideLayer()->isShowing());
    EXPECT_EQ(map->guideLayer()->kind(), StorySelectionScene::GuideReadingPoint);
}

TEST_F(StorySelectionFlowTest, DecliningTheRetrySkipsThePointsAndGoesOn) {
    // This answer would repeat, so a retry sent despite the no would raise the count of one
    // checked below.
    reportServer().script({{503, ""}});
    StorySelectionScene* map = returnFrom(1, true);
    tapThroughGuide();
    ASSERT_TRUE(waitForReport());
    ASSERT_TRUE(map->errorMessageLayer()->isShowing());
    map->errorMessageLayerCallbackNo(StorySelectionScene::ErrorReadingReportFailed);
    EXPECT_FALSE(map->errorMessageLayer()->isShowing());
    EXPECT_EQ(reportServer().bodies().size(), 1u) << "no retry";
    EXPECT_EQ(storedPoints(), 7);
    // Declining gives up the points but not the rest of the return: the posting window and the
    // related story still follow.
    closeContribution(1);
    // On to the related story of 1 (2 or 4: the first is chosen).
    ASSERT_TRUE(map->guideLayer()->isShowing());
    EXPECT_EQ(map->guideLayer()->kind(), StorySelectionScene::GuideRelationalStory);
}

TEST_F(StorySelectionFlowTest, UnreachableServerIsAFailedReportToo) {
    // reportServer() is not called, so the report goes to the fixture's dead address. A refused
    // connection must end in the same message as an HTTP error status.
    StorySelectionScene* map = returnFrom(1, true);
    tapThroughGuide();
    ASSERT_TRUE(waitForReport());
    ASSERT_TRUE(map->errorMessageLayer()->isShowing());
    EXPECT_EQ(map->errorMessageLayer()->kind(), StorySelectionScene::ErrorReadingReportFailed);
}

TEST_F(StorySelectionFlowTest, NoConnectionSkipsTheReportAndThePoints) {
    // The server is reachable and would record a report, so its empty list shows that the scene
    // did not send one, not that sending failed.
    reportServer();
    host.commValid = false;
    StorySelectionScene* map = returnFrom(1, true);
    tapThroughGuide();
    EXPECT_FALSE(map->isReportPending());
    EXPECT_FALSE(map->connectingLayer()->isStarted());
    // A few frames in which a report started late would still show up.
    step(5);
    EXPECT_TRUE(reportServer().bodies().empty());
    EXPECT_EQ(storedPoints(), 7);
    EXPECT_FALSE(map->contributionLayer()->isShowing()) << "no posting without a connection";
    // With report, points and posting all skipped, the tap on the closing words leads straight to
    // the offer.
    EXPECT_EQ(map->guideLayer()->kind(), StorySelectionScene::GuideRelationalStory);
}

TEST_F(StorySelectionFlowTest, AnEmptyEndCommentStillNeedsTheTapBeforeTheReport) {
    run("UPDATE s_story_contents SET guid_end_comment = '' WHERE story_id = 1");
    reportServer().script({{200, "1\n0\n7\n"}});
    StorySelectionScene* map = returnFrom(1, true);
    ASSERT_TRUE(map->guideLayer()->isShowing());
    EXPECT_EQ(map->guideLayer()->kind(), StorySelectionScene::GuideStoryEnd);
    // A second goes by without a tap, which shows that time alone does not start the report.
    step(30);
    EXPECT_TRUE(reportServer().bodies().empty());
    tapThroughGuide();
    ASSERT_TRUE(waitForReport());
    EXPECT_EQ(reportServer().bodies().size(), 1u);
}

using otogi::test::ContentServerProcess;

TEST_F(StorySelectionFlowTest, TheContentServerGrantsTheFirstReadingOfTheDayOnly) {
    ContentServerProcess server;
    // The process is a separate program that need not be built, so the test is skipped when it
    // cannot be started.
    if (!server.start(ContentServerProcess::testContent(), dataDir)) {
        GTEST_SKIP() << "otogi-server is not built in this build directory";
    }
    setServerBaseURL(server.url());
    host.uuidValue = "5d9c6a3e-2f7b-4c1a-9e8d-0b1f2a3c4d5e";
    // Without tags no related story follows, so the second return ends with the buttons sliding
    // in.
    run("DELETE FROM s_story_registered_tag");
    // The balance starts at 0 instead of 7, so the 5 stored after the report must have come from
    // the server.
    run("UPDATE s_user SET point = 0");
    // First reading of story 1 today: the campaign's 5 points, the new user's balance 5.
    StorySelectionScene* map = returnFrom(1, true);
    tapThroughGuide();
    ASSERT_TRUE(waitForReport());
    EXPECT_FALSE(map->errorMessageLayer()->isShowing());
    ASSERT_TRUE(map->guideLayer()->isShowing());
    EXPECT_EQ(map->guideLayer()->kind(), StorySelectionScene::GuideReadingPoint);
    EXPECT_EQ(storedPoints(), 5);
    // The first return is dropped halfway, with the points still being announced. The report has
    // been answered by then, which is all that the second reading depends on.
    layer->removeFromParent();
    layer.reset();
    // The same story again the same day: accepted, nothing more.
    map = returnFrom(1, true);
    tapThroughGuide();
    ASSERT_TRUE(waitForReport());
    EXPECT_FALSE(map->errorMessageLayer()->isShowing());
    // Allows the guide to be closed or to say something else; only a second announcement of
    // reading points is ruled out.
    EXPECT_FALSE(map->guideLayer()->isShowing() &&
                 map->guideLayer()->kind() == StorySelectionScene::GuideReadingPoint);
    EXPECT_EQ(storedPoints(), 5);
    closeContribution(1);
    EXPECT_EQ(map->animationState(), StorySelectionScene::AnimationButtonIn);
}

// ---- related story ---------------------------------------------------------------------------

TEST_F(StorySelectionFlowTest, RelatedStoryIsAnOpenOtherStorySharingATag) {
    struct Case {
        const char* what;
        int story;
        size_t choice;
        int expected;
        std::vector<size_t> counts; // what the chooser was offered
    };
    const Case cases[] = {
        {"1 shares 10 with 2 and 4 (3 is closed): first", 1, 0, 2, {2}},
        {"the second candidate", 1, 1, 4, {2}},
        {"4 shares 10 with 1 and 2", 4, 1, 2, {2}},
        {"6's tag 30 is its own", 6, 0, 0, {}},
        {"a story without tags", 99, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied for each case, so counts also shows that the chooser was asked once at most.
        chooserCounts.clear();
        choice = c.choice;
        EXPECT_EQ(StorySelectionScene::relationalStoryID(1, c.story), c.expected);
        EXPECT_EQ(chooserCounts, c.counts);
    }
}

TEST_F(StorySelectionFlowTest, RelatedStoryIsOfferedAndItsDialogCanBeClosed) {
    // Without a connection the report and the posting window fall away, so one tap leads from the
    // closing words to the offer.
    host.commValid = false;
    choice = 1;
    StorySelectionScene* map = returnFrom(1, true);
    tapThroughGuide();
    // The scene's current story is now the offered one; the dialog behind the guide and a later
    // Read both refer to 4, no longer to 1.
    EXPECT_EQ(map->storyID(), 4);
    ASSERT_TRUE(map->guideLayer()->isShowing());
    EXPECT_EQ(map->guideLayer()->kind(), StorySelectionScene::GuideRelationalStory);
    EXPECT_EQ(map->guideLayer()->faceID(), 1);
    EXPECT_EQ(map->preparationLayer()->storyID(), 4);
    EXPECT_FALSE(map->preparationLayer()->hasFocus());
    tapThroughGuide();
    EXPECT_TRUE(map->preparationLayer()->hasFocus());
    map->preparationLayer()->menuCallbackClose();
    EXPECT_EQ(map->animationState(), StorySelectionScene::AnimationButtonIn);
    step(51);
    EXPECT_TRUE(map->hasFocus());
    EXPECT_TRUE(map->areButtonsIn());
    // The return is over once the buttons are in, and from here on the map behaves as if entered
    // normally.
    EXPECT_FALSE(map->isFromStory());
}

TEST_F(StorySelectionFlowTest, ReadingTheRelatedStoryGoesStraightToBlack) {
    host.commValid = false;
    StorySelectionScene* map = returnFrom(1, true);
    // The first tap ends the closing words of story 1, the second the offer of story 2.
    tapThroughGuide();
    tapThroughGuide();
    ASSERT_EQ(map->storyID(), 2);
    map->preparationLayer()->menuCallbackRead(); // 2 is not downloaded
    ASSERT_TRUE(map->downloadingLayer()->isActive());
    map->storyDataDownloadingCallbackSucceeded(1, 2, false);
    // The buttons have not come back since the return, so there is no 1.7 s slide out: the black
    // starts at once and 31 frames are enough to reach the moving scene.
    EXPECT_EQ(map->animationState(), StorySelectionScene::AnimationIdle);
    EXPECT_TRUE(map->blackLayer()->isStarted());
    step(31);
    scene::MovingScene* moving = movingScene();
    ASSERT_NE(moving, nullptr);
    EXPECT_EQ(moving->params(), (std::vector<std::string>{"1", "2", "3", "0", "0"}));
}

TEST_F(StorySelectionFlowTest, ANewDayAtTheEndOfTheReturnOpensTheUpdateScene) {
    host.commValid = true;
    reportServer().script({{200, "1\n0\n7\n"}});
    run("DELETE FROM s_story_registered_tag");
    StorySelectionScene* map = returnFrom(1, true);
    // The clock moves on after the scene was made, as when midnight passes during the return. The
    // stored dates still say the 5th.
    general::setNowForTesting(dayAt(6));
    tapThroughGuide();
    ASSERT_TRUE(waitForReport());
    closeContribution(1);
    // The day is checked when the return ends, inside the closing of the posting window, so the
    // director already has its new target without a frame being stepped.
    engine::Scene* target = engine::Director::instance().getTargetScene();
    ASSERT_NE(target, scene.get());
    ASSERT_FALSE(target->getChildren().empty());
    EXPECT_NE(dynamic_cast<scene::UpdatingScene*>(target->getChildren()[0].get()), nullptr);
    // The buttons do not slide in, since the scene is being left.
    EXPECT_EQ(map->animationState(), StorySelectionScene::AnimationIdle);
}

// ---- starting layers and the recommended story -------------------------------------------------

TEST_F(StorySelectionFlowTest, RecommendedStoryIsOfferedOnceADay) {
    struct Case {
        const char* what;
        const char* lastShown; // stored date
        bool recommendations;  // s_recommended_story has open rows
        int expected;          // 0: not offered
    };
    const Case cases[] = {
        {"same day: not offered", "20260705", true, 0},
        {"a day later: the recommended story", "20260704", true, 4},
        {"never shown before", nullptr, true, 4},
        {"no recommendation: any open story", "20260704", false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        run("DELETE FROM s_recommended_story");
        if (c.recommendations) {
            run("INSERT INTO s_recommended_story VALUES (1, 1, 4, '', '', 1)");
            // The last column is the open flag. This row is closed, so story 4 is the one
            // candidate and story 2 must not be offered.
            run("INSERT INTO s_recommended_story VALUES (2, 1, 2, '', '', 0)");
        }
        auto& settings = engine::Settings::instance();
        if (c.lastShown) {
            settings.setString(general::kLastDisplayingRecommendedStoryDateKey, c.lastShown);
        } else {
            // Stored as empty to mean that no offer has been shown yet.
            settings.setString(general::kLastDisplayingRecommendedStoryDateKey, "");
        }
        settings.flush();
        StorySelectionScene* map = open(StorySelectionScene::kWholeMap);
        if (c.expected == 0) {
            EXPECT_FALSE(map->guideLayer()->isShowing());
            EXPECT_TRUE(map->hasFocus());
        } else {
            ASSERT_TRUE(map->guideLayer()->isShowing());
            EXPECT_EQ(map->guideLayer()->kind(), StorySelectionScene::GuideRecommendedStory);
            EXPECT_EQ(map->storyID(), c.expected);
            EXPECT_EQ(map->preparationLayer()->storyID(), c.expected);
            EXPECT_FALSE(map->hasFocus());
            // Showing the offer stores today's date, and that keeps it from coming again. The
            // check after the loop relies on the last case having done this.
            EXPECT_EQ(settings.getString(general::kLastDisplayingRecommendedStoryDateKey),
                      "20260705");
            tapThroughGuide();
            EXPECT_TRUE(map->preparationLayer()->hasFocus());
        }
        layer->removeFromParent();
        layer.reset();
    }
    // The next scene the same day offers nothing.
    StorySelectionScene* again = open(StorySelectionScene::kWholeMap);
    EXPECT_FALSE(again->guideLayer()->isShowing());
}

TEST_F(StorySelectionFlowTest, RecommendedStoryIdIsZeroWithoutOpenStories) {
    run("DELETE FROM s_story");
    EXPECT_EQ(StorySelectionScene::recommendedStoryID(1), 0);
    // With nothing to choose from the chooser must not be called, since no index would be valid
    // for an empty list.
    EXPECT_TRUE(chooserCounts.empty());
}

TEST_F(StorySelectionFlowTest, OnANewDayTheNewsComeBeforeTheLoginPresent) {
    // Login points are pending together with the news, so the test can tell which comes first.
    run("UPDATE s_user SET login_point = 5");
    run("INSERT INTO s_news VALUES (1, '20260701T000000', '', 1)");
    run("INSERT INTO s_news_contents VALUES (1, 2, 'Hello', '')");
    general::setNowForTesting(dayAt(6)); // news was last shown on the 5th
    // Launch and recommendation are marked as done for the 6th. That leaves the news, last shown
    // on the 5th, as the one daily item due.
    general::saveLastLaunchingDate();
    general::saveLastDisplayingRecommendedStoryDate();
    layer = StorySelectionScene::create(1, false, false, false, StorySelectionScene::kWholeMap, 0);
    scene->addChild(layer);
    ASSERT_NE(layer->newsLayer(), nullptr);
    EXPECT_EQ(layer->getChildByTag(StorySelectionScene::kTagNews), layer->newsLayer());
    EXPECT_EQ(layer->newsLayer()->getZOrder(), 19);
    // One second to the start check and half a second until the layer appears.
    step(31 + 15);
    ASSERT_TRUE(layer->newsLayer()->isShowing());
    EXPECT_FALSE(layer->guideLayer()->isShowing());
    EXPECT_FALSE(layer->hasFocus());
    step(10);
    layer->newsLayer()->menuCallbackOK();
    EXPECT_FALSE(layer->newsLayer()->isShowing());
    // Closing the news starts the next half-second wait, after which the login present comes up.
    step(16);
    ASSERT_TRUE(layer->guideLayer()->isShowing());
    EXPECT_EQ(layer->guideLayer()->kind(), StorySelectionScene::GuideLoginPoint);
    EXPECT_TRUE(general::newsList().empty()) << "shown today";
}

TEST_F(StorySelectionFlowTest, PendingLoginPointsAreAnnouncedThenClearedThenTheFocusReturns) {
    // Two presents at once: they must be announced one after the other, login points first, each
    // with its own guide text and banner.
    run("UPDATE s_user SET login_point = 5, present_point = 3");
    layer = StorySelectionScene::create(1, false, false, false, StorySelectionScene::kWholeMap, 0);
    scene->addChild(layer);
    step(31 + 15); // 1.0 s to the start check, then 0.5 s to the present
    ASSERT_TRUE(layer->guideLayer()->isShowing());
    EXPECT_EQ(layer->guideLayer()->kind(), StorySelectionScene::GuideLoginPoint);
    EXPECT_NE(layer->guideLayer()->pages()[0].find("5 points"), std::string::npos);
    tapThroughGuide();
    // The banner has the touch now; the points are cleared once it has been touched.
    EXPECT_EQ(general::loginPoint(), 5);
    touchBanner();
    EXPECT_EQ(general::loginPoint(), 0);
    // Then the invitation present, 0.5 s later.
    step(16);
    ASSERT_TRUE(layer->guideLayer()->isShowing());
    EXPECT_EQ(layer->guideLayer()->kind(), StorySelectionScene::GuideInvitationPoint);
    EXPECT_NE(layer->guideLayer()->pages()[0].find("3 points"), std::string::npos);
    tapThroughGuide();
    touchBanner();
    EXPECT_EQ(general::invitationPoint(), 0);
    // Both presents are done, but the map stays locked for one more second.
    EXPECT_FALSE(layer->hasFocus());
    step(31); // the focus comes back a second later
    EXPECT_TRUE(layer->hasFocus());
}

TEST_F(StorySelectionFlowTest, AStartingLayerTakesTheFocusFromAnIdleMap) {
    StorySelectionScene* map = open(3);
    ASSERT_TRUE(map->hasFocus());
    EXPECT_FALSE(map->displayStartingLayerIfNeeded(false)) << "nothing pending";
    EXPECT_TRUE(map->hasFocus()) << "nothing shown leaves the focus alone";
    run("UPDATE s_user SET present_point = 2");
    // Returns true at once although the guide appears half a second later. The focus and the menu
    // must go in this same call, or a tap in between could open a story under the coming present.
    EXPECT_TRUE(map->displayStartingLayerIfNeeded(false));
    EXPECT_FALSE(map->hasFocus()) << "no taps on the map before the present appears";
    EXPECT_FALSE(map->menu()->isEnabled());
    step(16);
    ASSERT_TRUE(map->guideLayer()->isShowing());
    EXPECT_EQ(map->guideLayer()->kind(), StorySelectionScene::GuideInvitationPoint);
}

// ---- the report's pieces ---------------------------------------------------------------------

TEST_F(StorySelectionFlowTest, ReportBodyPercentEncodesTheDeviceId) {
    // Space, ampersand and equals sign become %20, %26 and %3D, while the digits and hyphens of an
    // ordinary id pass unchanged. The two numbers are pack and story.
    EXPECT_EQ(StorySelectionScene::readingReportBody("dev ice&x=1", 1, 23),
              "id=dev%20ice%26x%3D1&pid=1&tid=23");
    EXPECT_EQ(StorySelectionScene::readingReportBody("00000000-0000-4000-8000-000000000000", 2, 5),
              "id=00000000-0000-4000-8000-000000000000&pid=2&tid=5");
    EXPECT_EQ(StorySelectionScene::readingReportBody("", 1, 1), "id=&pid=1&tid=1");
}

// Lines may end in LF or CRLF and blank lines are skipped, so "\n\n1\n\n5\n120" still reads as 1,
// 5, 120. Points and total are filled in only for code 1; code 2 is returned as 2 with both at 0.
// A reply with fewer than three lines gives code 0, so it looks like a refusal.
TEST_F(StorySelectionFlowTest, AnalyzeReadingResultReadsThreeLines) {
    struct Case {
        const char* body;
        int code;
        int points;
        int total;
    };
    const Case cases[] = {
        {"1\n5\n120\n", 1, 5, 120},
        {"1\r\n5\r\n120\r\n", 1, 5, 120},
        {"0\n5\n120\n", 0, 0, 0},
        {"2\n5\n120\n", 2, 0, 0},
        {"1\n5\n", 0, 0, 0},
        {"", 0, 0, 0},
        {"\n\n1\n\n5\n120", 1, 5, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // Starting at -1 shows that both outputs are written even when the reply is empty or
        // refused; otherwise a caller could use stale numbers.
        int points = -1;
        int total = -1;
        EXPECT_EQ(StorySelectionScene::analyzeReadingResult(c.body, points, total), c.code);
        EXPECT_EQ(points, c.points);
        EXPECT_EQ(total, c.total);
    }
}

} // namespace
