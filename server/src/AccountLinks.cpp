/*
 * Reads and writes the rows that tie accounts, devices, overwrite tokens, login failures and
 * invitations to users. Nothing here begins or commits a transaction, so calls that must agree,
 * such as looking up a token and then marking it used, belong in one transaction of the caller.
 * Several lookups keep "no such row" apart from "the statement failed", either through a failed
 * flag or by returning an empty optional for failure and a plain value for absence. The tables of
 * createTables must exist before the other methods can work.
 */
#include "server/AccountLinks.h"

namespace server {

namespace {

// The keys carry rules that the code leans on: one account per user (master_id), one user per user
// id (user_id) and one invitation per invited friend (friend_master_id). login_failures has no
// reference to accounts, so failures can be counted for a user id that nobody registered. IF NOT
// EXISTS lets the script run again on a store that has the tables, but it leaves those tables as
// they are: a column changed here does not reach them.
const char* const kAccountSchema = R"sql(
CREATE TABLE IF NOT EXISTS accounts (
    master_id     INTEGER PRIMARY KEY REFERENCES users (master_id),
    user_id       TEXT NOT NULL UNIQUE,  -- as typed; compared exactly
    password_hash TEXT NOT NULL,         -- libsodium Argon2id string (salt and limits inside)
    created_at    TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS overwrite_tokens (
    token_digest TEXT PRIMARY KEY,       -- BLAKE2b of the token handed out; never the token
    master_id    INTEGER NOT NULL REFERENCES users (master_id),
    device_id    TEXT NOT NULL,          -- the only device that may use it
    issued_at    TEXT NOT NULL,
    expires_at   TEXT NOT NULL,
    used         INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS login_failures (
    user_id      TEXT PRIMARY KEY,
    failures     INTEGER NOT NULL,       -- wrong passwords since first_at
    first_at     TEXT NOT NULL,
    locked_until TEXT NOT NULL DEFAULT ''  -- refused without a check until then
);
CREATE TABLE IF NOT EXISTS invitations (
    friend_master_id  INTEGER PRIMARY KEY REFERENCES users (master_id),  -- once per user
    inviter_master_id INTEGER NOT NULL REFERENCES users (master_id),
    campaign_id       INTEGER NOT NULL,  -- invitation campaign in force, 0 for none
    friend_points     INTEGER NOT NULL,
    inviter_points    INTEGER NOT NULL,
    at                TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS invitations_by_inviter ON invitations (inviter_master_id);
)sql";

} // namespace

// The users table must exist first, since PostgreSQL refuses a reference to a missing table.
bool AccountLinks::createTables(Database& db) {
    // SQLite's INTEGER already holds 64 bits, and the exact spelling INTEGER PRIMARY KEY makes the
    // column the row id, so the script is used unchanged.
    if (db.dialect() == Dialect::Sqlite) {
        return db.exec(kAccountSchema);
    }
    // PostgreSQL's INTEGER is 32 bits: master ids and points need 64.
    std::string schema = kAccountSchema;
    // The search resumes where the replacement was put; BIGINT does not contain INTEGER, so each
    // round leaves one match fewer and the loop ends. Flags and counts become 64-bit along with
    // the ids.
    for (size_t at = schema.find("INTEGER"); at != std::string::npos;
         at = schema.find("INTEGER", at)) {
        schema.replace(at, 7, "BIGINT");
    }
    return db.exec(schema.c_str());
}

// An empty result has two meanings: with failed false the user id is unknown, with failed true the
// store could not answer and nothing is known about the account.
std::optional<AccountLinks::Account> AccountLinks::accountByUserId(const std::string& userId,
                                                                   bool& failed) {
    Statement s =
        db_.prepare("SELECT master_id, password_hash FROM accounts WHERE user_id = ?", userId);
    failed = false;
    if (s.next()) {
        return Account{s.integer(0), s.text(1)};
    }
    failed = s.failed();
    return std::nullopt;
}

// Empty when the statement failed, so a caller must test the optional itself before reading its
// value as yes or no.
std::optional<bool> AccountLinks::isRegistered(long long masterId) {
    Statement s = db_.prepare("SELECT 1 FROM accounts WHERE master_id = ?", masterId);
    if (s.next()) {
        return true;
    }
    return s.failed() ? std::nullopt : std::optional<bool>(false);
}

bool AccountLinks::createAccount(long long masterId, const std::string& userId,
                                 const std::string& userName, const std::string& passwordHash,
                                 const std::string& now) {
    // A clash on either unique key inserts nothing instead of raising an error, which in
    // PostgreSQL would make the rest of the transaction unusable. run() then still succeeds, and
    // changes() tells whether the row went in.
    if (!db_.prepare("INSERT INTO accounts (master_id, user_id, password_hash, created_at) "
                     "VALUES (?, ?, ?, ?) ON CONFLICT DO NOTHING",
                     masterId, userId, passwordHash, now)
             .run()) {
        return false;
    }
    if (db_.changes() != 1) {
        // Another request made an account with this user id (or for this user) meanwhile:
        // run again, the request sees it and answers accordingly.
        db_.requestRetry();
        // The caller gets the same false as for a failed statement; the retry request is what
        // makes Store::perform run the work again, provided the work returns without committing.
        return false;
    }
    return db_.prepare("UPDATE users SET user_name = ? WHERE master_id = ?", userName, masterId)
        .run();
}

std::optional<int> AccountLinks::deviceCount(long long masterId) {
    Statement s = db_.prepare("SELECT COUNT(*) FROM devices WHERE master_id = ?", masterId);
    // COUNT gives one row even for a user without devices (0), so no row at all means that the
    // statement failed.
    if (s.next()) {
        return static_cast<int>(s.integer(0));
    }
    return std::nullopt;
}

// Renewing last_seen puts the device at the end of leastRecentDevice's order for its new user. No
// match for the device id counts as failure, which run() alone would not show.
bool AccountLinks::moveDevice(const std::string& deviceId, long long masterId,
                              const std::string& now) {
    return db_.prepare("UPDATE devices SET master_id = ?, last_seen = ? WHERE device_id = ?",
                       masterId, now, deviceId)
               .run() &&
           db_.changes() == 1;
}

// Picks the device seen longest ago, leaving out the one named in except. Equal last_seen values
// are settled by first_seen and then by device_id, so the choice does not depend on row order. An
// empty result stands both for no other device and for a failed statement.
std::optional<std::string> AccountLinks::leastRecentDevice(long long masterId,
                                                           const std::string& except) {
    Statement s = db_.prepare("SELECT device_id FROM devices WHERE master_id = ? AND "
                              "device_id <> ? ORDER BY last_seen, first_seen, device_id LIMIT 1",
                              masterId, except);
    if (s.next()) {
        return s.text(0);
    }
    return std::nullopt;
}

bool AccountLinks::removeDevice(const std::string& deviceId) {
    return db_.prepare("DELETE FROM devices WHERE device_id = ?", deviceId).run();
}

bool AccountLinks::addOverwriteToken(const std::string& digest, long long masterId,
                                     const std::string& deviceId, const std::string& expiresAt,
                                     const std::string& now) {
    return db_
        .prepare("INSERT INTO overwrite_tokens (token_digest, master_id, device_id, issued_at, "
                 "expires_at) VALUES (?, ?, ?, ?, ?)",
                 digest, masterId, deviceId, now, expiresAt)
        .run();
}

// Returns expiry and use as stored; judging them is left to the caller. On PostgreSQL the row
// stays locked until the transaction ends, so a second request with the same token waits here
// instead of reading it as unused at the same time.
std::optional<AccountLinks::OverwriteToken> AccountLinks::overwriteToken(const std::string& digest,
                                                                         bool& failed) {
    Statement s = db_.prepare("SELECT master_id, device_id, expires_at, used FROM "
                              "overwrite_tokens WHERE token_digest = ? FOR UPDATE",
                              digest);
    failed = false;
    if (s.next()) {
        return OverwriteToken{s.integer(0), s.text(1), s.text(2), s.integer(3) != 0};
    }
    failed = s.failed();
    return std::nullopt;
}

// The update does not test whether the token was already used: that check relies on overwriteToken
// having locked and read the row earlier in the same transaction.
bool AccountLinks::markTokenUsed(const std::string& digest) {
    return db_.prepare("UPDATE overwrite_tokens SET used = 1 WHERE token_digest = ?", digest).run();
}

// A user id without a row gives default Failures, so a first wrong password needs no special case;
// an empty optional means the statement failed.
std::optional<AccountLinks::Failures> AccountLinks::failures(const std::string& userId) {
    Statement s = db_.prepare(
        "SELECT failures, first_at, locked_until FROM login_failures WHERE user_id = ?", userId);
    if (s.next()) {
        return Failures{static_cast<int>(s.integer(0)), s.text(1), s.text(2)};
    }
    return s.failed() ? std::nullopt : std::optional<Failures>(Failures{});
}

// Inserts the first row for a user id or overwrites the existing one with the values given. The
// count is replaced, not added to, so the caller passes the new total.
bool AccountLinks::setFailures(const std::string& userId, const Failures& f) {
    return db_
        .prepare("INSERT INTO login_failures (user_id, failures, first_at, locked_until) "
                 "VALUES (?, ?, ?, ?) ON CONFLICT (user_id) DO UPDATE SET "
                 "failures = excluded.failures, first_at = excluded.first_at, "
                 "locked_until = excluded.locked_until",
                 userId, f.count, f.firstAt, f.lockedUntil)
        .run();
}

bool AccountLinks::clearFailures(const std::string& userId) {
    return db_.prepare("DELETE FROM login_failures WHERE user_id = ?", userId).run();
}

std::optional<bool> AccountLinks::wasInvited(long long masterId) {
    Statement s = db_.prepare("SELECT 1 FROM invitations WHERE friend_master_id = ?", masterId);
    if (s.next()) {
        return true;
    }
    return s.failed() ? std::nullopt : std::optional<bool>(false);
}

// Gives 0 when no user has the code and an empty optional when the statement failed, so both must
// be tested before the result is used as a master id.
std::optional<long long> AccountLinks::userByInvitationCode(const std::string& code) {
    Statement s = db_.prepare("SELECT master_id FROM users WHERE invitation_code = ?", code);
    if (s.next()) {
        return s.integer(0);
    }
    return s.failed() ? std::nullopt : std::optional<long long>(0);
}

// Invitations that earned the inviter nothing are left out: rows with inviter_points of 100, 0 and
// 100 count as 2.
std::optional<int> AccountLinks::paidInvitations(long long inviterId) {
    Statement s = db_.prepare(
        "SELECT COUNT(*) FROM invitations WHERE inviter_master_id = ? AND inviter_points > 0",
        inviterId);
    if (s.next()) {
        return static_cast<int>(s.integer(0));
    }
    return std::nullopt;
}

// There is no conflict clause, so a second invitation for the same friend breaks the primary key
// and the insert fails.
bool AccountLinks::recordInvitation(long long friendId, long long inviterId, int campaignId,
                                    long long friendPoints, long long inviterPoints,
                                    const std::string& now) {
    return db_
        .prepare("INSERT INTO invitations (friend_master_id, inviter_master_id, campaign_id, "
                 "friend_points, inviter_points, at) VALUES (?, ?, ?, ?, ?, ?)",
                 friendId, inviterId, campaignId, friendPoints, inviterPoints, now)
        .run();
}

// The sum is made inside the statement, so no earlier read can go stale: 50 pending plus 30 gives
// 80, even if another request has just changed the 50.
bool AccountLinks::addPendingPresent(long long masterId, long long points) {
    return db_
        .prepare("UPDATE users SET pending_present_point = pending_present_point + ? "
                 "WHERE master_id = ?",
                 points, masterId)
        .run();
}

} // namespace server
