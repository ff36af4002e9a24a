#include <gtest/gtest.h>

#include <sqlite3.h>

#include <string>

#include "DatabaseFixture.h"
#include "database/StatementCache.h"

namespace {

class StatementCacheTest : public otogi::test::DatabaseFixture {};

constexpr const char* kInsert =
    "INSERT INTO d_seal_having (seal_having_id, seal_id) VALUES (?1, ?2)";

// One text is prepared once and the same statement serves every record after it, whatever
// the record before it did: a completed step, a failed step (a key taken twice), or
// parameters left unbound (they are NULL again, never the last record's values).
TEST_F(StatementCacheTest, OneTextServesManyRecordsAsIfPreparedEachTime) {
    database::StatementCache cache;
    database::Statement& first = cache.statement(kInsert);
    ASSERT_TRUE(first.isValid());
    ASSERT_TRUE(first.bindInt(1, 1) && first.bindInt(2, 10));
    EXPECT_EQ(first.step(), SQLITE_DONE);

    database::Statement& again = cache.statement(kInsert);
    EXPECT_EQ(&again, &first);
    ASSERT_TRUE(again.bindInt(1, 1) && again.bindInt(2, 11));
    EXPECT_EQ(again.step(), SQLITE_CONSTRAINT); // the key is taken

    database::Statement& third = cache.statement(kInsert);
    ASSERT_TRUE(third.bindInt(1, 2)); // seal_id left unbound
    EXPECT_EQ(third.step(), SQLITE_DONE);
    EXPECT_EQ(cache.size(), 1u);

    database::Statement& other = cache.statement("DELETE FROM d_seal_having WHERE seal_id=?1");
    EXPECT_NE(&other, &first);
    EXPECT_EQ(cache.size(), 2u);

    EXPECT_EQ(database::queryInt("SELECT seal_id FROM d_seal_having WHERE seal_having_id=1"), 10);
    EXPECT_TRUE(
        database::exists("SELECT 1 FROM d_seal_having WHERE seal_having_id=2 AND seal_id IS NULL"));
}

TEST_F(StatementCacheTest, ATextThatDoesNotPrepareFailsEveryTime) {
    database::StatementCache cache;
    for (int i = 0; i < 2; ++i) {
        database::Statement& broken = cache.statement("INSERT INTO no_such_table VALUES (?1)");
        EXPECT_FALSE(broken.isValid());
        EXPECT_FALSE(broken.bindInt(1, i));
        EXPECT_NE(broken.step(), SQLITE_DONE);
    }
    EXPECT_EQ(cache.size(), 1u);
}

} // namespace
