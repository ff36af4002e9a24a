// The history of catalogue records: what counts as a change, what a removal sends, and the
// ordering rule that lets "changed after lud" miss nothing and repeat nothing.

#include <gtest/gtest.h>

#include "ServerTestSupport.h"
#include "server/CatalogueRecords.h"

namespace {

using namespace servertest;
using server::CatalogueRecord;
using server::LocalTime;
using server::RecordLog;

CatalogueRecord record(int kind, const std::string& key, const std::string& line) {
    CatalogueRecord r;
    r.kind = kind;
    r.key = key;
    r.line = line;
    r.signature = line;
    return r;
}

class RecordLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(store_.open((temp_.path() / "store.db").string(), error)) << error;
    }

    std::optional<server::SyncSummary> sync(const std::vector<CatalogueRecord>& records,
                                            const LocalTime& now) {
        auto tx = store_.begin();
        auto summary = RecordLog(tx.db()).sync(records, now);
        EXPECT_TRUE(tx.commit());
        return summary;
    }

    std::string serverTime(const LocalTime& now) {
        auto tx = store_.begin();
        auto t = RecordLog(tx.db()).issueServerTime(now);
        EXPECT_TRUE(tx.commit());
        return t.value_or("");
    }

    std::vector<std::string> since(const std::optional<std::string>& lud) {
        auto tx = store_.begin();
        auto records = RecordLog(tx.db()).changedSince(lud);
        std::vector<std::string> lines;
        for (const auto& r : records.value_or(std::vector<server::SentRecord>{})) {
            lines.push_back(std::to_string(r.kind) + ":" + r.line);
        }
        return lines;
    }

    TempDir temp_;
    server::Store store_;
};

const LocalTime kTen{2024, 7, 5, 10, 0, 0};

TEST_F(RecordLogTest, AChangeInTheSameSecondAsAnAnswerIsStillSeen) {
    const auto a = record(7, "1", "1|10|x|y|0");
    ASSERT_TRUE(sync({a}, kTen));
    const std::string t1 = serverTime(kTen);
    EXPECT_EQ(t1, "20240705T100000");

    // A restart within the same second (or with the clock set back) changes a record: it
    // is stamped after the time already handed out, so a device holding t1 gets it.
    const auto changed = record(7, "1", "1|20|x|y|0");
    auto s = sync({changed}, LocalTime{2024, 7, 5, 9, 0, 0});
    ASSERT_TRUE(s);
    EXPECT_EQ(s->changed, 1);
    EXPECT_EQ(since(t1), (std::vector<std::string>{"7:1|20|x|y|0"}));

    // The next answer's time covers that change, so it is not sent twice.
    const std::string t2 = serverTime(kTen);
    EXPECT_EQ(t2, "20240705T100001");
    EXPECT_TRUE(since(t2).empty());
}

TEST_F(RecordLogTest, AnUnchangedCatalogueStampsNothing) {
    const std::vector<CatalogueRecord> records = {record(5, "1", "1|a|0"), record(5, "2", "2|b|0")};
    ASSERT_TRUE(sync(records, kTen));
    const std::string t = serverTime(kTen);
    auto s = sync(records, LocalTime{2024, 7, 6, 0, 0, 0});
    ASSERT_TRUE(s);
    EXPECT_EQ(s->added + s->changed + s->removed, 0);
    EXPECT_TRUE(since(t).empty());
}

TEST_F(RecordLogTest, RemovalsGoOnlyToDevicesThatMayHaveTheRecord) {
    ASSERT_TRUE(
        sync({record(5, "1", "1|a|0"), record(5, "2", "2|b|0"), record(13, "2.1", "2|1|t")}, kTen));
    const std::string t = serverTime(kTen);
    auto s = sync({record(5, "1", "1|a|0")}, LocalTime{2024, 7, 5, 11, 0, 0});
    ASSERT_TRUE(s);
    EXPECT_EQ(s->removed, 2);
    // Kind 5 has a delete flag; kind 13 has none, so nothing can be said about it.
    EXPECT_EQ(since(t), (std::vector<std::string>{"5:2|b|1"}));
    EXPECT_EQ(since(std::nullopt), (std::vector<std::string>{"5:1|a|0"}));

    // Back in the catalogue: sent again, as it is now.
    s = sync({record(5, "1", "1|a|0"), record(5, "2", "2|b|0")}, LocalTime{2024, 7, 5, 12, 0, 0});
    ASSERT_TRUE(s);
    EXPECT_EQ(s->changed, 1);
    EXPECT_EQ(since(std::string("20240705T110000")), (std::vector<std::string>{"5:2|b|0"}));
}

TEST(CatalogueRecords, RemovalLines) {
    const std::string story = "1|2|1|1|0|1|0|||0|0|3|200|40|20240701T000000|20241231T235959";
    EXPECT_EQ(server::removalLine(2, story),
              "1|2|1|1|0|1|0|||0|0|3|200|40|99991231T235959|00000101T000000");
    EXPECT_EQ(server::removalLine(12, "2|50|120|100|20240701T000000|99991231T235959|0"),
              "2|50|120|100|20240701T000000|99991231T235959|1");
    for (int kind : {5, 6, 7, 8, 9, 10, 12, 14}) {
        EXPECT_EQ(server::removalLine(kind, "7|x|0"), "7|x|1") << kind;
    }
    for (int kind : {3, 4, 11, 13, 15}) {
        EXPECT_FALSE(server::removalLine(kind, "7|1|x")) << kind;
    }
}

TEST(CatalogueRecords, AStoryChangesWithItsTagsAndFiles) {
    server::Diagnostics d;
    auto c = server::loadCatalogue(testData() / "content-basic", d);
    ASSERT_TRUE(c);
    const auto before = server::buildCatalogueRecords(*c);
    const CatalogueRecord& story = before[0];
    ASSERT_EQ(story.kind, 2);
    EXPECT_EQ(story.attachedKind, 4);
    EXPECT_EQ(story.attachedLines, (std::vector<std::string>{"1|1|1", "1|1|2"}));

    server::Catalogue tagged = *c;
    tagged.stories[0].tags = {2};
    const auto afterTags = server::buildCatalogueRecords(tagged);
    EXPECT_EQ(afterTags[0].line, story.line);
    EXPECT_NE(afterTags[0].signature, story.signature);

    server::Catalogue edited = *c;
    edited.stories[0].files.fingerprint ^= 1;
    const auto afterFiles = server::buildCatalogueRecords(edited);
    EXPECT_EQ(afterFiles[0].line, story.line);
    EXPECT_NE(afterFiles[0].signature, story.signature);

    // A closed story stays in the catalogue with a window no time lies in.
    server::Catalogue closed = *c;
    closed.stories[0].open = false;
    const auto afterClosing = server::buildCatalogueRecords(closed);
    EXPECT_NE(afterClosing[0].line.find("|99991231T235959|00000101T000000"), std::string::npos);
}

TEST(CatalogueRecords, JoinedFieldsCannotBreakTheFraming) {
    EXPECT_EQ(server::joinFields({"a|b", "c\nd", ""}), "a b|c d|");
}

} // namespace
