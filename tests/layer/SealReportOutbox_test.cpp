// Placement reports that the content server has not acknowledged: kept across a restart,
// sent before the next catalogue request, and never lost to the update that replaces the
// local placements with the server's.

#include <gtest/gtest.h>

#include <SDL_image.h>
#include <httplib.h>
#include <sqlite3.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ContentServerProcess.h"
#include "DatabaseFixture.h"
#include "LoopbackFileServer.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Scene.h"
#include "layer/seal/SealLayer.h"
#include "layer/seal/SealReportOutbox.h"
#include "platform/PlatformInterface1.h"
#include "platform/ServerDomain.h"
#include "scene/UpdatingScene.h"

namespace {

using layer::PendingSealReport;
using layer::SealPlace;
using layer::SealReportOutbox;
using otogi::test::stepUntil;
using scene::UpdatingScene;

// A content server stand-in: registSeal answers with the status it is told, getData with
// the catalogue it is given; every request is noted in order ("POST path body" / "GET path").
class FakeContentServer {
public:
    FakeContentServer() {
        server_.Post(".*registSeal\\.cgi", [this](const httplib::Request& req,
                                                  httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex_);
            log_.push_back("POST registSeal " + req.body);
            res.status = reportStatus_;
            res.set_content("1\n", "text/plain");
        });
        server_.Get(".*getData\\.cgi", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex_);
            log_.push_back("GET getData");
            res.set_content(catalogue_, "text/plain");
        });
        server_.set_keep_alive_max_count(1);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~FakeContentServer() {
        server_.stop();
        thread_.join();
    }
    std::string baseURL() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    void setReportStatus(int status) {
        std::lock_guard<std::mutex> lock(mutex_);
        reportStatus_ = status;
    }
    void setCatalogue(std::string body) {
        std::lock_guard<std::mutex> lock(mutex_);
        catalogue_ = std::move(body);
    }
    std::vector<std::string> log() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return log_;
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    int reportStatus_ = 200;
    std::string catalogue_ = "id|1000\n20240705T100000\n";
    std::vector<std::string> log_;
};

class SealReportOutboxTest : public otogi::test::DatabaseFixture {
protected:
    void SetUp() override {
        DatabaseFixture::SetUp();
        host.uuidValue = "device-1";
        savedResolution_ = PlatformInterface1::resolution();
        PlatformInterface1::setResolution(6);
        UpdatingScene::setNextSceneFactory([this](UpdatingScene::SCENE, int, int) {
            ++opened_;
            return engine::Scene::create();
        });
    }
    void TearDown() override {
        UpdatingScene::setNextSceneFactory(nullptr);
        // The outbox outlives a test: let nothing of this one's queue reach the next.
        settled();
        engine::HttpClient::instance().shutdown();
        PlatformInterface1::setResolution(savedResolution_);
        DatabaseFixture::TearDown();
    }

    static bool settled() {
        return stepUntil([] { return !SealReportOutbox::instance().isSending(); });
    }

    // An update from the request on, until the next scene opened.
    bool update() {
        const int before = opened_;
        engine::Ptr<UpdatingScene> s = UpdatingScene::create(UpdatingScene::SCENE_TITLE, 0, 0);
        if (!s) {
            return false;
        }
        scene->addChild(s);
        s->requestDownloadingUpdateList();
        const bool done = stepUntil([&] { return opened_ > before; });
        s->removeFromParent();
        return done;
    }

    // The application is started again: a new connection to the same file, nothing in memory
    // but what the outbox keeps in the database.
    static void restart() { database::Database::closeSharedDatabase(); }

    static std::vector<std::string> placements() {
        database::Statement s("SELECT scene, pack_id, region, story_id, page, seal_having_id, x, "
                              "y, rotate, priority FROM d_seal_pasting ORDER BY seal_having_id");
        std::vector<std::string> out;
        while (s.step() == 100) {
            std::string row;
            for (int c = 0; c < 10; ++c) {
                row += (c ? "|" : "") + s.columnText(c).value_or("NULL");
            }
            out.push_back(row);
        }
        return out;
    }

    static std::string body(const SealPlace& place, const std::string& lines) {
        return SealReportOutbox::requestBody("device-1", place, lines);
    }

    int opened_ = 0;
    int savedResolution_ = 6;
};

const SealPlace kTitle{1, 0, 0, 0, 0};
const SealPlace kPage{4, 1, 0, 2, 3};

