/*
 * Keeps each user's account in the SQL store: points, owned stories and seals, placed seals and
 * readings. Methods run prepared statements on the shared db_, and several make more than one
 * write, so they belong inside a transaction that the caller drops when a call fails. A request
 * normally starts with userForDevice() or existingUserForDevice(), which turn a device id into a
 * user and lock that user's row; the later calls take the master id found there. Balance changes
 * go through addPoints() and spendPoints(), which pair the update with a ledger row. An empty
 * optional or false reports failure, while an empty list, a zero count or an uncovered spending is
 * a normal answer.
 */
#include "server/Accounts.h"

#include <cstring>

#include "server/Log.h"

namespace server {

namespace {

constexpr long long kFirstMasterId = 100000000000LL; // the smallest 12-digit number
// Added to the first id, a remainder of 0 to 899999999999 spans 100000000000 to 999999999999, so
// an id has 12 digits whatever is drawn.
constexpr long long kMasterIdCount = 900000000000LL;
// Ids and codes are drawn at random; a clash is retried. With a few collisions in a row
// the random source is broken, and the request fails rather than loop.
constexpr int kAttempts = 16;

// readUser() picks these columns by position, so a change of order here needs the same change
// there. The prefix "u." obliges a query using the list to name the users table u.
const char* const kUserColumns =
    "u.master_id, u.user_name, u.invitation_code, u.song_having, u.point, "
    "u.pending_login_point, u.pending_present_point, u.last_login_day";

// The statement must already stand on a row, that is, next() has just returned true.
User readUser(const Statement& s) {
    User u;
    u.masterId = s.integer(0);
    u.userName = s.text(1);
    u.invitationCode = s.text(2);
    u.songHaving = static_cast<int>(s.integer(3));
    u.point = s.integer(4);
    u.pendingLoginPoint = s.integer(5);
    u.pendingPresentPoint = s.integer(6);
    u.lastLoginDay = s.text(7);
    return u;
}

// One draw is used up like a number written in base "alphabet size", lowest digit first. With an
// alphabet of 10 characters, a draw of 427 would pick indexes 7, 2 and 4, then index 0 for the
// rest. A longer code or a larger alphabet therefore needs a draw with enough bits to fill it.
std::string invitationCode(RandomSource& random) {
    const size_t size = std::strlen(kInvitationAlphabet);
    std::string code;
    uint64_t bits = random.next();
    for (int i = 0; i < kInvitationCodeLength; ++i) {
        code += kInvitationAlphabet[bits % size];
        bits /= size;
    }
    return code;
}

} // namespace

// Reads without locking the row. An empty result stands for an unknown id as well as for a failed
// query.
std::optional<User> Accounts::user(long long masterId) {
    Statement s = db_.prepare(
        (std::string("SELECT ") + kUserColumns + " FROM users u WHERE u.master_id = ?").c_str(),
        masterId);
    if (s.next()) {
        return readUser(s);
    }
    return std::nullopt;
}

// Finds the device's user, or makes one on first contact, and returns it with its row locked. An
// empty result means the transaction cannot go on, and the caller has to give it up or let it be
// run again.
std::optional<User> Accounts::userForDevice(const std::string& deviceId, const std::string& now,
                                            RandomSource& random, bool* created) {
    if (created) {
        *created = false;
    }
    // A failed lookup must stay distinct from "no such device" (0): taking it for a new device
    // would give a known one a second user.
    std::optional<long long> known = knownMasterId(deviceId);
    if (!known) {
        return std::nullopt;
    }
    if (*known != 0) {
        // The user's row stays locked to the end of the transaction: requests of the same
        // user (on any server) take turns at its points and what it owns.
        // Written only when it moves on: requests of one device within a second then write
        // nothing, and their commit has nothing to write out.
        std::optional<User> u = lockedUser(*known);
        if (!u || !db_.prepare("UPDATE devices SET last_seen = ? WHERE device_id = ? AND "
                               "last_seen <> ?",
                               now, deviceId, now)
                       .run()) {
            return std::nullopt;
        }
        return u;
    }
    // Id and code are both drawn afresh each time, because the skipped insert does not tell which
    // of the two was taken.
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // A draw of 900000000005 leaves the remainder 5 and so gives the id 100000000005.
        const long long masterId =
            kFirstMasterId + static_cast<long long>(random.next() % kMasterIdCount);
        const std::string code = invitationCode(random);
        // A taken id or code changes nothing (no error, which would end a PostgreSQL
        // transaction): draw again.
        if (!db_.prepare("INSERT INTO users (master_id, invitation_code, created_at) "
                         "VALUES (?, ?, ?) ON CONFLICT DO NOTHING",
                         masterId, code, now)
                 .run()) {
            return std::nullopt;
        }
        // Zero changed rows is how the conflict shows, since run() succeeds in that case too.
        if (db_.changes() != 1) {
            continue;
        }
        if (!db_.prepare("INSERT INTO devices (device_id, master_id, first_seen, last_seen) "
                         "VALUES (?, ?, ?, ?) ON CONFLICT (device_id) DO NOTHING",
                         deviceId, masterId, now, now)
                 .run()) {
            return std::nullopt;
        }
        if (db_.changes() != 1) {
            // Another request made this device's user meanwhile: this transaction is run
            // again and finds it.
            db_.requestRetry();
            // The users row inserted above has no device pointing to it. Committing now would
            // leave it behind as a user nobody can reach.
            return std::nullopt;
        }
        if (created) {
            *created = true;
        }
        // Read back from the table instead of being put together here, so the columns the insert
        // did not name carry what the store holds for them.
        return lockedUser(masterId);
    }
    log("no free master id or invitation code after %d attempts", kAttempts);
    return std::nullopt;
}

