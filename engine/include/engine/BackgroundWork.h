#pragma once

#include <atomic>

namespace engine {

// Counts work in flight off the main thread whose result the main thread will pick up
// (HTTP transfers, file downloads). The headless driver paces engine time to real time
// while any is in flight, so time-outs measured on the engine clock stay meaningful.
class BackgroundWork {
public:
    static void begin() { counter().fetch_add(1, std::memory_order_relaxed); }
    static void end() { counter().fetch_sub(1, std::memory_order_relaxed); }
    static int count() { return counter().load(std::memory_order_relaxed); }

    // Holds one unit of work for its lifetime.
    class Token {
    public:
        Token() { begin(); }
        ~Token() { end(); }
        Token(const Token&) = delete;
        Token& operator=(const Token&) = delete;
    };

private:
    static std::atomic<int>& counter() {
        static std::atomic<int> c{0};
        return c;
    }
};

} // namespace engine
