#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/Accounts.h"
#include "server/Request.h"
#include "server/ServerContext.h"

namespace server {

// "registSeal.cgi" (POST id=DEVICE&mode=SCENE|PACK|REGION|STORY|PAGE&sealData=LINES): the
// stickers of one place as the device left them. The place's rows of the device's user are
// replaced by the lines, one "having id|x|y|rotate|priority" a sticker; no lines empties
// the place. A report is taken whole or not at all: an unknown device (404), a copy the
// user does not own (403), a position outside the virtual 480 × 320 space, a malformed
// place or line (400) change nothing. Answers "1".
class PlacementEndpoint {
public:
    explicit PlacementEndpoint(ServerContext& context) : context_(context) {}
    Reply handle(const Params& params);

private:
    ServerContext& context_;
};

// The virtual sticker space a position must lie in (edges included).
inline constexpr double kPlacementWidth = 480;
inline constexpr double kPlacementHeight = 320;

// Reads "SCENE|PACK|REGION|STORY|PAGE" into the place fields of a placement; a reason when
// it is malformed.
std::optional<std::string> parsePlace(std::string_view mode, Placement& place);
// Reads the lines of a report for a place; a reason (naming the line) when one is
// malformed, out of the space, or names a copy twice.
std::optional<std::string> parsePlacementLines(std::string_view data, const Placement& place,
                                               std::vector<Placement>& out);

} // namespace server