// Same as user(), but the row stays locked until the transaction ends. Use it before deciding
// anything from the balance or the pending points.
std::optional<User> Accounts::lockedUser(long long masterId) {
    Statement s = db_.prepare(
        (std::string("SELECT ") + kUserColumns + " FROM users u WHERE u.master_id = ? FOR UPDATE")
            .c_str(),
        masterId);
    if (s.next()) {
        return readUser(s);
    }
    return std::nullopt;
}

// Returns the new balance. The sum is made by the store, so it does not depend on a balance read
// earlier. With 50 points and an amount of 20, the user gets 70 and the ledger a row with amount
// 20 and balance 70. When a later step fails the update has already run, so the caller must not
// commit.
std::optional<long long> Accounts::addPoints(long long masterId, long long amount,
                                             const char* reason, int campaignId,
                                             const std::string& now) {
    if (!db_.prepare("UPDATE users SET point = point + ? WHERE master_id = ?", amount, masterId)
             .run()) {
        return std::nullopt;
    }
    // Has to follow the update, as the ledger records the balance after the change. An unknown id
    // passes the update without changing a row and is caught here.
    std::optional<User> u = user(masterId);
    if (!u || !db_.prepare("INSERT INTO point_ledger (master_id, at, reason, amount, "
                           "campaign_id, balance) VALUES (?, ?, ?, ?, ?, ?)",
                           masterId, now, reason, amount, campaignId, u->point)
                   .run()) {
        return std::nullopt;
    }
    return u->point;
}

// Looks the device up without creating a user or touching last_seen. True with an empty out means
// the device is unknown; false means the lookup failed or the device's user could not be read.
bool Accounts::existingUserForDevice(const std::string& deviceId, std::optional<User>& out) {
    out.reset();
    std::optional<long long> known = knownMasterId(deviceId);
    if (!known) {
        return false;
    }
    if (*known == 0) {
        return true;
    }
    out = lockedUser(*known);
    return out.has_value();
}

// Takes points only if the balance covers the whole amount. Too few points is not a failure: the
// result then has covered false and the unchanged balance.
std::optional<Spending> Accounts::spendPoints(long long masterId, long long amount,
                                              const char* reason, int itemId,
                                              const std::string& now) {
    // Subtracting a negative amount would add points.
    if (amount < 0) {
        return std::nullopt;
    }
    // Test and subtraction are one statement, so nothing can spend the same points in between.
    // With 30 points and an amount of 50 no row matches, and the balance stays 30.
    if (!db_.prepare("UPDATE users SET point = point - ? WHERE master_id = ? AND point >= ?",
                     amount, masterId, amount)
             .run()) {
        return std::nullopt;
    }
    // Taken right after the update, before another statement runs. An unknown user also changes no
    // row; the read that follows tells that case from a low balance.
    const bool covered = db_.changes() == 1;
    std::optional<User> u = user(masterId);
    if (!u) {
        return std::nullopt;
    }
    // The amount is stored negative, and the item's id goes into the column campaign_id, which
    // addPoints() fills with a campaign's id.
    if (covered && !db_.prepare("INSERT INTO point_ledger (master_id, at, reason, amount, "
                                "campaign_id, balance) VALUES (?, ?, ?, ?, ?, ?)",
                                masterId, now, reason, -amount, itemId, u->point)
                        .run()) {
        return std::nullopt;
    }
    return Spending{covered, u->point};
}

