#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "server/RecordLog.h"
#include "server/Sql.h"

namespace server {

// The catalogue's records as the store's history holds them (RecordLog), read once into
// memory: they change only when a server starts with an edited catalogue, so a catalogue
// answer takes them from here instead of reading the table again, and no lock is held
// while they are copied into it. Immutable once loaded; workers share one through a
// shared_ptr.
//
// A load is labelled with the history's version (RecordLog::version), which a start-up
// that changes the records moves on; an answer whose transaction reads another version
// (another server on the same store started with other content) loads them again.
class PublishedRecords {
public:
    // Every record of the history, removed ones included; nothing when the store fails.
    static std::shared_ptr<const PublishedRecords> load(Database& db, std::string version);

    const std::string& version() const { return version_; }

    // The records of the answer, as RecordLog::changedSince gives them: all current ones
    // when since is empty, else those changed after it, removals included.
    std::vector<const SentRecord*> changedSince(const std::optional<std::string>& since) const;

    // The records' part of the answer text (its sections, ascending by kind).
    std::string answerText(const std::optional<std::string>& since) const;

private:
    struct Entry {
        SentRecord record;
        std::string changedAt;
        bool removed = false;
    };
    static std::string render(const std::vector<const SentRecord*>& records);

    std::string version_;
    std::vector<Entry> entries_; // ascending by kind and key, as the table sends them
    std::string whole_;          // answerText of the whole catalogue, made once
};

// The records loaded last, shared by the workers of one server.
class PublishedRecordsCache {
public:
    // The records of the version the transaction read: those held, or loaded again
    // (in that transaction) when they are of another version or none are held yet.
    std::shared_ptr<const PublishedRecords> current(Database& db, const std::string& version);
    // The records held when they are of that version, else nullptr (nothing is read).
    std::shared_ptr<const PublishedRecords> held(const std::string& version);

private:
    std::mutex mutex_;
    std::shared_ptr<const PublishedRecords> records_;
};

} // namespace server
