/*
 * Exercises downloading against a file server on the loopback, in two layers. The first fixture
 * drives a single slot, where a worker thread fetches one URL into one file and announces its end
 * through a flag. The second runs a whole update: the database says which thumbnails and stickers
 * are missing, they are fetched one after another, the rows are marked, and progress and outcome
 * arrive through callbacks while the engine is stepped. The tests compare files in dataDir, flags
 * in the database and the server's list of requests.
 */
#include "scene/ResourceDownloader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "DatabaseFixture.h"
#include "LoopbackFileServer.h"
#include "MissingLibrary.h"
#include "engine/CurlLibrary.h"
#include "engine/BackgroundWork.h"
#include "general/ResourceDownloadSlot.h"
#include "platform/PlatformInterface1.h"
#include "platform/ServerDomain.h"

namespace {

using otogi::test::LoopbackFileServer;
using otogi::test::stepUntil;

// Reads in binary so that bytes compare unchanged. A file that cannot be opened gives an empty
// string, just as an empty file does, so the tests check absence with exists instead.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ResourceDownloadSlotTest : public otogi::test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // The length is given because the body contains a zero byte: 1 + 3 + 1 + 4 = 9 bytes.
        // Built from the bare literal, the string would stop after the first four.
        server.put("/file.bin", std::string("\x89PNG\0body", 9));
    }
    // Runs the worker on its own thread; the main thread learns of the end only through
    // the done flag (as the poll does), never through join.
    int fetch(const std::string& localName, const std::string& path) {
        slot.path = dataDir + "/" + localName;
        // The base URL ends with a slash, so the leading one of path is dropped. The path must not
        // be empty, or substr throws.
        slot.url = server.baseURL() + path.substr(1);
        // A value other than 0 is put in first, so a success seen at the end can only have been
        // written by the worker.
        slot.result = 2;
        // Cleared before the thread starts; a flag left from an earlier fetch would end the wait
        // below at once.
        slot.done.store(false);
        std::thread worker([this] { general::resourceDownloadThread(slot); });
        // A std::thread destroyed while still joinable ends the program, so it is detached. The
        // worker uses the fixture's slot, which the wait below keeps alive until done is set.
        worker.detach();
        while (!slot.isDone()) {
            std::this_thread::yield();
        }
        // Read only after the flag has been seen, since until then the slot belongs to the worker.
        return slot.result;
    }
    LoopbackFileServer server;
    general::ResourceDownloadSlot slot;
};

TEST_F(ResourceDownloadSlotTest, StoresAWholeFileAndLeavesNoTemporaryFile) {
    EXPECT_EQ(fetch("a.png", "/file.bin"), 0);
    EXPECT_EQ(readFile(dataDir + "/a.png"), std::string("\x89PNG\0body", 9));
    // The body is first written under the target name plus .download, and that name must be gone
    // after success as well as after failure.
    EXPECT_FALSE(std::filesystem::exists(dataDir + "/a.png.download"));
}

TEST_F(ResourceDownloadSlotTest, ErrorStatusIsAFailureAndKeepsNoBody) {
    EXPECT_NE(fetch("a.png", "/missing.png"), 0);
    EXPECT_FALSE(std::filesystem::exists(dataDir + "/a.png"));
    EXPECT_FALSE(std::filesystem::exists(dataDir + "/a.png.download"));
}

TEST_F(ResourceDownloadSlotTest, FailedDownloadLeavesTheOlderFileAlone) {
    std::ofstream(dataDir + "/a.png") << "old";
    EXPECT_NE(fetch("a.png", "/missing.png"), 0);
    // The error answer must not reach the target name, so the earlier contents are still there
    // byte for byte.
    EXPECT_EQ(readFile(dataDir + "/a.png"), "old");
}

// Without libcurl a file fails as an unreachable one does: nothing is sent, no partial file
// is left and the older file stays.
TEST_F(ResourceDownloadSlotTest, WithoutLibcurlAFileFailsAndTheOlderOneStays) {
    std::ofstream(dataDir + "/a.png") << "old";
    otogi::test::MissingLibrary missing(engine::curlLibrary());
    EXPECT_EQ(fetch("a.png", "/file.bin"), CURLE_FAILED_INIT);
    // Both stay 0, so this failure looks like neither an HTTP answer nor a failed write.
    EXPECT_EQ(slot.httpStatus, 0);
    EXPECT_EQ(slot.writeError, 0);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(readFile(dataDir + "/a.png"), "old");
    EXPECT_FALSE(std::filesystem::exists(dataDir + "/a.png.download"));
}

