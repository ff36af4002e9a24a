#pragma once

// Where a built story's files come from: the story builder writes, beside the story's
// catalogue record, which source file and line each line of the generated page files comes
// from and what the author named the events and objects. With it the lint's findings point
// at script.txt, objects.txt and the text files, and name events and objects as the author
// wrote them.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "StoryLint.h"

namespace story {

class SourceMap {
public:
    // Reads a map (CATALOGUE/PP_SSS_source.json). False with `error` set when the file
    // cannot be read, is not a source map, or is the map of another story.
    bool load(const std::string& path, int pack, int story, std::string* error);

    // The map the build wrote for a folder of its stories (ROOT/stories/PP_SSS has its map at
    // ROOT/catalogue/PP_SSS_source.json); empty when there is none.
    static std::string findFor(const std::string& dir, int pack, int story);

    // Looks at the built files in dir: those whose number of lines is not the one the map
    // was written for (built again or edited by hand since) keep their generated places in
    // the findings. Returns their names.
    std::vector<std::string> checkAgainst(const std::string& dir);
    // Source files changed after the map was written: the story needs building again.
    std::vector<std::string> newerSources() const;

    // "SOURCE:LINE: message [GENERATED:LINE]" with the events, objects, commands and
    // pictures the message names told by their authoring names; the finding as
    // formatFinding() tells it when the map knows nothing of its file.
    std::string describe(const Finding& finding, const std::string& dir) const;

    // Where describe() puts a finding: the file shown and the line, to sort by.
    std::pair<std::string, int> place(const Finding& finding, const std::string& dir) const;

    // The story's source directory, as the finding lines show it.
    std::string sourceDir() const;

private:
    struct Line {
        int line = 0;              // in the source file
        std::vector<int> commands; // the source line of each command of an event
    };
    struct File {
        std::string source; // relative to the story's source directory
        int page = 0;
        bool hasLines = false; // a data file, rather than a picture
        std::vector<Line> lines;
        std::string picture; // an object picture's name
    };
    struct Names {
        std::map<int, std::string> events;
        std::map<int, std::string> objects;
    };

    const File* mapped(const Finding& finding) const; // none when it keeps its built place
    std::string rename(const std::string& message, int page) const;
    std::string shown(const std::string& path) const;

    std::string path_;
    std::string sources_;
    std::map<std::string, File> files_; // by generated file name
    std::map<int, Names> names_;        // by page
    std::vector<std::string> stale_;    // set by checkAgainst()
};

} // namespace story
