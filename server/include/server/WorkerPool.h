#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace server {

// A fixed number of threads running jobs in the order they were posted. The server posts
// one job per whole request it has read, and a connection has at most one request in a
// worker at a time, so the line of jobs is bounded by the connections.
class WorkerPool {
public:
    explicit WorkerPool(size_t threads);
    ~WorkerPool(); // runs the jobs already posted, then joins the threads
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void post(std::function<void()> job);

private:
    void work();

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    bool stopping_ = false;
};

} // namespace server
