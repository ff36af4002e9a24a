#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "server/Accounts.h"
#include "server/PublishedRecords.h"
#include "server/Request.h"
#include "server/ServerContext.h"

namespace server {

// "getData.cgi?id=DEVICE&lud=TIME": the catalogue records the device lacks (all of them for
// lud=0, else those changed after the server time it last received), then its user record
// and what it owns, then the server time to send next time. A device seen for the first
// time gets a user; the first request of a calendar day grants the login campaign's
// points, announced once in this answer's user record.
class CatalogueEndpoint {
public:
    explicit CatalogueEndpoint(ServerContext& context) : context_(context) {}
    Reply handle(const Params& params);
    // Reads the published records into memory (at start-up, so that the first answers do
    // not wait for it); an answer reads them itself when they are missing or out of date.
    void loadRecords();

private:
    // What an answer is made of, read in one short transaction (or one statement); the
    // answer itself is written after it, with no hold on the store.
    struct Snapshot {
        User user;
        std::string serverTime;
        std::shared_ptr<const PublishedRecords> records;
        std::vector<std::pair<int, int>> stories;
        std::vector<OwnedSeal> seals;
        std::vector<Placement> placements;
    };
    // Most requests change nothing: a device asking again within the second, its login
    // day checked and its announcements made. Those are read in one statement beside the
    // writers; false when something must be written (or the store could not be read).
    bool readUnchanged(const std::string& deviceId, const std::string& now,
                       const std::string& today, Snapshot& snapshot);
    // The transaction of a request that must write: a new device, a new day, announcements
    // made, the last-seen and server times moved on. A refusal when it failed.
    std::optional<Reply> recordVisit(const std::string& deviceId, const LocalTime& now,
                                     Snapshot& snapshot);

    ServerContext& context_;
    PublishedRecordsCache records_;
};

} // namespace server
