/*
 * Keeps the history of catalogue records in the database, so that devices can be sent just what
 * changed since the time they were last given. sync compares the catalogue with the stored
 * records, stamps the differences and raises the version, which tells servers to reload their
 * copies. issueServerTime hands out the times that devices send back as since. The two sides share
 * the last_served_time row: a change is stamped later than the time stored there, and a time
 * handed out is not earlier than the newest change read.
 */
#include "server/RecordLog.h"

#include <algorithm>
#include <map>
#include <set>

#include "server/Store.h"

namespace server {

namespace {

// The lines are stored in one text column, so none may contain a newline itself; splitLines would
// cut it in two.
std::string joinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        text += (i ? "\n" : "") + lines[i];
    }
    return text;
}

// Empty text gives no lines, and a final newline adds no empty one: "a\nb" and "a\nb\n" both give
// two lines.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

} // namespace

// PublishedRecords::changedSince uses this choice for records in memory. RecordLog::changedSince
// lists its kinds as numbers in SQL, so a change made here does not reach it.
bool removalSent(int kind) {
    switch (kind) {
    case kStory:
    case kStoryTag:
    case kRecommendedStory:
    case kLoginPoint:
    case kInvitationPoint:
    case kReadingPoint:
    case kNews:
    case kSeal:
    case kSnsPreset:
        return true;
    default:
        return false;
    }
}

std::string RecordLog::lastServed() {
    return Store::meta(db_, "last_served_time").value_or("");
}

// An empty string means there is no row yet, while nullopt means the query failed. The lock lasts
// until the transaction ends, so this has to run inside the transaction that writes the changes.
std::optional<std::string> RecordLog::lockLastServed() {
    // Servers handing out times meanwhile wait for this transaction (they write the row),
    // so none hands out a time at or after a change it cannot see yet.
    Statement s = db_.prepare("SELECT value FROM meta WHERE key = 'last_served_time' FOR UPDATE");
    if (s.next()) {
        return s.text(0);
    }
    if (s.failed()) {
        return std::nullopt;
    }
    return std::string();
}

// Must run inside a transaction that the caller commits on success; on nullopt some rows may
// already have been written, and the caller must not commit them.
std::optional<SyncSummary> RecordLog::sync(const std::vector<CatalogueRecord>& records,
                                           const LocalTime& now) {
    std::string stamp = formatTimeStamp(now);
    std::optional<std::string> last = lockLastServed();
    if (!last) {
        return std::nullopt;
    }
    // changedSince looks for times strictly after since, so a change needs a stamp beyond the last
    // time served. With the clock at 10:00:00 and 10:00:05 already served, the stamp is 10:00:06.
    // If there is no served time to parse, the clock alone decides.
    if (auto served = parseTimeStamp(*last)) {
        stamp = std::max(stamp, formatTimeStamp(addSeconds(*served, 1)));
    }

    struct Known {
        std::string signature;
        std::string line;
        bool removed;
    };
    std::map<std::pair<int, std::string>, Known> known;
    {
        Statement s =
            db_.prepare("SELECT kind, record_key, signature, line, removed FROM catalogue_records");
        while (s.next()) {
            known[{static_cast<int>(s.integer(0)), s.text(1)}] =
                Known{s.text(2), s.text(3), s.integer(4) != 0};
        }
        // next() also returns false on failure. Without this check a read cut short would pass for
        // a full one, and known records would be counted as added.
        if (s.failed()) {
            return std::nullopt;
        }
    }

    SyncSummary summary;
    summary.records = static_cast<int>(records.size());
    std::set<std::pair<int, std::string>> present;
    for (const CatalogueRecord& r : records) {
        present.insert({r.kind, r.key});
        auto it = known.find({r.kind, r.key});
        // An unchanged record keeps its old changed_at, so devices that have it are not sent it
        // again. A removed record that comes back is written even with the same signature, and
        // counts as changed.
        if (it != known.end() && !it->second.removed && it->second.signature == r.signature) {
            continue;
        }
        (it == known.end() ? summary.added : summary.changed) += 1;
        if (!db_.prepare("INSERT INTO catalogue_records (kind, record_key, line, signature, "
                         "attached_kind, attached_lines, changed_at, removed) "
                         "VALUES (?, ?, ?, ?, ?, ?, ?, 0) ON CONFLICT (kind, record_key) DO "
                         "UPDATE SET line = excluded.line, signature = excluded.signature, "
                         "attached_kind = excluded.attached_kind, attached_lines = "
                         "excluded.attached_lines, changed_at = excluded.changed_at, removed = 0",
                         r.kind, r.key, r.line, r.signature, r.attachedKind,
                         joinLines(r.attachedLines), stamp)
                 .run()) {
            return std::nullopt;
        }
    }
    // What is left are stored records the catalogue no longer has. Those already marked removed
    // are skipped, or each sync would stamp them anew and send the removal again.
    for (const auto& [id, k] : known) {
        if (k.removed || present.count(id)) {
            continue;
        }
        ++summary.removed;
        // The row stays, holding the line that tells a device to drop the record; a kind without
        // such a line keeps its last one.
        std::optional<std::string> line = removalLine(id.first, k.line);
        if (!db_.prepare("UPDATE catalogue_records SET line = ?, attached_lines = '', "
                         "changed_at = ?, removed = 1 WHERE kind = ? AND record_key = ?",
                         line.value_or(k.line), stamp, id.first, id.second)
                 .run()) {
            return std::nullopt;
        }
    }
    // A sync that changes nothing leaves the version alone, so no server reloads for it.
    if (summary.added + summary.changed + summary.removed > 0) {
        // Servers holding the records in memory read them again.
        std::optional<std::string> was = version();
        if (!was) {
            return std::nullopt;
        }
        long long next = 1;
        // A missing version starts at 1, and "7" becomes "8". The stored text must be a number, as
        // std::stoll throws on anything else.
        if (!was->empty()) {
            next = std::stoll(*was) + 1;
        }
        if (!Store::setMeta(db_, kVersionKey, std::to_string(next))) {
            return std::nullopt;
        }
    }
    return summary;
}

