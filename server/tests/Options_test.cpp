// The command line of otogi-server.

#include <gtest/gtest.h>

#include "server/Options.h"

namespace {

using server::parseOptions;

TEST(Options, ReadsContentStoreAndAddress) {
    auto p = parseOptions({"--content", "c", "--store", "s.db", "--listen", "0.0.0.0:0"});
    ASSERT_TRUE(p.options) << p.error;
    EXPECT_EQ(p.options->contentDir, "c");
    EXPECT_EQ(p.options->storeFile, "s.db");
    EXPECT_EQ(p.options->host, "0.0.0.0");
    EXPECT_EQ(p.options->port, 0);
}

TEST(Options, ListensOnLoopbackPort8080ByDefault) {
    auto p = parseOptions({"--store", "s.db", "--content", "c"});
    ASSERT_TRUE(p.options) << p.error;
    EXPECT_EQ(p.options->host, "127.0.0.1");
    EXPECT_EQ(p.options->port, 8080);
    p = parseOptions({"--store", "s.db", "--content", "c", "--listen", ":9000"});
    ASSERT_TRUE(p.options) << p.error;
    EXPECT_EQ(p.options->host, "127.0.0.1");
    EXPECT_EQ(p.options->port, 9000);
}

TEST(Options, AccountRulesDefaultToThreeDevicesAndTheBuiltInWordList) {
    auto p = parseOptions({"--content", "c", "--store", "s.db"});
    ASSERT_TRUE(p.options) << p.error;
    EXPECT_EQ(p.options->maxDevices, 3);
    EXPECT_EQ(p.options->wordList, "");
    p = parseOptions({"--content", "c", "--store", "s.db", "--max-devices", "5", "--word-list",
                      "words.txt"});
    ASSERT_TRUE(p.options) << p.error;
    EXPECT_EQ(p.options->maxDevices, 5);
    EXPECT_EQ(p.options->wordList, "words.txt");
}

TEST(Options, StoreConnectionsDefaultTo16And64AndCanBeSet) {
    auto p = parseOptions({"--content", "c", "--store", "s.db"});
    ASSERT_TRUE(p.options) << p.error;
    EXPECT_EQ(p.options->storeConnections, 16);
    EXPECT_EQ(p.options->readConnections, 64);
    p = parseOptions({"--content", "c", "--store", "s.db", "--store-connections", "4",
                      "--read-connections", "1000"});
    ASSERT_TRUE(p.options) << p.error;
    EXPECT_EQ(p.options->storeConnections, 4);
    EXPECT_EQ(p.options->readConnections, 1000);
}

TEST(Options, RefusesWhatItCannotUse) {
    const std::vector<std::vector<std::string>> bad = {
        {"--store", "s.db"},
        {"--content", "c"},
        {"--content", "c", "--store"},
        {"--content", "c", "--store", "s", "--listen", "127.0.0.1"},
        {"--content", "c", "--store", "s", "--listen", "127.0.0.1:65536"},
        {"--content", "c", "--store", "s", "--listen", "127.0.0.1:-1"},
        {"--content", "c", "--store", "s", "--port", "1"},
        {"--content", "c", "--store", "s", "--max-devices", "0"},
        {"--content", "c", "--store", "s", "--max-devices", "101"},
        {"--content", "c", "--store", "s", "--max-devices", "two"},
        {"--content", "c", "--store", "s", "--word-list"},
        {"--content", "c", "--store", "s", "--store-connections", "0"},
        {"--content", "c", "--store", "s", "--read-connections", "1001"},
        {"--content", "c", "--store", "s", "--read-connections", "-5"},
    };
    for (const auto& args : bad) {
        auto p = parseOptions(args);
        EXPECT_FALSE(p.options) << args.back();
        EXPECT_FALSE(p.error.empty());
    }
}

} // namespace
