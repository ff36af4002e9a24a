/*
 * Reads the server's plain-text list into counts and adds them up. parse goes through the records
 * once, and the kind from the latest header decides how the lines after it are read. A count out
 * of range ends the parse without a list, whereas a per-page line with the wrong number of fields
 * is skipped. Each count stored has passed through count, which keeps the sum small enough for an
 * int.
 */
#include "layer/download/StoryDataList.h"

#include <cstdint>

#include "engine/Log.h"
#include "general/ServerText.h"

namespace layer {

namespace {

// A count as the answer writes it, or none when it is outside what file names can hold.
std::optional<int> count(const std::string& field) {
    // Compared in 64 bits before narrowing: as a 32-bit int, 4294967297 would turn into 1 and
    // pass.
    const int64_t value = general::serverInt(field);
    if (value < 0 || value > StoryDataList::kMaxCount) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

} // namespace

std::optional<StoryDataList> StoryDataList::parse(const std::string& body) {
    StoryDataList list;
    int kind = 0;
    for (const std::vector<std::string>& fields : general::splitServerText(body)) {
        std::string line;
        for (size_t i = 0; i < fields.size(); ++i) {
            line += (i ? "|" : "") + fields[i];
        }
        engine::log("%s", line.c_str());
        if (fields[0] == "id") {
            const int64_t value = fields.size() > 1 ? general::serverInt(fields[1]) : 0;
            // A header with no number, or one outside 1 to 4, gives kind 0, so the lines below it
            // are ignored until the next header.
            kind = value >= 1 && value <= 4 ? static_cast<int>(value) : 0;
            if (kind == 2) {
                list.objectList.clear();
            } else if (kind == 4) {
                list.voiceList.clear();
            }
            continue;
        }
        std::optional<int> first;
        std::optional<int> second;
        switch (kind) {
        case 1:
            first = count(fields[0]);
            if (!first) {
                engine::log("story file list: page count %s out of range", fields[0].c_str());
                return std::nullopt;
            }
            list.pageCount = *first;
            break;
        case 3:
            first = count(fields[0]);
            // A missing second field counts as 0: the line "5" means 5 BGM files and no effects.
            second = fields.size() > 1 ? count(fields[1]) : std::optional<int>(0);
            if (!first || !second) {
                engine::log("story file list: sound counts out of range");
                return std::nullopt;
            }
            list.bgmCount = *first;
            list.seCount = *second;
            break;
        case 2:
        case 4: {
            if (fields.size() != 2) {
                break;
            }
            std::vector<int>& perPage = kind == 2 ? list.objectList : list.voiceList;
            second = count(fields[1]);
            // Tested before the push, so the 99th page is still taken and a 100th rejects the
            // whole list.
            if (!second || perPage.size() >= static_cast<size_t>(kMaxCount)) {
                engine::log("story file list: %s of a page out of range",
                            kind == 2 ? "objects" : "voices");
                return std::nullopt;
            }
            perPage.push_back(*second);
            break;
        }
        default:
            break;
        }
    }
    return list;
}

int StoryDataList::totalDataNumber() const {
    // Bounded by the checks above: at most 6·99 + 99·99 + 99 + 2·99 + 2·99·99 files.
    int objects = 0;
    for (int n : objectList) {
        objects += n;
    }
    int voices = 0;
    for (int n : voiceList) {
        voices += n;
    }
    // For 10 pages, objects {3, 2}, 4 BGM, 5 effects and voices {2, 1} this is 60 + 5 + 4 + 10 + 6
    // = 85.
    return 6 * pageCount + objects + bgmCount + 2 * seCount + 2 * voices;
}

} // namespace layer
