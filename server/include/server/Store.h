#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "server/Sql.h"

namespace server {

// The server's own SQLite file: users and their devices, what they own and where they
// pasted it, points and readings, and the history of the catalogue's records (when each
// last changed, for incremental answers). One connection, lent out under a lock: every
// request is one transaction, so concurrent requests see each other's work whole or not.
class Store {
public:
    // The schema this server writes; a store with a newer one is refused.
    static constexpr int kSchemaVersion = 1;

    // Opens or creates the file and its tables.
    bool open(const std::string& path, std::string& error);

    // A unit of work: the store's lock and an open transaction, rolled back unless
    // committed. ok() is false when the transaction could not begin.
    class Transaction {
    public:
        Transaction(Transaction&& other) noexcept
            : lock_(std::move(other.lock_)), db_(other.db_), open_(other.open_) {
            other.open_ = false;
        }
        Transaction& operator=(Transaction&&) = delete;
        ~Transaction();
        bool ok() const { return open_; }
        Database& db() { return *db_; }
        bool commit();

    private:
        friend class Store;
        explicit Transaction(Store& store);
        std::unique_lock<std::mutex> lock_;
        Database* db_;
        bool open_ = false;
    };
    Transaction begin();

    // Whether a transaction can begin and read the store now (the health check).
    bool isAvailable();

    // Small named values of the store ("last_served_time", "schema_version").
    static std::optional<std::string> meta(Database& db, const char* key);
    static bool setMeta(Database& db, const char* key, const std::string& value);

private:
    std::mutex mutex_;
    Database db_;
};

} // namespace server
