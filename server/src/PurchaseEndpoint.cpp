/*
 * Sells a number of one sticker to a known device for points. The parameters, the catalogue and
 * the sale window are checked before the store is touched; then one transaction finds the user,
 * compares prices, takes the points and adds the stickers. The first line of a successful reply
 * tells the outcome: 1 bought, 2 too few points, 3 a different price. Just the first of these
 * reaches tx.commit().
 */
#include "server/PurchaseEndpoint.h"

#include "server/Accounts.h"
#include "server/TimeText.h"

namespace server {

namespace {

// A price as the device sends it: 0 is allowed (a device without the sticker's price row
// sends 0 and is told the real one).
bool parsePrice(const std::string& text, int& out) {
    // Zero is settled here, so accepting it does not depend on the lower bound of parseNumber.
    if (text == "0") {
        out = 0;
        return true;
    }
    return parseNumber(text, 999999999, out);
}

} // namespace

Reply PurchaseEndpoint::handle(const Params& params) {
    std::string deviceId;
    if (auto bad = readDeviceId(params, deviceId)) {
        return *bad;
    }
    std::string value;
    std::string reason;
    int sealId = 0;
    if (!params.single("sid", value, reason)) {
        return Reply::error(400, reason);
    }
    if (!parseNumber(value, 999999999, sealId)) {
        return Reply::error(400, "parameter \"sid\" must be a sticker id");
    }
    int price = 0;
    if (!params.single("p", value, reason)) {
        return Reply::error(400, reason);
    }
    if (!parsePrice(value, price)) {
        return Reply::error(400, "parameter \"p\" must be a price (0 or more)");
    }
    int count = 0;
    if (!params.single("n", value, reason)) {
        return Reply::error(400, reason);
    }
    if (!parseNumber(value, kMaxCount, count)) {
        return Reply::error(400, "parameter \"n\" must be a count from 1 to " +
                                     std::to_string(kMaxCount));
    }

    const Sticker* sticker = context_.catalogue.findSticker(sealId);
    if (!sticker) {
        return Reply::error(404, "no sticker " + std::to_string(sealId) + " is published");
    }
    const std::string nowText = formatTimeStamp(context_.clock.now());
    // Both ends of the window are on sale. The comparison is on text, so the window must be
    // written in the format of formatTimeStamp.
    if (!(sticker->window.start <= nowText && nowText <= sticker->window.end)) {
        return Reply::error(409, "sticker " + std::to_string(sealId) + " is not on sale");
    }

    return context_.store.perform([&](Store::Transaction& tx) -> Reply {
        if (!tx.ok()) {
            return storeUnavailable();
        }
        Accounts accounts(tx.db());
        const auto failed = [&tx] { return storeFailure(tx); };

        std::optional<User> user;
        if (!accounts.existingUserForDevice(deviceId, user)) {
            return failed();
        }
        if (!user) {
            // Only the catalogue request makes users: a purchase must not invent an account.
            return Reply::error(403, "unknown device; fetch the catalogue first");
        }
        // A device that sends 0 for a sticker priced 50 gets "3\n50\n" and spends nothing; it has
        // to ask again with 50.
        if (price != sticker->price) {
            return Reply::ok("3\n" + std::to_string(sticker->price) + "\n");
        }
        // Widened before multiplying: 3 stickers at 999999999 make 2999999997, more than a 32-bit
        // int holds.
        const long long total = static_cast<long long>(count) * sticker->price;
        std::optional<Spending> spent =
            accounts.spendPoints(user->masterId, total, "purchase", sealId, nowText);
        if (!spent) {
            return failed();
        }
        if (!spent->covered) {
            return Reply::ok("2\n" + std::to_string(spent->balance) + "\n");
        }
        std::string body = "1\n" + std::to_string(spent->balance) + "\n";
        // One call and one reply line for each sticker bought, so n=2 adds two lines. A failure
        // halfway returns before the commit that would keep the spending and the stickers already
        // added.
        for (int i = 0; i < count; ++i) {
            std::optional<long long> having =
                accounts.addOwnedSeal(user->masterId, sealId, nowText);
            if (!having) {
                return failed();
            }
            body += std::to_string(*having) + "|" + std::to_string(sealId) + "\n";
        }
        if (!tx.commit()) {
            return failed();
        }
        return Reply::ok(body);
    });
}

} // namespace server
