#include "server/Store.h"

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
const char* const kSchema = R"sql(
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

} // namespace

bool Store::open(const std::string& path, std::string& error) {
    if (!db_.open(path, error)) {
        return false;
    }
    // WAL keeps readers and the one writer apart and survives a crash mid-request.
    if (!db_.exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; "
                  "PRAGMA foreign_keys = ON; PRAGMA busy_timeout = 5000;")) {
        error = "cannot set up " + path;
        return false;
    }
    if (!db_.exec("BEGIN IMMEDIATE")) {
        error = "cannot write to " + path;
        return false;
    }
    bool ok = db_.exec(kSchema) && AccountLinks::createTables(db_);
    std::optional<std::string> version = ok ? meta(db_, "schema_version") : std::nullopt;
    if (ok && version && std::strtoll(version->c_str(), nullptr, 10) > kSchemaVersion) {
        error = path + " was written by a newer otogi-server (schema " + *version + ")";
        db_.exec("ROLLBACK");
        return false;
    }
    ok = ok && (version || setMeta(db_, "schema_version", std::to_string(kSchemaVersion)));
    if (!ok || !db_.exec("COMMIT")) {
        db_.exec("ROLLBACK");
        error = "cannot create the tables in " + path;
        return false;
    }
    return true;
}

Store::Transaction::Transaction(Store& store) : lock_(store.mutex_), db_(&store.db_) {
    open_ = db_->isOpen() && db_->exec("BEGIN IMMEDIATE");
}

Store::Transaction::~Transaction() {
    if (open_) {
        db_->exec("ROLLBACK");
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
    return true;
}

Store::Transaction Store::begin() {
    return Transaction(*this);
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
