#pragma once

#include "server/Request.h"
#include "server/ServerContext.h"

namespace server {

// "purchaseSeal.cgi" (POST id=DEVICE&sid=STICKER&p=PRICE&n=COUNT): the device buys n copies
// of a sticker at the price it shows. The server decides: it answers
//   1, the new balance, then one "having id|sticker id" line per new copy (bought);
//   2, the balance (the points do not cover n × price; nothing bought);
//   3, the current price (p is not the price; nothing bought).
// A sticker that is unknown or not on sale now, a device that has never fetched the
// catalogue, or a malformed field is refused with a 4xx status and changes nothing: the
// application reports any status but 200 as a failed connection.
//
// One purchase is one transaction: the balance is read, checked and lowered under the
// store's lock, and the lowering itself only applies while the balance still covers it,
// so purchases that race each other never spend more than the user has. Having ids come
// from the store's AUTOINCREMENT key and are never handed out twice.
class PurchaseEndpoint {
public:
    explicit PurchaseEndpoint(ServerContext& context) : context_(context) {}
    Reply handle(const Params& params);

    // Most copies one request may buy.
    static constexpr int kMaxCount = 999;

private:
    ServerContext& context_;
};

} // namespace server
