#pragma once

#include "server/AccountRules.h"
#include "server/Request.h"
#include "server/ServerContext.h"

namespace server {

// "invitation.cgi" (POST id=DEVICE&icd=CODE): the device's user names the friend who
// invited it. Answers 1, the new balance and the points granted; 2 when the user has been
// invited before (on any device of the account); 3 for an unknown code; 4 for the user's
// own code. The invitation campaign in force pays its points to the friend who enters the
// code and the same points to the inviter, who is paid for at most maxPaidInvitations
// friends and hears of it at its next catalogue update (the user record's present point).
// Without a campaign in force the invitation is recorded and nobody is paid.
class InvitationEndpoint {
public:
    explicit InvitationEndpoint(ServerContext& context) : context_(context) {}
    Reply handle(const Params& params);

private:
    ServerContext& context_;
};

} // namespace server
