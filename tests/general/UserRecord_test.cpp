/*
 * Runs the user record functions against an s_user table and compares their results with the row
 * each test inserts. The point balance is read back by SQL, not through the functions under test.
 * Registration is separate: it depends on a stored setting, not on the table.
 */
#include <gtest/gtest.h>

#include <string>

#include "DatabaseFixture.h"
#include "engine/Settings.h"
#include "general/UserRecord.h"

namespace {

using otogi::test::LogCapture;

class UserRecordTest : public otogi::test::DatabaseFixture {
protected:
    void TearDown() override {
        // The reloader is held outside the fixture, so one left set could still be called by point
        // updates in later tests.
        general::setPointButtonReloader(nullptr);
        DatabaseFixture::TearDown();
    }
    // master_id, user_name, invitaton_code, song_having, point, login_point, present_point
    void insertUser(const std::string& masterId, int point, int login, int present) {
        // The id is joined into the SQL without quotes, so it must be a plain number, and leading
        // zeros would be lost. Only the two texts are bound.
        run("INSERT INTO s_user VALUES (" + masterId + ", ?1, ?2, 0, " + std::to_string(point) +
                ", " + std::to_string(login) + ", " + std::to_string(present) + ")",
            {"Hanako", "INV123"});
    }
    static int storedPoint() { return database::queryInt("SELECT point FROM s_user "); }

    // The callback is handed over without an object, so it and its counter are static. The count
    // outlives a test and must be set to 0 before use.
    static inline int reloads = 0;
    static void countReload() { ++reloads; }
};

TEST_F(UserRecordTest, WithoutAUserTheMasterIdIsThePlaceholderAndPointsAreZero) {
    EXPECT_EQ(general::getMasterID(), "XXXX-XXXX-XXXX");
    EXPECT_EQ(general::loginPoint(), 0);
    EXPECT_EQ(general::invitationPoint(), 0);
}

TEST_F(UserRecordTest, MasterIdIsShownInGroupsOfFour) {
    const std::pair<std::string, std::string> cases[] = {
        {"123456789012", "1234-5678-9012"},
        // Shorter ids give shorter or empty groups, never an error.
        {"12345678", "1234-5678-"},
        {"12345", "1234-5-"},
        {"7", "7--"},
        // Characters past the twelfth are not shown.
        {"12345678901234", "1234-5678-9012"},
    };
    for (const auto& [stored, shown] : cases) {
        SCOPED_TRACE(stored);
        // Without the delete, the row of the case before would still be there and could be the one
        // read.
        run("DELETE FROM s_user");
        insertUser(stored, 0, 0, 0);
        EXPECT_EQ(general::getMasterID(), shown);
    }
}

TEST_F(UserRecordTest, PendingPointsAreReadAndClearedOnTheirOwn) {
    insertUser("100000000001", 50, 5, 30);
    EXPECT_EQ(general::loginPoint(), 5);
    EXPECT_EQ(general::invitationPoint(), 30);

    general::clearLoginPoint();
    EXPECT_EQ(general::loginPoint(), 0);
    EXPECT_EQ(general::invitationPoint(), 30);
    general::clearInvitationPoint();
    EXPECT_EQ(general::invitationPoint(), 0);
    // Clearing pending points does not add them to the balance: 50 stays 50.
    EXPECT_EQ(storedPoint(), 50);
}

TEST_F(UserRecordTest, PointUpdateStoresLogsAndReloadsThePointButtons) {
    insertUser("100000000001", 50, 0, 0);
    reloads = 0;
    general::setPointButtonReloader(&UserRecordTest::countReload);

    LogCapture log;
    general::updateDBUserPoint(120);
    EXPECT_EQ(storedPoint(), 120);
    EXPECT_EQ(reloads, 1);
    EXPECT_TRUE(log.has("sql:UPDATE s_user SET point=120  (result:1)")) << log.lines.size();

    general::updateDBUserPointWithoutLoadingPointButton(80);
    EXPECT_EQ(storedPoint(), 80);
    // Still 1: this variant stores and logs in the same way but leaves the reloader alone.
    EXPECT_EQ(reloads, 1);
    EXPECT_TRUE(log.has("sql:UPDATE s_user SET point=80  (result:1)"));
}

TEST_F(UserRecordTest, PointUpdateWithoutReloaderOrTableDoesNotCrash) {
    general::updateDBUserPoint(10); // no user row: nothing to change
    EXPECT_EQ(storedPoint(), 0);
    run("DROP TABLE s_user");
    LogCapture log;
    // With the table gone the statement fails, which shows as result:0 in the log.
    general::updateDBUserPoint(10);
    EXPECT_TRUE(log.has("sql:UPDATE s_user SET point=10  (result:0)"));
}

TEST_F(UserRecordTest, RegisteredMeansANonEmptyStoredUserName) {
    EXPECT_FALSE(general::isRegisteredUser());
    engine::Settings::instance().setString("UDKeyUserName", "");
    EXPECT_FALSE(general::isRegisteredUser());
    engine::Settings::instance().setString("UDKeyUserName", "taro");
    EXPECT_TRUE(general::isRegisteredUser());
}

} // namespace
