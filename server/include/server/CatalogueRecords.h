#pragma once

#include <optional>
#include <string>
#include <vector>

#include "server/Catalogue.h"

namespace server {

// Record kinds of the catalogue answer.
enum RecordKind : int {
    kStory = 2,
    kStoryContents = 3,
    kStoryRegisteredTag = 4,
    kStoryTag = 5,
    kRecommendedStory = 6,
    kLoginPoint = 7,
    kInvitationPoint = 8,
    kReadingPoint = 9,
    kNews = 10,
    kNewsContents = 11,
    kSeal = 12,
    kSealContents = 13,
    kSnsPreset = 14,
    kSnsPresetContents = 15,
    kUser = 100,
    kHavingStory = 101,
    kHavingSeal = 102,
    kSealPasting = 103,
    kServerTime = 1000,
};

// One catalogue record as the client receives it, with what decides whether it changed.
struct CatalogueRecord {
    int kind = 0;
    std::string key;       // unique within the kind; its text order is the sending order
    std::string line;      // the fields, "|"-joined
    std::string signature; // equal signatures = nothing to resend; besides the line it
                           // covers the files behind the record and what goes with it
    // Lines of another kind that go out whenever this record does. A story record makes
    // the client drop the story's tags, so its tag lines always follow it.
    int attachedKind = 0;
    std::vector<std::string> attachedLines;
};

// Every record of the catalogue, kinds 2 to 15, ascending by kind and key.
std::vector<CatalogueRecord> buildCatalogueRecords(const Catalogue& catalogue);

// What to send for a record that has left the catalogue, from its last line: kinds with a
// delete flag get the flag set; a story (which has none) is sent with a window that no
// time lies in, so the client stops listing it. No value: the client cannot be told, and
// nothing is sent (texts of a record whose main record is deleted or closed).
std::optional<std::string> removalLine(int kind, const std::string& lastLine);

// Joins fields with "|". A field holding "|" or a line break would corrupt the framing;
// such characters are replaced by spaces (the catalogue refuses them earlier, so this is
// only a guard for values from elsewhere).
std::string joinFields(const std::vector<std::string>& fields);

} // namespace server
