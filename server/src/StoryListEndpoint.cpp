/*
 * Answers a request for one story with its page, object, music, effect and voice counts in four
 * numbered sections. Malformed parameters end in a 400 and an unpublished story or sample in a
 * 404, both before any output is built.
 */
#include "server/StoryListEndpoint.h"

#include "server/FrameWriter.h"

namespace server {

Reply StoryListEndpoint::handle(const Params& params) {
    StoryRef ref;
    if (auto bad = readStoryRef(params, "pid", "tid", ref)) {
        return *bad;
    }
    // "sam" asks for a story's sample edition; this server publishes full stories only.
    if (params.has("sam")) {
        // Leaving "sam" out and sending 0 have the same effect: the full story is looked up.
        std::string sam;
        std::string reason;
        if (!params.single("sam", sam, reason)) {
            return Reply::error(400, reason);
        }
        if (sam == "1") {
            return Reply::error(404, "no sample edition is published");
        }
        if (sam != "0") {
            return Reply::error(400, "parameter \"sam\" must be 0 or 1");
        }
    }
    const Story* story = context_.catalogue.findStory(ref.pack, ref.story);
    if (!story) {
        return Reply::error(404, "no story " + std::to_string(ref.pack) + "/" +
                                     std::to_string(ref.story) + " is published");
    }
    const StoryFiles& f = story->files;
    FrameWriter out;
    out.section(1);
    out.line({std::to_string(f.pages)});
    out.section(2);
    // Pages are numbered from 1 but the vectors from 0. Both vectors need an entry per page, which
    // scanStoryFolder provides by sizing them to the page count.
    for (int page = 1; page <= f.pages; ++page) {
        out.line({std::to_string(page), std::to_string(f.objectsPerPage[page - 1])});
    }
    out.section(3);
    out.line({std::to_string(f.music), std::to_string(f.effects)});
    out.section(4);
    for (int page = 1; page <= f.pages; ++page) {
        out.line({std::to_string(page), std::to_string(f.voicesPerPage[page - 1])});
    }
    return Reply::ok(out.text());
}

} // namespace server