// An empty string means no version has been stored yet; nullopt means the query failed.
std::optional<std::string> RecordLog::version() {
    Statement s = db_.prepare("SELECT value FROM meta WHERE key = ?", kVersionKey);
    if (s.next()) {
        return s.text(0);
    }
    if (s.failed()) {
        return std::nullopt;
    }
    return std::string();
}

// Removed records are included and carry their flag, so the caller has to filter them. The fixed
// order keeps the rendered text the same from one load to the next.
std::optional<std::vector<LoggedRecord>> RecordLog::everything() {
    Statement s = db_.prepare("SELECT kind, line, attached_kind, attached_lines, changed_at, "
                              "removed FROM catalogue_records ORDER BY kind, record_key");
    std::vector<LoggedRecord> out;
    while (s.next()) {
        out.push_back(LoggedRecord{SentRecord{static_cast<int>(s.integer(0)), s.text(1),
                                              static_cast<int>(s.integer(2)),
                                              splitLines(s.text(3))},
                                   s.text(4), s.integer(5) != 0});
    }
    if (s.failed()) {
        return std::nullopt;
    }
    return out;
}

// Without since, a device is taken to have nothing yet, so it gets the live records and no
// removals.
std::optional<std::vector<SentRecord>>
RecordLog::changedSince(const std::optional<std::string>& since) {
    // Removed records go out only to devices that may have them, and only in the kinds
    // whose removal the client understands (removalLine).
    Statement s =
        since ? db_.prepare("SELECT kind, line, attached_kind, attached_lines FROM "
                            "catalogue_records WHERE changed_at > ? AND (removed = 0 OR kind IN "
                            "(2, 5, 6, 7, 8, 9, 10, 12, 14)) ORDER BY kind, record_key",
                            *since)
              : db_.prepare("SELECT kind, line, attached_kind, attached_lines FROM "
                            "catalogue_records WHERE removed = 0 ORDER BY kind, record_key");
    std::vector<SentRecord> out;
    while (s.next()) {
        out.push_back(SentRecord{static_cast<int>(s.integer(0)), s.text(1),
                                 static_cast<int>(s.integer(2)), splitLines(s.text(3))});
    }
    if (s.failed()) {
        return std::nullopt;
    }
    return out;
}

// Returns the latest of the clock, the stored time and the newest change. With the clock at
// 10:00:02, 10:00:05 stored and a change stamped 10:00:06, the device gets 10:00:06; an earlier
// time would have that change sent to it again. The version pointer may be null.
std::optional<std::string> RecordLog::issueServerTime(const LocalTime& now,
                                                      std::string* version) {
    // One statement for what the time depends on (a round trip less on PostgreSQL).
    std::string time = formatTimeStamp(now);
    {
        Statement s = db_.prepare(
            "SELECT (SELECT value FROM meta WHERE key = 'last_served_time'), "
            "(SELECT MAX(changed_at) FROM catalogue_records), "
            "(SELECT value FROM meta WHERE key = ?)",
            kVersionKey);
        // A SELECT made of subqueries gives one row even when the tables are empty, so no row here
        // means failure.
        if (!s.next()) {
            return std::nullopt;
        }
        // A column is null when the meta row is missing or no record has been logged; it then has
        // no say in the time.
        for (int column : {0, 1}) {
            if (!s.isNull(column)) {
                time = std::max(time, s.text(column));
            }
        }
        if (version) {
            *version = s.isNull(2) ? std::string() : s.text(2);
        }
    }
    // Written only when it moves on, and never backwards: every answer of a second writes
    // the row once at most, so requests of many devices (on many servers) do not queue on it.
    // (A plain conditional UPDATE: it locks the row only when it changes it.)
    if (!db_.prepare("UPDATE meta SET value = ? WHERE key = 'last_served_time' AND value < ?", time,
                     time)
             .run()) {
        return std::nullopt;
    }
    // No row changed either because the stored time is already as late, or because the row is
    // missing; an empty lastServed() tells the second case.
    if (db_.changes() == 0 && lastServed().empty() &&
        !Store::setMeta(db_, "last_served_time", time)) {
        return std::nullopt; // a store made before the row was
    }
    // Another server may have handed out a later time meanwhile: not before it.
    std::string stored = lastServed();
    return std::max(time, stored);
}

// Runs the sync as one unit: the records, their stamps and the new version become visible together
// at the commit, and a summary is returned only after it.
std::optional<SyncSummary> syncCatalogue(Store& store, const Catalogue& catalogue,
                                         const LocalTime& now) {
    Store::Transaction tx = store.begin();
    if (!tx.ok()) {
        return std::nullopt;
    }
    std::optional<SyncSummary> summary =
        RecordLog(tx.db()).sync(buildCatalogueRecords(catalogue), now);
    if (!summary || !tx.commit()) {
        return std::nullopt;
    }
    return summary;
}

} // namespace server
