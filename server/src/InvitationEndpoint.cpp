/*
 * Lets a user enter a friend's invitation code once and credits both sides with points. The
 * parameters are checked first; the rest runs in one store transaction, so the credits and the
 * record of the invitation are kept together or not at all. The reply begins with a result number:
 * 1 for success, 2 for a user already invited, 3 for an empty or unknown code and 4 for the user's
 * own code.
 */
#include "server/InvitationEndpoint.h"

#include "server/AccountLinks.h"
#include "server/Accounts.h"
#include "server/Catalogue.h"

namespace server {

namespace {

Reply code(int result) {
    return Reply::ok(std::to_string(result) + "\n");
}

// Codes are handed out in capitals; a parent may type them in small letters or with a
// space around them.
std::string normalizedCode(const std::string& text) {
    size_t begin = text.find_first_not_of(' ');
    size_t end = text.find_last_not_of(' ');
    // A text of spaces only has no first position; substr would throw on it, so it becomes an
    // empty code.
    std::string out = begin == std::string::npos ? "" : text.substr(begin, end - begin + 1);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

} // namespace

Reply InvitationEndpoint::handle(const Params& params) {
    std::string deviceId, typed, reason;
    if (auto bad = readDeviceId(params, deviceId)) {
        return *bad;
    }
    if (!params.single("icd", typed, reason)) {
        return Reply::error(400, reason);
    }
    static const AccountSettings defaults;
    const AccountSettings& rules = context_.accounts ? *context_.accounts : defaults;
    const std::string now = formatTimeStamp(context_.clock.now());
    const auto failed = [] { return Reply::error(500, "the store failed; nothing was changed"); };

    return context_.store.perform([&](Store::Transaction& tx) -> Reply {
        if (!tx.ok()) {
            return storeUnavailable();
        }
        Accounts accounts(tx.db());
        AccountLinks links(tx.db());
        std::optional<User> user = accounts.userForDevice(deviceId, now, context_.random);
        // No value means the store failed, in either lookup; false means the user has not been
        // invited yet.
        std::optional<bool> invited = user ? links.wasInvited(user->masterId) : std::nullopt;
        if (!invited) {
            return failed();
        }
        if (*invited) {
            // The refusals 2, 3 and 4 commit as well, so that whatever userForDevice stored for
            // this device is kept.
            return tx.commit() ? code(2) : failed();
        }
        const std::string invitationCode = normalizedCode(typed);
        // An empty code is treated like an unknown one, id 0, without asking the store.
        std::optional<long long> inviter = invitationCode.empty()
                                               ? std::optional<long long>(0)
                                               : links.userByInvitationCode(invitationCode);
        if (!inviter) {
            return failed();
        }
        if (*inviter == 0) {
            return tx.commit() ? code(3) : failed();
        }
        if (*inviter == user->masterId) {
            return tx.commit() ? code(4) : failed();
        }

        const PointCampaign* campaign = campaignInForce(context_.catalogue.invitationPoints, now);
        // Without a campaign in force the invitation is still recorded, with 0 points for both
        // sides.
        const long long points = campaign ? campaign->points : 0;
        const int campaignId = campaign ? campaign->id : 0;
        long long balance = user->point;
        if (points > 0) {
            std::optional<long long> b =
                accounts.addPoints(user->masterId, points, "invitation", campaignId, now);
            if (!b) {
                return failed();
            }
            balance = *b;
        }
        // The inviter's row is locked too: friends entering its code at the same moment
        // are paid for in turn, up to the limit.
        if (!accounts.lockedUser(*inviter)) {
            return failed();
        }
        std::optional<int> paid = links.paidInvitations(*inviter);
        if (!paid) {
            return failed();
        }
        // With a limit of 10, an inviter with 9 paid invitations is paid once more; from 10 on it
        // gets 0, while the friend still gets the full points.
        const long long inviterPoints = *paid < rules.maxPaidInvitations ? points : 0;
        if (inviterPoints > 0 &&
            (!accounts.addPoints(*inviter, inviterPoints, "invited a friend", campaignId, now) ||
             !links.addPendingPresent(*inviter, inviterPoints))) {
            return failed();
        }
        if (!links.recordInvitation(user->masterId, *inviter, campaignId, points, inviterPoints,
                                    now) ||
            !tx.commit()) {
            return failed();
        }
        // A user with 100 points in a campaign worth 50 reads 1, 150 and 50, each on its own line.
        return Reply::ok("1\n" + std::to_string(balance) + "\n" + std::to_string(points) + "\n");
    });
}

} // namespace server