TEST_F(SealReportOutboxTest, AFailedReportIsKeptAcrossARestartAndSentBeforeTheNextCatalogue) {
    FakeContentServer server;
    setServerBaseURL(server.baseURL());
    server.setReportStatus(500);
    SealReportOutbox::instance().submit(kTitle, "7|240.000000|160.000000|0.000000|1\n");
    ASSERT_TRUE(settled());
    ASSERT_EQ(SealReportOutbox::pending().size(), 1u);

    restart();
    ASSERT_EQ(SealReportOutbox::pending().size(), 1u);
    server.setReportStatus(200);
    ASSERT_TRUE(update());
    const std::string expected = "POST registSeal " +
                                 body(kTitle, "7|240.000000|160.000000|0.000000|1\n");
    EXPECT_EQ(server.log(), (std::vector<std::string>{expected, expected, "GET getData"}));
    EXPECT_TRUE(SealReportOutbox::pending().empty());

    // Acknowledged: the next update asks for the catalogue alone.
    ASSERT_TRUE(update());
    EXPECT_EQ(server.log().size(), 4u);
    EXPECT_EQ(server.log().back(), "GET getData");
}

TEST_F(SealReportOutboxTest, WithoutAnAnswerTheReportIsKeptAndANewerOneOfItsPlaceReplacesIt) {
    // Nothing listens on this port: no answer at all.
    setServerBaseURL("http://127.0.0.1:1/");
    SealReportOutbox::instance().submit(kPage, "3|1.000000|2.000000|3.000000|1\n");
    ASSERT_TRUE(settled());
    restart();
    ASSERT_EQ(SealReportOutbox::pending().size(), 1u);
    // A place's newer report replaces the older; other places keep theirs.
    SealReportOutbox::instance().submit(kPage, "3|9.000000|9.000000|0.000000|1\n");
    SealReportOutbox::instance().submit(kTitle, "");
    ASSERT_TRUE(settled());
    const std::vector<PendingSealReport> kept = SealReportOutbox::pending();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].place.scene, 4);
    EXPECT_EQ(kept[0].sealData, "3|9.000000|9.000000|0.000000|1\n");
    EXPECT_EQ(kept[1].place.scene, 1);
    EXPECT_LT(kept[0].serial, kept[1].serial);
}

TEST_F(SealReportOutboxTest, AnUnacknowledgedReportStaysTheArrangementThroughTheUpdate) {
    FakeContentServer server;
    setServerBaseURL(server.baseURL());
    server.setReportStatus(500);
    // On the device: copy 7 moved on the page and copy 8 added there; the server still has
    // only 7, where it was before, and 9 on the title.
    run("INSERT INTO d_seal_pasting VALUES (4, 1, 0, 2, 3, 7, 100, 100, 45, 2)");
    run("INSERT INTO d_seal_pasting VALUES (4, 1, 0, 2, 3, 8, 240, 160, 0, 1)");
    SealReportOutbox::instance().submit(
        kPage, "8|240.000000|160.000000|0.000000|1\n7|100.000000|100.000000|45.000000|2\n"
               "99|1.000000|1.000000|0.000000|3\n");
    ASSERT_TRUE(settled());
    server.setCatalogue("id|102\n7|1\n8|2\n9|1\nid|103\n4|1|0|2|3|7|10|10|0|1\n"
                        "1|0|0|0|0|9|20|20|0|1\nid|1000\n20240705T100000\n");
    ASSERT_TRUE(update());
    // The page is as the child left it (copy 99 is no longer the account's: left out); the
    // title is the server's.
    EXPECT_EQ(placements(),
              (std::vector<std::string>{"4|1|0|2|3|7|100.0|100.0|45.0|2",
                                        "4|1|0|2|3|8|240.0|160.0|0.0|1", "1|0|0|0|0|9|20.0|20.0|0.0|1"}));
    EXPECT_EQ(SealReportOutbox::pending().size(), 1u);
    EXPECT_EQ(server.log().back(), "GET getData");

    // The server takes it at last: the next update's rows come from the server alone.
    server.setReportStatus(200);
    server.setCatalogue("id|102\n7|1\n8|2\n9|1\nid|103\n4|1|0|2|3|8|240|160|0|1\n"
                        "4|1|0|2|3|7|100|100|45|2\nid|1000\n20240705T100000\n");
    ASSERT_TRUE(update());
    EXPECT_TRUE(SealReportOutbox::pending().empty());
    EXPECT_EQ(placements(), (std::vector<std::string>{"4|1|0|2|3|7|100.0|100.0|45.0|2",
                                                      "4|1|0|2|3|8|240.0|160.0|0.0|1"}));
}

