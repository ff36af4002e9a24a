/*
 * Drives the story download layer against a loopback HTTP server and checks which files it asks
 * for, in what order, what reaches the disk and what the delegate hears. The fixture is itself the
 * delegate: SetUp serves the list and the 26 story files, runDownload starts the layer and steps
 * the engine until a callback raises a counter, and fileRequests reads back what the server saw.
 * The later tests inject faults of the server and the storage and check that a failed download
 * leaves no story file behind. The counters are reset by each runDownload, while the server's
 * request log lasts until a test clears it.
 */
#include "layer/download/StoryDataDownloadingLayer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#include "AppFixture.h"
#include "LogCapture.h"
#include "LoopbackFileServer.h"
#include "general/ResourceDownloadSlot.h"
#include "platform/PlatformInterface1.h"
#include "platform/ServerDomain.h"

namespace {

using otogi::test::LoopbackFileServer;
using otogi::test::stepUntil;

// The story of the worked example: two pages, objects 3 and 0, one BGM, two effects,
// voices 1 and 2.
constexpr const char* kListAnswer = "id|1\n2\nid|2\n1|3\n2|0\nid|3\n1|2\nid|4\n1|1\n2|2\n";

// The order is part of what is tested: the first download test compares the request log with this
// list entry by entry. The worked example gives 6 files for each of 2 pages (picture, Scr, Obj and
// three Txt), 3 objects, 1 BGM, 2 files for each of 2 effects and 2 for each of 3 voices: 12 + 3 +
// 1 + 4 + 6 = 26. Tests also pick files by index, so moving an entry changes which request they
// break.
const std::vector<std::string> kOrder = {
    "Story_01_001_01_Page.jpg",        "Story_01_001_02_Page.jpg",
    "Story_01_001_01_01_Obj.png",      "Story_01_001_01_02_Obj.png",
    "Story_01_001_01_03_Obj.png",      "Story_01_001_01_BGM.mp3",
    "Story_01_001_01_SE_01.mp3",       "Story_01_001_02_SE_01.mp3",
    "Story_01_001_01_SE_02.mp3",       "Story_01_001_02_SE_02.mp3",
    "Story_01_001_01_01_Voice_01.mp3", "Story_01_001_02_01_Voice_01.mp3",
    "Story_01_001_02_02_Voice_01.mp3", "Story_01_001_01_01_Voice_02.mp3",
    "Story_01_001_02_01_Voice_02.mp3", "Story_01_001_02_02_Voice_02.mp3",
    "Story_01_001_01_Scr.dat",         "Story_01_001_02_Scr.dat",
    "Story_01_001_01_Obj.dat",         "Story_01_001_02_Obj.dat",
    "Story_01_001_01_Txt_00.dat",      "Story_01_001_02_Txt_00.dat",
    "Story_01_001_01_Txt_01.dat",      "Story_01_001_02_Txt_01.dat",
    "Story_01_001_01_Txt_02.dat",      "Story_01_001_02_Txt_02.dat",
};

// The folder follows from the last three letters of the name, so the name must have at least
// three. An mp3 goes to Sound and a dat to Script; jpg and png both fall through to 720_1280.
// Story_01_001_01_BGM.mp3 becomes /data/tale/1/1/Sound/Story_01_001_01_BGM.mp3. Pack 1 and story 1
// are fixed in the path, matching the start(1, 1, false) calls.
std::string remotePath(const std::string& name) {
    const std::string ext = name.substr(name.size() - 3);
    std::string folder = ext == "mp3" ? "Sound" : ext == "dat" ? "Script" : "720_1280";
    return "/data/tale/1/1/" + folder + "/" + name;
}

// A file that cannot be opened yields an empty string, so comparing with a non-empty body also
// proves that the file exists. Binary mode keeps the bytes as they were written.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class StoryDataDownloadingLayerTest : public otogi::test::AppFixture,
                                      public layer::StoryDataDownloadingLayerDelegate {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        PlatformInterface1::setDevice(5);
        setServerBaseURL(server.baseURL());
        // The key lists the parameters as pid, sam, tid, while the address expected in the log has
        // pid, tid, sam. Both must stay as they are for the request to be answered and the log
        // check to pass.
        server.put("/server/getTaleDataList.cgi?pid=1&sam=0&tid=1", kListAnswer);
        for (const std::string& name : kOrder) {
            // Each body carries its own file name, so a file saved under another file's name fails
            // the content check.
            server.put(remotePath(name), "body of " + name);
        }
        downloading = layer::StoryDataDownloadingLayer::create();
        ASSERT_TRUE(downloading);
        downloading->setDelegate(this);
        scene->addChild(downloading);
    }
    void TearDown() override {
        // The layer holds this fixture as its delegate, so it is finished and released before the
        // base fixture is taken down.
        downloading->finish();
        downloading.reset();
        AppFixture::TearDown();
    }

