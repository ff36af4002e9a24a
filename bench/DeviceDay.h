#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include "HttpConnection.h"
#include "LatencyLog.h"

namespace bench {

// What a device asks for, for the figures by kind.
enum class RequestKind {
    Catalogue, // getData.cgi
    Picture,   // a thumbnail or a sticker picture fetched by the first update
    StoryList, // getTaleDataList.cgi
    StoryFile, // a story's page pictures, sounds and scripts
    Reading,   // readTale.cgi
    Purchase,  // purchaseSeal.cgi
};
constexpr int kRequestKinds = 6;
const char* requestKindName(RequestKind kind);

// The files a device must receive, byte for byte, read from the content folder the server
// and nginx serve (each file once, shared by every client thread).
class ContentFiles {
public:
    explicit ContentFiles(std::filesystem::path root) : root_(std::move(root)) {}
    // The content's bytes for a request target under /data/, or null when there is no
    // such file (the answer should then have been a 404).
    std::shared_ptr<const std::string> forTarget(const std::string& target);

private:
    std::filesystem::path root_;
    std::shared_mutex mutex_;
    std::map<std::string, std::shared_ptr<const std::string>> files_;
};

// What one client thread saw: latencies by kind, the errors it met (the first few in
// words), bytes received.
struct DayRecord {
    LatencyLog all;
    std::array<LatencyLog, kRequestKinds> byKind;
    std::vector<std::string> errors; // at most kKeptErrors
    long long errorCount = 0;
    long long bytes = 0;
    static constexpr size_t kKeptErrors = 20;

    void error(const std::string& deviceId, const std::string& what);
};

// What a device was told about its account by the end of its day.
struct DeviceOutcome {
    std::string deviceId;
    bool complete = false;                           // every step answered as expected
    long long balance = 0;                           // the last balance the server gave
    std::vector<std::pair<long long, int>> stickers; // having id, sticker id, as bought
    int readingsPaid = 0;
    int purchasesMade = 0;
    int purchasesRefused = 0; // "the balance does not cover it", when it did not
};

// A device's day as the application spends it, on one kept-alive connection:
//  - the first start's catalogue update (lud=0) and the pictures it brings: every story's
//    thumbnail and every sticker picture;
//  - a second update with the server time the first answer gave;
//  - `stories` stories (from the device's number on, through the catalogue's open stories):
//    for each its file list and every file it names, in the application's order, then its
//    reading report;
//  - the purchase of one copy of the cheapest sticker on sale that the balance covers (or,
//    when none is covered, of the cheapest, which must be refused as not covered).
// Every answer is checked: the status must be 200 and the body what the protocol says (the
// files byte for byte against the content folder, the balances consistent from answer to
// answer: each one the last plus the grants it announces, minus the price paid).
class DeviceDay {
public:
    DeviceDay(ContentFiles& content, int stories) : content_(content), stories_(stories) {}
    DeviceOutcome run(HttpConnection& connection, const std::string& deviceId, int number,
                      DayRecord& record);

private:
    ContentFiles& content_;
    int stories_;
};

} // namespace bench
