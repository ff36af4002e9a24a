#include "server/CatalogueEndpoint.h"

#include <charconv>

#include "server/Accounts.h"
#include "server/CatalogueRecords.h"
#include "server/FrameWriter.h"
#include "server/Log.h"
#include "server/PublishedRecords.h"
#include "server/RecordLog.h"

namespace server {

namespace {

std::string n(long long value) {
    return std::to_string(value);
}

// Shortest text that reads back as the same double.
std::string real(double value) {
    char text[64];
    auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return ec == std::errc() ? std::string(text, end) : std::string("0");
}

} // namespace

void CatalogueEndpoint::loadRecords() {
    context_.store.perform([this](Store::Transaction& tx) {
        if (!tx.ok()) {
            return false;
        }
        std::optional<std::string> version = RecordLog(tx.db()).version();
        return version && records_.current(tx.db(), *version) != nullptr;
    });
}

Reply CatalogueEndpoint::handle(const Params& params) {
    std::string deviceId;
    if (auto bad = readDeviceId(params, deviceId)) {
        return *bad;
    }
    std::string lud;
    std::string reason;
    if (!params.single("lud", lud, reason)) {
        return Reply::error(400, reason);
    }
    // "lud" is what the device stored from an earlier answer. One it cannot have had from
    // us (cut short, damaged) gets the whole catalogue, as a first start does: refusing it
    // would refuse that device for good.
    std::optional<std::string> since;
    if (lud != "0") {
        if (parseTimeStamp(lud)) {
            since = lud;
        } else {
            log("getData.cgi: a malformed lud; the whole catalogue is sent");
        }
    }

    const LocalTime now = context_.clock.now();
    const std::string nowText = formatTimeStamp(now);
    const std::string today = formatDay(now);

    // What the answer is made of, read in one short transaction; the answer itself is
    // written after it, with no hold on the store.
    struct Snapshot {
        User user;
        std::string serverTime;
        std::shared_ptr<const PublishedRecords> records;
        std::vector<std::pair<int, int>> stories;
        std::vector<OwnedSeal> seals;
        std::vector<Placement> placements;
    };
    std::optional<Snapshot> snapshot;
    Reply refusal = context_.store.perform([&](Store::Transaction& tx) -> Reply {
        snapshot.reset();
        if (!tx.ok()) {
            return storeUnavailable();
        }
        Accounts accounts(tx.db());
        RecordLog history(tx.db());
        const auto failed = [&tx] { return storeFailure(tx); };

        // The user's row stays locked to the end: the day's login points are granted once,
        // whichever server the day's requests reach.
        std::optional<User> user = accounts.userForDevice(deviceId, nowText, context_.random);
        if (!user) {
            return failed();
        }
        if (user->lastLoginDay != today) {
            const PointCampaign* campaign =
                campaignInForce(context_.catalogue.loginPoints, nowText);
            const long long points = campaign ? campaign->points : 0;
            if (!accounts.recordLoginDay(user->masterId, today, points, campaign ? campaign->id : 0,
                                         nowText) ||
                !(user = accounts.user(user->masterId))) {
                return failed();
            }
        }

        auto stories = accounts.ownedStories(user->masterId);
        auto seals = accounts.ownedSeals(user->masterId);
        auto placements = accounts.placements(user->masterId);
        if (!stories || !seals || !placements) {
            return failed();
        }
        // The server time last: handing out a later one holds its row to the commit.
        std::string version;
        std::optional<std::string> serverTime = history.issueServerTime(now, &version);
        if (!serverTime) {
            return failed();
        }
        // The records come from memory, as long as they are those of this store's history
        // (read again here when a server started since with other content).
        std::shared_ptr<const PublishedRecords> records = records_.current(tx.db(), version);
        if (!records) {
            return failed();
        }
        // The announcements are in this answer; the next one must not repeat them. (The
        // row is locked: none can arrive unseen, so with none there is nothing to clear.)
        const bool announces = user->pendingLoginPoint != 0 || user->pendingPresentPoint != 0;
        if ((announces && !accounts.clearPending(user->masterId)) || !tx.commit()) {
            return failed();
        }
        snapshot = Snapshot{std::move(*user),    std::move(*serverTime), std::move(records),
                            std::move(*stories), std::move(*seals),      std::move(*placements)};
        return Reply::ok("");
    });
    if (!snapshot) {
        return refusal;
    }
    const Snapshot& got = *snapshot;
    const User& user = got.user;

    // A time this server never handed out (from another store, or a future one): the
    // device's tables cannot be trusted to be based on ours, so it gets everything.
    std::optional<std::string> from = since;
    if (from && *from > got.serverTime) {
        from.reset();
    }
    std::string text = got.records->answerText(from);
    FrameWriter out;
    out.section(kUser);
    out.line({n(user.masterId), user.userName, user.invitationCode, n(user.songHaving),
              n(user.point), n(user.pendingLoginPoint), n(user.pendingPresentPoint)});
    if (!got.stories.empty()) {
        out.section(kHavingStory);
        for (const auto& [pack, story] : got.stories) {
            out.line({n(pack), n(story)});
        }
    }
    if (!got.seals.empty()) {
        out.section(kHavingSeal);
        for (const OwnedSeal& s : got.seals) {
            out.line({n(s.sealHavingId), n(s.sealId)});
        }
    }
    if (!got.placements.empty()) {
        out.section(kSealPasting);
        for (const Placement& p : got.placements) {
            out.line({n(p.scene), n(p.pack), n(p.region), n(p.story), n(p.page), n(p.sealHavingId),
                      real(p.x), real(p.y), real(p.rotate), n(p.priority)});
        }
    }
    out.section(kServerTime);
    out.line({got.serverTime});
    text += out.text();
    return Reply::ok(std::move(text));
}

} // namespace server