    void storyDataDownloadingCallbackSucceeded(int packId, int storyId, bool sample) override {
        ++succeeded;
        reported = {packId, storyId, sample ? 1 : 0};
    }
    void storyDataDownloadingCallbackFailed() override { ++failed; }

    // Starts a download and steps until the delegate hears of it, recording each new
    // progress value on the way.
    bool runDownload() {
        // Cleared before start, so that a callback arriving during start would still count for
        // this run.
        succeeded = failed = 0;
        progress.clear();
        downloading->start(1, 1, false);
        // Either outcome ends the wait; the caller then tells them apart by the two counters.
        return stepUntil([this] { return succeeded + failed > 0; },
                         [this] {
                             float p = downloading->progressBar()->getPercentage();
                             // Many steps pass without a change, so only a value that differs from
                             // the last one is kept. This leaves one entry per progress step
                             // instead of one per frame.
                             if (progress.empty() || progress.back() != p) {
                                 progress.push_back(p);
                             }
                         });
    }
    std::vector<std::string> fileRequests() const {
        std::vector<std::string> files;
        for (const std::string& r : server.requests()) {
            // rfind with position 0 can match only at the beginning, which makes it a prefix test.
            // The list request starts with /server/ and is thereby left out of the count.
            if (r.rfind("/data/", 0) == 0) {
                files.push_back(r);
            }
        }
        return files;
    }

    LoopbackFileServer server;
    engine::Ptr<layer::StoryDataDownloadingLayer> downloading;
    int succeeded = 0;
    int failed = 0;
    std::vector<int> reported;
    std::vector<float> progress;
};

TEST_F(StoryDataDownloadingLayerTest, FetchesEveryFileInTheFixedOrderWithProgress) {
    otogi::test::LogCapture log;
    ASSERT_TRUE(runDownload());
    EXPECT_EQ(succeeded, 1);
    EXPECT_EQ(failed, 0);
    // The callback's arguments as pack, story and sample flag, the flag stored as 0 for false.
    EXPECT_EQ(reported, (std::vector<int>{1, 1, 0}));
    EXPECT_EQ(downloading->totalDataNumber(), 26);

    std::vector<std::string> expected;
    for (const std::string& name : kOrder) {
        expected.push_back(remotePath(name));
        // The name is checked without a .download ending: after success each file stands under its
        // final name.
        EXPECT_EQ(readFile(dataDir + "/" + name), "body of " + name) << name;
    }
    EXPECT_EQ(fileRequests(), expected);

    // 0 at the start, then one step per file.
    ASSERT_EQ(progress.size(), 27u);
    // Entry k is the bar after k finished files: 0 at first, 50 after 13 of 26 and 100 after the
    // last. A skipped or repeated step would change the number of entries as well as the values.
    for (size_t k = 0; k < progress.size(); ++k) {
        EXPECT_FLOAT_EQ(progress[k], k * 100.0f / 26) << k;
    }
    EXPECT_TRUE(log.has(server.baseURL() + "/server/getTaleDataList.cgi?pid=1&tid=1&sam=0"));
    EXPECT_TRUE(log.has("http request completed"));
    EXPECT_TRUE(log.has("status code :200"));
    EXPECT_TRUE(log.has("tag         :"));
    EXPECT_TRUE(log.has("Story_01_001_01_Page.jpg(1/26)"));
    EXPECT_TRUE(log.has("Story_01_001_02_Txt_02.dat(26/26)"));
    EXPECT_TRUE(log.has("id|4"));
}

