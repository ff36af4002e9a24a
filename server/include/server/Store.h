#pragma once

#include <memory>
#include <optional>
#include <string>

#include "server/ConnectionPool.h"
#include "server/Sql.h"

namespace server {

// The server's store: users and their devices, what they own and where they pasted it,
// points and readings, and the history of the catalogue's records (when each last
// changed, for incremental answers). Every request is one transaction.
//
// Two engines, one schema (created and migrated by version at open):
//  - a SQLite file (the embedded default): one connection, lent to one transaction at a
//    time; transactions begin IMMEDIATE, so they hold the file's write lock and servers
//    sharing the file take turns.
//  - a PostgreSQL database ("postgresql://..." or "host=... dbname=..."), which several
//    servers share: a small pool of connections, so requests run at the same time. The
//    rules that count hold there by the database's own means: the user's row locked
//    (SELECT ... FOR UPDATE) before its points or what it owns are looked at, unique keys,
//    and conditional updates. A transaction that loses a serialization or deadlock
//    conflict is run again (perform), a bounded number of times.
// Besides, reads that need no transaction (one statement is one snapshot in both engines)
// have connections of their own, which neither wait for the writer nor hold it: on SQLite
// (in WAL mode) they read beside the one writing transaction, on PostgreSQL they are one
// round trip.
// A connection found lost is made again when the next transaction begins; until then
// transactions do not begin (the requests are answered 503).
// Connections of one server to its store, at most.
struct StoreConnections {
    size_t transactions = 16; // PostgreSQL; a SQLite file is written through one
    // Reads: as many as the server has workers, so that none waits for one.
    size_t reads = 64;
};

class Store {
public:
    // The schema this server writes; a store with a newer one is refused.
    static constexpr int kSchemaVersion = 2;
    // Attempts of one transaction that keeps losing conflicts.
    static constexpr int kMaxAttempts = 8;

    Store() = default;
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;
    ~Store();

    // Opens or creates the file (or connects to the database) and brings its tables to
    // this server's schema.
    bool open(const std::string& store, std::string& error, StoreConnections connections = {});
    Dialect dialect() const { return postgres_ ? Dialect::Postgres : Dialect::Sqlite; }

    // A unit of work: a connection of the store's own and an open transaction on it,
    // rolled back unless committed. ok() is false when the transaction could not begin
    // (the store is not reachable).
    class Transaction {
    public:
        Transaction(Transaction&& other) noexcept
            : store_(other.store_), db_(std::move(other.db_)), open_(other.open_),
              committed_(other.committed_) {
            other.open_ = false;
            other.store_ = nullptr;
        }
        Transaction& operator=(Transaction&&) = delete;
        ~Transaction();
        bool ok() const { return open_; }
        Database& db() { return *db_; }
        bool commit();
        // The store's connection was lost during this transaction (nothing of it stays).
        bool lost() const { return !db_ || db_->lost(); }
        // A statement lost a conflict with another transaction: run it all again (never
        // once it has committed).
        bool retryRequested() const { return !committed_ && db_ && db_->retryRequested(); }

    private:
        friend class Store;
        explicit Transaction(Store& store);
        Store* store_;
        std::unique_ptr<Database> db_;
        bool open_ = false;
        bool committed_ = false;
    };
    Transaction begin();

    // Runs work(Transaction&) in a transaction of its own, again (in a new one) while it
    // asks to be retried, at most kMaxAttempts times; returns what the last run returned.
    // The work commits the transaction itself.
    template <class Work> auto perform(Work&& work) {
        for (int attempt = 1;; ++attempt) {
            Transaction tx = begin();
            auto result = work(tx);
            if (!tx.retryRequested() || attempt >= kMaxAttempts) {
                return result;
            }
        }
    }

    // A connection lent for reading, outside any transaction: each statement sees the
    // store as it was at one moment, so what must agree is read in one statement. ok() is
    // false when the store is not reachable. Nothing may be written through it.
    class Reading {
    public:
        Reading(Reading&& other) noexcept : store_(other.store_), db_(std::move(other.db_)) {
            other.store_ = nullptr;
        }
        Reading& operator=(Reading&&) = delete;
        ~Reading();
        bool ok() const { return db_ && db_->isOpen(); }
        Database& db() { return *db_; }

    private:
        friend class Store;
        explicit Reading(Store& store);
        Store* store_;
        std::unique_ptr<Database> db_;
    };
    Reading read();

    // Whether a transaction can begin and read the store now (the health check).
    bool isAvailable();

    // Small named values of the store ("last_served_time", "schema_version").
    static std::optional<std::string> meta(Database& db, const char* key);
    static bool setMeta(Database& db, const char* key, const std::string& value);

private:
    bool migrate(Database& db, std::string& error);

    std::string spec_;
    bool postgres_ = false;
    ConnectionPool writers_; // one transaction each
    ConnectionPool readers_;
};

} // namespace server
