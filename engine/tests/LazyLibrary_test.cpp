/*
 * Checks LazyLibrary with zlib as a library that exists and a file name that does not, then the
 * program's own curl and mixer libraries. The tests count calls of the resolve function and
 * capture the log, to show that loading happens on the first ready(), once even across threads,
 * and that a failure is logged once. The last test takes libcurl away and follows that failure
 * through HttpClient to the request's callback.
 */
#include "engine/LazyLibrary.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "MissingLibrary.h"
#include "engine/CurlLibrary.h"
#include "engine/HttpClient.h"
#include "engine/MainThreadQueue.h"
#include "engine/MixerLibrary.h"

namespace {

using engine::LazyLibrary;
using otogi::test::LogCapture;

// zlib: on every machine that runs otogi (libpng needs it).
const char* kPresent = "libz.so.1";
// The last test looks for this name in libcurl's error, so it must match the name that
// MissingLibrary puts in place.
const char* kAbsent = "libotogi-test-absent.so.0";

struct Case {
    const char* name;
    std::vector<std::string> files;
    const char* symbol;
    bool ready;
    const char* errorHas; // in error() and in the one warning
};

TEST(LazyLibraryTest, OpensOnFirstUseOrSaysOnceWhyNot) {
    const std::vector<Case> cases = {
        {"present", {kPresent}, "zlibVersion", true, ""},
        {"the second file name", {kAbsent, kPresent}, "zlibVersion", true, ""},
        {"no such file", {kAbsent}, "zlibVersion", false, kAbsent},
        {"a function missing",
         {kPresent},
         "otogi_no_such_function",
         false,
         "otogi_no_such_function"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const char* (*version)() = nullptr;
        int resolved = 0;
        // The resolve function runs after a file has opened, and its result decides whether the
        // library is ready.
        LazyLibrary library("zlib", "the test's feature", c.files, [&](LazyLibrary& l) {
            ++resolved;
            return l.resolve(c.symbol, version);
        });
        LogCapture log;
        EXPECT_EQ(resolved, 0) << "nothing is opened before it is wanted";
        EXPECT_EQ(library.ready(), c.ready);
        // The repeated call must give the same answer as the first, without resolving or warning
        // again.
        EXPECT_EQ(library.ready(), c.ready);
        // Resolved once, when a file was opened.
        EXPECT_EQ(resolved, c.files.back() == kPresent ? 1 : 0);
        const std::vector<std::string> said = log.startingWith("zlib cannot be loaded (");
        if (c.ready) {
            ASSERT_NE(version, nullptr);
            EXPECT_EQ(std::string(version()).substr(0, 1), "1");
            EXPECT_TRUE(said.empty());
            EXPECT_EQ(library.error(), "");
        } else {
            EXPECT_NE(library.error().find(c.errorHas), std::string::npos) << library.error();
            ASSERT_EQ(said.size(), 1u);
            EXPECT_EQ(said[0], "zlib cannot be loaded (" + library.error() +
                                   "); the test's feature is not available");
        }
    }
}

TEST(LazyLibraryTest, ManyThreadsAtOnceOpenItOnce) {
    std::atomic<int> resolved{0};
    const char* (*version)() = nullptr;
    LazyLibrary library("zlib", "the test's feature", {kPresent}, [&](LazyLibrary& l) {
        ++resolved;
        return l.resolve("zlibVersion", version);
    });
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        // A thread that arrives while another is still loading has to wait for the result; an
        // early false would leave the sum below 8.
        threads.emplace_back([&] { ready += library.ready() ? 1 : 0; });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(ready.load(), 8);
    EXPECT_EQ(resolved.load(), 1);
}

TEST(LazyLibraryTest, TheProgramsLibrariesAreFoundWithEveryFunction) {
    EXPECT_NE(engine::curlFunctions(), nullptr) << engine::curlLibrary().error();
    EXPECT_NE(engine::mixerFunctions(), nullptr) << engine::mixerLibrary().error();
}

// Without libcurl a request fails as an unreachable server does: its callback runs once,
// on the main thread, unsuccessful, with the reason.
TEST(LazyLibraryTest, WithoutLibcurlARequestFailsWithTheReason) {
    engine::HttpClient::instance().shutdown(); // the next send starts afresh
    otogi::test::MissingLibrary missing(engine::curlLibrary());
    LogCapture log;
    int calls = 0;
    engine::HttpResponse got;
    auto request = engine::adopt(new engine::HttpRequest());
    request->url = "http://127.0.0.1:9/";
    request->callback = [&](const engine::HttpResponse& r) {
        ++calls;
        got = r;
    };
    engine::HttpClient::instance().send(request);
    // There is no sleep between drains, so the failure has to be queued by the time send returns
    // or very soon after.
    for (int i = 0; i < 100 && calls == 0; ++i) {
        engine::MainThreadQueue::instance().drain();
    }
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(got.succeeded);
    EXPECT_EQ(got.statusCode, 0);
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(got.errorBuffer.rfind("libcurl cannot be loaded (" + std::string(kAbsent), 0), 0u)
        << got.errorBuffer;
    EXPECT_EQ(log.startingWith("libcurl cannot be loaded (").size(), 1u);
    EXPECT_EQ(engine::HttpClient::instance().pendingCount(), 0u);
    engine::HttpClient::instance().shutdown();
}

} // namespace