TEST_F(StoryDataDownloadingLayerTest, AFailedFileStopsTheDownloadAndARetryStartsOver) {
    // Without an entry the server answers this path with an error. Index 9 is the second file of
    // effect 02, so nine files succeed and the tenth request fails, which gives the 10 requests
    // expected below.
    server.remove(remotePath(kOrder[9])); // file 10 of 26
    otogi::test::LogCapture log;
    ASSERT_TRUE(runDownload());
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(succeeded, 0);
    EXPECT_EQ(fileRequests().size(), 10u);
    EXPECT_FALSE(std::filesystem::exists(dataDir + "/" + kOrder[9]));
    // Nothing more is fetched after the failure.
    engine::Director::instance().step(30);
    EXPECT_EQ(fileRequests().size(), 10u);
    EXPECT_EQ(failed, 1);

    // The failed run is closed before the layer is started again, the same sequence as in the
    // other retry tests.
    downloading->finish();
    server.put(remotePath(kOrder[9]), "body");
    // Drops the ten requests of the first run, so that the 26 counted below belong to the retry
    // alone. They include the nine files that had already arrived once: a retry does not resume.
    server.clearRequests();
    ASSERT_TRUE(runDownload());
    EXPECT_EQ(succeeded, 1);
    EXPECT_EQ(fileRequests().size(), 26u);
    EXPECT_EQ(fileRequests().front(), remotePath(kOrder[0]));
    // The capture spans both runs, so the line for the first file appears twice, once per start.
    EXPECT_EQ(log.startingWith("Story_01_001_01_Page.jpg(1/26)").size(), 2u);
}

// Without the list there are no counts to derive file names from, so the failure is reported
// before any file is requested.
TEST_F(StoryDataDownloadingLayerTest, AFailedListRequestIsReported) {
    server.remove("/server/getTaleDataList.cgi?pid=1&sam=0&tid=1");
    otogi::test::LogCapture log;
    ASSERT_TRUE(runDownload());
    EXPECT_EQ(failed, 1);
    EXPECT_TRUE(fileRequests().empty());
    EXPECT_TRUE(log.has("status code :404"));
}

TEST_F(StoryDataDownloadingLayerTest, ParsesTheListLeniently) {
    // A kind-2 line with three fields adds no page; a later kind-1 line wins; lines before
    // the first header and of unknown kinds are ignored.
    downloading->writeStoryDataInformation("7\nid|1\n3\nid|2\n1|2\n2|4|9\n3|1\nid|9\n5|5\n"
                                           "id|1\n2\nid|3\n2|1\nid|4\n1|1\n");
    // The first kind-1 block says 3 and the later one says 2, so 2 stands.
    EXPECT_EQ(downloading->pageCount(), 2);
    // Entries are appended in line order and the leading number is no index: 1|2 gives 2, the
    // three-field line is dropped, and 3|1 becomes the second entry.
    EXPECT_EQ(downloading->objectList(), (std::vector<int>{2, 1}));
    EXPECT_EQ(downloading->bgmCount(), 2);
    EXPECT_EQ(downloading->seCount(), 1);
    EXPECT_EQ(downloading->voiceList(), (std::vector<int>{1}));
    // Two pages give 6 × 2 = 12, the objects 2 + 1 = 3, the BGM 2, the one effect 2 files and the
    // one voice 2 files, 21 in all.
    EXPECT_EQ(downloading->calculateTotalDataNumber(), 12 + 3 + 2 + 2 + 2);
}

TEST_F(StoryDataDownloadingLayerTest, AStoryWithoutFilesSucceedsAtOnce) {
    server.put("/server/getTaleDataList.cgi?pid=1&sam=0&tid=1", "id|1\n0\n");
    ASSERT_TRUE(runDownload());
    EXPECT_EQ(succeeded, 1);
    // With a total of 0 no file ever advances the bar, yet it must still end full.
    EXPECT_FLOAT_EQ(downloading->progressBar()->getPercentage(), 100);
    EXPECT_TRUE(fileRequests().empty());
}

