// The store shared by several servers: PostgreSQL. Two servers on one database take the
// same requests at the same moment, and the rules that count hold for the two together,
// because the database enforces them; the database going away is answered 503 and the
// servers recover by themselves. Also the store's names and the schema's versions, for
// both engines.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <latch>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "PostgresCluster.h"
#include "ServerTestSupport.h"
#include "server/PostgresConnection.h"
#include "server/Sql.h"

namespace {

using namespace servertest;

class SharedStore : public ::testing::Test {
protected:
    void SetUp() override {
        cluster_ = std::make_unique<PostgresCluster>();
        if (cluster_->skipped()) {
            GTEST_SKIP() << "the PostgreSQL server is not installed (scripts/setup installs it)";
        }
        ASSERT_TRUE(cluster_->ok()) << cluster_->error();
    }

    // Two servers on the one database, as two instances behind a proxy.
    void startServers() {
        for (auto* s : {&a_, &b_}) {
            *s = std::make_unique<RunningServer>(testData() / "content-basic", cluster_->url(),
                                                 clock_, random_);
            ASSERT_TRUE((*s)->ok()) << (*s)->error();
        }
    }

    // Sends count requests at the same moment (released together), alternately to the
    // two servers; request(i, port) sends the i-th.
    std::vector<HttpResult> atOnce(int count, const std::function<HttpResult(int, int)>& request) {
        std::vector<HttpResult> results(static_cast<size_t>(count));
        std::latch ready(count);
        std::vector<std::thread> threads;
        for (int i = 0; i < count; ++i) {
            threads.emplace_back([&, i] {
                ready.arrive_and_wait();
                results[static_cast<size_t>(i)] = request(i, (i % 2 ? b_ : a_)->port());
            });
        }
        for (std::thread& t : threads) {
            t.join();
        }
        return results;
    }

    // One number the database holds.
    long long scalar(const std::string& sql) {
        server::Database db;
        std::string error;
        EXPECT_TRUE(db.open(cluster_->url(), error)) << error;
        server::Statement s = db.prepare(sql.c_str());
        EXPECT_TRUE(s.next()) << sql;
        return s.integer(0);
    }

    static std::vector<std::string> lines(const std::string& body) {
        std::vector<std::string> out;
        std::istringstream in(body);
        for (std::string line; std::getline(in, line);) {
            out.push_back(line);
        }
        return out;
    }

    static std::vector<std::string> fields(const std::string& line) {
        std::vector<std::string> out;
        std::istringstream in(line);
        for (std::string field; std::getline(in, field, '|');) {
            out.push_back(field);
        }
        return out;
    }

