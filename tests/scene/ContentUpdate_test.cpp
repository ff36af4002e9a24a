// The whole content update against the real content server: the update scene's request,
// the table refresh, the thumbnail and sticker downloads behind its bar, the next scene.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "ContentServerProcess.h"
#include "DatabaseFixture.h"
#include "engine/Director.h"
#include "engine/HttpClient.h"
#include "engine/Settings.h"
#include "platform/PlatformInterface1.h"
#include "platform/ServerDomain.h"
#include "scene/ResourceDownloader.h"
#include "scene/UpdatingScene.h"

namespace {

namespace fs = std::filesystem;
using otogi::test::ContentServerProcess;
using otogi::test::LogCapture;
using scene::ResourceDownloader;
using scene::UpdatingScene;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Steps the director until done() holds, calling eachFrame after every frame; false after
// 20 s of real time (the bound only keeps a broken run from hanging the suite).
bool stepUntil(const std::function<bool()>& done, const std::function<void()>& eachFrame) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) {
            return false;
        }
        engine::Director::instance().step(1);
        eachFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The server's test content: two stories (one thumbnail under each of its names) and two
// stickers.
const fs::path kBasicContent = fs::path(__FILE__).parent_path().parent_path().parent_path() /
                               "server" / "tests" / "data" / "content-basic";

// The thumbnail a story folder holds, under either of the names the server accepts.
fs::path thumbnailIn(const fs::path& content, int pack, int story) {
    char folder[16];
    std::snprintf(folder, sizeof folder, "%02d_%03d", pack, story);
    const fs::path dir = content / "stories" / folder;
    if (fs::exists(dir / "thumb.png")) {
        return dir / "thumb.png";
    }
    return dir / ("story_" + std::to_string(pack) + "_" + std::to_string(story) + "_thumb.png");
}

class ContentUpdateTest : public otogi::test::DatabaseFixture {
protected:
    void SetUp() override {
        DatabaseFixture::SetUp();
        PlatformInterface1::setDevice(5); // the desktop host's class: "720_1280"
        host.uuidValue = "content-update-device";
        ResourceDownloader::installAsUpdateStarter();
        UpdatingScene::setNextSceneFactory([this](UpdatingScene::SCENE next, int, int) {
            EXPECT_EQ(next, UpdatingScene::SCENE_TITLE);
            ++opened;
            return engine::Scene::create();
        });
    }
    void TearDown() override {
        ResourceDownloader::cancel();
        UpdatingScene::setNextSceneFactory(nullptr);
        UpdatingScene::setResourceUpdateStarter(nullptr);
        engine::HttpClient::instance().shutdown();
        DatabaseFixture::TearDown();
    }

    // Opens an update scene as the logo scenes do and runs frames until the next scene was
    // asked for or the error message shows; records every bar position seen on the way.
    bool runUpdate() {
        engine::Ptr<engine::Scene> s = UpdatingScene::scene(UpdatingScene::SCENE_TITLE, 0, 0);
        if (!s) {
            return false;
        }
        engine::Director::instance().replaceScene(s);
        layer = dynamic_cast<UpdatingScene*>(s->getChildren()[0].get());
        return layer && continueUpdate();
    }
    bool continueUpdate() {
        const int before = opened;
        return stepUntil([&] { return opened > before || layer->errorMessageLayer()->isShowing(); },
                         [&] { bar.push_back(layer->progressPercentage()); });
    }
    static int count(const std::string& sql) { return database::queryInt(sql); }

    // Every story and sticker row is marked and its file is the server's, byte for byte.
    void expectEveryResourceInPlace(const fs::path& content) {
        database::Statement stories("SELECT pack_id, story_id, thumbnail_downloaded FROM s_story");
        int storyRows = 0;
        while (stories.step() == 100) {
            ++storyRows;
            const int pack = stories.columnInt(0);
            const int story = stories.columnInt(1);
            SCOPED_TRACE("story " + std::to_string(pack) + "/" + std::to_string(story));
            EXPECT_EQ(stories.columnInt(2), 1);
            const fs::path local =
                fs::path(dataDir) / ResourceDownloader::storyThumbnailFileName(pack, story);
            const std::string bytes = readFile(local);
            EXPECT_EQ(bytes.substr(0, 4), "\x89PNG");
            EXPECT_EQ(bytes, readFile(thumbnailIn(content, pack, story)));
        }
        EXPECT_GT(storyRows, 0);
        database::Statement seals("SELECT seal_id, image_downloaded FROM s_seal");
        int sealRows = 0;
        while (seals.step() == 100) {
            ++sealRows;
            const int seal = seals.columnInt(0);
            SCOPED_TRACE("sticker " + std::to_string(seal));
            EXPECT_EQ(seals.columnInt(1), 1);
            const fs::path local = fs::path(dataDir) / ResourceDownloader::sealImageFileName(seal);
            EXPECT_EQ(readFile(local),
                      readFile(content / "seals" / ("seal_" + std::to_string(seal) + ".png")));
        }
        EXPECT_GT(sealRows, 0);
        EXPECT_FALSE(fs::exists(fs::path(dataDir) / "story_1_1_thumb.png.download"));
    }

