// The published records held in memory give the same bytes as the store's history read
// afresh: whole and incremental answers after additions, changes, removals and a clock set
// back, and again once another server on the same store started with edited content.

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "ServerTestSupport.h"
#include "server/CatalogueRecords.h"
#include "server/FrameWriter.h"
#include "server/PublishedRecords.h"

namespace {

using namespace servertest;
using server::LocalTime;
using server::RecordLog;

// The records' part of an answer as it was written from the table, read in the request.
std::string fromTable(server::Store& store, const std::optional<std::string>& since) {
    auto tx = store.begin();
    // A failed read counts as no records here, so the comparison then shows an empty text.
    const std::vector<server::SentRecord> records =
        RecordLog(tx.db()).changedSince(since).value_or(std::vector<server::SentRecord>{});
    // The map puts the sections in ascending order of kind, while lines within a section keep the
    // order of the records. Attached lines go to the section of their own kind, together with any
    // records of that kind. The pointers refer into records, which therefore has to stay unchanged
    // until the text is written.
    std::map<int, std::vector<const std::string*>> sections;
    for (const server::SentRecord& r : records) {
        sections[r.kind].push_back(&r.line);
        for (const std::string& line : r.attachedLines) {
            sections[r.attachedKind].push_back(&line);
        }
    }
    server::FrameWriter out;
    for (const auto& [kind, lines] : sections) {
        out.section(kind);
        for (const std::string* line : lines) {
            out.joinedLine(*line);
        }
    }
    return out.text();
}

std::shared_ptr<const server::PublishedRecords> loaded(server::Store& store) {
    // Version and records are read in one transaction, so that the version given to load() belongs
    // to the records it reads.
    auto tx = store.begin();
    auto version = RecordLog(tx.db()).version();
    EXPECT_TRUE(version);
    return server::PublishedRecords::load(tx.db(), version.value_or(""));
}

// Every time the history stamped, a second either side, and the ends.
std::vector<std::optional<std::string>> sinceValues(server::Store& store) {
    // A set, since many records share one stamp and neighbouring seconds overlap; each time is
    // then tried once.
    std::set<std::string> stamps;
    auto tx = store.begin();
    auto history = RecordLog(tx.db()).everything();
    EXPECT_TRUE(history);
    for (const server::LoggedRecord& r : history.value_or(std::vector<server::LoggedRecord>{})) {
        auto t = server::parseTimeStamp(r.changedAt);
        EXPECT_TRUE(t) << r.changedAt;
        if (t) {
            // A stamp of 10:00:00 gives 09:59:59, 10:00:00 and 10:00:01, which shows whether both
            // sides treat a change at exactly the asked time alike.
            for (int step : {-1, 0, 1}) {
                stamps.insert(server::formatTimeStamp(server::addSeconds(*t, step)));
            }
        }
    }
    // No time at all asks for the whole answer; the other two lie before and after any stamp the
    // tests write.
    std::vector<std::optional<std::string>> values{std::nullopt, std::string("00000101T000000"),
                                                   std::string("99991231T235959")};
    values.insert(values.end(), stamps.begin(), stamps.end());
    return values;
}

class PublishedRecordsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(store_.open((temp_.path() / "store.db").string(), error)) << error;
    }

    server::Catalogue catalogue(const std::vector<std::string>& layers) {
        // Each call gets a new folder, content1, content2 and so on, so files of an earlier
        // catalogue cannot mix with the layers of this one.
        const fs::path dir = temp_.path() / ("content" + std::to_string(++contents_));
        EXPECT_TRUE(assembleContent(layers, dir));
        server::Diagnostics d;
        auto c = server::loadCatalogue(dir, d);
        EXPECT_TRUE(c);
        return c.value_or(server::Catalogue{});
    }

    void expectSameAsTable() {
        // Loaded anew on each call, so the records in memory reflect the store as the latest sync
        // left it.
        auto records = loaded(store_);
        ASSERT_TRUE(records);
        for (const auto& since : sinceValues(store_)) {
            EXPECT_EQ(records->answerText(since), fromTable(store_, since))
                << "since " << since.value_or("(none)");
        }
    }

    TempDir temp_;
    server::Store store_;
    int contents_ = 0;
};

