#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/Sql.h"

namespace server {

// Connections of one use to the store, made as they are wanted up to a limit and kept for
// the next request; a caller beyond the limit waits until one comes back. A connection
// that could not be made, or came back closed, is dropped, so the next caller tries anew.
class ConnectionPool {
public:
    // Run on every connection the pool makes before it is lent (its settings, which a
    // SQLite connection does not keep from another).
    using SetUp = std::function<bool(Database&, std::string& error)>;

    ConnectionPool() = default;
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    // Forgets the connections held and lends connections to `store`, at most `limit` at once.
    void reset(std::string store, size_t limit, SetUp setUp);
    // One made already (the one that brought the schema up to date), kept as the first.
    void adopt(std::unique_ptr<Database> db);

    // A connection; not open when it could not be made (nullptr before reset()).
    std::unique_ptr<Database> acquire();
    void giveBack(std::unique_ptr<Database> db);

private:
    std::string store_;
    size_t limit_ = 0;
    SetUp setUp_;
    std::mutex mutex_;
    std::condition_variable returned_;
    std::vector<std::unique_ptr<Database>> idle_;
    size_t connections_ = 0; // lent out or idle
};

} // namespace server
