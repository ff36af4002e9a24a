/*
 * Feeds catalogue answers to an update scene and checks what they leave in the database, the
 * settings and the log. Most tests seed rows, hand an answer as text straight to updateTables or
 * to the completion callback, and then query the tables, so they need no network. The last group
 * starts a content server process and steps the director until the answer has run its course. The
 * tests share process-wide state (settings, HTTP client, scene factories, base URL), so the
 * fixture resets its part after each test and the rest is set before the scene asks for it.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <sqlite3.h>

#include "ContentServerProcess.h"
#include "DatabaseFixture.h"
#include "engine/Director.h"
#include "engine/HttpClient.h"
#include "engine/Settings.h"
#include "platform/ServerDomain.h"
#include "scene/UpdatingScene.h"

namespace {

using otogi::test::DatabaseFixture;
using otogi::test::LogCapture;
using Rows = std::vector<std::string>;
using scene::UpdatingScene;

// Every row of a query with `columns` columns, joined by "|" (NULL as "NULL").
Rows rows(const std::string& sql, int columns) {
    database::Statement statement(sql);
    Rows out;
    // Any result other than SQLITE_ROW ends the loop, whether the rows ran out or the step failed,
    // so an empty list alone does not tell the two apart.
    while (statement.step() == SQLITE_ROW) {
        std::string row;
        for (int column = 0; column < columns; ++column) {
            auto text = statement.columnText(column);
            // The bar goes before every column but the first, so the values 1 and NULL give
            // "1|NULL". A NULL text is spelled out because an empty string, as in "1|", is a
            // different result that some tests expect.
            row += (column ? "|" : "") + (text ? *text : std::string("NULL"));
        }
        out.push_back(row);
    }
    return out;
}

engine::Settings& settings() {
    return engine::Settings::instance();
}

// Gives each test a seeded database through the base fixture, plus a way to make a scene. The
// tests install lambdas that capture their own local variables by reference, which is why the
// cleanup below matters.
class UpdatingSceneTest : public DatabaseFixture {
protected:
    void TearDown() override {
        // These hooks are static and would outlive the test body, whose locals they refer to.
        // Clearing them keeps a later test from calling into variables that are gone.
        UpdatingScene::setNextSceneFactory(nullptr);
        UpdatingScene::setResourceUpdateStarter(nullptr);
        // The client is a singleton, so it is stopped before the base fixture takes down what the
        // test ran on.
        engine::HttpClient::instance().shutdown();
        DatabaseFixture::TearDown();
    }
    engine::Ptr<UpdatingScene> makeScene() {
        engine::Ptr<UpdatingScene> s = UpdatingScene::create(UpdatingScene::SCENE_TITLE, 0, 0);
        // EXPECT is used because ASSERT returns without a value and so works only in void
        // functions. The scene is not attached to a parent here; tests that need it in the running
        // tree add it themselves.
        EXPECT_TRUE(s);
        return s;
    }
    // Puts one recognisable row into each of the four tables that an update empties. A test can
    // then tell an emptied table (count 0) from one that was rolled back (master id 111, story
    // 1|1, seal 9|3).
    void seedUserRows() {
        run("INSERT INTO s_user VALUES (111, 'old', 'CODE', 0, 5, 0, 0)");
        run("INSERT INTO d_story_having VALUES (1, 1)");
        run("INSERT INTO d_seal_having VALUES (9, 3)");
        run("INSERT INTO d_seal_pasting VALUES (0, 1, 1, 1, 1, 9, 1.5, 2.5, 0, 1)");
    }
};

// ---- each record kind: reply text in, rows out ---------------------------------------------

struct RecordCase {
    // Shown by SCOPED_TRACE, because all the cases run inside one test and a failure would
    // otherwise not say which case it belongs to.
    const char* name;
    // Statements are separated by semicolons and split without regard to quotes, so no text value
    // in a setup may contain a semicolon.
    const char* setup; // SQL run first (may be empty)
    // A line "id|N" selects the record kind for the lines after it, up to the next such line.
    // "id|2\n...\nid|4\n1|2|8" is thus one story record followed by one tag link.
    std::string body;
    std::string query;
    // Has to match the number of columns the query gives, since rows() reads exactly this many and
    // joins them for the comparison.
    int columns;
    Rows expected;
};

TEST_F(UpdatingSceneTest, EachRecordKindWritesItsTable) {
    // Some kinds store more or fewer columns than they receive. A story sends 16 fields for 21
    // columns and the last five become 0; a login point sends five for four columns, the fifth
    // being the delete flag, so 2|20 is written and then removed. In the tag case the story record
    // (1,2) drops only its own link to tag 7, kind 4 then adds tag 8, and the link of story (1,3)
    // stays.
    const RecordCase cases[] = {
        {"story with fixed zero columns",
         "",
         "id|2\n1|2|3|4|5|6|7|ios|and|100|10|3|120|80|20240101T000000|20991231T000000",
         "SELECT * FROM s_story",
         21,
         {"1|2|3|4|5|6|7|ios|and|100|10|3|120|80|20240101T000000|20991231T000000|0|0|0|0|0"}},
        {"story record resets downloads and drops its tags",
         "INSERT INTO s_story VALUES (1,2,0,0,0,0,0,'','',0,0,0,0,0,'a','b',1,1,1,1,1);"
         "INSERT INTO s_story_registered_tag VALUES (1,2,7);"
         "INSERT INTO s_story_registered_tag VALUES (1,3,7)",
         "id|2\n1|2|0|0|0|4|0|||0|0|1|0|0|a|b\nid|4\n1|2|8",
         "SELECT pack_id, story_id, tag_id FROM s_story_registered_tag ORDER BY story_id",
         3,
         {"1|2|8", "1|3|7"}},
        {"changed story counts as not downloaded again",
         "INSERT INTO s_story VALUES (1,2,0,0,0,0,0,'','',0,0,0,0,0,'a','b',1,1,1,1,1)",
         "id|2\n1|2|0|0|0|4|0|||0|0|1|0|0|a|b",
         "SELECT total_pages, thumbnail_downloaded, data_downloaded, reading FROM s_story",
         4,
         {"4|0|0|0"}},
        {"story with too few fields is skipped", "", "id|2\n1|2|3", "SELECT * FROM s_story", 1, {}},
        {"story contents",
         "",
         "id|3\n1|2|1|Title|start<br>|end|fb",
         "SELECT * FROM s_story_contents",
         7,
         {"1|2|1|Title|start<br>|end|fb"}},
        {"tag insert and delete",
         "INSERT INTO s_story_tag VALUES (2, 'gone')",
         "id|5\n1|oni|0\n2|x|1\n3|kept|",
         "SELECT * FROM s_story_tag ORDER BY tag_id",
         2,
         {"1|oni", "3|kept"}},
        {"tag without its delete flag is skipped",
         "",
         "id|5\n1|oni",
         "SELECT * FROM s_story_tag",
         2,
         {}},
        {"recommended",
         "",
         "id|6\n4|1|2|a|b|0",
         "SELECT * FROM s_recommended_story",
         6,
         {"4|1|2|a|b|0"}},
        {"login point",
         "",
         "id|7\n1|10|a|b|0\n2|20|a|b|0\n2|20|a|b|1",
         "SELECT * FROM s_login_point",
         4,
         {"1|10|a|b"}},
        {"invitation point",
         "",
         "id|8\n5|30|a|b|0",
         "SELECT * FROM s_invitation_point",
         4,
         {"5|30|a|b"}},
        {"reading point",
         "",
         "id|9\n6|5|1|2|a|b|0",
         "SELECT * FROM s_reading_point",
         6,
         {"6|5|1|2|a|b"}},
        {"news", "", "id|10\n7|a|b|0", "SELECT * FROM s_news", 4, {"7|a|b|0"}},
        {"news contents",
         "",
         "id|11\n7|1|hello<br>there|https://x/?a=1",
         "SELECT * FROM s_news_contents",
         4,
         {"7|1|hello<br>there|https://x/?a=1"}},
        {"seal insert resets image and buying flags",
         "INSERT INTO s_seal VALUES (3, 1, 1, 1, 'a', 'b', 1, 1)",
         "id|12\n3|30|120|110|a|b|0",
         "SELECT * FROM s_seal",
         8,
         {"3|30|120|110|a|b|0|0"}},
        {"seal delete whatever the other fields say",
         "INSERT INTO s_seal VALUES (3, 1, 1, 1, 'a', 'b', 1, 1)",
         "id|12\n3|x|y|z|||1",
         "SELECT * FROM s_seal",
         8,
         {}},
        {"seal contents",
         "",
         "id|13\n3|2|Sunflower",
         "SELECT * FROM s_seal_contents",
         3,
         {"3|2|Sunflower"}},
        {"sns preset",
         "",
         "id|14\n1|a|b|0\n2|a|b|0\n2|||1",
         "SELECT * FROM s_sns_preset",
         3,
         {"1|a|b"}},
        {"sns preset contents",
         "",
         "id|15\n1|1|words",
         "SELECT * FROM s_sns_preset_contents",
         3,
         {"1|1|words"}},
        {"user with a 12-digit master id",
         "",
         "id|100\n525256328259|name|VGQ52XL8|1|10|10|0",
         "SELECT * FROM s_user",
         7,
         {"525256328259|name|VGQ52XL8|1|10|10|0"}},
        {"having story", "", "id|101\n1|1\n1|2", "SELECT * FROM d_story_having", 2, {"1|1", "1|2"}},
        {"having seal", "", "id|102\n9|3", "SELECT * FROM d_seal_having", 2, {"9|3"}},
        {"seal pasting with reals",
         "",
         "id|103\n0|1|2|3|4|9|12.5|-3.25|0.5|2",
         "SELECT * FROM d_seal_pasting",
         10,
         {"0|1|2|3|4|9|12.5|-3.25|0.5|2"}},
        {"quotes in texts are data",
         "",
         "id|5\n1|o'ni\"); DROP TABLE s_story;--|0",
         "SELECT * FROM s_story_tag",
         2,
         {"1|o'ni\"); DROP TABLE s_story;--"}},
        {"unlisted kinds are ignored",
         "",
         "id|0\n1|x|0\nid|1\n1|x|0\nid|99\n1|x|0",
         "SELECT count(*) FROM s_story_tag",
         1,
         {"0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one database and an update empties only the user tables, so catalogue
        // rows of one case would show up in the next. A case for a new table needs that table in
        // this list.
        for (const char* table :
             {"s_story", "s_story_contents", "s_story_registered_tag", "s_story_tag",
              "s_recommended_story", "s_login_point", "s_invitation_point", "s_reading_point",
              "s_news", "s_news_contents", "s_seal", "s_seal_contents", "s_sns_preset",
              "s_sns_preset_contents", "s_user", "d_story_having", "d_seal_having",
              "d_seal_pasting"}) {
            run(std::string("DELETE FROM ") + table);
        }
        std::string setup = c.setup;
        size_t start = 0;
        while (start < setup.size()) {
            size_t end = setup.find(';', start);
            // The last statement has no semicolon after it, so it runs to the end of the text. An
            // empty setup never enters the loop.
            if (end == std::string::npos)
                end = setup.size();
            run(setup.substr(start, end - start));
            start = end + 1;
        }
        engine::Ptr<UpdatingScene> s = makeScene();
        // True is expected for the cases with short or unlisted records too: such a record is
        // skipped and does not fail the update as a whole.
        ASSERT_TRUE(s->updateTables(c.body));
        EXPECT_EQ(rows(c.query, c.columns), c.expected);
    }
}

TEST_F(UpdatingSceneTest, EveryRecordIsLoggedWithItsResult) {
    LogCapture log;
    engine::Ptr<UpdatingScene> s = makeScene();
    // Kind 101 needs two fields. The first record has them and is logged with result 1; the
    // second, a lone "1", is logged with result 0, and the update still succeeds.
    ASSERT_TRUE(s->updateTables("id|101\n1|1\n1\nid|1000\nT1"));
    const Rows lines = log.startingWith("sql:INSERT OR REPLACE INTO d_story_having");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("(result:1)"), std::string::npos);
    EXPECT_NE(lines[1].find("(result:0)"), std::string::npos);
    EXPECT_TRUE(log.has("updateServerTime:T1"));
}

// ---- user tables, server time, open flags ----------------------------------------------------

TEST_F(UpdatingSceneTest, AnyAnswerEmptiesTheUserTablesFirst) {
    // None of these answers holds a record to store: one is empty, one has a line before any
    // header, and one has only unlisted kinds. The user tables must be emptied all the same, while
    // the catalogue tag stays.
    for (const char* body : {"", "x|y\n", "id|0\n1|2\nid|77\n3"}) {
        SCOPED_TRACE(body);
        seedUserRows();
        run("INSERT INTO s_story_tag VALUES (1, 'kept')");
        engine::Ptr<UpdatingScene> s = makeScene();
        ASSERT_TRUE(s->updateTables(body));
        for (const char* table : {"s_user", "d_story_having", "d_seal_having", "d_seal_pasting"}) {
            EXPECT_EQ(rows(std::string("SELECT count(*) FROM ") + table, 1), Rows{"0"}) << table;
        }
        EXPECT_EQ(rows("SELECT tag_name FROM s_story_tag", 1), Rows{"kept"});
        // Without this the next pass would add its tag on top of this one, and the check for
        // exactly one "kept" row could not hold.
        run("DELETE FROM s_story_tag");
    }
}

TEST_F(UpdatingSceneTest, OnlyTheFirstServerTimeIsStored) {
    engine::Ptr<UpdatingScene> s = makeScene();
    // The second time is the later one, so this tells "first wins" apart from "latest wins" as
    // well as from "last wins".
    ASSERT_TRUE(s->updateTables("id|1000\n20240705T100000\nid|1000\n20990101T000000"));
    EXPECT_EQ(settings().getString("UDKeyLastUpdateServerTime"), "20240705T100000");
    // A later answer without one leaves it as it is.
    ASSERT_TRUE(s->updateTables("id|5\n1|x|0"));
    EXPECT_EQ(settings().getString("UDKeyLastUpdateServerTime"), "20240705T100000");
}

// A row is open when start <= server time <= end. At T5 the story T5 to T9 and the story T1 to T5
// are both open, while T6 to T9 and T1 to T4 are closed. Every row starts with the opposite flag,
// so both opening and closing are seen to happen.
TEST_F(UpdatingSceneTest, OpenFlagsFollowTheServerTimeInclusively) {
    run("INSERT INTO s_story VALUES (1,1,0,0,0,0,0,'','',0,0,0,0,0,'T5','T9',0,1,1,0,0)");
    run("INSERT INTO s_story VALUES (1,2,0,0,0,0,0,'','',0,0,0,0,0,'T1','T5',0,1,1,0,0)");
    run("INSERT INTO s_story VALUES (1,3,0,0,0,0,0,'','',0,0,0,0,0,'T6','T9',1,1,1,0,0)");
    run("INSERT INTO s_story VALUES (1,4,0,0,0,0,0,'','',0,0,0,0,0,'T1','T4',1,1,1,0,0)");
    run("INSERT INTO s_news VALUES (1,'T1','T9',0)");
    run("INSERT INTO s_news VALUES (2,'T6','T9',1)");
    // Start and end are the same moment here, the narrowest period that can still be open.
    run("INSERT INTO s_recommended_story VALUES (1,1,1,'T5','T5',0)");
    run("INSERT INTO s_recommended_story VALUES (2,1,1,'T0','T4',1)");
    run("INSERT INTO s_seal VALUES (1,0,0,0,'T1','T9',1,0)");
    run("INSERT INTO s_seal VALUES (2,0,0,0,'T7','T9',1,1)");
    engine::Ptr<UpdatingScene> s = makeScene();
    ASSERT_TRUE(s->updateTables("id|1000\nT5"));
    EXPECT_EQ(rows("SELECT story_id, open FROM s_story ORDER BY story_id", 2),
              (Rows{"1|1", "2|1", "3|0", "4|0"}));
    EXPECT_EQ(rows("SELECT news_id, open FROM s_news ORDER BY news_id", 2), (Rows{"1|1", "2|0"}));
    EXPECT_EQ(rows("SELECT recommend_id, open FROM s_recommended_story ORDER BY 1", 2),
              (Rows{"1|1", "2|0"}));
    // The seals keep their image_downloaded value of 1 while buying_open changes, so the flag
    // update must not touch the neighbouring column.
    EXPECT_EQ(rows("SELECT seal_id, buying_open, image_downloaded FROM s_seal ORDER BY 1", 3),
              (Rows{"1|1|1", "2|0|1"}));

    // Without a new server time the stored one decides.
    run("UPDATE s_story SET open=0");
    ASSERT_TRUE(s->updateTables(""));
    EXPECT_EQ(rows("SELECT story_id FROM s_story WHERE open=1 ORDER BY 1", 1), (Rows{"1", "2"}));
}

TEST_F(UpdatingSceneTest, EmptyUserNameForgetsTheAccount) {
    settings().setString("UDKeyUserName", "taro");
    settings().setString("UDKeyUserID", "taro01");
    settings().setString("UDKeyUserPassword", "plain");
    // The fake host files passwords under the user id, apart from the settings, so forgetting the
    // account has to reach both places.
    host.passwords["taro01"] = "secret";
    engine::Ptr<UpdatingScene> s = makeScene();
    // A user record with a name is the counter-check: it must leave the id and the stored password
    // alone.
    ASSERT_TRUE(s->updateTables("id|100\n1|named|C|0|0|0|0"));
    EXPECT_EQ(settings().getString("UDKeyUserID"), "taro01");
    EXPECT_EQ(host.passwords.count("taro01"), 1u);

    ASSERT_TRUE(s->updateTables("id|100\n1||C|0|0|0|0"));
    // The default "x" would come back for a missing key, so these checks show that the settings
    // are present and hold an empty string.
    EXPECT_EQ(settings().getString("UDKeyUserName", "x"), "");
    EXPECT_EQ(settings().getString("UDKeyUserID", "x"), "");
    EXPECT_EQ(settings().getString("UDKeyUserPassword", "x"), "");
    EXPECT_EQ(host.passwords.count("taro01"), 0u);
    // The empty name affects the account settings, not the record: the user row is still written,
    // with nothing after the bar.
    EXPECT_EQ(rows("SELECT master_id, user_name FROM s_user", 2), Rows{"1|"});
}

// ---- the transaction -------------------------------------------------------------------------

TEST_F(UpdatingSceneTest, AFailedCommitKeepsTheOldUserRowsAndServerTime) {
    seedUserRows();
    settings().setString("UDKeyLastUpdateServerTime", "OLD");
    // A second connection holding a read lock makes the commit fail (SQLITE_BUSY) after the
    // user tables were emptied and the new rows written inside the transaction.
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open(database::Database::databasePath().c_str(), &reader), SQLITE_OK);
    // BEGIN alone takes no lock in SQLite. The SELECT takes the shared lock, and the open
    // transaction holds it after the statement has finished, until the COMMIT below.
    ASSERT_EQ(
        sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM s_user;", nullptr, nullptr, nullptr),
        SQLITE_OK);
    engine::Ptr<UpdatingScene> s = makeScene();
    EXPECT_FALSE(s->updateTables("id|100\n222|new|X|0|0|0|0\nid|101\n2|2\nid|1000\nNEW"));
    // Ends the read transaction and with it the lock, which the second update in this test depends
    // on.
    sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(reader);

    EXPECT_EQ(rows("SELECT master_id, user_name FROM s_user", 2), Rows{"111|old"});
    EXPECT_EQ(rows("SELECT * FROM d_story_having", 2), Rows{"1|1"});
    EXPECT_EQ(rows("SELECT * FROM d_seal_having", 2), Rows{"9|3"});
    EXPECT_EQ(rows("SELECT seal_having_id FROM d_seal_pasting", 1), Rows{"9"});
    // The server time must follow the commit. Stored after a failed one, it would be sent with the
    // next request and the records that were rolled back would not be asked for again.
    EXPECT_EQ(settings().getString("UDKeyLastUpdateServerTime"), "OLD");

    // The same answer goes through once the lock is gone.
    EXPECT_TRUE(s->updateTables("id|100\n222|new|X|0|0|0|0\nid|101\n2|2\nid|1000\nNEW"));
    EXPECT_EQ(rows("SELECT master_id FROM s_user", 1), Rows{"222"});
    EXPECT_EQ(settings().getString("UDKeyLastUpdateServerTime"), "NEW");
}

TEST_F(UpdatingSceneTest, AnAnswerCutShortChangesNothing) {
    // The connection was lost before the declared length: the status line said 200, but
    // the body ends inside the server time. Applied, it would empty the user tables and
    // store a time that skips every record the lost part held.
    seedUserRows();
    settings().setString("UDKeyLastUpdateServerTime", "20240101000000");
    engine::Ptr<UpdatingScene> s = makeScene();
    // The completion callback is called by hand below, so the scene is placed in the running tree
    // first, as it would be when an answer arrives.
    scene->addChild(s);
    const std::string whole = "id|100\n222|new|X|0|0|0|0\nid|1000\n20240705120000\n";
    engine::HttpResponse cut;
    cut.statusCode = 200;
    // The status is 200, so only this flag tells the scene that the body is incomplete.
    cut.succeeded = false;
    cut.errorBuffer = "transfer closed with 12 bytes remaining to read";
    // Dropping 8 characters takes the line feed and seven digits, which leaves "2024070" as the
    // server time. The user record before it is whole, so the text by itself would parse.
    cut.data.assign(whole.begin(), whole.begin() + long(whole.size()) - 8);
    s->onHttpRequestUpdateListCompleted(nullptr, cut);

    EXPECT_TRUE(s->errorMessageLayer()->isShowing());
    EXPECT_EQ(s->errorMessageLayer()->kind(), UpdatingScene::ErrorRetry);
    EXPECT_EQ(rows("SELECT master_id, user_name FROM s_user", 2), Rows{"111|old"});
    EXPECT_EQ(rows("SELECT * FROM d_story_having", 2), Rows{"1|1"});
    EXPECT_EQ(settings().getString("UDKeyLastUpdateServerTime"), "20240101000000");
}

TEST_F(UpdatingSceneTest, AFullStorageLetsTheChildGoOnWithWhatIsOnTheDevice) {
    seedUserRows();
    run("INSERT INTO s_story (pack_id, story_id, data_downloaded, start_date, end_date) "
        "VALUES (1, 1, 1, '0', '9')");
    settings().setString("UDKeyLastUpdateServerTime", "OLD");
    // The database may grow no further: what a full disk does to SQLite (SQLITE_FULL).
    ASSERT_GT(database::queryInt("PRAGMA page_count"), 0);
    const int pages = database::queryInt("PRAGMA page_count");
    ASSERT_EQ(database::queryInt(database::formatSql("PRAGMA max_page_count = %d", pages)), pages);
    std::string body = "id|3\n";
    // The 300 records have different story ids, so they add up to about 150 KB of text instead of
    // replacing one another, and the limit is hit while the answer is being written.
    for (int i = 1; i <= 300; ++i) {
        body += "1|" + std::to_string(i) + "|1|" + std::string(500, 'a') + "|s|e|f\n";
    }
    body += "id|1000\nNEW\n";
    int opened = 0;
    UpdatingScene::setNextSceneFactory([&](UpdatingScene::SCENE next, int, int) {
        EXPECT_EQ(next, UpdatingScene::SCENE_TITLE);
        ++opened;
        return engine::Scene::create();
    });
    engine::Ptr<UpdatingScene> s = makeScene();
    scene->addChild(s);
    engine::HttpResponse answer;
    answer.statusCode = 200;
    answer.succeeded = true;
    answer.data.assign(body.begin(), body.end());
    s->onHttpRequestUpdateListCompleted(nullptr, answer);

    // Nothing of the answer is kept, the stories on the device stay readable.
    EXPECT_EQ(database::queryInt("SELECT count(*) FROM s_story_contents"), 0);
    // The user tables are emptied at the start of an update, so finding the old row proves that
    // the emptying was rolled back together with the inserts.
    EXPECT_EQ(rows("SELECT master_id FROM s_user", 1), Rows{"111"});
    EXPECT_EQ(database::queryInt("SELECT data_downloaded FROM s_story WHERE story_id=1"), 1);
    EXPECT_EQ(settings().getString("UDKeyLastUpdateServerTime"), "OLD");
    // The message says why, and OK goes on instead of asking the server again.
    ASSERT_TRUE(s->errorMessageLayer()->isShowing());
    EXPECT_EQ(s->errorMessageLayer()->kind(), UpdatingScene::ErrorGoOn);
    // The kind is passed back as the message layer holds it, because the callback's choice between
    // going on and asking again goes by it.
    s->errorMessageLayerCallbackOk(s->errorMessageLayer()->kind());
    // The next scene opens within the callback itself; no frame is run in between.
    EXPECT_EQ(opened, 1);
    // The flag turns true only after an update that went through, and going on with the old data
    // does not count as one.
    EXPECT_FALSE(settings().getBool("UDKeyFirstLaunch"));
    EXPECT_EQ(engine::HttpClient::instance().pendingCount(), 0u);
}

// ---- what a refresh leaves ---------------------------------------------------------------------

// The database as text, table by table in name order: the table's statement, then each row in
// rowid order with every value quoted by SQLite (so 1, 1.0 and '1' differ), the way the
// sqlite3 tool's .dump writes it.
std::string dumpDatabase() {
    std::string out;
    for (const std::string& table :
         rows("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name", 1)) {
        // Each name comes from sqlite_master itself, so the lookup finds its row; at() would throw
        // if it did not.
        out += rows("SELECT sql FROM sqlite_master WHERE name='" + table + "'", 1).at(0) + ";\n";
        std::string values;
        for (const std::string& column :
             rows("SELECT name FROM pragma_table_info('" + table + "') ORDER BY cid", 1)) {
            // Builds one expression for the whole row: columns a and b give
            // quote("a")||','||quote("b"), so the query below has a single column. quote() also
            // turns NULL into the text NULL; joined unquoted, one NULL would make the entire row
            // NULL.
            values += (values.empty() ? "" : "||','||") + ("quote(\"" + column + "\")");
        }
        for (const std::string& row :
             rows("SELECT " + values + " FROM " + table + " ORDER BY rowid", 1)) {
            out += "INSERT INTO " + table + " VALUES(" + row + ");\n";
        }
    }
    return out;
}

std::string readFile(const std::filesystem::path& path) {
    // Binary mode keeps the bytes as they are on every platform. A file that cannot be opened
    // gives an empty string, so callers that need its content check for that.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A refresh that exercises every kind twice over (sections repeated, keys sent again, deletes,
// short records between good ones, lenient numbers, quotes and kana in texts), on tables that
// already hold rows, must leave exactly the database and the log that it always left: how the
// statements are made and reused is free, what they write is not. The expected text was taken
// from the refresh that prepared a new statement for every record; refresh_answer.dump is
// rewritten with OTOGI_REWRITE_REFRESH_DUMP=1 only when the rows are meant to change.
TEST_F(UpdatingSceneTest, ARefreshLeavesTheSameRowsAndLogAsEver) {
    const std::filesystem::path data = OTOGI_TEST_DATA_DIR;
    // The rows seeded here overlap with what an update changes: user rows to be emptied, a story
    // and a seal with flags set, and a tag link. The suspended reading position is in a table
    // outside the four that are emptied.
    seedUserRows();
    run("INSERT INTO s_story VALUES (1,2,0,0,0,0,0,'','',0,0,0,0,0,'a','b',1,1,1,1,1)");
    run("INSERT INTO s_story_registered_tag VALUES (1,2,4)");
    run("INSERT INTO s_seal VALUES (3,0,0,0,'T1','T9',1,1)");
    run("INSERT INTO d_story_suspended_data VALUES (1,1,3)");
    const std::string answer = readFile(data / "refresh_answer.txt");
    ASSERT_FALSE(answer.empty());

    std::string result;
    {
        // The capture begins after the seeding and ends with the block, so each of the two passes
        // has a log of its own.
        LogCapture log;
        engine::Ptr<UpdatingScene> s = makeScene();
        ASSERT_TRUE(s->updateTables(answer));
        result = dumpDatabase() + "-- the log\n";
        for (const std::string& line : log.lines) {
            result += line + "\n";
        }
    }
    // The same answer again over its own result (every key now present) is part of the pin.
    {
        LogCapture log;
        engine::Ptr<UpdatingScene> s = makeScene();
        ASSERT_TRUE(s->updateTables(answer));
        result += "-- the same answer again\n" + dumpDatabase() + "-- the log\n";
        for (const std::string& line : log.lines) {
            result += line + "\n";
        }
    }
    const std::filesystem::path expected = data / "refresh_answer.dump";
    // Setting the variable to anything at all rewrites the file. The temporary stream is closed at
    // the end of its statement, before the file is read below, so a rewriting run compares the
    // result with itself and its changes have to be judged in the dump.
    if (std::getenv("OTOGI_REWRITE_REFRESH_DUMP")) {
        std::ofstream(expected, std::ios::binary) << result;
    }
    EXPECT_EQ(result, readFile(expected));
}

// ---- the request URL -----------------------------------------------------------------------

TEST_F(UpdatingSceneTest, RequestCarriesTheStoredServerTimePercentEncoded) {
    setServerBaseURL("http://127.0.0.1:1/");
    // A raw "&" or "=" in the device id would read as a further parameter, so they must arrive as
    // %26 and %3D, and the space as %20.
    host.uuidValue = "dev ice&x=1";
    // The base URL ends in a slash and the path begins with one, which gives the double slash.
    // With no stored server time the request sends lud=0.
    EXPECT_EQ(UpdatingScene::updateListURL(),
              "http://127.0.0.1:1//server/getData.cgi?id=dev%20ice%26x%3D1&lud=0");
    settings().setString("UDKeyLastUpdateServerTime", "2024-07-05 10:00+09");
    // The "+" must become %2B, since a plain one is commonly decoded as a space in a query; the
    // hyphens need no encoding.
    EXPECT_EQ(UpdatingScene::updateListURL(),
              "http://127.0.0.1:1//server/getData.cgi?id=dev%20ice%26x%3D1"
              "&lud=2024-07-05%2010%3A00%2B09");
}

// ---- against the real content server ----------------------------------------------------------

using otogi::test::ContentServerProcess;

class UpdatingSceneServerTest : public UpdatingSceneTest {
protected:
    // Runs frames on the fixed-step clock until done() holds (wall-clock bound for the
    // server's answer only; nothing is timed).
    static bool runUntil(const std::function<bool()>& done) {
        // Up to 5000 rounds with a sleep of 2 ms each allow the server at least ten seconds. The
        // condition is evaluated again after the loop, so it counts when the last step fulfils it,
        // and it must bear being called repeatedly.
        for (int i = 0; i < 5000 && !done(); ++i) {
            engine::Director::instance().step();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }
};

TEST_F(UpdatingSceneServerTest, FailureShowsTheMessageAndOkRetriesUntilTheTablesFill) {
    ContentServerProcess server;
    // The server binary is optional in a build, so its absence skips the test instead of failing
    // it.
    if (!server.start(ContentServerProcess::testContent(), dataDir)) {
        GTEST_SKIP() << "otogi-server not built";
    }
    LogCapture log;
    int opened = 0;
    UpdatingScene::setNextSceneFactory([&](UpdatingScene::SCENE next, int pack, int region) {
        ++opened;
        EXPECT_EQ(next, UpdatingScene::SCENE_STORY_SELECTION);
        EXPECT_EQ(pack, 1);
        EXPECT_EQ(region, 3);
        return engine::Scene::create();
    });
    // First a base URL under which the server answers 404.
    setServerBaseURL(server.url() + "missing/");
    host.uuidValue = "device-under-test";
    engine::Ptr<engine::Scene> s = UpdatingScene::scene(UpdatingScene::SCENE_STORY_SELECTION, 1, 3);
    ASSERT_TRUE(s);
    engine::Director::instance().replaceScene(s);
    // A plain pointer is enough because s keeps the scene, and through it this layer, alive after
    // the director has moved on to the next scene. The layer is still read after that.
    auto* layer = dynamic_cast<UpdatingScene*>(s->getChildren()[0].get());
    ASSERT_NE(layer, nullptr);

    // Nothing is sent before one second.
    engine::Director::instance().step(20);
    EXPECT_TRUE(log.startingWith("http request completed").empty());
    // Both checks are needed: no request has finished, and none is on its way.
    EXPECT_EQ(engine::HttpClient::instance().pendingCount(), 0u);

    ASSERT_TRUE(runUntil([&] { return layer->errorMessageLayer()->isShowing(); }));
    EXPECT_TRUE(log.has("status code :404"));
    EXPECT_EQ(layer->errorMessageLayer()->kind(), 0);
    EXPECT_FALSE(layer->isTouchEnabled());
    EXPECT_EQ(rows("SELECT count(*) FROM s_story", 1), Rows{"0"});
    EXPECT_EQ(opened, 0);

    // No automatic retry: the message stays until OK.
    engine::Director::instance().step(60);
    // Still one completed request after 60 more frames, the one that got the 404.
    EXPECT_EQ(log.startingWith("http request completed").size(), 1u);

    // The base URL is changed while the message is showing, so the retry works only if the address
    // is built anew for each request.
    setServerBaseURL(server.url());
    layer->errorMessageLayerCallbackOk(0);
    EXPECT_TRUE(layer->isTouchEnabled());
    EXPECT_FLOAT_EQ(layer->progressPercentage(), 0);
    ASSERT_TRUE(runUntil([&] { return opened == 1; }));

    EXPECT_TRUE(log.has("status code :200"));
    // The first request went to an address continuing with "missing/", so it does not match this
    // prefix and only the retry is counted.
    EXPECT_EQ(
        log.startingWith(server.url() + "/server/getData.cgi?id=device-under-test&lud=0").size(),
        1u);
    // A new device got its user, and the catalogue arrived.
    const Rows user = rows("SELECT master_id, invitaton_code FROM s_user", 2);
    ASSERT_EQ(user.size(), 1u);
    // A 12-digit master id, the bar and an 8-character code make 21 characters.
    EXPECT_EQ(user[0].size(), 12u + 1u + 8u);
    EXPECT_NE(rows("SELECT count(*) FROM s_story", 1), Rows{"0"});
    for (const char* table : {"s_story_contents", "s_story_registered_tag", "s_story_tag", "s_news",
                              "s_seal", "s_sns_preset", "s_login_point"}) {
        EXPECT_NE(rows(std::string("SELECT count(*) FROM ") + table, 1), Rows{"0"}) << table;
    }
    const std::string serverTime = settings().getString("UDKeyLastUpdateServerTime", "0");
    EXPECT_NE(serverTime, "0");
    EXPECT_TRUE(settings().getBool("UDKeyFirstLaunch"));
    EXPECT_FLOAT_EQ(layer->progressPercentage(), 100);

    // The next update is incremental: it sends the stored server time back.
    engine::Ptr<UpdatingScene> again = UpdatingScene::create(UpdatingScene::SCENE_TITLE, 0, 0);
    UpdatingScene::setNextSceneFactory([&](UpdatingScene::SCENE, int, int) {
        ++opened;
        return engine::Scene::create();
    });
    scene->addChild(again);
    // Called directly, so this scene does not go through the one-second wait of the first one.
    again->requestDownloadingUpdateList();
    ASSERT_TRUE(runUntil([&] { return opened == 2; }));
    EXPECT_TRUE(
        log.has(server.url() + "/server/getData.cgi?id=device-under-test&lud=" + serverTime));
    // The user tables are emptied before the answer is applied, so the same device ends up with
    // one user row again and not two.
    EXPECT_EQ(rows("SELECT count(*) FROM s_user", 1), Rows{"1"});
}

TEST_F(UpdatingSceneServerTest, ResourceSeamFailureShowsTheMessageAndOkRestartsTheRequest) {
    ContentServerProcess server;
    if (!server.start(ContentServerProcess::testContent(), dataDir)) {
        GTEST_SKIP() << "otogi-server not built";
    }
    setServerBaseURL(server.url());
    int starts = 0;
    UpdatingScene::setResourceUpdateStarter([&](UpdatingScene& s, std::function<void(bool)> done) {
        ++starts;
        s.setProgressValue(0.5f);
        // The first start reports failure (1 > 1 is false) and the second success (2 > 1). The
        // result is given from within the starter, before it returns.
        done(starts > 1);
    });
    int opened = 0;
    UpdatingScene::setNextSceneFactory([&](UpdatingScene::SCENE next, int, int) {
        EXPECT_EQ(next, UpdatingScene::SCENE_TITLE);
        ++opened;
        return engine::Scene::create();
    });
    engine::Ptr<UpdatingScene> layer = UpdatingScene::create(UpdatingScene::SCENE_TITLE, 0, 0);
    scene->addChild(layer);
    layer->requestDownloadingUpdateList();
    ASSERT_TRUE(runUntil([&] { return layer->errorMessageLayer()->isShowing(); }));
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(opened, 0);
    // By now the table update has gone through and only the resource stage failed, so the flag
    // waits for both stages.
    EXPECT_FALSE(settings().getBool("UDKeyFirstLaunch"));
    layer->errorMessageLayerCallbackOk(0);
    ASSERT_TRUE(runUntil([&] { return opened == 1; }));
    // A second start shows that OK repeated the whole chain, the request for the list first and
    // the resource stage after it.
    EXPECT_EQ(starts, 2);
    EXPECT_TRUE(settings().getBool("UDKeyFirstLaunch"));
}

} // namespace
