// A device asking for its catalogue again when nothing is to be written (the same second,
// its day's login checked, its announcements made) is answered from one read beside the
// writers: another transaction holding the store (SQLite's write lock, PostgreSQL's row
// locks) does not hold it up, and the answer is the one the writing transaction gives.
// When something is to be written, the transaction runs. On both engines.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "PostgresCluster.h"
#include "ServerTestSupport.h"
#include "server/Sql.h"

namespace {

using namespace servertest;

std::vector<std::string> lines(const std::string& body) {
    std::vector<std::string> out;
    std::istringstream in(body);
    for (std::string line; std::getline(in, line);) {
        out.push_back(line);
    }
    return out;
}

// The answer without its last line, the server time.
std::string withoutServerTime(const std::string& body) {
    std::vector<std::string> l = lines(body);
    std::string out;
    for (size_t i = 0; i + 1 < l.size(); ++i) {
        out += l[i] + "\n";
    }
    return out;
}

class CatalogueReads : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (GetParam() == "postgresql") {
            cluster_ = std::make_unique<PostgresCluster>();
            if (cluster_->skipped()) {
                GTEST_SKIP()
                    << "the PostgreSQL server is not installed (scripts/setup installs it)";
            }
            ASSERT_TRUE(cluster_->ok()) << cluster_->error();
            store_ = cluster_->url();
        } else {
            store_ = (temp_.path() / "store.db").string();
        }
        ASSERT_TRUE(assembleContent({"content-basic"}, temp_.path() / "basic"));
        ASSERT_TRUE(assembleContent({"content-basic", "content-edits"}, temp_.path() / "edited"));
        server_ = start("basic");
    }

    std::unique_ptr<RunningServer> start(const std::string& content) {
        auto s = std::make_unique<RunningServer>(temp_.path() / content, store_, clock_, random_);
        EXPECT_TRUE(s->ok()) << s->error();
        return s;
    }

    std::unique_ptr<server::Database> connect() {
        auto db = std::make_unique<server::Database>();
        std::string error;
        EXPECT_TRUE(db->open(store_, error)) << error;
        return db;
    }

    void sql(server::Database& db, const std::string& text) {
        ASSERT_TRUE(db.prepare(text.c_str()).run()) << text;
    }

    HttpResult ask(RunningServer& s, const std::string& lud) {
        return httpGet(s.port(), "/server/getData.cgi?id=device-A&lud=" + lud);
    }

    bool postgres() const { return GetParam() == "postgresql"; }

    TempDir temp_;
    std::unique_ptr<PostgresCluster> cluster_;
    std::string store_;
    server::ManualClock clock_{server::LocalTime{2024, 7, 5, 10, 0, 0}};
    ScriptedRandom random_{{}};
    std::unique_ptr<RunningServer> server_;
};