// Each step syncs another catalogue into the same store and compares again, so the history grows
// and later comparisons also cover the stamps of earlier steps.
TEST_F(PublishedRecordsTest, AnswersAreTheTablesThroughAHistoryOfEdits) {
    const server::Catalogue basic = catalogue({"content-basic"});
    ASSERT_TRUE(server::syncCatalogue(store_, basic, LocalTime{2024, 7, 5, 10, 0, 0}));
    expectSameAsTable();

    const server::Catalogue edited = catalogue({"content-basic", "content-edits"});
    ASSERT_TRUE(server::syncCatalogue(store_, edited, LocalTime{2024, 7, 5, 12, 0, 0}));
    expectSameAsTable();

    // Every kind removed (those with a delete flag send it, the others nothing), in a
    // restart with the clock set back, after an answer was handed out.
    {
        auto tx = store_.begin();
        // Records 13:00 as a time already given out. The sync below runs at 09:00, so its changes
        // come from a clock four hours behind that.
        ASSERT_TRUE(RecordLog(tx.db()).issueServerTime(LocalTime{2024, 7, 5, 13, 0, 0}));
        ASSERT_TRUE(tx.commit());
    }
    // A copy of basic, so whatever is not cleared here stays as it was and only the removals count
    // as changes.
    server::Catalogue empty = basic;
    empty.stories.clear();
    empty.tags.clear();
    empty.recommendations.clear();
    empty.loginPoints.clear();
    empty.invitationPoints.clear();
    empty.readingPoints.clear();
    empty.news.clear();
    empty.stickers.clear();
    empty.snsPresets.clear();
    ASSERT_TRUE(server::syncCatalogue(store_, empty, LocalTime{2024, 7, 5, 9, 0, 0}));
    expectSameAsTable();

    // And back again.
    ASSERT_TRUE(server::syncCatalogue(store_, basic, LocalTime{2024, 7, 6, 8, 0, 0}));
    expectSameAsTable();
}

TEST_F(PublishedRecordsTest, TheVersionMovesOnOnlyWithAChange) {
    const server::Catalogue basic = catalogue({"content-basic"});
    // The fallback "failed" differs from the empty version of a store that has not been synced, so
    // a failed read cannot pass for one.
    const auto version = [this] {
        auto tx = store_.begin();
        return RecordLog(tx.db()).version().value_or("failed");
    };
    EXPECT_EQ(version(), "");
    ASSERT_TRUE(server::syncCatalogue(store_, basic, LocalTime{2024, 7, 5, 10, 0, 0}));
    const std::string first = version();
    EXPECT_NE(first, "");
    // The same catalogue an hour later: a new time alone must not give a new version.
    ASSERT_TRUE(server::syncCatalogue(store_, basic, LocalTime{2024, 7, 5, 11, 0, 0}));
    EXPECT_EQ(version(), first);
    ASSERT_TRUE(server::syncCatalogue(store_, catalogue({"content-basic", "content-edits"}),
                                      LocalTime{2024, 7, 5, 12, 0, 0}));
    EXPECT_NE(version(), first);
}

// The server-time line ends the answer; the user's part sits between.
std::string recordsPart(const std::string& answer) {
    // Cuts before the first "id|100" line. If there is none, find gives npos and the whole answer
    // is kept.
    return answer.substr(0, answer.find("id|100\n"));
}

// The running server holds its records from the start, while the edits reach the store through a
// second Store object in this process. Its next answers have to match the table as it is then,
// both for a device that updates and for one that starts from nothing.
TEST_F(PublishedRecordsTest, AServerSeesTheEditsOfAnotherStartedOnItsStore) {
    const fs::path file = temp_.path() / "shared.db";
    const fs::path basic = temp_.path() / "basic";
    ASSERT_TRUE(assembleContent({"content-basic"}, basic));
    server::ManualClock clock(LocalTime{2024, 7, 5, 10, 0, 0});
    ScriptedRandom random({111111111111ULL, 222222222222ULL});
    RunningServer running(basic, file, clock, random);
    ASSERT_TRUE(running.ok()) << running.error();

    HttpResult first = httpGet(running.port(), "/server/getData.cgi?id=dev-a&lud=0");
    ASSERT_EQ(first.status, 200);
    // Skips the 8 characters of "id|1000\n" and takes the 15 of the time after it, as in
    // 20240705T100000. The device sends this back as its lud in the next request.
    const std::string lud = first.body.substr(first.body.rfind("id|1000\n") + 8, 15);

    // A second server starts on the same file with edited content.
    clock.set(LocalTime{2024, 7, 5, 11, 0, 0});
    server::Store other;
    std::string error;
    ASSERT_TRUE(other.open(file.string(), error)) << error;
    // Writes straight to the shared file; the test does not tell the running server about it.
    ASSERT_TRUE(server::syncCatalogue(other, catalogue({"content-basic", "content-edits"}),
                                      clock.now()));

    clock.set(LocalTime{2024, 7, 5, 12, 0, 0});
    HttpResult update = httpGet(running.port(), "/server/getData.cgi?id=dev-a&lud=" + lud);
    ASSERT_EQ(update.status, 200);
    const std::string edits = fromTable(other, lud);
    // Without this check two empty texts would be equal and the test would pass with no edit seen.
    EXPECT_FALSE(edits.empty());
    EXPECT_EQ(recordsPart(update.body), edits);

    // A different device asking with lud=0 is compared with the whole table, so the edits have to
    // show in full answers as well.
    HttpResult whole = httpGet(running.port(), "/server/getData.cgi?id=dev-b&lud=0");
    ASSERT_EQ(whole.status, 200);
    EXPECT_EQ(recordsPart(whole.body), fromTable(other, std::nullopt));
}

} // namespace
