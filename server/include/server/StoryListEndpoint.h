#pragma once

#include "server/Request.h"
#include "server/ServerContext.h"

namespace server {

// "getTaleDataList.cgi?pid=PACK&tid=STORY&sam=0": how many files of each kind the story has,
// so that the client can name and fetch them: kind 1 the page count, kind 2 the object
// pictures per page, kind 3 the music and sound-effect counts, kind 4 the voices per page.
class StoryListEndpoint {
public:
    explicit StoryListEndpoint(ServerContext& context) : context_(context) {}
    Reply handle(const Params& params);

private:
    ServerContext& context_;
};

} // namespace server
