/*
 * Turns the logged catalogue records into answer text and keeps one loaded set in memory, labelled
 * with its version. Loading reads the whole log, keeps removed records beside live ones, and
 * renders the full answer once for devices that name no time. The cache swaps in a new set when
 * the version asked for differs, while callers still holding the old one keep it alive through
 * their shared pointer.
 */
#include "server/PublishedRecords.h"

#include <map>

#include "server/FrameWriter.h"

namespace server {

std::shared_ptr<const PublishedRecords> PublishedRecords::load(Database& db,
                                                               std::string version) {
    std::optional<std::vector<LoggedRecord>> history = RecordLog(db).everything();
    if (!history) {
        return nullptr;
    }
    auto records = std::make_shared<PublishedRecords>();
    records->version_ = std::move(version);
    records->entries_.reserve(history->size());
    for (LoggedRecord& r : *history) {
        records->entries_.push_back(Entry{std::move(r.sent), std::move(r.changedAt), r.removed});
    }
    // Must follow the loop, since changedSince picks from entries_.
    records->whole_ = render(records->changedSince(std::nullopt));
    return records;
}

// The pointers lead into entries_, so they are good only while this object lives.
std::vector<const SentRecord*>
PublishedRecords::changedSince(const std::optional<std::string>& since) const {
    std::vector<const SentRecord*> out;
    for (const Entry& e : entries_) {
        // Times are compared as text, and strictly: a record changed exactly at since is left out.
        const bool wanted = since ? e.changedAt > *since && (!e.removed || removalSent(e.record.kind))
                                  : !e.removed;
        if (wanted) {
            out.push_back(&e.record);
        }
    }
    return out;
}

std::string PublishedRecords::answerText(const std::optional<std::string>& since) const {
    return since ? render(changedSince(since)) : whole_;
}

std::string PublishedRecords::render(const std::vector<const SentRecord*>& records) {
    // Sections in ascending kind: a story's tags (kind 4) come after the story (kind 2),
    // which clears them on the device.
    std::map<int, std::vector<const std::string*>> sections;
    for (const SentRecord* r : records) {
        sections[r->kind].push_back(&r->line);
        // Attached lines go under their own kind, and without lines no section is opened for it.
        for (const std::string& line : r->attachedLines) {
            sections[r->attachedKind].push_back(&line);
        }
    }
    FrameWriter out;
    for (const auto& [kind, lines] : sections) {
        out.section(kind);
        for (const std::string* line : lines) {
            out.joinedLine(*line);
        }
    }
    return out.text();
}

std::shared_ptr<const PublishedRecords> PublishedRecordsCache::current(Database& db,
                                                                        const std::string& version) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The lock is held through the load, so callers arriving together load once. A failed load
    // returns null but leaves the earlier set in place.
    if (!records_ || records_->version() != version) {
        std::shared_ptr<const PublishedRecords> loaded = PublishedRecords::load(db, version);
        if (!loaded) {
            return nullptr;
        }
        records_ = std::move(loaded);
    }
    return records_;
}

// Does not touch the database: null tells the caller that this version is not in memory.
std::shared_ptr<const PublishedRecords> PublishedRecordsCache::held(const std::string& version) {
    std::lock_guard<std::mutex> lock(mutex_);
    return records_ && records_->version() == version ? records_ : nullptr;
}

} // namespace server
