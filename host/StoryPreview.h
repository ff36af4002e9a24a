#pragma once

#include <string>

#include "engine/Ref.h"
#include "engine/Scene.h"

namespace host {

// Opens a story straight from a folder of its files, for authors: no server, no catalogue.
// The files are linked into the writable directory (where the story scene reads them),
// the story's page count is taken from the files and recorded as the catalogue would, and
// a start page after the first is prepared as a left reading to resume.
class StoryPreview {
public:
    // False (with `error` set) when the folder holds no page of that story.
    bool prepare(const std::string& dir, int pack, int story, int page, std::string* error);
    // The story scene, on the prepared page.
    engine::Ptr<engine::Scene> scene() const;
    int pageCount() const { return pageCount_; }

    // Pages are numbered from 1 and end before the first page none of whose picture, object
    // list and script exists.
    static int countPages(const std::string& dir, int pack, int story);

private:
    int pack_ = 0;
    int story_ = 0;
    int page_ = 1;
    int pageCount_ = 0;
};

} // namespace host