TEST_F(StoryDataDownloadingLayerTest, SameJapaneseLayoutIsNotRebuilt) {
    // Looked up again on each call, because a rebuild puts another sprite under the same tag.
    auto loading = [this] {
        return downloading->getChildByTag(layer::StoryDataDownloadingLayer::kTagLoading);
    };
    downloading->setUIByLanguage(1, true);
    loading()->setScale(2); // a mark that a rebuilt sprite would not carry
    downloading->setUIByLanguage(1, true);
    EXPECT_EQ(loading()->getScaleX(), 2);
    downloading->setUIByLanguage(1, false);
    EXPECT_EQ(loading()->getScaleX(), 1);
}

TEST_F(StoryDataDownloadingLayerTest, VeilFadesInToTwoHundredFourAndOut) {
    // A list of zero pages keeps file transfers out of this test, which is about the fade alone.
    server.put("/server/getTaleDataList.cgi?pid=1&sam=0&tid=1", "id|1\n0\n");
    downloading->start(1, 1, false);
    engine::Director::instance().step(12);
    EXPECT_EQ(downloading->getOpacity(), 204);
    EXPECT_TRUE(downloading->isVisible());
    // The layer stays on screen until finish is called; only then does the fade-out begin that
    // hides it.
    downloading->finish();
    engine::Director::instance().step(12);
    EXPECT_FALSE(downloading->isVisible());
}

} // namespace

// ---- faults of the server and of the device --------------------------------------------------

namespace {

constexpr const char* kListPath = "/server/getTaleDataList.cgi?pid=1&sam=0&tid=1";

// Nothing of the story may stay behind a failed download: neither a file that could pass
// for whole nor a partial one.
std::vector<std::string> storyFilesLeft(const std::string& dir) {
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        // The prefix also matches the temporary names ending in .download, so a partial file is
        // found as well as a whole one. Other files in the directory do not count.
        if (name.rfind("Story_", 0) == 0) {
            left.push_back(name);
        }
    }
    return left;
}

} // namespace

TEST_F(StoryDataDownloadingLayerTest, AListCutShortIsAFailedRequest) {
    // The list declares its whole length but the connection drops half-way: read as
    // complete it would be a story without its voices, texts and objects.
    server.setFault(kListPath, LoopbackFileServer::Fault::CutShort);
    ASSERT_TRUE(runDownload());
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(succeeded, 0);
    EXPECT_TRUE(fileRequests().empty());
}

TEST_F(StoryDataDownloadingLayerTest, AListWithImpossibleCountsFetchesNothing) {
    // One bad count is enough to refuse the list: too many pages, too many objects on a page, 100
    // effects where 99 is the limit, and a negative page count. In the second and third answers
    // the page count itself is good, yet no page is fetched either.
    for (const char* answer : {"id|1\n2147483647\n", "id|1\n2\nid|2\n1|2147483647\n",
                               "id|1\n1\nid|3\n1|100\n", "id|1\n-4\n"}) {
        SCOPED_TRACE(answer);
        server.put(kListPath, answer);
        // The request log is not reset by runDownload, so each answer starts from an empty one.
        server.clearRequests();
        ASSERT_TRUE(runDownload());
        EXPECT_EQ(failed, 1);
        EXPECT_TRUE(fileRequests().empty());
        downloading->finish();
    }
}

TEST_F(StoryDataDownloadingLayerTest, AnEmptyLineInTheListIsNoPageCountOfZero) {
    // The same counts as the worked example with an empty line after the first header and another
    // among the voices. Taken as records they could change the page count or add a voice; the
    // total of 26 shows that they do neither.
    server.put(kListPath, "id|1\n\n2\nid|2\n1|3\n2|0\nid|3\n1|2\nid|4\n1|1\n\n2|2\n");
    ASSERT_TRUE(runDownload());
    EXPECT_EQ(succeeded, 1);
    EXPECT_EQ(downloading->totalDataNumber(), 26);
    EXPECT_EQ(fileRequests().size(), 26u);
}

