#pragma once

#include "server/Catalogue.h"
#include "server/Request.h"
#include "server/ServerContext.h"

namespace server {

// "readTale.cgi" (POST id=DEVICE&pid=PACK&tid=STORY): a story was read to its end. Records
// the reading (and the story as the user's), grants the reading campaign's points when its
// rule allows, and answers three lines: 1 (accepted), the points granted, the new balance.
class ReadingEndpoint {
public:
    explicit ReadingEndpoint(ServerContext& context) : context_(context) {}
    Reply handle(const Params& params);

private:
    ServerContext& context_;
};

// The points a reading earns under a campaign (none: no points): nothing when the campaign
// already paid for this story (today, or during the campaign, by its rule) or when the
// user's granted readings of the day have reached the campaign's daily limit.
long long readingPoints(const ReadingCampaign* campaign, int grantedForThisStory, int grantedToday);

} // namespace server