TEST_F(SealReportOutboxTest, ARefusedReportIsDroppedAndReportsGoOutOneAtATimeInOrder) {
    FakeContentServer server;
    setServerBaseURL(server.baseURL());
    server.setReportStatus(403);
    SealReportOutbox::instance().submit(kTitle, "5|1.000000|1.000000|0.000000|1\n");
    ASSERT_TRUE(settled());
    EXPECT_TRUE(SealReportOutbox::pending().empty());

    server.setReportStatus(200);
    SealReportOutbox::instance().submit(kTitle, "1|1.000000|1.000000|0.000000|1\n");
    SealReportOutbox::instance().submit(kPage, "2|1.000000|1.000000|0.000000|1\n");
    SealReportOutbox::instance().submit(kTitle, "3|1.000000|1.000000|0.000000|1\n");
    EXPECT_EQ(engine::HttpClient::instance().pendingCount(), 1u);
    ASSERT_TRUE(settled());
    EXPECT_TRUE(SealReportOutbox::pending().empty());
    // The title's first report was on its way when its second came: the second goes after
    // the page's, which was waiting before it.
    EXPECT_EQ(server.log(),
              (std::vector<std::string>{
                  "POST registSeal " + body(kTitle, "5|1.000000|1.000000|0.000000|1\n"),
                  "POST registSeal " + body(kTitle, "1|1.000000|1.000000|0.000000|1\n"),
                  "POST registSeal " + body(kPage, "2|1.000000|1.000000|0.000000|1\n"),
                  "POST registSeal " + body(kTitle, "3|1.000000|1.000000|0.000000|1\n")}));
}

// ---- against the real content server ------------------------------------------------------------

using otogi::test::ContentServerProcess;

// The server's copy of a sticker for a device's user, as a purchase leaves it.
bool giveOnServer(const std::string& storeDir, const std::string& device, int sealID) {
    sqlite3* db = nullptr;
    if (sqlite3_open((storeDir + "/server-store.sqlite").c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    sqlite3_busy_timeout(db, 5000);
    const std::string sql = "INSERT INTO owned_seals (master_id, seal_id, since) SELECT master_id, " +
                            std::to_string(sealID) + ", '20240705T100000' FROM devices WHERE " +
                            "device_id = '" + device + "'";
    const bool ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK &&
                    sqlite3_changes(db) == 1;
    sqlite3_close(db);
    return ok;
}

TEST_F(SealReportOutboxTest, AStickerPastedAndCompletedIsStillThereAfterTheNextUpdate) {
    ContentServerProcess server;
    const std::string storeDir = dataDir + "/server";
    std::filesystem::create_directories(storeDir);
    if (!server.start(ContentServerProcess::testContent(), storeDir)) {
        GTEST_SKIP() << "otogi-server not built";
    }
    setServerBaseURL(server.url());
    ASSERT_TRUE(update()); // the device's user is made
    ASSERT_TRUE(giveOnServer(storeDir, "device-1", 1));
    ASSERT_TRUE(update()); // the copy arrives (kind 102)
    const int having = database::queryInt("SELECT seal_having_id FROM d_seal_having");
    ASSERT_GT(having, 0);

    // The picture the resource download would have fetched.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 200, 200, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 250, 160, 150, 255));
    ASSERT_EQ(IMG_SavePNG(s, (engine::FileUtils::instance().writablePath() + "seal_1.png").c_str()),
              0);
    SDL_FreeSurface(s);

    engine::Ptr<layer::SealLayer> seals = layer::SealLayer::create();
    scene->addChild(seals);
    seals->loadArrangement(layer::SealLayer::kSceneTitle, 0, 0, 0, 0);
    seals->startEditMode(true, 1);
    ASSERT_EQ(seals->sealList().size(), 1u);
    seals->menuCallbackComplete();
    ASSERT_TRUE(settled());
    EXPECT_TRUE(SealReportOutbox::pending().empty());

    // The update empties the local placements and fills them from the server.
    ASSERT_TRUE(update());
    EXPECT_EQ(placements(), std::vector<std::string>{"1|0|0|0|0|" + std::to_string(having) +
                                                     "|240.0|160.0|0.0|1"});
    seals->loadArrangement(layer::SealLayer::kSceneTitle, 0, 0, 0, 0);
    ASSERT_EQ(seals->sealList().size(), 1u);
    EXPECT_EQ(seals->sealList()[0]->getPosition(), engine::Vec2(640, 360));
}

} // namespace
