// otogi-atlas: packs the pictures of a resource folder into atlas sheets at build time.
//
//   otogi-atlas --groups FILE --pictures DIR [--max-side PIXELS] [--border PIXELS] [--quiet]
//
// Writes DIR/atlas/ (the sheets and index.json). Exit 0 when done, 1 when a picture or the
// grouping file is broken or the sheets cannot be written, 2 on bad arguments.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "AtlasBuilder.h"
#include "AtlasGroups.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: otogi-atlas --groups FILE --pictures DIR [--max-side PIXELS] "
                         "[--border PIXELS] [--quiet]\n");
    return 2;
}

// A power of two has a single bit set, and n & (n - 1) clears the lowest one: 1024 & 1023 is 0,
// while 1000 & 999 leaves 992. The n > 0 test comes first because 0 would otherwise pass.
bool powerOfTwo(int n) {
    return n > 0 && (n & (n - 1)) == 0;
}

} // namespace

int main(int argc, char** argv) {
    std::string groupsFile;
    atlas::AtlasBuilder::Options options;
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that needs a value but comes last matches no branch below and ends in usage().
        const bool hasValue = i + 1 < argc;
        if (arg == "--groups" && hasValue) {
            groupsFile = argv[++i];
        } else if (arg == "--pictures" && hasValue) {
            options.picturesDir = argv[++i];
        } else if (arg == "--max-side" && hasValue) {
            // atoi gives 0 for text that is not a number, which the power-of-two check after the
            // loop refuses.
            options.maxSide = std::atoi(argv[++i]);
        } else if (arg == "--border" && hasValue) {
            options.border = std::atoi(argv[++i]);
        } else if (arg == "--quiet") {
            quiet = true;
        } else {
            return usage();
        }
    }
    if (groupsFile.empty() || options.picturesDir.empty()) {
        return usage();
    }
    // Checked after the loop, so the defaults in Options pass through the same limits as given
    // values. Bad arguments end with 2 before a file is opened.
    if (!powerOfTwo(options.maxSide) || options.maxSide > 16384) {
        std::fprintf(stderr, "otogi-atlas: --max-side must be a power of two up to 16384\n");
        return 2;
    }
    if (options.border < 0 || options.border > 64) {
        std::fprintf(stderr, "otogi-atlas: --border must be 0 to 64 pixels\n");
        return 2;
    }
    std::ifstream in(groupsFile, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "otogi-atlas: cannot read %s\n", groupsFile.c_str());
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    // Shared by parse() and build(); it is printed only after one of them reports failure.
    std::string error;
    std::optional<atlas::AtlasGroups> groups = atlas::AtlasGroups::parse(text.str(), &error);
    if (!groups) {
        std::fprintf(stderr, "otogi-atlas: %s: %s\n", groupsFile.c_str(), error.c_str());
        return 1;
    }
    atlas::AtlasBuilder::Report report;
    if (!atlas::AtlasBuilder::build(*groups, options, &report, &error)) {
        std::fprintf(stderr, "otogi-atlas: %s\n", error.c_str());
        return 1;
    }
    // --quiet drops the notes only; the summary line below is printed either way.
    if (!quiet) {
        for (const std::string& note : report.notes) {
            std::printf("otogi-atlas: %s: %s\n", options.picturesDir.c_str(), note.c_str());
        }
    }
    // Megabytes here are decimal: 4,000,000 bytes print as 4.0.
    std::printf("otogi-atlas: %s: %d of %d grouped pictures on %d sheets (%.1f MB decoded)\n",
                options.picturesDir.c_str(), report.packed, report.pictures, report.sheets,
                double(report.sheetBytes) / 1e6);
    return 0;
}
