#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

namespace server {

// A fixed number of threads running jobs in the order they were posted. The server posts
// one job per whole request that needs the store, and a connection has at most one request
// in a worker at a time, so the line of jobs is bounded by the connections.
// A job goes to the worker that became idle last: its cache and its processor are still
// warm, where the one idle longest may have to be woken from deep sleep first (on a busy or
// virtual machine that costs milliseconds). The job is handed to that worker directly and
// the worker woken after the pool's lock is let go, so that the lock is held for a push or
// a pop only: at tens of thousands of requests a second the event threads and the workers
// would otherwise queue for it, and every woken worker block on it at once.
class WorkerPool {
public:
    explicit WorkerPool(size_t threads);
    ~WorkerPool(); // runs the jobs already posted, then joins the threads
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void post(std::function<void()> job);

private:
    struct Worker {
        std::binary_semaphore wake{0};
        std::function<void()> job; // handed over while idle; empty: stop
        std::thread thread;
    };

    void work(Worker& self);

    std::mutex mutex_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::unique_ptr<Worker>> workers_;
    std::vector<Worker*> idle_; // the one idle last at the back
    bool stopping_ = false;
};

} // namespace server
