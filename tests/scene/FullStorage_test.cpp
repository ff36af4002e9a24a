// A really full disk: a small tmpfs as the writable directory, where the test may mount one
// (root with the right to mount); elsewhere the injected failures of the download, refresh
// and settings tests (/dev/full, a database that may not grow) stand in for it.
#include <sys/mount.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "AppFixture.h"
#include "LoopbackFileServer.h"
#include "database/Database.h"
#include "database/DatabaseTables.h"
#include "database/Statement.h"
#include "engine/FileUtils.h"
#include "engine/HttpClient.h"
#include "engine/Settings.h"
#include "layer/download/StoryDataDownloadingLayer.h"
#include "platform/PlatformInterface1.h"
#include "platform/ServerDomain.h"
#include "scene/UpdatingScene.h"

namespace {

using otogi::test::LoopbackFileServer;
using otogi::test::stepUntil;

// Belongs to start(1, 1, false) below: pid and tid are 1 and sam is 0. The answer is stored under
// the whole string, query included, so other arguments need another path.
constexpr const char* kListPath = "/server/getTaleDataList.cgi?pid=1&sam=0&tid=1";

// The fixture is itself the download layer's delegate and just counts outcomes. Pictures, database
// and settings share one small disk, so filling it with one of them makes the others fail too.
class FullStorageTest : public otogi::test::AppFixture,
                        public layer::StoryDataDownloadingLayerDelegate {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        disk = dataDir + "/disk";
        std::filesystem::create_directories(disk);
        // 448 KiB is less than the three pages of 200 KiB in the first test, yet leaves room for a
        // refresh of about 150 kB once they are gone.
        if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=448k") != 0) {
            GTEST_SKIP() << "no tmpfs can be mounted here (" << std::strerror(errno)
                         << "); the injected write failures cover a full disk";
        }
        // Set only after the mount worked: TearDown also runs after a skip and must then leave the
        // directory alone.
        mounted = true;
        // The writable path moves before the tables are created, so that the database lands on the
        // small disk.
        engine::FileUtils::instance().setWritablePath(disk);
        ASSERT_TRUE(engine::Settings::instance().open(disk + "/settings.json"));
        database::createDatabaseTables();
        // A story already marked as downloaded; the second test uses it to see that a failed
        // refresh leaves existing rows as they were.
        ASSERT_TRUE(database::execute(
            "INSERT INTO s_story (pack_id, story_id, data_downloaded, open, start_date, "
            "end_date) VALUES (1, 9, 1, 1, '0', '9')"));
        PlatformInterface1::setDevice(5);
        setServerBaseURL(server.baseURL());
    }
    // What may hold files on the disk is stopped or closed first, and only then is it unmounted.
    // MNT_DETACH takes it out of the tree at once, even if a file on it is still open.
    void TearDown() override {
        if (downloading) {
            downloading->finish();
            downloading.reset();
        }
        engine::HttpClient::instance().shutdown();
        database::Database::closeSharedDatabase();
        engine::Settings::instance().close();
        if (mounted) {
            ::umount2(disk.c_str(), MNT_DETACH);
        }
        AppFixture::TearDown();
    }

    void storyDataDownloadingCallbackSucceeded(int, int, bool) override { ++succeeded; }
    void storyDataDownloadingCallbackFailed() override { ++failed; }

    // A catalogue answer of about `kilobytes` of story texts.
    static std::string bigAnswer(int kilobytes) {
        std::string body = "id|3\n";
        // Each pass adds 1000 letters and some 15 characters around them, and becomes one
        // s_story_contents row, so bigAnswer(150) must give 150 rows. The closing "NEW" is the
        // server time a successful refresh stores.
        for (int i = 1; i <= kilobytes; ++i) {
            body += "1|" + std::to_string(i) + "|1|" + std::string(1000, 'a') + "|s|e|f\n";
        }
        return body + "id|1000\nNEW\n";
    }

    std::string disk;
    bool mounted = false;
    LoopbackFileServer server;
    engine::Ptr<layer::StoryDataDownloadingLayer> downloading;
    int succeeded = 0;
    int failed = 0;
};

