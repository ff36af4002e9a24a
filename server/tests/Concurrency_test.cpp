// Requests arrive on several threads at once. Each is one transaction, so a device that
// sends the same request many times at once (a retrying client) is still one user, and a
// reading is paid once.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <sstream>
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

// Many purchases of one user at once, more than the balance covers: together they never
// spend more than the user has, the balance never goes below zero, and no having id is
// handed out twice.
TEST(Concurrency, SimultaneousPurchasesNeverSpendMoreThanTheBalance) {
    TempDir temp;
    server::ManualClock clock(server::LocalTime{2024, 7, 5, 10, 0, 0});
    server::SystemRandom random;
    RunningServer s(testData() / "content-basic", temp.path() / "store.db", clock, random);
    ASSERT_TRUE(s.ok()) << s.error();
    ASSERT_EQ(httpGet(s.port(), "/server/getData.cgi?id=device-A&lud=0").status, 200);
    {
        // 250 points: eight copies of sticker 1 (30 each) and 10 points left over.
        server::Database db;
        std::string error;
        ASSERT_TRUE(db.open((temp.path() / "store.db").string(), error)) << error;
        ASSERT_TRUE(db.prepare("UPDATE users SET point = 250").run());
    }

    constexpr int kThreads = 24;
    std::mutex mutex;
    std::vector<long long> havingIds;
    std::vector<long long> balances;
    std::atomic<int> bought{0};
    std::atomic<int> refused{0};
    std::atomic<int> other{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const int n = 1 + t % 3;
            HttpResult r = httpPost(s.port(), "/server/purchaseSeal.cgi",
                                    "id=device-A&sid=1&p=30&n=" + std::to_string(n));
            std::istringstream lines(r.body);
            std::string code;
            long long balance = -1;
            lines >> code >> balance;
            std::lock_guard<std::mutex> lock(mutex);
            balances.push_back(balance);
            if (r.status == 200 && code == "1") {
                bought += n;
                std::string line;
                int copies = 0;
                while (lines >> line) {
                    havingIds.push_back(std::stoll(line.substr(0, line.find('|'))));
                    EXPECT_EQ(line.substr(line.find('|')), "|1");
                    ++copies;
                }
                EXPECT_EQ(copies, n);
            } else if (r.status == 200 && code == "2") {
                ++refused;
            } else {
                ++other;
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(other, 0);
    EXPECT_LE(bought * 30, 250);
    EXPECT_GT(refused, 0);
    for (long long b : balances) {
        EXPECT_GE(b, 0);
    }
    const std::set<long long> unique(havingIds.begin(), havingIds.end());
    EXPECT_EQ(unique.size(), havingIds.size());
    EXPECT_EQ(static_cast<int>(havingIds.size()), bought.load());

    server::Database db;
    std::string error;
    ASSERT_TRUE(db.open((temp.path() / "store.db").string(), error)) << error;
    auto user = db.prepare("SELECT point FROM users");
    ASSERT_TRUE(user.next());
    EXPECT_EQ(user.integer(0), 250 - 30 * bought);
    EXPECT_GE(user.integer(0), 0);
    auto owned = db.prepare("SELECT COUNT(*), COUNT(DISTINCT seal_having_id) FROM owned_seals");
    ASSERT_TRUE(owned.next());
    EXPECT_EQ(owned.integer(0), bought.load());
    EXPECT_EQ(owned.integer(1), bought.load());
}

} // namespace
