#pragma once

#include <functional>
#include <mutex>
#include <vector>

namespace engine {

// Work handed to the main thread from any thread (HTTP completions, for one). The Director
// drains it once per frame before the scheduler runs, so callbacks see a consistent tree.
class MainThreadQueue {
public:
    static MainThreadQueue& instance();

    // Thread-safe.
    void post(std::function<void()> task);
    // Main thread only: runs every task posted before the call, in order. Tasks posted
    // while draining run on the next drain. Returns how many ran.
    size_t drain();
    // Thread-safe.
    bool empty() const;
    // Drops everything pending (tests, shutdown).
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<std::function<void()>> tasks_;
};

} // namespace engine