TEST_F(StoryDataDownloadingLayerTest, AServerFaultMidDownloadLeavesNoFileAndARetryCompletes) {
    struct Case {
        const char* name;
        LoopbackFileServer::Fault fault;
    };
    for (const Case& c : {Case{"500", LoopbackFileServer::Fault::Status500},
                          Case{"closed early", LoopbackFileServer::Fault::CutShort}}) {
        SCOPED_TRACE(c.name);
        server.setFault(remotePath(kOrder[9]), c.fault); // file 10 of 26
        ASSERT_TRUE(runDownload());
        EXPECT_EQ(failed, 1);
        EXPECT_EQ(succeeded, 0);
        // A fault of the server must not be reported as a storage problem, although the delegate
        // gets the same callback for both.
        EXPECT_FALSE(downloading->failedForStorage());
        // The nine files that arrived whole before the fault must go too, not just the tenth.
        EXPECT_EQ(storyFilesLeft(dataDir), std::vector<std::string>{});
        downloading->finish();

        server.clearFaults();
        ASSERT_TRUE(runDownload());
        EXPECT_EQ(succeeded, 1);
        for (const std::string& name : kOrder) {
            EXPECT_EQ(readFile(dataDir + "/" + name), "body of " + name) << name;
        }
        downloading->finish();
        // The retry leaves 26 whole files. They are removed so that the next case begins with an
        // empty story directory and its leftover check speaks of its own run.
        for (const std::string& name : kOrder) {
            std::filesystem::remove(dataDir + "/" + name);
        }
    }
}

TEST_F(StoryDataDownloadingLayerTest, AServerThatStopsAnsweringIsGivenUp) {
    // The limit is shortened so that the slow fifth file exceeds it quickly. It is not part of the
    // fixture and would carry over into later tests, hence the second call after the run.
    general::setDownloadStallSeconds(1);
    server.setFault(remotePath(kOrder[4]), LoopbackFileServer::Fault::Slow, 4);
    ASSERT_TRUE(runDownload());
    general::setDownloadStallSeconds(60);
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(storyFilesLeft(dataDir), std::vector<std::string>{});
}

TEST_F(StoryDataDownloadingLayerTest, AServerStoppedMidDownloadLeavesNoFile) {
    succeeded = failed = 0;
    downloading->start(1, 1, false);
    bool stopped = false;
    // Steps by hand instead of using runDownload, because the server has to be stopped from within
    // the stepping.
    ASSERT_TRUE(stepUntil([this] { return succeeded + failed > 0; },
                          [&] {
                              // At least 12 rather than exactly 12, since more than one request
                              // may arrive between two steps. The flag makes the stop happen once.
                              if (!stopped && fileRequests().size() >= 12) {
                                  server.stop();
                                  stopped = true;
                              }
                          }));
    // Guards the test itself: without it, a download that failed before the twelfth request would
    // pass unnoticed.
    EXPECT_TRUE(stopped);
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(storyFilesLeft(dataDir), std::vector<std::string>{});
}

TEST_F(StoryDataDownloadingLayerTest, AFullOrUnwritableStorageIsToldApartAndCleanedUp) {
    // /dev/full takes no byte (ENOSPC), as a full disk does; a directory where the file
    // must go cannot be written at all, not even by root.
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> block;
    };
    const std::vector<Case> cases = {
        {"full", [](const std::string& p) { std::filesystem::create_symlink("/dev/full", p); }},
        {"unwritable", [](const std::string& p) { std::filesystem::create_directory(p); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The obstacle sits at the temporary name of the thirteenth file, where the layer writes
        // before the file gets its final name. Twelve files have been stored by then and must be
        // cleaned up.
        const std::string blocked = dataDir + "/" + kOrder[12] + ".download";
        c.block(blocked);
        ASSERT_TRUE(runDownload());
        EXPECT_EQ(failed, 1);
        EXPECT_TRUE(downloading->failedForStorage());
        // Removes the symbolic link itself, not /dev/full, or the empty directory. It has to go
        // before the leftover check, because its own name begins with Story_ and would be counted.
        std::filesystem::remove(blocked);
        EXPECT_EQ(storyFilesLeft(dataDir), std::vector<std::string>{});
        downloading->finish();
    }
}