TEST_P(CatalogueReads, ARepeatedAskIsAnsweredBesideAHeldStoreAsTheTransactionWouldAnswer) {
    HttpResult first = ask(*server_, "0");
    ASSERT_EQ(first.status, 200) << first.body;
    const std::string served = lines(first.body).back();

    // What the user owns, in every section, placements with fractions and signs.
    {
        auto db = connect();
        sql(*db, "INSERT INTO owned_stories (master_id, pack_id, story_id, since) SELECT "
                 "master_id, 1, 2, '20240705T100000' FROM devices");
        sql(*db, "INSERT INTO owned_stories (master_id, pack_id, story_id, since) SELECT "
                 "master_id, 1, 1, '20240705T100000' FROM devices");
        for (int seal : {2, 1}) {
            sql(*db, "INSERT INTO owned_seals (master_id, seal_id, since) SELECT master_id, " +
                         std::to_string(seal) + ", '20240705T100000' FROM devices");
        }
        sql(*db, "INSERT INTO placements (seal_having_id, master_id, scene, pack_id, region, "
                 "story_id, page, x, y, rotate, priority) SELECT MAX(seal_having_id), "
                 "MAX(master_id), 1, 1, 0, 2, 3, 12.5, -3.25, 90, 1 FROM owned_seals");
    }

    HttpResult again = ask(*server_, served);
    ASSERT_EQ(again.status, 200) << again.body;
    EXPECT_EQ(lines(again.body).back(), served) << "the same second, the same server time";
    const std::vector<std::string> l = lines(again.body);
    const std::string user = *(std::find(l.begin(), l.end(), "id|100") + 1);
    EXPECT_NE(user.find("|0|10|0|0"), std::string::npos) << "announced once, before: " << user;
    EXPECT_NE(again.body.find("1|1\n1|2\n"), std::string::npos) << again.body;
    EXPECT_NE(again.body.find("|12.5|-3.25|90|1\n"), std::string::npos) << again.body;

    // Another transaction holds what the writing transaction would need, to its end.
    auto holder = connect();
    if (postgres()) {
        ASSERT_TRUE(holder->exec("BEGIN"));
        ASSERT_TRUE(holder->prepare("SELECT master_id FROM users FOR UPDATE").next());
        ASSERT_TRUE(holder->prepare("SELECT device_id FROM devices FOR UPDATE").next());
        ASSERT_TRUE(holder->prepare("SELECT value FROM meta FOR UPDATE").next());
    } else {
        ASSERT_TRUE(holder->exec("BEGIN IMMEDIATE"));
    }
    HttpResult held = ask(*server_, served);
    EXPECT_EQ(held.status, 200) << held.body;
    EXPECT_EQ(held.body, again.body);
    ASSERT_TRUE(holder->exec("ROLLBACK"));

    // A second later the device's last-seen time and the server time move on: the
    // transaction's answer, the same but for the time.
    clock_.advance(1);
    HttpResult later = ask(*server_, served);
    ASSERT_EQ(later.status, 200) << later.body;
    EXPECT_EQ(lines(later.body).back(), "20240705T100001");
    EXPECT_EQ(withoutServerTime(later.body), withoutServerTime(again.body));
}

TEST_P(CatalogueReads, WhatMustBeWrittenWithinTheSecondIsWritten) {
    ASSERT_EQ(ask(*server_, "0").status, 200);
    const std::string served = "20240705T100000";

    // A friend registers the user's code within the second: announced once.
    auto db = connect();
    server::Statement code = db->prepare("SELECT invitation_code FROM users");
    ASSERT_TRUE(code.next());
    const std::string codeText = code.text(0);
    ASSERT_EQ(httpGet(server_->port(), "/server/getData.cgi?id=friend&lud=0").status, 200);
    ASSERT_EQ(
        httpPost(server_->port(), "/server/invitation.cgi", "id=friend&icd=" + codeText).status,
        200);
    HttpResult announced = ask(*server_, served);
    ASSERT_EQ(announced.status, 200);
    EXPECT_NE(announced.body.find("|0|40|0|30\n"), std::string::npos) << announced.body;
    HttpResult quiet = ask(*server_, served);
    EXPECT_NE(quiet.body.find("|0|40|0|0\n"), std::string::npos) << quiet.body;

    // Another server starts on the store with edited content, within the same second: its
    // changes are stamped after the time handed out, and the next answer has them (with a
    // later server time), though neither the clock nor the device moved on.
    std::unique_ptr<RunningServer> edited = start("edited");
    HttpResult update = ask(*server_, served);
    ASSERT_EQ(update.status, 200) << update.body;
    const std::string next = lines(update.body).back();
    EXPECT_GT(next, served);
    EXPECT_NE(withoutServerTime(update.body), withoutServerTime(quiet.body))
        << "the edits are in the update";
    HttpResult same = ask(*server_, next);
    ASSERT_EQ(same.status, 200);
    EXPECT_EQ(lines(same.body).back(), next);
    HttpResult otherServer = httpGet(edited->port(), "/server/getData.cgi?id=device-A&lud=" + next);
    EXPECT_EQ(otherServer.body, same.body) << "both servers, one answer";
}

INSTANTIATE_TEST_SUITE_P(Stores, CatalogueReads, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

} // namespace