    std::unique_ptr<PostgresCluster> cluster_;
    server::ManualClock clock_{server::LocalTime{2024, 7, 5, 10, 0, 0}};
    server::SystemRandom random_;
    std::unique_ptr<RunningServer> a_;
    std::unique_ptr<RunningServer> b_;
};

constexpr int kAtOnce = 24;

TEST_F(SharedStore, TheDaysLoginPointsAreGrantedOncePerUserAcrossServers) {
    startServers();
    for (int day = 0; day < 2; ++day) {
        auto results = atOnce(kAtOnce, [](int, int port) {
            return httpGet(port, "/server/getData.cgi?id=device-A&lud=0");
        });
        std::set<std::string> userLines;
        int announced = 0;
        for (const HttpResult& r : results) {
            ASSERT_EQ(r.status, 200) << r.body;
            std::vector<std::string> l = lines(r.body);
            auto user = std::find(l.begin(), l.end(), "id|100");
            ASSERT_NE(user, l.end());
            const std::vector<std::string> f = fields(*(user + 1));
            ASSERT_EQ(f.size(), 7u) << *(user + 1);
            userLines.insert(f[0]);
            announced += f[5] == "10"; // login_point: announced in this answer
        }
        EXPECT_EQ(userLines.size(), 1u) << "one device, one user";
        EXPECT_EQ(announced, 1) << "announced in one answer only";
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM users"), 1);
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM devices"), 1);
        EXPECT_EQ(scalar("SELECT point FROM users"), 10 * (day + 1));
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM point_ledger WHERE reason = 'login'"), day + 1);
        clock_.advance(24 * 3600);
    }
}

// Campaign 1 (July) pays 5 per story and day, two readings a day at most; campaign 2
// (September) pays 20 per story once in the campaign, one reading a day at most. The
// reports come from two devices of one account, on both servers.
TEST_F(SharedStore, ReadingPointsFollowTheirRuleAndDailyLimitAcrossServers) {
    startServers();
    ASSERT_EQ(httpGet(a_->port(), "/server/getData.cgi?id=device-A&lud=0").status, 200);
    ASSERT_EQ(httpPost(a_->port(), "/server/userRegist2.cgi",
                       "id=device-A&name=Taro&uid=taro01&ups=momo2024")
                  .body,
              "1\n");
    ASSERT_EQ(httpPost(b_->port(), "/server/userRegist2.cgi",
                       "id=device-B&name=Taro&uid=taro01&ups=momo2024")
                  .body,
              "2\n");
    struct Day {
        server::LocalTime at;
        long long paid; // points the day's readings earn together
    };
    const Day days[] = {
        {{2024, 7, 5, 11, 0, 0}, 10}, // both stories, each once
        {{2024, 7, 6, 11, 0, 0}, 10}, // again the next day
        {{2024, 9, 2, 11, 0, 0}, 20}, // one story (the daily limit)
        {{2024, 9, 3, 11, 0, 0}, 20}, // the other one
        {{2024, 9, 4, 11, 0, 0}, 0},  // both paid in this campaign already
    };
    long long total = 10; // the login points of the first request
    for (const Day& day : days) {
        clock_.set(day.at);
        auto results = atOnce(kAtOnce, [](int i, int port) {
            const char* device = (i >> 1) % 2 ? "device-B" : "device-A";
            return httpPost(port, "/server/readTale.cgi",
                            std::string("id=") + device +
                                "&pid=1&tid=" + std::to_string(1 + (i >> 2) % 2));
        });
        long long paid = 0;
        for (const HttpResult& r : results) {
            ASSERT_EQ(r.status, 200) << r.body;
            std::vector<std::string> l = lines(r.body);
            ASSERT_EQ(l.size(), 3u) << r.body;
            paid += std::stoll(l[1]);
        }
        total += day.paid;
        EXPECT_EQ(paid, day.paid) << "on " << server::formatDay(day.at);
        EXPECT_EQ(scalar("SELECT point FROM users WHERE user_name = 'Taro'"), total);
        EXPECT_EQ(scalar("SELECT SUM(amount) FROM point_ledger WHERE reason = 'reading'"),
                  total - 10);
    }
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM readings"), kAtOnce * 5);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM owned_stories"), 2);
}

TEST_F(SharedStore, PurchasesNeverSpendMoreThanTheBalanceNorReuseAHavingId) {
    startServers();
    ASSERT_EQ(httpGet(a_->port(), "/server/getData.cgi?id=device-A&lud=0").status, 200);
    {
        server::Database db;
        std::string error;
        ASSERT_TRUE(db.open(cluster_->url(), error)) << error;
        ASSERT_TRUE(db.prepare("UPDATE users SET point = 250").run()); // eight copies at 30
    }
    auto results = atOnce(kAtOnce, [](int i, int port) {
        return httpPost(port, "/server/purchaseSeal.cgi",
                        "id=device-A&sid=1&p=30&n=" + std::to_string(1 + i % 3));
    });
    int bought = 0;
    int refused = 0;
    std::set<long long> having;
    for (int i = 0; i < kAtOnce; ++i) {
        const HttpResult& r = results[static_cast<size_t>(i)];
        ASSERT_EQ(r.status, 200) << r.body;
        std::vector<std::string> l = lines(r.body);
        ASSERT_GE(l.size(), 2u);
        EXPECT_GE(std::stoll(l[1]), 0) << "a balance below zero";
        if (l[0] == "1") {
            const int n = 1 + i % 3;
            ASSERT_EQ(static_cast<int>(l.size()), 2 + n) << r.body;
            for (size_t k = 2; k < l.size(); ++k) {
                EXPECT_TRUE(having.insert(std::stoll(l[k])).second) << "having id " << l[k];
            }
            bought += n;
        } else {
            EXPECT_EQ(l[0], "2") << r.body;
            ++refused;
        }
    }
    EXPECT_GT(refused, 0);
    EXPECT_LE(bought * 30, 250);
    EXPECT_GE(bought * 30, 250 - 30 * 3 + 1) << "a purchase refused that the balance covered";
    EXPECT_EQ(scalar("SELECT point FROM users"), 250 - 30 * bought);
    EXPECT_EQ(scalar("SELECT COUNT(DISTINCT seal_having_id) FROM owned_seals"), bought);
    EXPECT_EQ(scalar("SELECT -SUM(amount) FROM point_ledger WHERE reason = 'purchase'"),
              30 * bought);
}

