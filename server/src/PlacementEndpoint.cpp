/*
 * Replaces the stickers a user has pasted on one place with a reported list. "mode" names the
 * place and "sealData" holds one sticker a line; both are parsed in full first, so a malformed
 * report never opens a transaction. Inside the transaction the user is locked, the ownership of
 * all the stickers is checked, the place is cleared and the new lines are added. That order
 * matters: a refused sticker is found before anything is removed.
 */
#include "server/PlacementEndpoint.h"

#include <charconv>
#include <cmath>
#include <set>

namespace server {

namespace {

// Splits at a separator; every separator makes a field.
std::vector<std::string_view> split(std::string_view text, char separator) {
    // The fields are views into text, which must outlive them. An empty text gives one empty
    // field, and "a||b" gives three.
    std::vector<std::string_view> out;
    size_t start = 0;
    while (true) {
        const size_t end = text.find(separator, start);
        out.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) {
            return out;
        }
        start = end + 1;
    }
}

// A whole decimal number from 0 to 999999999.
bool parseCount(std::string_view text, int& out) {
    if (text == "0") {
        out = 0;
        return true;
    }
    return parseNumber(text, 999999999, out);
}

// A whole finite decimal number (sign, fraction and exponent allowed, nothing else).
bool parseReal(std::string_view text, double& out) {
    if (text.empty()) {
        return false;
    }
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out, std::chars_format::general);
    // from_chars stops at the first character it cannot use, so ptr == end is what refuses "12px".
    // It does accept "inf" and "nan", which isfinite then turns away.
    return ec == std::errc() && ptr == end && std::isfinite(out);
}

} // namespace

// Returns the error text, or no value on success. After an error, place may already hold some of
// the fields and must not be used.
std::optional<std::string> parsePlace(std::string_view mode, Placement& place) {
    const std::vector<std::string_view> f = split(mode, '|');
    if (f.size() != 5 || !parseCount(f[0], place.scene) || !parseCount(f[1], place.pack) ||
        !parseCount(f[2], place.region) || !parseCount(f[3], place.story) ||
        !parseCount(f[4], place.page)) {
        return "parameter \"mode\" must be SCENE|PACK|REGION|STORY|PAGE, five whole numbers";
    }
    if (place.scene < 1 || place.scene > 4) {
        return "parameter \"mode\" names no place stickers are pasted on (scene 1 to 4)";
    }
    return std::nullopt;
}

std::optional<std::string> parsePlacementLines(std::string_view data, const Placement& place,
                                               std::vector<Placement>& out) {
    std::set<long long> seen;
    int number = 0;
    for (std::string_view line : split(data, '\n')) {
        // Counted before the test for an empty line, so the number in an error matches the line as
        // it was sent.
        ++number;
        if (line.empty()) {
            continue; // the line feed after the last line
        }
        const std::string where = "sealData line " + std::to_string(number);
        const std::vector<std::string_view> f = split(line, '|');
        // Each sticker starts as a copy of the place, so that it carries the scene, pack, region,
        // story and page along with its own position.
        Placement p = place;
        int having = 0;
        if (f.size() != 5 || !parseNumber(f[0], 999999999, having) || !parseReal(f[1], p.x) ||
            !parseReal(f[2], p.y) || !parseReal(f[3], p.rotate) ||
            !parseNumber(f[4], 999999999, p.priority)) {
            return where + " must be HAVING|X|Y|ROTATE|PRIORITY";
        }
        // The edges belong to the space: a sticker at x = 0 or exactly at the full width is
        // accepted.
        if (p.x < 0 || p.x > kPlacementWidth || p.y < 0 || p.y > kPlacementHeight) {
            return where + " lies outside the 480 x 320 sticker space";
        }
        p.sealHavingId = having;
        // insert reports false in second when the id is already there, so a repeat is found
        // wherever in the report it stands.
        if (!seen.insert(p.sealHavingId).second) {
            return where + " names a sticker a second time";
        }
        out.push_back(p);
    }
    return std::nullopt;
}

Reply PlacementEndpoint::handle(const Params& params) {
    std::string deviceId;
    if (auto bad = readDeviceId(params, deviceId)) {
        return *bad;
    }
    std::string mode;
    std::string data;
    std::string reason;
    // The second parameter is read only if the first succeeded, so reason belongs to the one that
    // failed.
    if (!params.single("mode", mode, reason) || !params.single("sealData", data, reason)) {
        return Reply::error(400, reason);
    }
    Placement place;
    if (auto bad = parsePlace(mode, place)) {
        return Reply::error(400, *bad);
    }
    std::vector<Placement> lines;
    if (auto bad = parsePlacementLines(data, place, lines)) {
        return Reply::error(400, *bad);
    }

    return context_.store.perform([&](Store::Transaction& tx) -> Reply {
        if (!tx.ok()) {
            return storeUnavailable();
        }
        Accounts accounts(tx.db());
        const auto failed = [&tx] { return storeFailure(tx); };
        std::optional<long long> masterId = accounts.knownMasterId(deviceId);
        // No value is a failure of the store; a value of 0 is a device without a user, which gets
        // the 404 below.
        if (!masterId) {
            return failed();
        }
        if (*masterId == 0) {
            return Reply::error(404, "no such device has asked for the catalogue");
        }
        // Reports of the same user take turns: each replaces a place whole.
        if (!accounts.lockedUser(*masterId)) {
            return failed();
        }
        // The whole list is checked before the place is cleared, so a 403 leaves without having
        // changed any placement.
        for (const Placement& p : lines) {
            std::optional<bool> owned = accounts.ownsSeal(*masterId, p.sealHavingId);
            if (!owned) {
                return failed();
            }
            if (!*owned) {
                return Reply::error(403, "sticker " + std::to_string(p.sealHavingId) +
                                             " is not one of this user's");
            }
        }
        // A copy reported here leaves the place it was on before (it is pasted at most once).
        if (!accounts.clearPlace(*masterId, place)) {
            return failed();
        }
        // Runs after the clearing, or stickers reported again for the same place would be removed
        // with the old ones. With no lines in the report, the place simply ends up empty.
        for (const Placement& p : lines) {
            if (!accounts.addPlacement(*masterId, p)) {
                return failed();
            }
        }
        if (!tx.commit()) {
            return failed();
        }
        return Reply::ok("1\n");
    });
}

} // namespace server