// Overwrites the pending login points instead of adding to them, and does not look at the day
// already stored. The caller compares the days first, under the row lock, or the points would be
// granted again.
bool Accounts::recordLoginDay(long long masterId, const std::string& day, long long points,
                              int campaignId, const std::string& now) {
    if (!db_.prepare("UPDATE users SET last_login_day = ?, pending_login_point = ? "
                     "WHERE master_id = ?",
                     day, points, masterId)
             .run()) {
        return false;
    }
    // With no points to grant the day is still recorded, but the ledger gets no row.
    return points <= 0 || addPoints(masterId, points, "login", campaignId, now).has_value();
}

// Only the amounts waiting to be announced are reset. The balance already contains them.
bool Accounts::clearPending(long long masterId) {
    return db_
        .prepare("UPDATE users SET pending_login_point = 0, pending_present_point = 0 "
                 "WHERE master_id = ?",
                 masterId)
        .run();
}

// A conflict with a row already there counts as success and leaves that row's "since" as it was.
bool Accounts::addOwnedStory(long long masterId, int pack, int story, const std::string& now) {
    return db_
        .prepare("INSERT INTO owned_stories (master_id, pack_id, story_id, since) "
                 "VALUES (?, ?, ?, ?) ON CONFLICT DO NOTHING",
                 masterId, pack, story, now)
        .run();
}

// An empty list means the user owns no story; an empty optional means the read failed.
std::optional<std::vector<std::pair<int, int>>> Accounts::ownedStories(long long masterId) {
    Statement s = db_.prepare("SELECT pack_id, story_id FROM owned_stories WHERE master_id = ? "
                              "ORDER BY pack_id, story_id",
                              masterId);
    std::vector<std::pair<int, int>> out;
    while (s.next()) {
        out.emplace_back(static_cast<int>(s.integer(0)), static_cast<int>(s.integer(1)));
    }
    // next() returns false at the end of the rows and on an error alike. Without this test a
    // broken read would pass for a shorter list.
    if (s.failed()) {
        return std::nullopt;
    }
    return out;
}

std::optional<long long> Accounts::addOwnedSeal(long long masterId, int sealId,
                                                const std::string& now) {
    // The key comes from the store (AUTOINCREMENT, an identity column): never handed out
    // twice, also not by two servers at once.
    Statement s = db_.prepare("INSERT INTO owned_seals (master_id, seal_id, since) "
                              "VALUES (?, ?, ?) RETURNING seal_having_id",
                              masterId, sealId, now);
    // The new key arrives as a result row, so an insert that yields none has failed.
    if (!s.next()) {
        return std::nullopt;
    }
    return s.integer(0);
}

std::optional<std::vector<OwnedSeal>> Accounts::ownedSeals(long long masterId) {
    Statement s = db_.prepare("SELECT seal_having_id, seal_id FROM owned_seals "
                              "WHERE master_id = ? ORDER BY seal_having_id",
                              masterId);
    std::vector<OwnedSeal> out;
    while (s.next()) {
        out.push_back(OwnedSeal{s.integer(0), static_cast<int>(s.integer(1))});
    }
    if (s.failed()) {
        return std::nullopt;
    }
    return out;
}

// An owned seal has at most one placement: placing it again moves it. The update also rewrites
// master_id, so ownership must be settled beforehand, which ownsSeal() answers.
bool Accounts::addPlacement(long long masterId, const Placement& p) {
    return db_
        .prepare("INSERT INTO placements (seal_having_id, master_id, scene, pack_id, "
                 "region, story_id, page, x, y, rotate, priority) "
                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (seal_having_id) DO UPDATE "
                 "SET master_id = excluded.master_id, scene = excluded.scene, "
                 "pack_id = excluded.pack_id, region = excluded.region, "
                 "story_id = excluded.story_id, page = excluded.page, x = excluded.x, "
                 "y = excluded.y, rotate = excluded.rotate, priority = excluded.priority",
                 p.sealHavingId, masterId, p.scene, p.pack, p.region, p.story, p.page, p.x, p.y,
                 p.rotate, p.priority)
        .run();
}