    ContentServerProcess server;
    UpdatingScene* layer = nullptr;
    std::vector<float> bar;
    int opened = 0;
};

TEST_F(ContentUpdateTest, FromTheRequestToTheNextSceneEveryPictureArrives) {
    ASSERT_TRUE(server.start(kBasicContent.string(), dataDir)) << "otogi-server not built";
    setServerBaseURL(server.url());
    LogCapture log;
    ASSERT_TRUE(runUpdate());
    ASSERT_EQ(opened, 1) << "the update stopped with its error message";

    EXPECT_EQ(count("SELECT COUNT(*) FROM s_story"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM s_seal"), 2);
    expectEveryResourceInPlace(kBasicContent);
    // The client asks for the device class 5 names the server publishes.
    EXPECT_EQ(ResourceDownloader::storyThumbnailURL(1, 2),
              server.url() + "/data/tale/1/2/720_1280/thumb.png");
    EXPECT_EQ(ResourceDownloader::sealImageURL(2),
              server.url() + "/data/seal/2/seal_pict_android.png");
    EXPECT_TRUE(log.has("packID:1 storyID:2"));
    EXPECT_TRUE(log.has("sealID:2 "));

    // The bar only ever stood at a whole number of the four files, never went back, and
    // ended full.
    ASSERT_FALSE(bar.empty());
    const std::set<float> steps = {0, 25, 50, 75, 100};
    for (size_t i = 0; i < bar.size(); ++i) {
        EXPECT_EQ(steps.count(bar[i]), 1u) << bar[i];
        if (i > 0) {
            EXPECT_GE(bar[i], bar[i - 1]);
        }
    }
    EXPECT_FLOAT_EQ(layer->progressPercentage(), 100);
    EXPECT_TRUE(engine::Settings::instance().getBool("UDKeyFirstLaunch"));
    EXPECT_FALSE(ResourceDownloader::isRunning());
}

TEST_F(ContentUpdateTest, ANextUpdateFetchesOnlyWhatChanged) {
    ASSERT_TRUE(server.start(kBasicContent.string(), dataDir)) << "otogi-server not built";
    setServerBaseURL(server.url());
    ASSERT_TRUE(runUpdate());
    ASSERT_EQ(opened, 1);
    // Gone from the disk but still marked: an incremental answer holds no changed record,
    // so nothing is fetched again.
    for (const char* name :
         {"story_1_1_thumb.png", "story_1_2_thumb.png", "seal_1.png", "seal_2.png"}) {
        fs::remove(fs::path(dataDir) / name);
    }
    LogCapture log;
    ASSERT_TRUE(runUpdate());
    ASSERT_EQ(opened, 2);
    EXPECT_TRUE(log.startingWith("packID:").empty());
    EXPECT_TRUE(log.startingWith("sealID:").empty());
    EXPECT_FALSE(fs::exists(fs::path(dataDir) / "seal_1.png"));
    EXPECT_FLOAT_EQ(layer->progressPercentage(), 100);
}

TEST_F(ContentUpdateTest, AFailedPictureShowsTheErrorAndOkResumesWithIt) {
    ASSERT_TRUE(server.start(kBasicContent.string(), dataDir)) << "otogi-server not built";
    setServerBaseURL(server.url());
    // A directory where the first sticker's picture goes: that file cannot be written.
    fs::create_directories(fs::path(dataDir) / "seal_1.png");
    ASSERT_TRUE(runUpdate());
    ASSERT_EQ(opened, 0);
    ASSERT_TRUE(layer->errorMessageLayer()->isShowing());
    EXPECT_EQ(layer->errorMessageLayer()->kind(), 0);
    EXPECT_FALSE(layer->isTouchEnabled());
    EXPECT_EQ(count("SELECT COUNT(*) FROM s_story WHERE thumbnail_downloaded = 1"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM s_seal WHERE image_downloaded = 1"), 0);
    EXPECT_FALSE(engine::Settings::instance().getBool("UDKeyFirstLaunch"));
    EXPECT_FALSE(ResourceDownloader::isRunning());

    fs::remove(fs::path(dataDir) / "seal_1.png");
    LogCapture log;
    layer->errorMessageLayerCallbackOk(0);
    EXPECT_FLOAT_EQ(layer->progressPercentage(), 0);
    ASSERT_TRUE(continueUpdate());
    ASSERT_EQ(opened, 1);
    // The retry asked the server again and fetched the stickers only: the thumbnails were
    // kept (the incremental answer changed no story).
    EXPECT_TRUE(log.has("status code :200"));
    EXPECT_TRUE(log.startingWith("packID:").empty());
    EXPECT_TRUE(log.has("sealID:1 "));
    expectEveryResourceInPlace(kBasicContent);
    EXPECT_TRUE(engine::Settings::instance().getBool("UDKeyFirstLaunch"));
}

TEST_F(ContentUpdateTest, ANewUpdateSceneTakesOverDownloadsLeftByADroppedOne) {
    ASSERT_TRUE(server.start(kBasicContent.string(), dataDir)) << "otogi-server not built";
    setServerBaseURL(server.url());
    engine::Ptr<UpdatingScene> dropped = UpdatingScene::create(UpdatingScene::SCENE_TITLE, 0, 0);
    scene->addChild(dropped);
    dropped->requestDownloadingUpdateList();
    ASSERT_TRUE(stepUntil([] { return ResourceDownloader::isRunning(); }, [] {}));
    // It goes away in the middle of its downloads; the next one must not wait for it.
    dropped->removeFromParent();
    engine::Ptr<UpdatingScene> next = UpdatingScene::create(UpdatingScene::SCENE_TITLE, 0, 0);
    scene->addChild(next);
    layer = next.get();
    next->requestDownloadingUpdateList();
    ASSERT_TRUE(continueUpdate());
    ASSERT_EQ(opened, 1);
    expectEveryResourceInPlace(kBasicContent);
    EXPECT_FLOAT_EQ(next->progressPercentage(), 100);
    // The dropped scene is never told anything.
    engine::Director::instance().step(30);
    EXPECT_EQ(opened, 1);
}

TEST_F(ContentUpdateTest, AStoryTakenOutOfTheCatalogueDoesNotHoldTheDeviceAtTheUpdate) {
    // The publisher's content, which the test edits between two runs of the server.
    const fs::path content = fs::path(dataDir) / "publisher";
    fs::copy(kBasicContent, content, fs::copy_options::recursive);
    ASSERT_TRUE(server.start(content.string(), dataDir)) << "otogi-server not built";
    setServerBaseURL(server.url());
    ASSERT_TRUE(runUpdate());
    ASSERT_EQ(opened, 1);

    // Story 1/1 is withdrawn: its record leaves the catalogue and its files the server.
    server.stop();
    {
        std::string text = readFile(content / "catalogue.json");
        nlohmann::json catalogue = nlohmann::json::parse(text);
        auto& stories = catalogue["stories"];
        for (auto it = stories.begin(); it != stories.end(); ++it) {
            if ((*it)["pack"] == 1 && (*it)["story"] == 1) {
                stories.erase(it);
                break;
            }
        }
        std::ofstream(content / "catalogue.json") << catalogue.dump(2);
        fs::remove_all(content / "stories" / "01_001");
    }
    ASSERT_TRUE(server.start(content.string(), dataDir));
    setServerBaseURL(server.url());

    // The device is told, asks for the picture it no longer has, is refused, and goes on.
    for (int run = 2; run <= 3; ++run) {
        SCOPED_TRACE(run);
        LogCapture log;
        ASSERT_TRUE(runUpdate());
        ASSERT_EQ(opened, run) << "the update stopped with its error message";
        EXPECT_FALSE(layer->errorMessageLayer()->isShowing());
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM s_story WHERE pack_id = 1 AND story_id = 2 "
                    "AND thumbnail_downloaded = 1"),
              1);
}

// The demo pack as the content build makes it: every story's thumbnail and the stickers'
// pictures reach the device under the names the reader looks for.
TEST_F(ContentUpdateTest, TheBuiltDemoContentDeliversEveryThumbnailAndSticker) {
    const fs::path content = ContentServerProcess::buildDir() / "content";
    if (!fs::exists(content / "catalogue.json") || !fs::exists(content / "seals")) {
        GTEST_SKIP() << "the demo content is not built (ninja otogi_content)";
    }
    ASSERT_TRUE(server.start(content.string(), dataDir))
        << "otogi-server refused " << content << " (see its errors above)";
    setServerBaseURL(server.url());
    ASSERT_TRUE(runUpdate());
    ASSERT_EQ(opened, 1) << "the update stopped with its error message";
    expectEveryResourceInPlace(content);
    // Each story's thumbnail is the one its build drew for the 720_1280 folder.
    database::Statement stories("SELECT pack_id, story_id FROM s_story");
    while (stories.step() == 100) {
        const int pack = stories.columnInt(0);
        const int story = stories.columnInt(1);
        const fs::path served = content / "data" / "tale" / std::to_string(pack) /
                                std::to_string(story) / "720_1280" / "thumb.png";
        EXPECT_EQ(
            readFile(fs::path(dataDir) / ResourceDownloader::storyThumbnailFileName(pack, story)),
            readFile(served))
            << pack << "/" << story;
    }
    // Every sticker of the catalogue arrives, with a title in each of its languages (the
    // demo pack grows: the figures come from the catalogue that was served).
    std::ifstream catalogueFile(content / "catalogue.json");
    const nlohmann::json catalogue = nlohmann::json::parse(catalogueFile);
    int stickers = 0;
    int titles = 0;
    for (const auto& sticker : catalogue.at("stickers")) {
        ++stickers;
        titles += static_cast<int>(sticker.at("titles").size());
    }
    EXPECT_GE(stickers, 6);
    EXPECT_EQ(count("SELECT COUNT(*) FROM s_seal"), stickers);
    EXPECT_EQ(count("SELECT COUNT(*) FROM s_seal_contents"), titles);
}

} // namespace
