#pragma once

#include <string>

struct sqlite3;

namespace database {

// The one connection to the application's database file, "otogi.db" in the writable
// directory. Every operation borrows it, runs its own statement (prepare, step, reset,
// finalize; see Statement.h) and keeps nothing between operations.
//
// Invariants: the connection, when open, belongs to the file in the writable directory as
// it was at the moment of opening; when the writable directory changes (tests, a host
// that picks its data directory late) the old connection is closed and the new file is
// opened on the next request. A failed open leaves no connection behind and is tried
// again on the next request, so a passing failure (a directory not yet created, a full
// disk) does not cost the whole run its database. Main thread only.
class Database {
public:
    // The shared connection, opened on first use; nullptr when the file cannot be opened
    // (every statement then fails at prepare and yields its default).
    static sqlite3* sharedDatabase();

    // Opens the database file into *slot and returns SQLite's result code. On failure
    // *slot is left empty (nullptr) and nothing stays open.
    static int open(sqlite3** slot);

    // "otogi.db" in the writable directory; empty while no writable directory is set.
    static std::string databasePath();

    // Whether the shared connection is inside a transaction. SQLite itself may roll one
    // back (a full disk in the middle of it): the statements after that would each commit
    // on their own, so a long write checks this as it goes.
    static bool inTransaction();

    // Closes the shared connection. The application never needs this (the connection
    // lives as long as the process); tests and an orderly shutdown may call it. The next
    // sharedDatabase() opens the file again.
    static void closeSharedDatabase();
};

} // namespace database
