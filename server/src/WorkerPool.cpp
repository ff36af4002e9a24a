#include "server/WorkerPool.h"

namespace server {

WorkerPool::WorkerPool(size_t threads) {
    std::lock_guard lock(mutex_);
    for (size_t i = 0; i < threads; ++i) {
        workers_.push_back(std::make_unique<Worker>());
        Worker& w = *workers_.back();
        w.thread = std::thread([this, &w] { work(w); });
    }
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (auto& w : workers_) {
            w->wake.notify_one();
        }
    }
    for (auto& w : workers_) {
        w->thread.join();
    }
}

void WorkerPool::post(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    if (!idle_.empty()) {
        Worker* w = idle_.back();
        idle_.pop_back();
        w->woken = true;
        w->wake.notify_one();
    }
}

void WorkerPool::work(Worker& self) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!jobs_.empty()) {
            std::function<void()> job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job();
            lock.lock();
            continue;
        }
        if (stopping_) {
            return;
        }
        idle_.push_back(&self);
        self.wake.wait(lock, [&] { return self.woken || stopping_; });
        self.woken = false;
    }
}

} // namespace server
