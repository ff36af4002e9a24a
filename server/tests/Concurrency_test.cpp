// Requests arrive on several threads at once. Each is one transaction, so a device that
// sends the same request many times at once (a retrying client) is still one user, and a
// reading is paid once.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ServerTestSupport.h"
#include "server/Sql.h"

namespace {

using namespace servertest;

TEST(Concurrency, SimultaneousRequestsOfOneDeviceMakeOneUserAndOneGrant) {
    TempDir temp;
    server::ManualClock clock(server::LocalTime{2024, 7, 5, 10, 0, 0});
    server::SystemRandom random;
    RunningServer s(testData() / "content-basic", temp.path() / "store.db", clock, random);
    ASSERT_TRUE(s.ok()) << s.error();

    constexpr int kThreads = 8;
    std::atomic<int> ok{0};
    std::atomic<int> granted{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            HttpResult r =
                t % 2 ? httpGet(s.port(), "/server/getData.cgi?id=device-A&lud=0")
                      : httpPost(s.port(), "/server/readTale.cgi", "id=device-A&pid=1&tid=1");
            ok += r.status == 200;
            granted += r.body.rfind("1\n5\n", 0) == 0;
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(ok, kThreads);
    EXPECT_EQ(granted, 1);

    server::Database db;
    std::string error;
    ASSERT_TRUE(db.open((temp.path() / "store.db").string(), error)) << error;
    auto users = db.prepare("SELECT COUNT(*), SUM(point) FROM users");
    ASSERT_TRUE(users.next());
    EXPECT_EQ(users.integer(0), 1);
    EXPECT_EQ(users.integer(1), 15); // 10 for logging in, 5 for the one granted reading
    auto devices = db.prepare("SELECT COUNT(*) FROM devices");
    ASSERT_TRUE(devices.next());
    EXPECT_EQ(devices.integer(0), 1);
}

// Passwords are hashed outside the store's lock, so several devices can race to make the
// same account: exactly one makes it, and the rest are told to try again (0) or, once it
// exists, join it (2); nobody makes a second account or joins past the device limit.
TEST(Concurrency, DevicesRacingToMakeOneAccountMakeOneAccount) {
    TempDir temp;
    server::ManualClock clock(server::LocalTime{2024, 7, 5, 10, 0, 0});
    server::SystemRandom random;
    RunningServer s(testData() / "content-basic", temp.path() / "store.db", clock, random);
    ASSERT_TRUE(s.ok()) << s.error();

    constexpr int kThreads = 6;
    std::atomic<int> made{0}, joined{0}, again{0}, full{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            HttpResult r = httpPost(s.port(), "/server/userRegist2.cgi",
                                    "id=device-" + std::to_string(t) +
                                        "&name=Taro&uid=taro01&ups=momo2024");
            made += r.body == "1\n";
            joined += r.body == "2\n";
            again += r.body == "0\n";
            full += r.body.rfind("3\n", 0) == 0;
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(made, 1);
    EXPECT_EQ(made + joined + again + full, kThreads);
    EXPECT_LE(joined, 2); // three devices at most, the maker's included

    server::Database db;
    std::string error;
    ASSERT_TRUE(db.open((temp.path() / "store.db").string(), error)) << error;
    auto accounts = db.prepare("SELECT COUNT(*), MIN(master_id) FROM accounts");
    ASSERT_TRUE(accounts.next());
    EXPECT_EQ(accounts.integer(0), 1);
    auto devices = db.prepare("SELECT COUNT(*) FROM devices WHERE master_id = ?",
                              accounts.integer(1));
    ASSERT_TRUE(devices.next());
    EXPECT_EQ(devices.integer(0), 1 + joined);
}

} // namespace
