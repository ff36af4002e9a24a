#pragma once

#include <optional>
#include <string>
#include <vector>

namespace layer {

// How many files of each kind a story has, as the content server's story file list
// ("getTaleDataList.cgi") says. The answer uses the catalogue's framing: lines at line
// feeds (runs of them are one separator, so an empty line is no record), fields at "|",
// sections started by a line whose field 0 is "id" and whose field 1 is the kind:
//   1  one line, field 0: the page count
//   2  one line per page, exactly two fields; field 1: the page's object pictures
//   3  one line, fields 0 and 1: the BGM and sound-effect counts
//   4  one line per page, exactly two fields; field 1: the page's narration voices
// A kind-2 or kind-4 header starts its list afresh; lines of other kinds, and lines
// before the first header, are ignored; a later kind-1 or kind-3 line wins.
//
// Every count names files by a two-digit number, so none may exceed kMaxCount, and the
// per-page lists hold at most one entry a page. An answer with a count beyond that (or
// below 0) is not a list a story can have: parse gives none, and nothing is fetched.
struct StoryDataList {
    static constexpr int kMaxCount = 99; // the two digits of a story file name

    int pageCount = 0;            // P
    int bgmCount = 0;             // B
    int seCount = 0;              // S
    std::vector<int> objectList;  // object pictures of page i + 1
    std::vector<int> voiceList;   // narration voices of page i + 1

    static std::optional<StoryDataList> parse(const std::string& body);

    // 6P + the objects + B + 2S + 2 × the voices: every file the list names.
    int totalDataNumber() const;
};

} // namespace layer
