#pragma once

#include "server/AccountRules.h"
#include "server/Catalogue.h"
#include "server/Clock.h"
#include "server/Store.h"

namespace server {

// What every endpoint works with. The catalogue is read-only while the server runs; the
// store serialises its own use; the clock and the random source are safe to share.
struct ServerContext {
    const Catalogue& catalogue;
    Store& store;
    const Clock& clock;
    RandomSource& random;
    const AccountSettings* accounts = nullptr; // the account endpoints' rules; none: defaults
};

} // namespace server