// A friend who enters codes on both servers at once is invited once; friends entering one
// code at once pay its owner for ten of them, no more.
TEST_F(SharedStore, AnInvitationIsRegisteredOnceAndTheInviterPaidUpToTheLimit) {
    startServers();
    std::vector<std::string> codes;
    for (int i = 0; i < 2 + 12; ++i) {
        HttpResult r =
            httpGet(a_->port(), "/server/getData.cgi?id=user-" + std::to_string(i) + "&lud=0");
        ASSERT_EQ(r.status, 200);
        std::vector<std::string> l = lines(r.body);
        auto user = std::find(l.begin(), l.end(), "id|100");
        ASSERT_NE(user, l.end());
        codes.push_back(fields(*(user + 1)).at(2));
    }
    // user-0 enters user-1's code, many times at once.
    auto once = atOnce(kAtOnce, [&](int, int port) {
        return httpPost(port, "/server/invitation.cgi", "id=user-0&icd=" + codes[1]);
    });
    int accepted = 0;
    for (const HttpResult& r : once) {
        ASSERT_EQ(r.status, 200) << r.body;
        accepted += r.body == "1\n40\n30\n";
        EXPECT_TRUE(r.body == "1\n40\n30\n" || r.body == "2\n") << r.body;
    }
    EXPECT_EQ(accepted, 1);
    // Twelve friends enter user-2's code at once (two of them twice).
    auto many = atOnce(14, [&](int i, int port) {
        return httpPost(port, "/server/invitation.cgi",
                        "id=user-" + std::to_string(2 + 1 + i % 12) + "&icd=" + codes[2]);
    });
    int friends = 0;
    for (const HttpResult& r : many) {
        ASSERT_EQ(r.status, 200) << r.body;
        friends += r.body.rfind("1\n", 0) == 0;
    }
    EXPECT_EQ(friends, 12);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM invitations"), 1 + 12);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM invitations WHERE inviter_points > 0 AND "
                     "inviter_master_id = (SELECT master_id FROM users WHERE invitation_code = '" +
                     codes[2] + "')"),
              10);
    EXPECT_EQ(scalar("SELECT point FROM users WHERE invitation_code = '" + codes[2] + "'"),
              10 + 10 * 30);
    EXPECT_EQ(scalar("SELECT point FROM users WHERE invitation_code = '" + codes[0] + "'"), 40);

    // Pairs of friends enter each other's codes at the same moment: each locks its own row,
    // then the other's, and the database breaks the deadlock by failing one of the two,
    // which is run again: both are invited, nobody is answered an error.
    std::vector<std::string> pair;
    for (int i = 0; i < 12; ++i) {
        HttpResult r =
            httpGet(b_->port(), "/server/getData.cgi?id=pair-" + std::to_string(i) + "&lud=0");
        std::vector<std::string> l = lines(r.body);
        auto user = std::find(l.begin(), l.end(), "id|100");
        ASSERT_NE(user, l.end());
        pair.push_back(fields(*(user + 1)).at(2));
    }
    auto crossed = atOnce(12, [&](int i, int port) {
        return httpPost(port, "/server/invitation.cgi",
                        "id=pair-" + std::to_string(i) +
                            "&icd=" + pair[static_cast<size_t>(i ^ 1)]);
    });
    for (const HttpResult& r : crossed) {
        EXPECT_EQ(r.status, 200) << r.body;
        EXPECT_EQ(r.body.substr(0, 2), "1\n") << r.body;
    }
    EXPECT_EQ(scalar("SELECT SUM(u.point) FROM users u JOIN devices d ON d.master_id = u.master_id "
                     "WHERE d.device_id LIKE 'pair-%'"),
              12 * (10 + 30 + 30));
}

