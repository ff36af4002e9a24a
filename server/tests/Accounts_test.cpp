// Users and their points: fresh master ids and invitation codes, and the reading rule.

#include <gtest/gtest.h>

#include <set>

#include "ServerTestSupport.h"
#include "server/Accounts.h"
#include "server/ReadingEndpoint.h"

namespace {

using namespace servertest;

class AccountsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(store_.open((temp_.path() / "store.db").string(), error)) << error;
    }

    // The transaction is committed even when no user comes back, so anything a failed attempt had
    // written would stay visible to the tests.
    std::optional<server::User> user(const std::string& device, server::RandomSource& random) {
        auto tx = store_.begin();
        auto u = server::Accounts(tx.db()).userForDevice(device, "20240705T100000", random);
        EXPECT_TRUE(tx.commit());
        return u;
    }

    TempDir temp_;
    server::Store store_;
};

// Rebuilds the expected code from a random draw, five bits per character with the lowest first.
// For 77, which is 2 * 32 + 13, the characters are those at index 13 and 2, followed by the one at
// index 0 up to the full length.
std::string codeOf(uint64_t bits) {
    std::string code;
    for (int i = 0; i < server::kInvitationCodeLength; ++i) {
        code += server::kInvitationAlphabet[bits % 32];
        bits /= 32;
    }
    return code;
}

// The first device uses up 5 and 77. For the second, the pair 5 and 78 fails on the id, 6 and 77
// fails on the code, and 7 and 79 is free on both counts. A clash in either value therefore
// discards the whole pair.
TEST_F(AccountsTest, ATakenMasterIdOrCodeIsDrawnAgain) {
    // Each attempt draws the master id, then the code.
    ScriptedRandom random({5, 77, 5, 78, 6, 77, 7, 79});
    auto a = user("device-A", random);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->masterId, 100000000005LL);
    EXPECT_EQ(a->invitationCode, codeOf(77));

    auto b = user("device-B", random);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->masterId, 100000000007LL);
    EXPECT_EQ(b->invitationCode, codeOf(79));

    // A known device keeps its user and draws nothing.
    auto again = user("device-A", random);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->masterId, a->masterId);
}

// Each draw is the same, so after the first user every further attempt clashes.
class StuckRandom : public server::RandomSource {
public:
    uint64_t next() override { return 42; }
};

TEST_F(AccountsTest, ABrokenRandomSourceFailsInsteadOfLooping) {
    StuckRandom random;
    ASSERT_TRUE(user("device-A", random));
    EXPECT_FALSE(user("device-B", random));
    auto tx = store_.begin();
    auto s = tx.db().prepare("SELECT COUNT(*) FROM devices");
    ASSERT_TRUE(s.next());
    // Only the first device may have a row: giving up on the second must leave nothing behind.
    EXPECT_EQ(s.integer(0), 1);
}

// The users share one store, so each new one is drawn against those already there. The sets drop
// duplicates, and their final sizes show that all 200 ids and codes differ.
TEST_F(AccountsTest, MasterIdsHaveTwelveDigitsAndCodesAreDistinct) {
    server::SystemRandom random;
    std::set<long long> ids;
    std::set<std::string> codes;
    for (int i = 0; i < 200; ++i) {
        auto u = user("device-" + std::to_string(i), random);
        ASSERT_TRUE(u);
        EXPECT_GE(u->masterId, 100000000000LL);
        EXPECT_LE(u->masterId, 999999999999LL);
        EXPECT_EQ(u->invitationCode.size(), 8u);
        EXPECT_EQ(u->invitationCode.find_first_not_of(server::kInvitationAlphabet),
                  std::string::npos);
        ids.insert(u->masterId);
        codes.insert(u->invitationCode);
    }
    EXPECT_EQ(ids.size(), 200u);
    EXPECT_EQ(codes.size(), 200u);
}

// The second campaign value is the points paid and the fourth the daily cap, where 0 means no cap:
// 100 earlier readings today still pay 5. With a cap of 2, one earlier reading pays and two do
// not. A story already counted once pays nothing more, and neither does a missing campaign.
TEST(ReadingPoints, FollowTheCampaignRule) {
    const server::ReadingCampaign unlimited{1, 5, server::ReadingRule::PerStoryPerDay, 0, {}};
    const server::ReadingCampaign limited{2, 5, server::ReadingRule::PerStoryPerDay, 2, {}};
    const server::ReadingCampaign nothing{3, 0, server::ReadingRule::PerStoryPerDay, 0, {}};
    struct Row {
        const server::ReadingCampaign* campaign;
        int forStory;
        int today;
        long long points;
    };
    const Row rows[] = {
        {nullptr, 0, 0, 0},  {&unlimited, 0, 0, 5}, {&unlimited, 0, 100, 5}, {&unlimited, 1, 1, 0},
        {&limited, 0, 1, 5}, {&limited, 0, 2, 0},   {&nothing, 0, 0, 0},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(server::readingPoints(r.campaign, r.forStory, r.today), r.points)
            << (r.campaign ? r.campaign->id : 0) << " " << r.forStory << " " << r.today;
    }
}

} // namespace
