#pragma once

#include <string>
#include <string_view>

#include "server/Request.h"
#include "server/ServerContext.h"

namespace server {

// The published files: "/data/tale/PACK/STORY/REST" (thumbnail, pictures, sounds, scripts
// and texts of a story) and "/data/seal/ID/NAME" (a sticker picture). A request only
// selects among the files found at start-up; no part of it becomes a path.
class FileEndpoint {
public:
    explicit FileEndpoint(ServerContext& context) : context_(context) {}
    Reply story(std::string_view pack, std::string_view story, const std::string& rest) const;
    Reply sticker(std::string_view id, std::string_view name) const;

private:
    ServerContext& context_;
};

// The content type that goes with a published file's name.
const char* contentTypeFor(std::string_view name);

} // namespace server
