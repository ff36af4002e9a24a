#pragma once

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

private:
    ServerContext& context_;
};

} // namespace server
