/*
 * Checks how the local database is created, kept and rebuilt across starts of the application. Two
 * stores have to agree: the SQLite file with its tables, and the settings file with one guard flag
 * per table. The tests put the two into different states, run createDatabaseTables, and compare
 * the log lines, the schema, the guards and the stored rows with an independent list of tables. A
 * later start is simulated by closing both stores and opening them again from disk.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "AppFixture.h"
#include "DatabaseFixture.h"
#include "database/Database.h"
#include "database/DatabaseTables.h"
#include "database/Statement.h"
#include "engine/FileUtils.h"
#include "engine/Settings.h"

namespace {

using otogi::test::LogCapture;

// One table as the tests expect it. The order of the entries in kExpected matters as well, since
// it is compared with the order in which the tables are created.
struct ExpectedTable {
    std::string name;
    // The settings key of the flag that is set once this table has been created.
    std::string guardKey;
    // "name TYPE" in column order; the primary key columns in key order.
    std::vector<std::string> columns;
    std::vector<std::string> primaryKey;
};

// The schema other code and stored files rely on, written out independently of the
// creation statements (positional INSERTs depend on the column order too).
const std::vector<ExpectedTable> kExpected = {
    {"s_story",
     "UDKeyCreateDBTableStory",
     {"pack_id INTEGER",
      "story_id INTEGER",
      "guide_face_id INTEGER",
      "guide_cloth_id INTEGER",
      "guide_accessory_id INTEGER",
      "total_pages INTEGER",
      "trial_pages INTEGER",
      "ios_product_id TEXT",
      "android_product_id TEXT",
      "point INTEGER",
      "bonus_point INTEGER",
      "region INTEGER",
      "icon_disp_x INTEGER",
      "icon_disp_y INTEGER",
      "start_date TEXT",
      "end_date TEXT",
      "open INTEGER",
      "thumbnail_downloaded INTEGER",
      "data_downloaded INTEGER",
      "sample_downloaded INTEGER",
      "reading INTEGER"},
     {"pack_id", "story_id"}},
    {"s_story_contents",
     "UDKeyCreateDBTableStoryContents",
     {"pack_id INTEGER", "story_id INTEGER", "language_id INTEGER", "title TEXT",
      "guid_start_comment TEXT", "guid_end_comment TEXT", "facebook_preset TEXT"},
     {"pack_id", "story_id", "language_id"}},
    {"s_story_registered_tag",
     "UDKeyCreateDBTableStoryRegisteredTag",
     {"pack_id INTEGER", "story_id INTEGER", "tag_id INTEGER"},
     {"pack_id", "story_id", "tag_id"}},
    {"s_story_tag", "UDKeyCreateDBTableStoryTag", {"tag_id INTEGER", "tag_name TEXT"}, {"tag_id"}},
    {"s_recommended_story",
     "UDKeyCreateDBTableRecommendedStory",
     {"recommend_id INTEGER", "pack_id INTEGER", "story_id INTEGER", "start_date TEXT",
      "end_date TEXT", "open INTEGER"},
     {"recommend_id"}},
    {"s_login_point",
     "UDKeyCreateDBTableLoginPoint",
     {"login_point_id INTEGER", "login_point INTEGER", "start_date TEXT", "end_date TEXT"},
     {"login_point_id"}},
    {"s_invitation_point",
     "UDKeyCreateDBTableInvitationPoint",
     {"invitation_point_id INTEGER", "invitation_point INTEGER", "start_date TEXT",
      "end_date TEXT"},
     {"invitation_point_id"}},
    {"s_reading_point",
     "UDKeyCreateDBTableReadPoint",
     {"reading_point_id INTEGER", "reading_point INTEGER", "present_mode INTEGER",
      "present_count INTEGER", "start_date TEXT", "end_date TEXT"},
     {"reading_point_id"}},
    {"s_news",
     "UDKeyCreateDBTableNews",
     {"news_id INTEGER", "start_date TEXT", "end_date TEXT", "open INTEGER"},
     {"news_id"}},
    {"s_news_contents",
     "UDKeyCreateDBTableNewsContents",
     {"news_id INTEGER", "language_id INTEGER", "news_contents TEXT", "news_link TEXT"},
     {"news_id", "language_id"}},
    {"s_seal",
     "UDKeyCreateDBTableSeal",
     {"seal_id INTEGER", "point INTEGER", "width INTEGER", "height INTEGER", "start_date TEXT",
      "end_date TEXT", "image_downloaded INTEGER", "buying_open INTEGER"},
     {"seal_id"}},
    {"s_seal_contents",
     "UDKeyCreateDBTableSealContents",
     {"seal_id INTEGER", "language_id INTEGER", "title TEXT"},
     {"seal_id", "language_id"}},
    {"s_sns_preset",
     "UDKeyCreateDBTableSnsPreset",
     {"preset_id INTEGER", "start_date TEXT", "end_date TEXT"},
     {"preset_id"}},
    {"s_sns_preset_contents",
     "UDKeyCreateDBTableSnsPresetContents",
     {"preset_id INTEGER", "language_id INTEGER", "preset_word TEXT"},
     {"preset_id", "language_id"}},
    {"s_user",
     "UDKeyCreateDBTableUser",
     {"master_id INTEGER", "user_name TEXT", "invitaton_code TEXT", "song_having INTEGER",
      "point INTEGER", "login_point INTEGER", "present_point INTEGER"},
     {"master_id"}},
    {"d_story_having",
     "UDKeyCreateDBTableHavingStory",
     {"pack_id INTEGER", "story_id INTEGER"},
     {"pack_id", "story_id"}},
    {"d_seal_having",
     "UDKeyCreateDBTableHavingSeal",
     {"seal_having_id INTEGER", "seal_id INTEGER"},
     {"seal_having_id"}},
    {"d_seal_pasting",
     "UDKeyCreateDBTableSealPasting",
     {"scene INTEGER", "pack_id INTEGER", "region INTEGER", "story_id INTEGER", "page INTEGER",
      "seal_having_id INTEGER", "x REAL", "y REAL", "rotate REAL", "priority INTEGER"},
     {"seal_having_id"}},
    {"d_story_suspended_data",
     "UDKeyCreateDBTableStorySuspendedData",
     {"pack_id INTEGER", "story_id INTEGER", "page INTEGER"},
     {"pack_id", "story_id"}},
    {"d_suspended_storyflg",
     "UDKeyCreateDBTableSuspendedStoryFlg",
     {"pack_id INTEGER", "story_id INTEGER", "flg_id INTEGER"},
     {"pack_id", "story_id", "flg_id"}},
    {"d_seal_report",
     "UDKeyCreateDBTableSealReport",
     {"serial INTEGER", "scene INTEGER", "pack_id INTEGER", "region INTEGER", "story_id INTEGER",
      "page INTEGER", "seal_data TEXT"},
     {"serial"}},
};

// Successes and failures share this prefix, so the result shows every attempt that was logged, in
// order. An empty result means that no creation got as far as logging.
std::vector<std::string> createLines(const LogCapture& log) {
    return log.startingWith("create table ");
}

// Asks the schema of whichever file the shared connection now uses. The query opens that
// connection if needed, which can itself create a new database file.
bool tableExists(const std::string& name) {
    return database::exists("SELECT name FROM sqlite_master WHERE type='table' AND name=?1",
                            {name});
}

// Runs each test on its own data directory and adds restart() for tests that span two starts of
// the application.
class DatabaseTablesTest : public otogi::test::AppFixture {
protected:
    void TearDown() override {
        // The connection is shared by the whole process, so it is closed before the base fixture
        // is taken down and cannot carry over into the next test.
        database::Database::closeSharedDatabase();
        AppFixture::TearDown();
    }

    std::string settingsPath() const { return engine::Settings::instance().filePath(); }

    // A later start of the application: a new process reads the settings file and opens
    // the database file again.
    void restart() {
        // Both stores are closed before either is used again, so whatever follows comes from the
        // files and not from memory. The settings path is copied before close because open needs
        // it afterwards. A failed ASSERT_TRUE here leaves only this helper, not the calling test.
        database::Database::closeSharedDatabase();
        std::string path = settingsPath();
        engine::Settings::instance().close();
        ASSERT_TRUE(engine::Settings::instance().open(path));
    }
};

TEST_F(DatabaseTablesTest, FreshInstallationCreatesEveryTableInOrderAndSetsItsGuard) {
    LogCapture log;
    database::createDatabaseTables();

    std::vector<std::string> expectedLines;
    for (const auto& table : kExpected) {
        expectedLines.push_back("create table succeeded " + table.name);
    }
    // Compares whole lists, so a missing, extra or reordered table fails. A new table must go into
    // kExpected at the place where it is created.
    EXPECT_EQ(createLines(log), expectedLines);
    EXPECT_TRUE(std::filesystem::is_regular_file(dataDir + "/otogi.db"));

    // The guards reach the file, not only the store in memory.
    engine::Settings stored;
    // A second Settings object loads the file from disk, so a flag that was only set in memory
    // would read as false here.
    ASSERT_TRUE(stored.open(settingsPath()));
    for (const auto& table : kExpected) {
        EXPECT_TRUE(stored.getBool(table.guardKey)) << table.guardKey;
    }
}

// The schema as `sqlite3 otogi.db "SELECT type, name, tbl_name, rootpage, sql FROM
// sqlite_master ORDER BY rowid"` printed it for a file whose tables were each created in a
// statement of their own: creating them all in one transaction makes the same file.
TEST_F(DatabaseTablesTest, OneTransactionMakesTheSameSchemaAsOneStatementPerTable) {
    // Read before the creation so that the value can be compared afterwards. Leaving the setting
    // lowered would weaken the durability of all later writes on this connection.
    const int synchronous = database::queryInt("PRAGMA synchronous");
    database::createDatabaseTables();
    // A fresh file is made without waiting for the disk; the connection syncs as before
    // afterwards.
    EXPECT_EQ(database::queryInt("PRAGMA synchronous"), synchronous);
    std::vector<std::string> made;
    database::Statement master(
        "SELECT type, name, tbl_name, rootpage, sql FROM sqlite_master ORDER BY rowid");
    // Joins the five columns with "|" as the sqlite3 shell prints them, with NULL as nothing. The
    // root page number is included, so the tables must also be created in the same order and take
    // the same pages.
    while (master.step() == SQLITE_ROW) {
        made.push_back(master.columnText(0).value_or("") + "|" + master.columnText(1).value_or("") +
                       "|" + master.columnText(2).value_or("") + "|" +
                       std::to_string(master.columnInt(3)) + "|" + master.columnText(4).value_or(""));
    }
    std::vector<std::string> before;
    std::ifstream golden(std::string(OTOGI_TEST_DATA_DIR) + "/created-schema.txt");
    // Each line of the stored file is compared with one row, so the creation statements must
    // contain no line break: SQLite keeps the statement text in the sql column, and such a row
    // would spread over several lines.
    for (std::string line; std::getline(golden, line);) {
        before.push_back(line);
    }
    // A missing file reads as no lines; this reports that directly instead of as a long difference
    // between two lists.
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(made, before);
    for (const auto& table : kExpected) {
        EXPECT_EQ(database::queryInt("SELECT count(*) FROM " + table.name), 0) << table.name;
    }
}

// A creation that fails part of the way (here the file may not grow past a few pages, as on
// a full disk) leaves no table behind and no guard set; the next start makes them all.
TEST_F(DatabaseTablesTest, AFailureMidCreationLeavesNoHalfMadeDatabase) {
    // Opens the shared connection first, because max_page_count applies to one connection and the
    // creation must run on that same one.
    ASSERT_NE(database::Database::sharedDatabase(), nullptr);
    // Each table needs at least one page for its root, so 21 tables cannot fit into 8 pages. The
    // first few would fit, which makes the failure fall in the middle of the creation.
    ASSERT_EQ(sqlite3_exec(database::Database::sharedDatabase(), "PRAGMA max_page_count = 8",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    {
        LogCapture log;
        database::createDatabaseTables();
        std::vector<std::string> failed;
        for (const auto& table : kExpected) {
            // Every table is expected as failed, including those made before the file was full:
            // they share one transaction, and its rollback takes them away too.
            failed.push_back("create table failed " + table.name);
        }
        EXPECT_EQ(createLines(log), failed);
        EXPECT_EQ(database::queryInt("SELECT count(*) FROM sqlite_master"), 0);
        engine::Settings stored;
        // The guards are checked both in memory and in the file. One left set in either place
        // would claim a table that the rollback removed.
        ASSERT_TRUE(stored.open(settingsPath()));
        for (const auto& table : kExpected) {
            EXPECT_FALSE(engine::Settings::instance().getBool(table.guardKey)) << table.guardKey;
            EXPECT_FALSE(stored.getBool(table.guardKey)) << table.guardKey;
        }
    }
    restart(); // a new connection: no page limit
    LogCapture log;
    database::createDatabaseTables();
    // All tables are attempted again, since the failed start left neither a table nor a guard to
    // skip by.
    EXPECT_EQ(createLines(log).size(), kExpected.size());
    for (const auto& table : kExpected) {
        EXPECT_TRUE(tableExists(table.name)) << table.name;
        EXPECT_TRUE(engine::Settings::instance().getBool(table.guardKey)) << table.guardKey;
    }
}

TEST_F(DatabaseTablesTest, TablesHaveTheirColumnsTypesAndPrimaryKeys) {
    database::createDatabaseTables();
    for (const auto& table : kExpected) {
        SCOPED_TRACE(table.name);
        // In the rows of table_info, column 1 is the name, column 2 the declared type and column 5
        // the place in the primary key, counted from 1, with 0 for a column outside the key.
        database::Statement info("PRAGMA table_info(" + table.name + ")");
        std::vector<std::string> columns;
        std::vector<std::pair<int, std::string>> key;
        while (info.step() == SQLITE_ROW) {
            std::string name = info.columnText(1).value_or("");
            columns.push_back(name + " " + info.columnText(2).value_or(""));
            if (int position = info.columnInt(5); position > 0) {
                key.emplace_back(position, name);
            }
        }
        // table_info lists columns in table order, so the key columns are sorted by their place in
        // the key. For a key (b, a) on a table (a, b) the pairs (2, a), (1, b) become b, a.
        std::sort(key.begin(), key.end());
        std::vector<std::string> keyNames;
        for (const auto& k : key) {
            keyNames.push_back(k.second);
        }
        EXPECT_EQ(columns, table.columns);
        EXPECT_EQ(keyNames, table.primaryKey);
    }
    database::Statement count("SELECT count(*) FROM sqlite_master WHERE type='table'");
    ASSERT_EQ(count.step(), SQLITE_ROW);
    // The loop above looks only at expected tables, so this count is what catches an extra one. It
    // has to change together with kExpected.
    EXPECT_EQ(count.columnInt(0), 21);
}

TEST_F(DatabaseTablesTest, PrimaryKeysRefuseASecondRowForTheSameKey) {
    database::createDatabaseTables();
    // All three columns form the key: the same triple is refused, while a change in the last
    // column alone makes a new row.
    EXPECT_TRUE(database::execute("INSERT INTO d_suspended_storyflg VALUES (1, 2, 3)"));
    EXPECT_FALSE(database::execute("INSERT INTO d_suspended_storyflg VALUES (1, 2, 3)"));
    EXPECT_TRUE(database::execute("INSERT INTO d_suspended_storyflg VALUES (1, 2, 4)"));
    EXPECT_TRUE(database::execute(
        "INSERT INTO d_seal_pasting VALUES (0, 1, 2, 0, 0, 7, 10.5, 20.25, 45.0, 3)"));
    // The key of this table is seal_having_id alone, the sixth value. The scene, page and position
    // differ here, but the 7 is taken, so one owned seal can be pasted in one place only.
    EXPECT_FALSE(database::execute(
        "INSERT INTO d_seal_pasting VALUES (2, 1, 0, 3, 4, 7, 1.0, 2.0, 0.0, 1)"));
    // Reads the row back to show that the refused insert did not replace it, and that the REAL
    // columns keep their fractions.
    database::Statement read("SELECT x, y, rotate FROM d_seal_pasting WHERE seal_having_id=7");
    ASSERT_EQ(read.step(), SQLITE_ROW);
    EXPECT_DOUBLE_EQ(read.columnDouble(0), 10.5);
    EXPECT_DOUBLE_EQ(read.columnDouble(1), 20.25);
    EXPECT_DOUBLE_EQ(read.columnDouble(2), 45.0);
}

TEST_F(DatabaseTablesTest, SecondStartCreatesNothingAndKeepsTheData) {
    database::createDatabaseTables();
    // The values go in by position: pack 1, story 2, page 5. The row is written before the restart
    // and read through a new connection.
    ASSERT_TRUE(database::execute("INSERT INTO d_story_suspended_data VALUES (1, 2, 5)"));
    restart();

    LogCapture log;
    database::createDatabaseTables();
    // With guards and tables in agreement the second start makes no attempt at all, which is why
    // the row below survives.
    EXPECT_TRUE(createLines(log).empty());
    EXPECT_EQ(database::queryInt("SELECT page FROM d_story_suspended_data WHERE pack_id=1 AND "
                                 "story_id=2"),
              5);
}

TEST_F(DatabaseTablesTest, ClearedSettingsLeaveTheExistingTablesAndSetNoGuard) {
    database::createDatabaseTables();
    // The id does not fit in 32 bits; SQLite stores integers of up to 64 bits, so the column takes
    // it. The 40 is the point column that is read back at the end.
    ASSERT_TRUE(database::execute("INSERT INTO s_user VALUES (123456789012, ?1, ?2, 0, 40, 0, 0)",
                                  {"Taro", "ABCD"}));
    // The settings store is wiped (the file is gone) while the database file stays.
    std::string path = settingsPath();
    // Closed before the file is removed, so that the store in memory goes as well and the open
    // below starts with no keys.
    engine::Settings::instance().close();
    std::filesystem::remove(path);
    database::Database::closeSharedDatabase();
    ASSERT_TRUE(engine::Settings::instance().open(path));

    LogCapture log;
    database::createDatabaseTables();
    // Every creation fails already at prepare: no line, no guard, the data is untouched.
    EXPECT_TRUE(createLines(log).empty());
    for (const auto& table : kExpected) {
        // Uses hasKey rather than getBool, which could not tell a stored false from no entry: the
        // failed creation must not write the key at all.
        EXPECT_FALSE(engine::Settings::instance().hasKey(table.guardKey)) << table.guardKey;
    }
    EXPECT_EQ(database::queryInt("SELECT point FROM s_user "), 40);
    EXPECT_EQ(database::queryText("SELECT user_name FROM s_user "), "Taro");
}

TEST_F(DatabaseTablesTest, OnlyMissingTablesAreCreatedWhateverTheirGuardsSay) {
    database::createDatabaseTables();
    // Makes two different disagreements between file and settings: one table is missing with its
    // guard cleared, the other is missing with its guard still set.
    ASSERT_TRUE(database::execute("DROP TABLE d_seal_pasting"));
    ASSERT_TRUE(database::execute("DROP TABLE s_news"));
    // d_seal_pasting's guard is cleared; s_news keeps a guard that no longer tells the
    // truth, and is made again all the same (left missing, every statement on it fails).
    engine::Settings::instance().setBool("UDKeyCreateDBTableSealPasting", false);

    LogCapture log;
    database::createDatabaseTables();
    // The lines follow the creation order, not the order of the drops, and the tables that still
    // exist add none.
    EXPECT_EQ(createLines(log), (std::vector<std::string>{"create table succeeded s_news",
                                                          "create table succeeded d_seal_pasting"}));
    EXPECT_TRUE(log.has("database: table s_news is missing"));
    EXPECT_TRUE(tableExists("d_seal_pasting"));
    EXPECT_TRUE(tableExists("s_news"));
}

TEST_F(DatabaseTablesTest, CreationThatCannotCompleteLogsFailureAndIsTriedAgainNextStart) {
    database::createDatabaseTables();
    ASSERT_TRUE(database::execute("DROP TABLE s_seal"));
    // The guard is cleared together with the table, so this is an ordinary missing table and a
    // failure must leave the flag false.
    engine::Settings::instance().setBool("UDKeyCreateDBTableSeal", false);

    // Another connection holds the write lock: the creation prepares but cannot finish.
    sqlite3* other = nullptr;
    // Opens a second connection to the same file, separate from the shared one. The test owns it
    // and has to close it.
    ASSERT_EQ(database::Database::open(&other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    {
        LogCapture log;
        database::createDatabaseTables();
        // Unlike a table that already exists, which fails at prepare without a line, this creation
        // gets past prepare and so its failure is logged.
        EXPECT_EQ(createLines(log), std::vector<std::string>{"create table failed s_seal"});
        EXPECT_FALSE(engine::Settings::instance().getBool("UDKeyCreateDBTableSeal"));
    }
    // Ends the transaction and gives up the write lock; until then the retry below would fail in
    // the same way.
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);

    LogCapture log;
    database::createDatabaseTables();
    // Only s_seal is tried again, and on the connection that had failed before: a creation stopped
    // by a lock does not need a restart to succeed.
    EXPECT_EQ(createLines(log), std::vector<std::string>{"create table succeeded s_seal"});
    EXPECT_TRUE(engine::Settings::instance().getBool("UDKeyCreateDBTableSeal"));
}

TEST_F(DatabaseTablesTest, FailedOpenYieldsDefaultsAndIsRetriedOnTheNextUse) {
    // Something that is not a database file stands where the file must be.
    std::filesystem::create_directory(dataDir + "/otogi.db");
    {
        LogCapture log;
        // SQLite cannot open a directory as a database, so there is no connection, and the calls
        // below must cope with a null one.
        EXPECT_EQ(database::Database::sharedDatabase(), nullptr);
        database::createDatabaseTables();
        EXPECT_TRUE(createLines(log).empty());
        EXPECT_FALSE(engine::Settings::instance().getBool("UDKeyCreateDBTableStory"));
        // The query would give 7 on a working connection. The 0 is the default returned when there
        // is none.
        EXPECT_EQ(database::queryInt("SELECT 7"), 0);
        EXPECT_FALSE(database::execute("INSERT INTO s_story_tag VALUES (1, ?1)", {"x"}));
        // A failed statement is logged with its text and result 0; the parameter stays as ?1, so
        // the bound value does not appear in the log.
        EXPECT_TRUE(log.has("sql:INSERT INTO s_story_tag VALUES (1, ?1) (result:0)"));
    }
    std::filesystem::remove(dataDir + "/otogi.db");
    // The failure is not remembered: once the directory is out of the way, the next request opens
    // the file without a restart.
    EXPECT_NE(database::Database::sharedDatabase(), nullptr);
    LogCapture log;
    database::createDatabaseTables();
    EXPECT_EQ(createLines(log).size(), kExpected.size());
}

TEST_F(DatabaseTablesTest, ConnectionFollowsTheWritableDirectory) {
    database::createDatabaseTables();
    ASSERT_TRUE(database::execute("INSERT INTO s_story_tag VALUES (1, ?1)", {"first"}));
    std::string other = dataDir + "/other";
    // The test does not create this directory itself, yet the file is found in it below, so it is
    // made on the way to opening the database.
    engine::FileUtils::instance().setWritablePath(other);
    // The path is worked out from the current writable directory, and the next query uses the new
    // file although nobody closed the old connection.
    EXPECT_EQ(database::Database::databasePath(), other + "/otogi.db");
    // A new file: the table of the first one is not there.
    EXPECT_FALSE(tableExists("s_story_tag"));
    EXPECT_TRUE(std::filesystem::is_regular_file(other + "/otogi.db"));

    engine::FileUtils::instance().setWritablePath("");
    EXPECT_EQ(database::Database::sharedDatabase(), nullptr);
    // Going back to the first directory opens the first file again, and the row shows that it was
    // neither recreated nor emptied meanwhile.
    engine::FileUtils::instance().setWritablePath(dataDir);
    EXPECT_EQ(database::queryText("SELECT tag_name FROM s_story_tag WHERE tag_id=1"), "first");
}

TEST_F(DatabaseTablesTest, AnUnusableFileIsRebuiltWhileTheSettingsRemain) {
    // The guards say every table exists; the file says otherwise. Each way must end with
    // every table made anew and the catalogue fetched whole again (no stored server time).
    struct Case {
        const char* name;
        // Receives the path of the closed database file and spoils it in place, before the
        // simulated restart.
        std::function<void(const std::string& db)> damage;
        // False for the deleted and the emptied file, where there is no content left to keep.
        bool setAside; // the old file is kept beside as otogi.db.corrupt
    };
    const std::string garbage = "this is not a database, only text a careless copy left";
    const std::vector<Case> cases = {
        {"deleted", [](const std::string& db) { std::filesystem::remove(db); }, false},
        {"emptied", [](const std::string& db) { std::ofstream(db, std::ios::trunc); }, false},
        {"garbage",
         [&](const std::string& db) { std::ofstream(db, std::ios::trunc) << garbage; }, true},
        {"damaged pages",
         [](const std::string& db) {
             // The header stays, the schema page is overwritten.
             std::fstream f(db, std::ios::in | std::ios::out | std::ios::binary);
             // The SQLite file header is 100 bytes long and the schema page's own data follows it.
             // Opening for both reading and writing keeps the rest of the file, so it still looks
             // like a database from its first bytes.
             f.seekp(100);
             f << std::string(3000, '\x5a');
         },
         true},
        {"wrong columns",
         [](const std::string& db) {
             // Uses a connection of its own, as the shared one is closed at this point. The result
             // is a well-formed SQLite file with every table name present, so only a look at the
             // columns can tell that it is unusable.
             sqlite3* other = nullptr;
             ASSERT_EQ(sqlite3_open(db.c_str(), &other), SQLITE_OK);
             sqlite3_exec(other, "DROP TABLE s_seal; CREATE TABLE s_seal (x INTEGER)", nullptr,
                          nullptr, nullptr);
             sqlite3_close(other);
         },
         true},
    };
    // Each round builds a good database, spoils the file, starts again, checks the rebuild and
    // then clears up for the next round.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        database::createDatabaseTables();
        ASSERT_TRUE(database::execute("INSERT INTO s_story_tag VALUES (1, ?1)", {"old"}));
        // Stands for an earlier fetch of the catalogue. If it outlived the rebuild, only newer
        // changes would be asked for and the new tables would stay incomplete.
        engine::Settings::instance().setString("UDKeyLastUpdateServerTime", "20240101000000");
        // restart() reads the settings from the file, so the value is written out first; otherwise
        // its absence at the end might only mean that it was never stored.
        engine::Settings::instance().flush();
        // The connection is closed before the file is changed, so all its data is on disk and no
        // cached page hides the damage.
        database::Database::closeSharedDatabase();
        const std::string db = dataDir + "/otogi.db";
        std::string before;
        {
            std::ifstream in(db, std::ios::binary);
            before.assign(std::istreambuf_iterator<char>(in), {});
        }
        c.damage(db);
        restart();

        LogCapture log;
        database::createDatabaseTables();
        // The guards were all still set from the first creation, so a full set of lines shows that
        // the state of the file outweighed them.
        EXPECT_EQ(createLines(log).size(), kExpected.size());
        for (const auto& table : kExpected) {
            EXPECT_TRUE(tableExists(table.name)) << table.name;
            EXPECT_TRUE(engine::Settings::instance().getBool(table.guardKey)) << table.guardKey;
        }
        // Shows that the rebuilt file takes writes and not only that its tables are listed.
        EXPECT_TRUE(database::execute("INSERT INTO s_story_tag VALUES (2, ?1)", {"new"}));
        EXPECT_FALSE(engine::Settings::instance().hasKey("UDKeyLastUpdateServerTime"));
        EXPECT_EQ(std::filesystem::exists(db + ".corrupt"), c.setAside);
        if (c.setAside) {
            EXPECT_TRUE(log.has("database: " + db + " is not usable; set aside as " + db +
                                ".corrupt, starting afresh"));
        }

        // The file can be removed only after the connection is closed, or the next round would go
        // on using the deleted one.
        database::Database::closeSharedDatabase();
        std::filesystem::remove(db);
        // A copy left behind would make the set-aside check of a later round pass without that
        // round having made one. Removing a file that is not there is no error.
        std::filesystem::remove(db + ".corrupt");
        for (const auto& table : kExpected) {
            // With the file gone and the guards cleared, the next round begins as a fresh
            // installation and not as another rebuild.
            engine::Settings::instance().setBool(table.guardKey, false);
        }
    }
}

// The counterpart of the rebuild test: with an intact file the same check at start must change
// nothing. A false alarm here would cost the user's rows and force a full fetch.
TEST_F(DatabaseTablesTest, AHealthyFileIsLeftAsItIs) {
    database::createDatabaseTables();
    engine::Settings::instance().setString("UDKeyLastUpdateServerTime", "20240101000000");
    // Written out for the same reason as in the rebuild test, so that the value found after the
    // restart really came from the file.
    engine::Settings::instance().flush();
    ASSERT_TRUE(database::execute("INSERT INTO s_story_tag VALUES (1, ?1)", {"kept"}));
    restart();
    LogCapture log;
    database::createDatabaseTables();
    EXPECT_TRUE(createLines(log).empty());
    // The row and the server time must survive together: the time says how current the rows are,
    // so losing either one alone would make the other misleading.
    EXPECT_EQ(database::queryText("SELECT tag_name FROM s_story_tag WHERE tag_id=1"), "kept");
    EXPECT_EQ(engine::Settings::instance().getString("UDKeyLastUpdateServerTime"),
              "20240101000000");
}

} // namespace
