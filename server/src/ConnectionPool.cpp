/*
 * Lends database connections: acquire() hands out an idle one, makes a new one while the count is
 * below the limit, or waits until giveBack() or adopt() wakes it. The mutex guards the idle list
 * and the count, which includes connections that are lent out or still being made.
 */
#include "server/ConnectionPool.h"

#include "server/Log.h"

namespace server {

void ConnectionPool::reset(std::string store, size_t limit, SetUp setUp) {
    std::lock_guard lock(mutex_);
    store_ = std::move(store);
    limit_ = limit;
    setUp_ = std::move(setUp);
    idle_.clear();
    connections_ = 0;
}

void ConnectionPool::adopt(std::unique_ptr<Database> db) {
    {
        std::lock_guard lock(mutex_);
        idle_.push_back(std::move(db));
        ++connections_;
    }
    returned_.notify_one();
}

std::unique_ptr<Database> ConnectionPool::acquire() {
    std::unique_lock lock(mutex_);
    if (store_.empty()) {
        return nullptr; // never opened
    }
    returned_.wait(lock, [&] { return !idle_.empty() || connections_ < limit_; });
    if (!idle_.empty()) {
        std::unique_ptr<Database> db = std::move(idle_.back());
        idle_.pop_back();
        return db;
    }
    // One more connection, made outside the lock (connecting takes a while).
    ++connections_;
    // Copied under the lock, because reset() may replace both members during the connecting. The
    // count is already raised, so other threads cannot exceed the limit meanwhile.
    const std::string store = store_;
    const SetUp setUp = setUp_;
    lock.unlock();
    auto db = std::make_unique<Database>();
    std::string error;
    if (!db->open(store, error) || (setUp && !setUp(*db, error))) {
        log("store: cannot connect to %s: %s", Database::displayName(store).c_str(), error.c_str());
        // Not open: the caller's work does not begin, and the connection is dropped when
        // given back.
        return std::make_unique<Database>();
    }
    return db;
}

void ConnectionPool::giveBack(std::unique_ptr<Database> db) {
    {
        std::lock_guard lock(mutex_);
        // A connection that is not open is dropped, and the lower count lets a waiter make a new
        // one.
        if (db && db->isOpen()) {
            idle_.push_back(std::move(db));
        } else {
            --connections_;
        }
    }
    returned_.notify_one();
}

} // namespace server