// Devices race on both servers to make one account: one makes it, the others are told to
// try again or join it, and the account never has more devices than its limit.
TEST_F(SharedStore, DevicesRacingToMakeOneAccountMakeOneAccountWithinItsLimit) {
    startServers();
    // One device has the account already; the rest join at the same moment.
    ASSERT_EQ(httpPost(a_->port(), "/server/userRegist2.cgi",
                       "id=device-0&name=Taro&uid=taro01&ups=momo2024")
                  .body,
              "1\n");
    auto results = atOnce(8, [](int i, int port) {
        return httpPost(port, "/server/userRegist2.cgi",
                        "id=device-" + std::to_string(1 + i) +
                            "&name=Taro&uid=taro01&ups=momo2024");
    });
    int joined = 0;
    int full = 0;
    for (const HttpResult& r : results) {
        ASSERT_EQ(r.status, 200) << r.body;
        joined += r.body == "2\n";
        full += r.body.rfind("3\n", 0) == 0;
    }
    EXPECT_EQ(joined, 2) << "three devices, the maker's included";
    EXPECT_EQ(full, 6);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM accounts"), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM devices WHERE master_id = "
                     "(SELECT master_id FROM accounts)"),
              3);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM overwrite_tokens"), 6);

    // Eight new user ids at once, each asked for twice (once on each server): eight
    // accounts, each made once.
    auto made = atOnce(16, [](int i, int port) {
        return httpPost(port, "/server/userRegist2.cgi",
                        "id=new-" + std::to_string(i) + "&name=Hana&uid=hana0" +
                            std::to_string(i / 2) + "&ups=momo2024");
    });
    int ones = 0;
    for (const HttpResult& r : made) {
        ASSERT_EQ(r.status, 200) << r.body;
        ones += r.body == "1\n";
        EXPECT_TRUE(r.body == "1\n" || r.body == "0\n" || r.body == "2\n") << r.body;
    }
    EXPECT_EQ(ones, 8);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM accounts WHERE user_id LIKE 'hana%'"), 8);
}

// The database restarts: while it is away, what needs it is answered 503 (the files are
// still served), and when it is back the servers answer again without being restarted,
// with everything written before.
TEST_F(SharedStore, TheDatabaseGoingAwayIsAnswered503AndTheServersRecover) {
    startServers();
    ASSERT_EQ(httpGet(a_->port(), "/server/getData.cgi?id=device-A&lud=0").status, 200);
    ASSERT_EQ(httpPost(b_->port(), "/server/readTale.cgi", "id=device-A&pid=1&tid=1").status, 200);

    ASSERT_TRUE(cluster_->halt());
    for (int port : {a_->port(), b_->port()}) {
        EXPECT_EQ(httpGet(port, "/server/health").status, 503);
        EXPECT_EQ(httpGet(port, "/server/getData.cgi?id=device-A&lud=0").status, 503);
        EXPECT_EQ(httpPost(port, "/server/readTale.cgi", "id=device-A&pid=1&tid=2").status, 503);
        EXPECT_EQ(httpPost(port, "/server/purchaseSeal.cgi", "id=device-A&sid=1&p=30&n=1").status,
                  503);
        HttpResult file = httpGet(port, "/data/tale/1/1/720_1280/thumb.png");
        EXPECT_EQ(file.status, 200);
        EXPECT_FALSE(file.body.empty());
    }

    ASSERT_TRUE(cluster_->resume());
    for (int port : {a_->port(), b_->port()}) {
        EXPECT_EQ(httpGet(port, "/server/health").body, "ok\n");
        HttpResult r = httpPost(port, "/server/readTale.cgi", "id=device-A&pid=1&tid=2");
        EXPECT_EQ(r.status, 200) << r.body;
    }
    // 10 for logging in, 5 for each story; the refused requests left nothing behind.
    EXPECT_EQ(scalar("SELECT point FROM users"), 20);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM readings"), 3);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM owned_seals"), 0);
}

