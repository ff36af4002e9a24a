/*
 * Records that a device's user has read a story and grants the points of the reading campaign in
 * force, if there is one. Inside one transaction the handler makes sure the story is owned, counts
 * earlier granted readings, lets readingPoints decide, books the points and then records the
 * reading. The reply carries the points granted and the resulting balance.
 */
#include "server/ReadingEndpoint.h"

#include "server/Accounts.h"

namespace server {

long long readingPoints(const ReadingCampaign* campaign, int grantedForThisStory,
                        int grantedToday) {
    // One granted reading is enough to refuse; the caller chooses whether that count covers today
    // or the whole campaign.
    if (!campaign || campaign->points <= 0 || grantedForThisStory > 0) {
        return 0;
    }
    // The limit counts readings, not points, and 0 or less means no limit. With a limit of 3,
    // counts 0 to 2 still pay and 3 does not.
    if (campaign->dailyLimit > 0 && grantedToday >= campaign->dailyLimit) {
        return 0;
    }
    return campaign->points;
}

Reply ReadingEndpoint::handle(const Params& params) {
    std::string deviceId;
    if (auto bad = readDeviceId(params, deviceId)) {
        return *bad;
    }
    StoryRef ref;
    if (auto bad = readStoryRef(params, "pid", "tid", ref)) {
        return *bad;
    }
    if (!context_.catalogue.findStory(ref.pack, ref.story)) {
        return Reply::error(404, "no story " + std::to_string(ref.pack) + "/" +
                                     std::to_string(ref.story) + " is published");
    }

    // The clock is read once, so the day and the time stamp cannot fall on different sides of
    // midnight.
    const LocalTime now = context_.clock.now();
    const std::string nowText = formatTimeStamp(now);
    const std::string today = formatDay(now);

    return context_.store.perform([&](Store::Transaction& tx) -> Reply {
        if (!tx.ok()) {
            return storeUnavailable();
        }
        Accounts accounts(tx.db());
        const auto failed = [&tx] { return storeFailure(tx); };

        std::optional<User> user = accounts.userForDevice(deviceId, nowText, context_.random);
        if (!user || !accounts.addOwnedStory(user->masterId, ref.pack, ref.story, nowText)) {
            return failed();
        }
        const ReadingCampaign* campaign =
            campaignInForce(context_.catalogue.readingPoints, nowText);
        long long points = 0;
        if (campaign) {
            // A story granted yesterday counts 0 under PerStoryPerDay and pays again today; under
            // the other rule it counts 1 for as long as the campaign is the same.
            std::optional<int> forStory =
                campaign->rule == ReadingRule::PerStoryPerDay
                    ? accounts.grantedReadingsOfStoryOnDay(user->masterId, ref.pack, ref.story,
                                                           today)
                    : accounts.grantedReadingsOfStoryInCampaign(user->masterId, ref.pack, ref.story,
                                                                campaign->id);
            std::optional<int> onDay = accounts.grantedReadingsOnDay(user->masterId, today);
            // An empty count means the query failed; taking it for 0 would grant points wrongly.
            if (!forStory || !onDay) {
                return failed();
            }
            points = readingPoints(campaign, *forStory, *onDay);
        }
        long long balance = user->point;
        if (points > 0) {
            std::optional<long long> b =
                accounts.addPoints(user->masterId, points, "reading", campaign->id, nowText);
            if (!b) {
                return failed();
            }
            balance = *b;
        }
        // Written even when no points are granted, with campaign 0 if none is in force. It comes
        // after the counts, so this reading does not count against itself.
        if (!accounts.recordReading(user->masterId, ref.pack, ref.story, today, nowText, points,
                                    campaign ? campaign->id : 0) ||
            !tx.commit()) {
            return failed();
        }
        return Reply::ok("1\n" + std::to_string(points) + "\n" + std::to_string(balance) + "\n");
    });
}

} // namespace server
