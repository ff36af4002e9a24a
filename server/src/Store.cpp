#include "server/Store.h"

#include <algorithm>
#include <cstdlib>

#include "server/AccountLinks.h"
#include "server/Log.h"

namespace server {

namespace {

// Invariants: a device belongs to exactly one user; a user may have several devices (an
// account registered on two devices). Everything a user owns hangs off master_id. Point
// balances change only together with a point_ledger entry that records the new balance.
// A catalogue record's changed_at only grows, and no server time ever sent is at or after
// a change made later (see RecordLog), so "changed_at > lud" finds every change a device
// has not seen.
const char* const kSqliteSchema = R"sql(
CREATE TABLE IF NOT EXISTS meta (
    key   TEXT PRIMARY KEY,            -- "schema_version", "last_served_time"
    value TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS catalogue_records (
    kind           INTEGER NOT NULL,   -- record kind of the catalogue answer
    record_key     TEXT NOT NULL,      -- unique within the kind; text order = sending order
    line           TEXT NOT NULL,      -- the fields as sent ("|"-joined); for a removed
                                       -- record, what tells the client it is gone
    signature      TEXT NOT NULL,      -- unchanged signature = nothing to resend
    attached_kind  INTEGER NOT NULL DEFAULT 0,  -- kind of the lines sent along with it
    attached_lines TEXT NOT NULL DEFAULT '',    -- those lines, "\n"-separated
    changed_at     TEXT NOT NULL,      -- server time of the last change
    removed        INTEGER NOT NULL DEFAULT 0,  -- 1 once it left the catalogue
    PRIMARY KEY (kind, record_key)
);
CREATE INDEX IF NOT EXISTS catalogue_records_by_change ON catalogue_records (changed_at);
CREATE TABLE IF NOT EXISTS users (
    master_id             INTEGER PRIMARY KEY,   -- 12 digits, issued at random
    user_name             TEXT NOT NULL DEFAULT '',  -- empty until registered
    invitation_code       TEXT NOT NULL UNIQUE,  -- the code the user passes on to friends
    song_having           INTEGER NOT NULL DEFAULT 0,
    point                 INTEGER NOT NULL DEFAULT 0,  -- balance
    pending_login_point   INTEGER NOT NULL DEFAULT 0,  -- granted, not yet announced
    pending_present_point INTEGER NOT NULL DEFAULT 0,  -- from invitations, not yet announced
    last_login_day        TEXT NOT NULL DEFAULT '',    -- YYYYMMDD of the last login grant check
    created_at            TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS devices (
    device_id  TEXT PRIMARY KEY,       -- as the device sends it, verbatim
    master_id  INTEGER NOT NULL REFERENCES users (master_id),
    first_seen TEXT NOT NULL,
    last_seen  TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS owned_stories (
    master_id INTEGER NOT NULL REFERENCES users (master_id),
    pack_id   INTEGER NOT NULL,
    story_id  INTEGER NOT NULL,
    since     TEXT NOT NULL,           -- the first reading report
    PRIMARY KEY (master_id, pack_id, story_id)
);
CREATE TABLE IF NOT EXISTS owned_seals (
    seal_having_id INTEGER PRIMARY KEY AUTOINCREMENT,  -- one copy; never reused
    master_id      INTEGER NOT NULL REFERENCES users (master_id),
    seal_id        INTEGER NOT NULL,
    since          TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS placements (
    seal_having_id INTEGER PRIMARY KEY REFERENCES owned_seals (seal_having_id),
    master_id      INTEGER NOT NULL REFERENCES users (master_id),
    scene          INTEGER NOT NULL,   -- screen kind
    pack_id        INTEGER NOT NULL,
    region         INTEGER NOT NULL,
    story_id       INTEGER NOT NULL,
    page           INTEGER NOT NULL,
    x              REAL NOT NULL,      -- position and rotation as the device reported them
    y              REAL NOT NULL,
    rotate         REAL NOT NULL,
    priority       INTEGER NOT NULL    -- stacking order, 1 = top
);
CREATE TABLE IF NOT EXISTS readings (
    reading_id  INTEGER PRIMARY KEY,
    master_id   INTEGER NOT NULL REFERENCES users (master_id),
    pack_id     INTEGER NOT NULL,
    story_id    INTEGER NOT NULL,
    day         TEXT NOT NULL,         -- YYYYMMDD
    read_at     TEXT NOT NULL,
    points      INTEGER NOT NULL,      -- granted for this reading, 0 for none
    campaign_id INTEGER NOT NULL       -- reading campaign in force, 0 for none
);
CREATE INDEX IF NOT EXISTS readings_by_user_day ON readings (master_id, day);
CREATE TABLE IF NOT EXISTS point_ledger (
    entry_id    INTEGER PRIMARY KEY,
    master_id   INTEGER NOT NULL REFERENCES users (master_id),
    at          TEXT NOT NULL,
    reason      TEXT NOT NULL,         -- "login", "reading", ...
    amount      INTEGER NOT NULL,
    campaign_id INTEGER NOT NULL,      -- the campaign of a grant; the sticker of a purchase
    balance     INTEGER NOT NULL       -- the balance after this entry
);
)sql";

// The same tables in PostgreSQL's types: 64-bit integers for ids and points, identity
// columns (never handing out a number twice) for the keys SQLite assigns itself, doubles
// for positions.
const char* const kPostgresSchema = R"sql(
CREATE TABLE IF NOT EXISTS meta (
    key   TEXT PRIMARY KEY,
    value TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS catalogue_records (
    kind           INTEGER NOT NULL,
    record_key     TEXT NOT NULL,
    line           TEXT NOT NULL,
    signature      TEXT NOT NULL,
    attached_kind  INTEGER NOT NULL DEFAULT 0,
    attached_lines TEXT NOT NULL DEFAULT '',
    changed_at     TEXT NOT NULL,
    removed        INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (kind, record_key)
);
CREATE INDEX IF NOT EXISTS catalogue_records_by_change ON catalogue_records (changed_at);
CREATE TABLE IF NOT EXISTS users (
    master_id             BIGINT PRIMARY KEY,
    user_name             TEXT NOT NULL DEFAULT '',
    invitation_code       TEXT NOT NULL UNIQUE,
    song_having           INTEGER NOT NULL DEFAULT 0,
    point                 BIGINT NOT NULL DEFAULT 0 CHECK (point >= 0),
    pending_login_point   BIGINT NOT NULL DEFAULT 0,
    pending_present_point BIGINT NOT NULL DEFAULT 0,
    last_login_day        TEXT NOT NULL DEFAULT '',
    created_at            TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS devices (
    device_id  TEXT PRIMARY KEY,
    master_id  BIGINT NOT NULL REFERENCES users (master_id),
    first_seen TEXT NOT NULL,
    last_seen  TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS devices_by_user ON devices (master_id);
CREATE TABLE IF NOT EXISTS owned_stories (
    master_id BIGINT NOT NULL REFERENCES users (master_id),
    pack_id   INTEGER NOT NULL,
    story_id  INTEGER NOT NULL,
    since     TEXT NOT NULL,
    PRIMARY KEY (master_id, pack_id, story_id)
);
CREATE TABLE IF NOT EXISTS owned_seals (
    seal_having_id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    master_id      BIGINT NOT NULL REFERENCES users (master_id),
    seal_id        INTEGER NOT NULL,
    since          TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS owned_seals_by_user ON owned_seals (master_id);
CREATE TABLE IF NOT EXISTS placements (
    seal_having_id BIGINT PRIMARY KEY REFERENCES owned_seals (seal_having_id),
    master_id      BIGINT NOT NULL REFERENCES users (master_id),
    scene          INTEGER NOT NULL,
    pack_id        INTEGER NOT NULL,
    region         INTEGER NOT NULL,
    story_id       INTEGER NOT NULL,
    page           INTEGER NOT NULL,
    x              DOUBLE PRECISION NOT NULL,
    y              DOUBLE PRECISION NOT NULL,
    rotate         DOUBLE PRECISION NOT NULL,
    priority       INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS placements_by_user ON placements (master_id);
CREATE TABLE IF NOT EXISTS readings (
    reading_id  BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    master_id   BIGINT NOT NULL REFERENCES users (master_id),
    pack_id     INTEGER NOT NULL,
    story_id    INTEGER NOT NULL,
    day         TEXT NOT NULL,
    read_at     TEXT NOT NULL,
    points      BIGINT NOT NULL,
    campaign_id INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS readings_by_user_day ON readings (master_id, day);
CREATE TABLE IF NOT EXISTS point_ledger (
    entry_id    BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    master_id   BIGINT NOT NULL REFERENCES users (master_id),
    at          TEXT NOT NULL,
    reason      TEXT NOT NULL,
    amount      BIGINT NOT NULL,
    campaign_id INTEGER NOT NULL,
    balance     BIGINT NOT NULL
);
CREATE INDEX IF NOT EXISTS point_ledger_by_user ON point_ledger (master_id);
)sql";

// Version 2: the reading rules count a user's readings of one story.
const char* const kReadingsByStory =
    "CREATE INDEX IF NOT EXISTS readings_by_user_story ON readings (master_id, pack_id, story_id)";

// One step of the schema: from version - 1 to version, in the engine's own words.
struct Migration {
    int version;
    bool (*apply)(Database& db);
};

const Migration kMigrations[] = {
    {1,
     [](Database& db) {
         return db.exec(db.dialect() == Dialect::Postgres ? kPostgresSchema : kSqliteSchema) &&
                AccountLinks::createTables(db);
     }},
    {2, [](Database& db) { return db.exec(kReadingsByStory); }},
};

// Servers starting at the same moment on one PostgreSQL database take turns at the schema.
const char* const kSchemaLock = "SELECT pg_advisory_xact_lock(4711062003)";

// What a SQLite connection does not keep from another: every connection sets it.
bool setUpSqlite(Database& db, std::string& error, bool readOnly) {
    if (!db.exec(readOnly ? "PRAGMA foreign_keys = ON; PRAGMA busy_timeout = 5000; "
                            "PRAGMA query_only = ON;"
                          : "PRAGMA foreign_keys = ON; PRAGMA busy_timeout = 5000;")) {
        error = "cannot set up the connection";
        return false;
    }
    return true;
}

} // namespace

Store::~Store() = default;

bool Store::migrate(Database& db, std::string& error) {
    const std::string name = Database::displayName(spec_);
    const bool pg = db.dialect() == Dialect::Postgres;
    if (!db.exec(pg ? "BEGIN" : "BEGIN IMMEDIATE") || (pg && !db.exec(kSchemaLock))) {
        error = "cannot write to " + name;
        return false;
    }
    const auto fail = [&](std::string message) {
        db.exec("ROLLBACK");
        error = std::move(message);
        return false;
    };
    if (!db.exec("CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)")) {
        return fail("cannot create the tables in " + name);
    }
    std::optional<std::string> text = meta(db, "schema_version");
    const int version = text ? std::atoi(text->c_str()) : 0;
    if (version > kSchemaVersion) {
        return fail(name + " was written by a newer otogi-server (schema " + *text +
                    "; this one knows schema " + std::to_string(kSchemaVersion) + ")");
    }
    for (const Migration& m : kMigrations) {
        if (m.version > version && !m.apply(db)) {
            return fail("cannot bring the tables in " + name + " to schema " +
                        std::to_string(m.version));
        }
    }
    // The row every catalogue answer's server time is kept in; start-up locks it while it
    // stamps the records that changed.
    if (!setMeta(db, "schema_version", std::to_string(kSchemaVersion)) ||
        !db.prepare("INSERT INTO meta (key, value) VALUES ('last_served_time', '') "
                    "ON CONFLICT (key) DO NOTHING")
             .run() ||
        !db.exec("COMMIT")) {
        return fail("cannot create the tables in " + name);
    }
    return true;
}

bool Store::open(const std::string& store, std::string& error, StoreConnections connections) {
    spec_ = store;
    postgres_ = Database::isPostgres(store);
    auto db = std::make_unique<Database>();
    if (!db->open(store, error)) {
        return false;
    }
    // WAL keeps readers and the one writer apart and survives a crash mid-request.
    if (!postgres_ && (!db->exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;") ||
                       !setUpSqlite(*db, error, false))) {
        error = "cannot set up " + store;
        return false;
    }
    if (!migrate(*db, error)) {
        return false;
    }
    ConnectionPool::SetUp writer, reader;
    if (!postgres_) {
        // synchronous is a setting of the connection, journal_mode one of the file.
        writer = [](Database& d, std::string& e) {
            return d.exec("PRAGMA synchronous = NORMAL;") && setUpSqlite(d, e, false);
        };
        reader = [](Database& d, std::string& e) { return setUpSqlite(d, e, true); };
    }
    writers_.reset(store, postgres_ ? std::max<size_t>(connections.transactions, 1) : 1, writer);
    writers_.adopt(std::move(db));
    readers_.reset(store, std::max<size_t>(connections.reads, 1), reader);
    return true;
}

Store::Transaction::Transaction(Store& store) : store_(&store), db_(store.writers_.acquire()) {
    if (!db_) {
        return;
    }
    db_->clearTransactionState();
    if (!db_->isOpen()) {
        return;
    }
    const char* begin = store.postgres_ ? "BEGIN" : "BEGIN IMMEDIATE";
    // A connection the database dropped (it restarted) shows only when it is used: made
    // again once, here, before anything of the request is done.
    if (db_->lost() && !db_->reconnect()) {
        return;
    }
    open_ = db_->exec(begin);
    if (!open_ && db_->lost() && db_->reconnect()) {
        open_ = db_->exec(begin);
    }
}

Store::Transaction::~Transaction() {
    if (open_) {
        db_->exec("ROLLBACK");
    }
    if (store_ && db_) {
        store_->writers_.giveBack(std::move(db_));
    }
}

bool Store::Transaction::commit() {
    if (!open_) {
        return false;
    }
    open_ = false;
    if (!db_->exec("COMMIT")) {
        db_->exec("ROLLBACK");
        return false;
    }
    committed_ = true;
    return true;
}

Store::Transaction Store::begin() {
    return Transaction(*this);
}

Store::Reading::Reading(Store& store) : store_(&store), db_(store.readers_.acquire()) {
    // As a transaction's: a connection the database dropped is made again before use.
    if (db_ && db_->isOpen() && db_->lost()) {
        db_->reconnect();
    }
}

Store::Reading::~Reading() {
    if (store_ && db_) {
        store_->readers_.giveBack(std::move(db_));
    }
}

Store::Reading Store::read() {
    return Reading(*this);
}

bool Store::isAvailable() {
    Transaction t = begin();
    return t.ok() && t.db().prepare("SELECT value FROM meta WHERE key = 'schema_version'").next();
}

std::optional<std::string> Store::meta(Database& db, const char* key) {
    Statement s = db.prepare("SELECT value FROM meta WHERE key = ?", key);
    if (s.next()) {
        return s.text(0);
    }
    return std::nullopt;
}

bool Store::setMeta(Database& db, const char* key, const std::string& value) {
    return db
        .prepare("INSERT INTO meta (key, value) VALUES (?, ?) "
                 "ON CONFLICT (key) DO UPDATE SET value = excluded.value",
                 key, value)
        .run();
}

} // namespace server