TEST_F(ResourceDownloadSlotTest, UnwritableTargetFailsWithoutATransfer) {
    // A directory under the target name keeps a file from being put there. The worker has to
    // notice before it asks the server, which therefore sees no request.
    std::filesystem::create_directories(dataDir + "/a.png");
    EXPECT_NE(fetch("a.png", "/file.bin"), 0);
    EXPECT_TRUE(server.requests().empty());
    // Removed so that the next fetch fails for its own reason, the missing parent directory.
    std::filesystem::remove_all(dataDir + "/a.png");
    EXPECT_NE(fetch("no/such/dir/a.png", "/file.bin"), 0);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ResourceDownloadSlotTest, OnlyOneWorkerAtATimeAndTheTokenIsHeld) {
    slot.path = dataDir + "/a.png";
    slot.url = server.baseURL() + "file.bin";
    ASSERT_TRUE(general::startResourceDownload(slot));
    EXPECT_FALSE(general::startResourceDownload(slot)); // refused while busy
    // Returns false until the worker is done; the call that returns true also frees the slot, so
    // busy is false afterwards.
    while (!general::takeFinishedDownload(slot)) {
        std::this_thread::yield();
    }
    EXPECT_EQ(slot.result, 0);
    EXPECT_FALSE(slot.busy);
    // The worker gives up its unit of background work just after done.
    for (int i = 0; i < 2000 && engine::BackgroundWork::count() != 0; ++i) {
        // At most 2000 waits of 1 ms, so a unit that is never given up fails the check below
        // instead of hanging the test.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(engine::BackgroundWork::count(), 0);
}

class ResourceDownloaderTest : public otogi::test::DatabaseFixture {
protected:
    void SetUp() override {
        DatabaseFixture::SetUp();
        // Device class 5 selects the 720_1280 folder and seal_pict_android.png, which the paths
        // served below have to match.
        PlatformInterface1::setDevice(5);
        setServerBaseURL(server.baseURL());
        run("INSERT INTO s_story (pack_id, story_id, thumbnail_downloaded) VALUES (1, 1, 0)");
        run("INSERT INTO s_story (pack_id, story_id, thumbnail_downloaded) VALUES (1, 2, 0)");
        // Story 3 is already marked and must not be requested. Two thumbnails and one sticker
        // remain, which is why progress moves in thirds.
        run("INSERT INTO s_story (pack_id, story_id, thumbnail_downloaded) VALUES (1, 3, 1)");
        run("INSERT INTO s_seal (seal_id, image_downloaded) VALUES (7, 0)");
        server.put("/data/tale/1/1/720_1280/thumb.png", "t11");
        server.put("/data/tale/1/2/720_1280/thumb.png", "t12");
        server.put("/data/seal/7/seal_pict_android.png", "s7");
    }
    void TearDown() override {
        // A test that stopped early can leave a run going whose callbacks capture this fixture, so
        // it is cancelled while the fixture, its scene and the server still exist.
        scene::ResourceDownloader::cancel();
        DatabaseFixture::TearDown();
    }
    // Runs one download to its end; false when it did not end in time.
    bool runDownload() {
        // Reset because some tests run several downloads. succeeded is written only by the end
        // callback, so it means something only after this function has returned true.
        finished = false;
        progress.clear();
        bool started = scene::ResourceDownloader::start(
            scene.get(), [this](float f) { progress.push_back(f); },
            [this](bool ok) {
                finished = true;
                succeeded = ok;
            });
        // When start refuses, nothing is waited for. Otherwise the engine is stepped until the end
        // callback has run.
        return started && stepUntil([this] { return finished; });
    }
    static int flag(const std::string& sql) { return database::queryInt(sql); }

    LoopbackFileServer server;
    std::vector<float> progress;
    bool finished = false;
    bool succeeded = false;
};

TEST_F(ResourceDownloaderTest, FetchesThumbnailsThenStickersAndMarksEachRow) {
    otogi::test::LogCapture log;
    ASSERT_TRUE(runDownload());
    EXPECT_TRUE(succeeded);
    EXPECT_EQ(server.requests(), (std::vector<std::string>{"/data/tale/1/1/720_1280/thumb.png",
                                                           "/data/tale/1/2/720_1280/thumb.png",
                                                           "/data/seal/7/seal_pict_android.png"}));
    EXPECT_EQ(readFile(dataDir + "/story_1_1_thumb.png"), "t11");
    EXPECT_EQ(readFile(dataDir + "/story_1_2_thumb.png"), "t12");
    EXPECT_EQ(readFile(dataDir + "/seal_7.png"), "s7");
    // Each value is files finished divided by files in total, here 1/3, 2/3 and 3/3. The same
    // float division is written out, so exact comparison works.
    EXPECT_EQ(progress, (std::vector<float>{1.0f / 3, 2.0f / 3, 1.0f}));
    EXPECT_EQ(flag("SELECT COUNT(*) FROM s_story WHERE thumbnail_downloaded = 0"), 0);
    EXPECT_EQ(flag("SELECT image_downloaded FROM s_seal WHERE seal_id = 7"), 1);
    EXPECT_TRUE(log.has("packID:1 storyID:1"));
    EXPECT_TRUE(log.has("sealID:7 "));
    EXPECT_TRUE(log.has("sql:UPDATE s_seal SET image_downloaded = 1 WHERE seal_id =7  (result:1)"));
    EXPECT_TRUE(log.has("sql:UPDATE s_story SET thumbnail_downloaded = 1 WHERE pack_id =1 AND "
                        "story_id = 2  (result:1)"));
}

TEST_F(ResourceDownloaderTest, NothingToFetchReportsAtOnce) {
    run("UPDATE s_story SET thumbnail_downloaded = 1");
    run("UPDATE s_seal SET image_downloaded = 1");
    bool done = false;
    EXPECT_TRUE(scene::ResourceDownloader::start(
        scene.get(), [this](float f) { progress.push_back(f); }, [&](bool ok) { done = ok; }));
    // No frame is stepped in between, so the end callback must have run inside start.
    EXPECT_TRUE(done);
    // An empty list reports 1.0 once, with no division by a total of zero.
    EXPECT_EQ(progress, std::vector<float>{1.0f});
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ResourceDownloaderTest, AServerErrorFailsUnmarkedAndTheRetryResumesThere) {
    for (int status : {500, 503}) {
        SCOPED_TRACE(status);
        // The previous pass ended with everything fetched and marked, so each pass sets the rows
        // back. Story 3 keeps its mark.
        run("UPDATE s_story SET thumbnail_downloaded = 0 WHERE story_id IN (1, 2)");
        run("UPDATE s_seal SET image_downloaded = 0");
        // The retry of the previous pass stored this file, which would spoil the check that a
        // failed run leaves none.
        std::filesystem::remove(dataDir + "/story_1_2_thumb.png");
        server.putStatus("/data/tale/1/2/720_1280/thumb.png", status);
        server.clearRequests();
        ASSERT_TRUE(runDownload());
        EXPECT_FALSE(succeeded);
        EXPECT_EQ(flag("SELECT thumbnail_downloaded FROM s_story WHERE story_id = 1"), 1);
        // The run stops at the failing file: story 1 before it stays marked, while story 2 and the
        // sticker after it stay unmarked.
        EXPECT_EQ(flag("SELECT thumbnail_downloaded FROM s_story WHERE story_id = 2"), 0);
        EXPECT_EQ(flag("SELECT image_downloaded FROM s_seal WHERE seal_id = 7"), 0);
        EXPECT_FALSE(std::filesystem::exists(dataDir + "/story_1_2_thumb.png"));
        EXPECT_FALSE(scene::ResourceDownloader::isRunning());

        server.remove("/data/tale/1/2/720_1280/thumb.png");
        server.put("/data/tale/1/2/720_1280/thumb.png", "t12");
        server.clearRequests();
        ASSERT_TRUE(runDownload());
        EXPECT_TRUE(succeeded);
        // Story 1 is not asked for again. Two files are left, so progress is now counted in
        // halves, 0.5 and 1.0.
        EXPECT_EQ(server.requests(),
                  (std::vector<std::string>{"/data/tale/1/2/720_1280/thumb.png",
                                            "/data/seal/7/seal_pict_android.png"}));
        EXPECT_EQ(progress, (std::vector<float>{0.5f, 1.0f}));
    }
}

TEST_F(ResourceDownloaderTest, APictureTheServerRefusesIsSkippedAndAskedForAtTheNextUpdate) {
    // A story taken out of the catalogue has no thumbnail any more: the device must not be
    // held at the update screen by it.
    for (int status : {404, 403, 410}) {
        SCOPED_TRACE(status);
        run("UPDATE s_story SET thumbnail_downloaded = 0 WHERE story_id IN (1, 2)");
        run("UPDATE s_seal SET image_downloaded = 0");
        std::filesystem::remove(dataDir + "/story_1_2_thumb.png");
        server.remove("/data/tale/1/2/720_1280/thumb.png");
        server.putStatus("/data/tale/1/2/720_1280/thumb.png", status);
        server.clearRequests();
        // Made anew in each pass, so a line logged for an earlier status cannot satisfy the check.
        otogi::test::LogCapture log;
        ASSERT_TRUE(runDownload());
        // Unlike a 500 or 503, a refusal does not end the run: the sticker is still fetched and
        // progress reaches 1.0. Only the refused row stays at 0, which puts it on the next list.
        EXPECT_TRUE(succeeded);
        EXPECT_EQ(server.requests(),
                  (std::vector<std::string>{"/data/tale/1/1/720_1280/thumb.png",
                                            "/data/tale/1/2/720_1280/thumb.png",
                                            "/data/seal/7/seal_pict_android.png"}));
        EXPECT_EQ(progress, (std::vector<float>{1.0f / 3, 2.0f / 3, 1.0f}));
        EXPECT_EQ(flag("SELECT thumbnail_downloaded FROM s_story WHERE story_id = 2"), 0);
        EXPECT_EQ(flag("SELECT image_downloaded FROM s_seal WHERE seal_id = 7"), 1);
        EXPECT_FALSE(std::filesystem::exists(dataDir + "/story_1_2_thumb.png"));
        EXPECT_TRUE(log.has("ResourceDownloader: " + server.baseURL() +
                            "/data/tale/1/2/720_1280/thumb.png refused (HTTP " +
                            std::to_string(status) + "); left for the next update"));
        // The next update asks for it again.
        EXPECT_EQ(scene::ResourceDownloader::storyThumbnailDownloadList(),
                  (std::vector<std::pair<int, int>>{{1, 2}}));
    }
}

TEST_F(ResourceDownloaderTest, NoConnectionFailsTheRun) {
    setServerBaseURL("http://127.0.0.1:1/");
    // start still accepts the run; the missing connection shows only in the outcome passed to the
    // end callback.
    ASSERT_TRUE(runDownload());
    EXPECT_FALSE(succeeded);
    EXPECT_EQ(flag("SELECT COUNT(*) FROM s_story WHERE thumbnail_downloaded = 0"), 2);
}

TEST_F(ResourceDownloaderTest, AFullStorageIsToldApartFromAFailingServer) {
    // /dev/full takes no byte, as a full disk does: retrying would fail the same way.
    std::filesystem::create_symlink("/dev/full", dataDir + "/story_1_2_thumb.png.download");
    // The link stands at the temporary name for story 2, so the worker's writes go to the device
    // and fail there, while story 1 is stored as usual.
    ASSERT_TRUE(runDownload());
    EXPECT_FALSE(succeeded);
    EXPECT_TRUE(scene::ResourceDownloader::lastRunFailedForStorage());
    EXPECT_EQ(flag("SELECT thumbnail_downloaded FROM s_story WHERE story_id = 2"), 0);
    EXPECT_FALSE(std::filesystem::exists(dataDir + "/story_1_2_thumb.png"));

    // A server error is a failure too, but not one of the storage.
    std::filesystem::remove(dataDir + "/story_1_2_thumb.png.download");
    server.setFault("/data/tale/1/2/720_1280/thumb.png",
                    otogi::test::LoopbackFileServer::Fault::Status500);
    // Story 1 was marked by the first run, so this one begins with story 2 and meets the server
    // error at once.
    ASSERT_TRUE(runDownload());
    EXPECT_FALSE(succeeded);
    // The answer describes the latest run only; the storage failure of the run before must not
    // linger.
    EXPECT_FALSE(scene::ResourceDownloader::lastRunFailedForStorage());
}

TEST_F(ResourceDownloaderTest, DeviceClassesPickTheirFolderAndStickerFile) {
    struct Case {
        int device;
        const char* thumb;
        const char* seal;
    } cases[] = {{0, "/320_480/thumb.png", "/seal_pict.png"},
                 {1, "/640_1136/thumb.png", "/seal_pict_r.png"},
                 {2, "/640_1136/thumb.png", "/seal_pict_r.png"},
                 {3, "/768_1024/thumb.png", "/seal_pict_pad.png"},
                 {4, "/1536_2048/thumb.png", "/seal_pict_pad_r.png"},
                 {5, "/720_1280/thumb.png", "/seal_pict_android.png"},
                 {9, "//thumb.png", "/"}};
    for (const Case& c : cases) {
        // Only URLs are built here, nothing is fetched. Class 5 gives
        // /data/tale/1/2/720_1280/thumb.png after the base, while the unknown class 9 gives an
        // empty folder and an empty sticker name, so its paths end in //thumb.png and /.
        PlatformInterface1::setDevice(c.device);
        EXPECT_EQ(scene::ResourceDownloader::storyThumbnailURL(1, 2),
                  server.baseURL() + "/data/tale/1/2" + c.thumb)
            << c.device;
        EXPECT_EQ(scene::ResourceDownloader::sealImageURL(3),
                  server.baseURL() + "/data/seal/3" + c.seal)
            << c.device;
    }
}

} // namespace
