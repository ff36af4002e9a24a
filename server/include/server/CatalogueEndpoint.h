#pragma once

#include "server/PublishedRecords.h"
#include "server/Request.h"
#include "server/ServerContext.h"

namespace server {

// "getData.cgi?id=DEVICE&lud=TIME": the catalogue records the device lacks (all of them for
// lud=0, else those changed after the server time it last received), then its user record
// and what it owns, then the server time to send next time. A device seen for the first
// time gets a user; the first request of a calendar day grants the login campaign's
// points, announced once in this answer's user record.
class CatalogueEndpoint {
public:
    explicit CatalogueEndpoint(ServerContext& context) : context_(context) {}
    Reply handle(const Params& params);
    // Reads the published records into memory (at start-up, so that the first answers do
    // not wait for it); an answer reads them itself when they are missing or out of date.
    void loadRecords();

private:
    ServerContext& context_;
    PublishedRecordsCache records_;
};

} // namespace server
