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
    std::vector<Worker*> idle;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        idle.swap(idle_);
    }
    // The busy ones see stopping_ once the jobs left are done; the idle ones are woken
    // without a job.
    for (Worker* w : idle) {
        w->wake.release();
    }
    for (auto& w : workers_) {
        w->thread.join();
    }
}

void WorkerPool::post(std::function<void()> job) {
    Worker* w = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (idle_.empty()) {
            jobs_.push_back(std::move(job));
            return;
        }
        w = idle_.back();
        idle_.pop_back();
    }
    // Idle and off the list: only this thread touches its job until it is woken.
    w->job = std::move(job);
    w->wake.release();
}

void WorkerPool::work(Worker& self) {
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            if (!jobs_.empty()) {
                self.job = std::move(jobs_.front());
                jobs_.pop_front();
            } else if (stopping_) {
                return;
            } else {
                idle_.push_back(&self);
                lock.unlock();
                self.wake.acquire();
                if (!self.job) {
                    return; // woken to stop
                }
            }
        }
        std::function<void()> job = std::move(self.job);
        self.job = nullptr;
        job();
    }
}

} // namespace server
