/*
 * Exercises the query helpers and the Statement class against the database the fixture sets up.
 * Text goes in through bound parameters while formatSql fills in only integers here, and it comes
 * back either through the one-call helpers or by stepping a Statement by hand. Missing rows, NULL
 * columns and SQL that does not prepare are expected to come back as defaults or false.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <string>

#include "DatabaseFixture.h"
#include "database/Statement.h"

namespace {

using otogi::test::LogCapture;

class StatementTest : public otogi::test::DatabaseFixture {};

TEST_F(StatementTest, TextWithQuotesIsStoredAndReadBackUnchanged) {
    const std::string texts[] = {
        "Urashima's box",
        "it''s",
        "'); DROP TABLE s_story; --",
        "\"double\" and 'single'",
        "ももたろう、おにがしまへ",
        "",
    };
    int id = 1;
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        // The text is bound to ?1 rather than written into the SQL, so its quotes cannot end a
        // literal. "it''s" must keep both quotes, because doubling is an escape only inside a
        // literal.
        run(database::formatSql("INSERT INTO s_story_tag VALUES (%d, ?1)", id), {text});
        EXPECT_EQ(database::queryText(
                      database::formatSql("SELECT tag_name FROM s_story_tag WHERE tag_id=%d", id)),
                  text);
        // A bound text also matches as a whole in WHERE.
        EXPECT_EQ(database::queryInt("SELECT tag_id FROM s_story_tag WHERE tag_name=?1", {text}),
                  id);
        ++id;
    }
    // The DROP TABLE text must have been stored as plain data, so s_story is still listed once.
    EXPECT_EQ(database::queryInt("SELECT count(*) FROM sqlite_master WHERE name='s_story'"), 1);
}

TEST_F(StatementTest, WritesLogTheirStatementAndOutcome) {
    LogCapture log;
    EXPECT_TRUE(database::execute("INSERT INTO d_seal_having VALUES (1, 5)"));
    EXPECT_FALSE(database::execute("INSERT INTO d_seal_having VALUES (1, 6)")); // same key
    EXPECT_FALSE(database::execute("INSERT INTO no_such_table VALUES (1)"));    // no prepare
    // A taken key and a failed prepare both log result:0, so the log alone does not tell them
    // apart.
    EXPECT_EQ(log.startingWith("sql:"),
              (std::vector<std::string>{
                  "sql:INSERT INTO d_seal_having VALUES (1, 5) (result:1)",
                  "sql:INSERT INTO d_seal_having VALUES (1, 6) (result:0)",
                  "sql:INSERT INTO no_such_table VALUES (1) (result:0)",
              }));
    EXPECT_EQ(database::queryInt("SELECT seal_id FROM d_seal_having WHERE seal_having_id=1"), 5);
}

TEST_F(StatementTest, ReadsWithoutMatchingRowsYieldDefaults) {
    // A missing row reads as 0, just like a stored 0; a caller that must tell them apart needs
    // exists().
    EXPECT_EQ(database::queryInt("SELECT point FROM s_user "), 0);
    EXPECT_EQ(database::queryText("SELECT user_name FROM s_user "), std::nullopt);
    EXPECT_TRUE(database::queryIntList("SELECT story_id FROM s_story ").empty());
    EXPECT_FALSE(database::exists("SELECT story_id FROM s_story "));
    // A statement that does not prepare behaves like one without rows.
    database::Statement broken("SELECT nothing FROM nowhere");
    EXPECT_FALSE(broken.isValid());
    EXPECT_NE(broken.step(), SQLITE_ROW);
    EXPECT_FALSE(broken.bindText(1, "x"));
    EXPECT_EQ(broken.columnInt(0), 0);
    EXPECT_EQ(broken.columnText(0), std::nullopt);
    EXPECT_EQ(database::queryInt("SELECT nothing FROM nowhere"), 0);
}

TEST_F(StatementTest, NullTextIsNoTextAndAnEmptyTextIsOne) {
    run("INSERT INTO s_news_contents VALUES (1, 1, ?1, NULL)", {""});
    // The one row holds both cases: an empty string bound to the third column and a literal NULL
    // in the fourth.
    database::Statement read("SELECT news_contents, news_link FROM s_news_contents");
    ASSERT_EQ(read.step(), SQLITE_ROW);
    EXPECT_EQ(read.columnText(0), std::string());
    EXPECT_EQ(read.columnText(1), std::nullopt);
    EXPECT_TRUE(read.columnIsNull(1));
    EXPECT_EQ(read.step(), SQLITE_DONE);
}

TEST_F(StatementTest, TextReadStaysValidAfterTheStatementIsGone) {
    run("INSERT INTO s_story_tag VALUES (1, ?1)", {std::string(1000, 'k')});
    std::optional<std::string> text;
    {
        // SQLite's own column text lives only until the statement steps, resets or is finalized,
        // so columnText has to hand back a copy. The inner scope destroys the statement before the
        // comparison.
        database::Statement read("SELECT tag_name FROM s_story_tag");
        ASSERT_EQ(read.step(), SQLITE_ROW);
        text = read.columnText(0);
    }
    EXPECT_EQ(text, std::string(1000, 'k'));
}

} // namespace
