#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Ref.h"

namespace host {

class StoryPreview;

// Follows an author's edits during a preview (--watch): a few times a second it looks at
// the files of the page being read (its picture, object list, script, texts, object
// pictures and voices), the story's music and effects, and whether the next page is there
// (a page added or taken away changes where the story ends), and once a change has settled (the
// same on two looks in a row, so a build writing several files reloads once) it opens the
// same page again from the folder, as the author now has it.
class StoryWatch : public engine::Ref {
public:
    static constexpr float kIntervalSeconds = 0.5f;

    StoryWatch(StoryPreview& preview, std::string dir, int pack, int story);
    ~StoryWatch() override;

    // Looks every kIntervalSeconds, on the director's scheduler, until stop().
    void start();
    void stop();

    // One look: true when the page's files changed and have settled since the last reload
    // (or since the first look on the page). The page looked at is the preview's story scene's,
    // while that scene runs; nothing happens while a page change is under way or another
    // scene runs.
    bool look();

    // What the files of a page are now: name, size and change time of each, in name order.
    struct FileState {
        std::string name;
        std::uintmax_t size = 0;
        std::int64_t changed = 0;
        bool operator==(const FileState&) const = default;
    };
    std::vector<FileState> pageFiles(int page) const;

    int reloads() const { return reloads_; }

private:
    void reload(int page);

    StoryPreview& preview_;
    std::string dir_;
    int pack_;
    int story_;
    int page_ = 0;                    // the page the states below belong to
    std::vector<FileState> shown_;    // as the page was opened
    std::vector<FileState> lastLook_; // as the last look saw them
    int reloads_ = 0;
    bool started_ = false;
};

} // namespace host
