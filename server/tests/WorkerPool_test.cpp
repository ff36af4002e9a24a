// The worker threads: every job posted runs once, from any number of posting threads, also
// when there are more jobs than workers; the pool's end runs what was posted before it and
// stops the workers, idle or busy.

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "server/WorkerPool.h"

namespace {

TEST(WorkerPool, EveryJobPostedRunsOnceFromManyPostersWithMoreJobsThanWorkers) {
    constexpr int kPosters = 8;
    constexpr int kJobsEach = 2000;
    std::vector<std::atomic<int>> runs(kPosters * kJobsEach);
    {
        server::WorkerPool pool(4);
        std::vector<std::thread> posters;
        for (int p = 0; p < kPosters; ++p) {
            posters.emplace_back([&, p] {
                for (int j = 0; j < kJobsEach; ++j) {
                    pool.post([&runs, i = p * kJobsEach + j] { runs[i].fetch_add(1); });
                }
            });
        }
        for (std::thread& t : posters) {
            t.join();
        }
    } // the end of the pool waits for the jobs posted
    for (size_t i = 0; i < runs.size(); ++i) {
        ASSERT_EQ(runs[i].load(), 1) << "job " << i;
    }
}

TEST(WorkerPool, JobsWaitingForABusyPoolRunOnTheWorkersThatComeFree) {
    std::latch release(1);
    std::atomic<int> done{0};
    std::set<std::thread::id> threads;
    std::mutex mutex;
    {
        server::WorkerPool pool(2);
        // Both workers held: the next jobs wait in line.
        for (int i = 0; i < 2; ++i) {
            pool.post([&] { release.wait(); });
        }
        for (int i = 0; i < 10; ++i) {
            pool.post([&] {
                std::lock_guard lock(mutex);
                threads.insert(std::this_thread::get_id());
                ++done;
            });
        }
        EXPECT_EQ(done.load(), 0);
        release.count_down();
    }
    EXPECT_EQ(done.load(), 10);
    EXPECT_LE(threads.size(), 2u);
}

TEST(WorkerPool, APoolWithNothingPostedEndsAtOnce) {
    // Idle workers are woken to stop (a pool that never ran a job must not hang its end).
    for (int i = 0; i < 50; ++i) {
        server::WorkerPool pool(8);
    }
}

} // namespace
