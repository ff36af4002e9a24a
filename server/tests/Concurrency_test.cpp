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

} // namespace
