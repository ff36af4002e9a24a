#pragma once

#include <optional>
#include <string>
#include <vector>

#include "server/CatalogueRecords.h"
#include "server/Sql.h"
#include "server/Store.h"
#include "server/TimeText.h"

namespace server {

struct SyncSummary {
    int records = 0; // in the catalogue now
    int added = 0;
    int changed = 0;
    int removed = 0;
};

// A record as it goes out.
struct SentRecord {
    int kind = 0;
    std::string line;
    int attachedKind = 0;
    std::vector<std::string> attachedLines;
};

// A record as the history holds it: what goes out, when it last changed, and whether it
// has left the catalogue (then its line is what tells the client so).
struct LoggedRecord {
    SentRecord sent;
    std::string changedAt;
    bool removed = false;
};

// Whether a removed record of the kind is sent at all: only the kinds whose removal the
// client understands (removalLine).
bool removalSent(int kind);

// The history of the catalogue's records in the store: what was last sent for each and
// when it changed. Devices send back the server time of their last answer ("lud"); the
// records changed after it are what they lack.
//
// Ordering rule: a change made at start-up is stamped later than every server time handed
// out before it, and a server time handed out later is never earlier than any change. So
// "changed after lud" misses nothing and repeats nothing, even if the clock stands still
// or steps back.
class RecordLog {
public:
    // The meta row holding the history's version (moved on by every change of records).
    static constexpr const char* kVersionKey = "records_version";

    explicit RecordLog(Database& db) : db_(db) {}

    // Brings the history up to the catalogue: new and changed records are stamped, records
    // that left it are marked removed (what the client is told then: removalLine).
    std::optional<SyncSummary> sync(const std::vector<CatalogueRecord>& records,
                                    const LocalTime& now);

    // Every current record when since is empty; else every record changed after it,
    // removals included. Ascending by kind and key.
    std::optional<std::vector<SentRecord>> changedSince(const std::optional<std::string>& since);

    // The whole history, removed records included, ascending by kind and key.
    std::optional<std::vector<LoggedRecord>> everything();

    // The server time to hand out now (never before an earlier one nor before the latest
    // change), remembered as handed out. version, when given, receives the history's
    // version (read along, in the same statement).
    std::optional<std::string> issueServerTime(const LocalTime& now,
                                               std::string* version = nullptr);

    // Moves on whenever a start-up changes the records (empty in a store that never had
    // such a start-up since it was kept): records read under one version are those of
    // any later read under the same version.
    std::optional<std::string> version();

private:
    std::string lastServed();
    std::optional<std::string> lockLastServed();
    Database& db_;
};

// Start-up: brings the store's history up to the catalogue in one transaction.
std::optional<SyncSummary> syncCatalogue(Store& store, const Catalogue& catalogue,
                                         const LocalTime& now);

} // namespace server