TEST_F(FullStorageTest, AFullDiskInADownloadFreesItsRoomAndTheNextRefreshCommits) {
    // Three pages whose pictures cannot all fit.
    server.put(kListPath, "id|1\n3\n");
    for (int page = 1; page <= 3; ++page) {
        char name[64];
        std::snprintf(name, sizeof name, "/data/tale/1/1/720_1280/Story_01_001_%02d_Page.jpg",
                      page);
        server.put(name, std::string(200 * 1024, 'p'));
    }
    downloading = layer::StoryDataDownloadingLayer::create();
    ASSERT_TRUE(downloading);
    downloading->setDelegate(this);
    scene->addChild(downloading);
    downloading->start(1, 1, false);
    // Either outcome ends the wait, so an unexpected success shows up in the next check.
    ASSERT_TRUE(stepUntil([this] { return succeeded + failed > 0; }));
    EXPECT_EQ(failed, 1);
    EXPECT_TRUE(downloading->failedForStorage());
    // rfind("Story_", 0) gives 0 exactly when the name begins with "Story_". Complete pages must
    // be gone as well as the one that was cut off.
    for (const auto& entry : std::filesystem::directory_iterator(disk)) {
        EXPECT_NE(entry.path().filename().string().rfind("Story_", 0), 0u) << entry.path();
    }

    // The room the half story took is free again: the refresh commits, the settings flush.
    engine::Ptr<scene::UpdatingScene> updating =
        scene::UpdatingScene::create(scene::UpdatingScene::SCENE_TITLE, 0, 0);
    EXPECT_TRUE(updating->updateTables(bigAnswer(150)));
    EXPECT_EQ(database::queryInt("SELECT count(*) FROM s_story_contents"), 150);
    EXPECT_EQ(engine::Settings::instance().getString("UDKeyLastUpdateServerTime"), "NEW");
    EXPECT_TRUE(engine::Settings::instance().flush());
}

TEST_F(FullStorageTest, AFullDiskFailsTheRefreshAndTheFlushWithoutLosingAnything) {
    engine::Settings& settings = engine::Settings::instance();
    // Flushed while there is still room, so both the memory and the file hold a known value that
    // the failures must not change.
    settings.setString("UDKeyLastUpdateServerTime", "OLD");
    ASSERT_TRUE(settings.flush());
    const std::string filler = disk + "/filler";
    {
        std::ofstream out(filler, std::ios::binary);
        const std::string block(4096, 'f');
        // Writes until the stream reports an error. The file is then closed, but it keeps its
        // blocks until it is removed further down.
        while (out.write(block.data(), std::streamsize(block.size()))) {
        }
    }
    engine::Ptr<scene::UpdatingScene> updating =
        scene::UpdatingScene::create(scene::UpdatingScene::SCENE_TITLE, 0, 0);
    // Rows and server time change together or not at all: no new texts, story 9 still marked, and
    // the time still "OLD".
    EXPECT_FALSE(updating->updateTables(bigAnswer(50)));
    EXPECT_EQ(database::queryInt("SELECT count(*) FROM s_story_contents"), 0);
    EXPECT_EQ(database::queryInt("SELECT data_downloaded FROM s_story WHERE story_id = 9"), 1);
    EXPECT_EQ(settings.getString("UDKeyLastUpdateServerTime"), "OLD");
    settings.setString("UDKeyUserName", "Taro");
    EXPECT_FALSE(settings.flush());
    {
        // A second Settings object reads the file itself; the shared one would only show its
        // memory. The failed flush must leave the earlier file readable.
        engine::Settings stored;
        ASSERT_TRUE(stored.open(disk + "/settings.json"));
        EXPECT_EQ(stored.getString("UDKeyLastUpdateServerTime"), "OLD");
    }

    // With room again, the same scene takes the same answer, and the name set while the disk was
    // full is still in memory for the flush.
    std::filesystem::remove(filler);
    EXPECT_TRUE(updating->updateTables(bigAnswer(50)));
    EXPECT_EQ(database::queryInt("SELECT count(*) FROM s_story_contents"), 50);
    EXPECT_TRUE(settings.flush());
    EXPECT_EQ(settings.getString("UDKeyUserName"), "Taro");
}

} // namespace
