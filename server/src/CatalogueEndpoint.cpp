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

// The kinds of rows of kUnchangedAnswer, in the order they come.
constexpr long long kHeaderRow = 0, kStoryRow = 1, kSealRow = 2, kPlacementRow = 3;

// Everything an answer that changes nothing is made of, in one statement and so from one
// moment of the store (on PostgreSQL one round trip): a header row with the user, the
// device's last-seen time and the times the server time depends on, then what the user
// owns in the order the visit's transaction reads it. The columns are shared by the kinds:
// part, seven integers, three reals, seven texts (typed in the first part: PostgreSQL
// would take a column of NULLs there for text).
const char* const kUnchangedAnswer =
    "WITH me AS (SELECT master_id, last_seen FROM devices WHERE device_id = ?) "
    "SELECT 0 AS part, u.master_id AS i1, u.song_having AS i2, u.point AS i3, "
    "u.pending_login_point AS i4, u.pending_present_point AS i5, CAST(NULL AS BIGINT) AS i6, "
    "CAST(NULL AS BIGINT) AS i7, CAST(NULL AS DOUBLE PRECISION) AS r1, "
    "CAST(NULL AS DOUBLE PRECISION) AS r2, CAST(NULL AS DOUBLE PRECISION) AS r3, "
    "u.user_name AS t1, u.invitation_code AS t2, "
    "u.last_login_day AS t3, me.last_seen AS t4, "
    "(SELECT value FROM meta WHERE key = 'last_served_time') AS t5, "
    "(SELECT MAX(changed_at) FROM catalogue_records) AS t6, "
    "(SELECT value FROM meta WHERE key = ?) AS t7 "
    "FROM me JOIN users u ON u.master_id = me.master_id "
    "UNION ALL SELECT 1, pack_id, story_id, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
    "NULL, NULL, NULL, NULL, NULL, NULL, NULL "
    "FROM owned_stories WHERE master_id = (SELECT master_id FROM me) "
    "UNION ALL SELECT 2, seal_having_id, seal_id, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
    "NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL "
    "FROM owned_seals WHERE master_id = (SELECT master_id FROM me) "
    "UNION ALL SELECT 3, seal_having_id, scene, pack_id, region, story_id, page, priority, x, "
    "y, rotate, NULL, NULL, NULL, NULL, NULL, NULL, NULL "
    "FROM placements WHERE master_id = (SELECT master_id FROM me) "
    "ORDER BY part, i1, i2";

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
    Snapshot got;
    if (!readUnchanged(deviceId, formatTimeStamp(now), formatDay(now), got)) {
        if (std::optional<Reply> refusal = recordVisit(deviceId, now, got)) {
            return *refusal;
        }
    }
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

std::optional<Reply> CatalogueEndpoint::recordVisit(const std::string& deviceId,
                                                    const LocalTime& now, Snapshot& snapshot) {
    const std::string nowText = formatTimeStamp(now);
    const std::string today = formatDay(now);
    bool done = false;
    Reply refusal = context_.store.perform([&](Store::Transaction& tx) -> Reply {
        done = false;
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
        done = true;
        return Reply::ok("");
    });
    if (!done) {
        return refusal;
    }
    return std::nullopt;
}

bool CatalogueEndpoint::readUnchanged(const std::string& deviceId, const std::string& now,
                                      const std::string& today, Snapshot& snapshot) {
    Snapshot got;
    Store::Reading reading = context_.store.read();
    if (!reading.ok()) {
        return false;
    }
    Statement s = reading.db().prepare(kUnchangedAnswer, deviceId, RecordLog::kVersionKey);
    bool header = false;
    std::string lastServed, lastChange, version;
    while (s.next()) {
        switch (s.integer(0)) {
        case kHeaderRow: {
            header = true;
            User& u = got.user;
            u.masterId = s.integer(1);
            u.songHaving = static_cast<int>(s.integer(2));
            u.point = s.integer(3);
            u.pendingLoginPoint = s.integer(4);
            u.pendingPresentPoint = s.integer(5);
            u.userName = s.text(11);
            u.invitationCode = s.text(12);
            u.lastLoginDay = s.text(13);
            // Anything the visit would write ends the reading here.
            if (s.text(14) != now || u.lastLoginDay != today || u.pendingLoginPoint != 0 ||
                u.pendingPresentPoint != 0) {
                return false;
            }
            lastServed = s.text(15);
            lastChange = s.isNull(16) ? std::string() : s.text(16);
            version = s.isNull(17) ? std::string() : s.text(17);
            break;
        }
        case kStoryRow:
            got.stories.emplace_back(static_cast<int>(s.integer(1)),
                                     static_cast<int>(s.integer(2)));
            break;
        case kSealRow:
            got.seals.push_back({s.integer(1), static_cast<int>(s.integer(2))});
            break;
        case kPlacementRow: {
            Placement p;
            p.sealHavingId = s.integer(1);
            p.scene = static_cast<int>(s.integer(2));
            p.pack = static_cast<int>(s.integer(3));
            p.region = static_cast<int>(s.integer(4));
            p.story = static_cast<int>(s.integer(5));
            p.page = static_cast<int>(s.integer(6));
            p.priority = static_cast<int>(s.integer(7));
            p.x = s.real(8);
            p.y = s.real(9);
            p.rotate = s.real(10);
            got.placements.push_back(p);
            break;
        }
        default:
            return false;
        }
    }
    if (s.failed() || !header) {
        return false; // a device seen for the first time, or the store away
    }
    // The server time to send is the one handed out last, as long as it is not behind the
    // clock or a record's change: then a visit would hand out that same time, writing nothing.
    if (lastServed.empty() || lastServed < now || lastServed < lastChange) {
        return false;
    }
    got.records = records_.held(version);
    if (!got.records) {
        return false; // other records than those held: the visit reads them
    }
    got.serverTime = std::move(lastServed);
    snapshot = std::move(got);
    return true;
}

} // namespace server