// Connections cut while purchases are under way (the database ends every session of the
// servers, three times): each purchase is kept whole or not at all. The balance, the
// copies and the ledger agree, and every purchase answered as bought is in the store.
TEST_F(SharedStore, ConnectionsCutMidRequestLeaveNothingHalfWritten) {
    startServers();
    ASSERT_EQ(httpGet(a_->port(), "/server/getData.cgi?id=device-A&lud=0").status, 200);
    {
        server::Database db;
        std::string error;
        ASSERT_TRUE(db.open(cluster_->url(), error)) << error;
        ASSERT_TRUE(db.prepare("UPDATE users SET point = 100000000").run());
    }
    std::atomic<bool> running{true};
    std::atomic<int> answeredBought{0};
    std::atomic<int> unavailable{0};
    std::atomic<int> other{0};
    std::vector<std::thread> buyers;
    for (int t = 0; t < 8; ++t) {
        buyers.emplace_back([&, t] {
            while (running) {
                HttpResult r = httpPost((t % 2 ? b_ : a_)->port(), "/server/purchaseSeal.cgi",
                                        "id=device-A&sid=1&p=30&n=3");
                if (r.status == 200 && r.body.rfind("1\n", 0) == 0) {
                    ++answeredBought;
                } else if (r.status == 503) {
                    ++unavailable;
                } else {
                    if (other++ == 0) {
                        ADD_FAILURE() << r.status << " " << r.body;
                    }
                }
            }
        });
    }
    for (int cut = 0; cut < 3; ++cut) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_GE(scalar("SELECT COUNT(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE "
                         "datname = 'otogi' AND pid <> pg_backend_pid() AND "
                         "application_name = 'otogi-server'"),
                  1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    running = false;
    for (std::thread& t : buyers) {
        t.join();
    }
    EXPECT_EQ(other, 0);
    EXPECT_GT(answeredBought, 0);
    const long long copies = scalar("SELECT COUNT(*) FROM owned_seals");
    const long long purchases =
        scalar("SELECT COUNT(*) FROM point_ledger WHERE reason = 'purchase' AND amount = -90");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM point_ledger WHERE reason = 'purchase'"), purchases);
    EXPECT_EQ(copies, 3 * purchases);
    EXPECT_EQ(scalar("SELECT point FROM users"), 100000000 - 90 * purchases);
    EXPECT_EQ(scalar("SELECT balance FROM point_ledger ORDER BY entry_id DESC LIMIT 1"),
              100000000 - 90 * purchases);
    // A purchase whose commit went through just before its connection was cut may have
    // been answered 503; none answered as bought is missing.
    EXPECT_GE(purchases, answeredBought.load());
    // And the servers serve again by themselves.
    EXPECT_EQ(httpGet(a_->port(), "/server/health").body, "ok\n");
    EXPECT_EQ(httpGet(b_->port(), "/server/health").body, "ok\n");
}

TEST_F(SharedStore, AStoreOfANewerSchemaIsRefused) {
    {
        server::Store store;
        std::string error;
        ASSERT_TRUE(store.open(cluster_->url(), error)) << error;
        server::Store::Transaction tx = store.begin();
        ASSERT_TRUE(server::Store::setMeta(tx.db(), "schema_version", "99"));
        ASSERT_TRUE(tx.commit());
    }
    server::Store store;
    std::string error;
    EXPECT_FALSE(store.open(cluster_->url(), error));
    EXPECT_NE(error.find("newer otogi-server (schema 99"), std::string::npos) << error;
}

TEST(StoreSchema, ASqliteStoreIsMigratedByVersionAndANewerOneRefused) {
    TempDir temp;
    const std::string path = (temp.path() / "store.db").string();
    {
        server::Store store;
        std::string error;
        ASSERT_TRUE(store.open(path, error)) << error;
        // As the first version left it: without the readings' index by story.
        server::Store::Transaction tx = store.begin();
        ASSERT_TRUE(tx.db().exec("DROP INDEX readings_by_user_story"));
        ASSERT_TRUE(server::Store::setMeta(tx.db(), "schema_version", "1"));
        ASSERT_TRUE(tx.commit());
    }
    {
        server::Store store;
        std::string error;
        ASSERT_TRUE(store.open(path, error)) << error;
        server::Store::Transaction tx = store.begin();
        EXPECT_EQ(server::Store::meta(tx.db(), "schema_version"),
                  std::to_string(server::Store::kSchemaVersion));
        auto index = tx.db().prepare(
            "SELECT COUNT(*) FROM sqlite_master WHERE name = 'readings_by_user_story'");
        ASSERT_TRUE(index.next());
        EXPECT_EQ(index.integer(0), 1);
        ASSERT_TRUE(server::Store::setMeta(tx.db(), "schema_version", "7"));
        ASSERT_TRUE(tx.commit());
    }
    server::Store store;
    std::string error;
    EXPECT_FALSE(store.open(path, error));
    EXPECT_NE(error.find("was written by a newer otogi-server (schema 7"), std::string::npos)
        << error;
}

TEST(StoreNames, APostgresPasswordIsNeverShown) {
    struct Case {
        const char* store;
        bool postgres;
        const char* shown;
    };
    const Case cases[] = {
        {"/srv/otogi/store.db", false, "/srv/otogi/store.db"},
        {"store=odd.db", false, "store=odd.db"},
        {"postgresql://otogi@db:5432/otogi", true, "postgresql://otogi@db:5432/otogi"},
        {"postgresql://otogi:s3cret@db:5432/otogi", true, "postgresql://otogi:***@db:5432/otogi"},
        {"postgres://otogi:p%40ss@db/otogi?sslmode=require", true,
         "postgres://otogi:***@db/otogi?sslmode=require"},
        {"postgresql://db/otogi?user=otogi&password=s3cret&connect_timeout=3", true,
         "postgresql://db/otogi?user=otogi&password=***&connect_timeout=3"},
        {"host=db dbname=otogi password=s3cret user=otogi", true,
         "host=db dbname=otogi password=*** user=otogi"},
        {"dbname=otogi password = 'a \\' s3cret' port=5432", true,
         "dbname=otogi password = *** port=5432"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(server::Database::isPostgres(c.store), c.postgres) << c.store;
        const std::string shown = server::Database::displayName(c.store);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(shown.find("s3cret"), std::string::npos) << shown;
    }
}

TEST(StoreNames, ParametersAreNumberedOutsideQuotedText) {
    struct Case {
        const char* sql;
        const char* numbered;
        int parameters;
    };
    const Case cases[] = {
        {"SELECT 1", "SELECT 1", 0},
        {"UPDATE t SET a = ? WHERE b = ? AND c >= ?",
         "UPDATE t SET a = $1 WHERE b = $2 AND c >= $3", 3},
        {"SELECT '?', \"a?\" FROM t WHERE x = ?", "SELECT '?', \"a?\" FROM t WHERE x = $1", 1},
        {"SELECT 'it''s ?' || ?", "SELECT 'it''s ?' || $1", 1},
    };
    for (const Case& c : cases) {
        int n = -1;
        EXPECT_EQ(server::PostgresConnection::numberedParameters(c.sql, n), c.numbered);
        EXPECT_EQ(n, c.parameters) << c.sql;
    }
}

} // namespace
