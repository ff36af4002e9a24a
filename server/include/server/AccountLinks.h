#pragma once

#include <optional>
#include <string>

#include "server/Sql.h"

namespace server {

// The tables of registered accounts, on a connection inside a transaction: which user id
// and password hash a user (master id) was registered with, which devices share it, the
// one-time overwrite tokens, the wrong-password counts and the invitations. Failures return
// no value (or false); the caller rolls back.
//
// Invariants: a registered account is one users row plus one accounts row; its devices are
// the devices rows with its master id, so every device of an account reads the same user
// record, points, stickers and placements. Passwords are kept only as Argon2id hashes and
// tokens only as digests. A user is invited at most once (invitations is keyed by the
// friend's master id).
class AccountLinks {
public:
    // Creates the tables when missing.
    static bool createTables(Database& db);

    explicit AccountLinks(Database& db) : db_(db) {}

    struct Account {
        long long masterId = 0;
        std::string passwordHash;
    };
    std::optional<Account> accountByUserId(const std::string& userId, bool& failed);
    // Whether the user has an accounts row.
    std::optional<bool> isRegistered(long long masterId);
    bool createAccount(long long masterId, const std::string& userId, const std::string& userName,
                       const std::string& passwordHash, const std::string& now);
    std::optional<int> deviceCount(long long masterId);
    // The device, which must exist, now belongs to the user.
    bool moveDevice(const std::string& deviceId, long long masterId, const std::string& now);
    // The device of the user seen least recently, other than `except`.
    std::optional<std::string> leastRecentDevice(long long masterId, const std::string& except);
    bool removeDevice(const std::string& deviceId);

    bool addOverwriteToken(const std::string& digest, long long masterId,
                           const std::string& deviceId, const std::string& expiresAt,
                           const std::string& now);
    struct OverwriteToken {
        long long masterId = 0;
        std::string deviceId;
        std::string expiresAt;
        bool used = false;
    };
    std::optional<OverwriteToken> overwriteToken(const std::string& digest, bool& failed);
    bool markTokenUsed(const std::string& digest);

    // Wrong passwords for a user id.
    struct Failures {
        int count = 0;
        std::string firstAt;     // the first of the current window
        std::string lockedUntil; // empty when not locked
    };
    std::optional<Failures> failures(const std::string& userId);
    bool setFailures(const std::string& userId, const Failures& f);
    bool clearFailures(const std::string& userId);

    std::optional<bool> wasInvited(long long masterId);
    // The user whose invitation code this is (0 for none).
    std::optional<long long> userByInvitationCode(const std::string& code);
    std::optional<int> paidInvitations(long long inviterId);
    bool recordInvitation(long long friendId, long long inviterId, int campaignId,
                          long long friendPoints, long long inviterPoints, const std::string& now);
    // Points the inviter is to hear about at its next update.
    bool addPendingPresent(long long masterId, long long points);

private:
    Database& db_;
};

} // namespace server
