#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "server/Clock.h"
#include "server/Sql.h"

namespace server {

// A user as the store holds it.
struct User {
    long long masterId = 0;
    std::string userName;
    std::string invitationCode;
    int songHaving = 0;
    long long point = 0;
    long long pendingLoginPoint = 0;
    long long pendingPresentPoint = 0;
    std::string lastLoginDay;
};

struct OwnedSeal {
    long long sealHavingId = 0;
    int sealId = 0;
};

struct Placement {
    int scene = 0;
    int pack = 0;
    int region = 0;
    int story = 0;
    int page = 0;
    long long sealHavingId = 0;
    double x = 0;
    double y = 0;
    double rotate = 0;
    int priority = 0;
};

// The outcome of spending points: whether the balance covered the amount (nothing is spent
// otherwise) and the balance afterwards.
struct Spending {
    bool covered = false;
    long long balance = 0;
};

// Users, their devices, what they own and their points, on a connection inside a
// transaction. Failures return no value (or false); the caller rolls back.
class Accounts {
public:
    explicit Accounts(Database& db) : db_(db) {}

    // The user of a device; a device not seen before gets a new user with a fresh
    // 12-digit master id and invitation code (created is then true).
    std::optional<User> userForDevice(const std::string& deviceId, const std::string& now,
                                      RandomSource& random, bool* created = nullptr);
    std::optional<User> user(long long masterId);
    // The user, its row locked to the end of the transaction (other transactions that lock
    // or change it wait): taken before a rule looks at what the user has.
    std::optional<User> lockedUser(long long masterId);
    // The user of a device already seen, without making one: false when the store failed,
    // else true with no user for an unknown device.
    bool existingUserForDevice(const std::string& deviceId, std::optional<User>& out);

    // Adds points to the balance and records why; returns the new balance.
    std::optional<long long> addPoints(long long masterId, long long amount, const char* reason,
                                       int campaignId, const std::string& now);

    // Takes points from the balance, only when it covers them (the check and the lowering
    // are one statement), and records why with the balance after it.
    std::optional<Spending> spendPoints(long long masterId, long long amount, const char* reason,
                                        int itemId, const std::string& now);

    // The first login check of a day (the caller holds the user's row: lockedUser): records the day
    // and, when points are given, adds them and keeps them pending for the device to announce.
    bool recordLoginDay(long long masterId, const std::string& day, long long points,
                        int campaignId, const std::string& now);
    // The pending announcements have gone out.
    bool clearPending(long long masterId);

    bool addOwnedStory(long long masterId, int pack, int story, const std::string& now);
    std::optional<std::vector<std::pair<int, int>>> ownedStories(long long masterId);
    std::optional<long long> addOwnedSeal(long long masterId, int sealId, const std::string& now);
    std::optional<std::vector<OwnedSeal>> ownedSeals(long long masterId);
    bool addPlacement(long long masterId, const Placement& placement);
    std::optional<std::vector<Placement>> placements(long long masterId);
    // The master id of a device seen before: 0 for a device never seen (no user is made).
    std::optional<long long> knownMasterId(const std::string& deviceId);
    // Which of these copies the user owns.
    std::optional<bool> ownsSeal(long long masterId, long long sealHavingId);
    // Removes the user's placements of one place.
    bool clearPlace(long long masterId, const Placement& place);

    // Reading reports and the grants they earned.
    bool recordReading(long long masterId, int pack, int story, const std::string& day,
                       const std::string& now, long long points, int campaignId);
    // Granted readings of a user: of one story on a day, of one story in a campaign, and of
    // any story on a day.
    std::optional<int> grantedReadingsOfStoryOnDay(long long masterId, int pack, int story,
                                                   const std::string& day);
    std::optional<int> grantedReadingsOfStoryInCampaign(long long masterId, int pack, int story,
                                                        int campaignId);
    std::optional<int> grantedReadingsOnDay(long long masterId, const std::string& day);

private:
    std::optional<int> count(Statement s);
    Database& db_;
};

// Invitation codes: 8 characters from an alphabet without look-alikes (no 0/O, 1/I).
inline constexpr const char* kInvitationAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
inline constexpr int kInvitationCodeLength = 8;

} // namespace server