// The values are read by position, and the order of the columns differs from the one in
// addPlacement().
std::optional<std::vector<Placement>> Accounts::placements(long long masterId) {
    Statement s = db_.prepare("SELECT scene, pack_id, region, story_id, page, seal_having_id, x, "
                              "y, rotate, priority FROM placements WHERE master_id = ? "
                              "ORDER BY seal_having_id",
                              masterId);
    std::vector<Placement> out;
    while (s.next()) {
        Placement p;
        p.scene = static_cast<int>(s.integer(0));
        p.pack = static_cast<int>(s.integer(1));
        p.region = static_cast<int>(s.integer(2));
        p.story = static_cast<int>(s.integer(3));
        p.page = static_cast<int>(s.integer(4));
        p.sealHavingId = s.integer(5);
        p.x = s.real(6);
        p.y = s.real(7);
        p.rotate = s.real(8);
        p.priority = static_cast<int>(s.integer(9));
        out.push_back(p);
    }
    if (s.failed()) {
        return std::nullopt;
    }
    return out;
}

// Three answers: an id, 0 for a device without a user, and empty for a failed query. 0 can stand
// for "none" because drawn ids start at 100000000000.
std::optional<long long> Accounts::knownMasterId(const std::string& deviceId) {
    Statement s = db_.prepare("SELECT master_id FROM devices WHERE device_id = ?", deviceId);
    if (s.next()) {
        return s.integer(0);
    }
    if (s.failed()) {
        return std::nullopt;
    }
    return 0;
}

std::optional<bool> Accounts::ownsSeal(long long masterId, long long sealHavingId) {
    std::optional<int> n = count(
        db_.prepare("SELECT COUNT(*) FROM owned_seals WHERE master_id = ? AND seal_having_id = ?",
                    masterId, sealHavingId));
    if (!n) {
        return std::nullopt;
    }
    return *n > 0;
}

// Removes all the user's placements on the page that p names; its seal, position and priority play
// no part. Finding nothing to delete is a success.
bool Accounts::clearPlace(long long masterId, const Placement& p) {
    return db_
        .prepare("DELETE FROM placements WHERE master_id = ? AND scene = ? AND pack_id = ? AND "
                 "region = ? AND story_id = ? AND page = ?",
                 masterId, p.scene, p.pack, p.region, p.story, p.page)
        .run();
}

// Each call adds a row, also for a reading that earned 0 points. The counts below look only at
// rows with points above 0, so such readings do not use up a limit.
bool Accounts::recordReading(long long masterId, int pack, int story, const std::string& day,
                             const std::string& now, long long points, int campaignId) {
    return db_
        .prepare("INSERT INTO readings (master_id, pack_id, story_id, day, read_at, points, "
                 "campaign_id) VALUES (?, ?, ?, ?, ?, ?, ?)",
                 masterId, pack, story, day, now, points, campaignId)
        .run();
}

// A COUNT query gives one row even when nothing matches, so a missing row can only be a failure
// and never a count of 0.
std::optional<int> Accounts::count(Statement s) {
    if (s.next()) {
        return static_cast<int>(s.integer(0));
    }
    return std::nullopt;
}

// Counts across campaigns, so a change of campaign during the day does not start the count again.
std::optional<int> Accounts::grantedReadingsOfStoryOnDay(long long masterId, int pack, int story,
                                                         const std::string& day) {
    return count(db_.prepare("SELECT COUNT(*) FROM readings WHERE master_id = ? AND pack_id = ? "
                             "AND story_id = ? AND day = ? AND points > 0",
                             masterId, pack, story, day));
}

// Counts across days, within the one campaign.
std::optional<int> Accounts::grantedReadingsOfStoryInCampaign(long long masterId, int pack,
                                                              int story, int campaignId) {
    return count(db_.prepare("SELECT COUNT(*) FROM readings WHERE master_id = ? AND pack_id = ? "
                             "AND story_id = ? AND campaign_id = ? AND points > 0",
                             masterId, pack, story, campaignId));
}

// Counts the user's rewarded readings of the day over all stories and campaigns together.
std::optional<int> Accounts::grantedReadingsOnDay(long long masterId, const std::string& day) {
    return count(
        db_.prepare("SELECT COUNT(*) FROM readings WHERE master_id = ? AND day = ? AND points > 0",
                    masterId, day));
}

} // namespace server
