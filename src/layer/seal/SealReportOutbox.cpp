/*
 * Carries sticker placement reports from the database to the server, one request at a time. submit
 * stores a report as a row and queues its serial, flush queues the rows left from earlier tries,
 * and both end in pump, which sends one report and stops; the answer deletes or keeps the row and
 * calls pump again. The queue holds serials, not reports, so the row decides at sending time
 * whether there is still something to send. Callbacks given to flush run once both queues are
 * empty and nothing is in flight.
 */
#include "layer/seal/SealReportOutbox.h"

#include <algorithm>
#include <cstdio>

#include "database/Statement.h"
#include "engine/Log.h"
#include "general/ServerRequest.h"
#include "general/ServerText.h"
#include "general/StringSplit.h"
#include "platform/PlatformInterface1.h"

namespace layer {

namespace {

// The last serial handed out by this process: a report that replaces the newest one of its
// place must not get that one's serial back, or the older report's answer would take it
// for acknowledged.
int64_t lastSerial = 0;

// Leaves out the WHERE, which callers put in front. The same five columns key d_seal_report and
// d_seal_pasting, so one condition serves both tables.
std::string placeCondition(const SealPlace& p) {
    return database::formatSql("scene=%d AND pack_id=%d AND region=%d AND story_id=%d AND page=%d",
                               p.scene, p.packID, p.region, p.storyID, p.page);
}

std::vector<PendingSealReport> readReports(const std::string& condition) {
    database::Statement s("SELECT serial, scene, pack_id, region, story_id, page, seal_data FROM "
                          "d_seal_report " +
                          condition + " ORDER BY serial");
    std::vector<PendingSealReport> out;
    // 100 is SQLite's SQLITE_ROW; any other result, an error included, ends the loop with the rows
    // read so far.
    while (s.step() == 100) {
        PendingSealReport r;
        r.serial = s.columnInt64(0);
        r.place = {s.columnInt(1), s.columnInt(2), s.columnInt(3), s.columnInt(4), s.columnInt(5)};
        r.sealData = s.columnText(6).value_or("");
        out.push_back(r);
    }
    return out;
}

} // namespace

SealReportOutbox& SealReportOutbox::instance() {
    static SealReportOutbox outbox;
    return outbox;
}

std::string SealReportOutbox::requestBody(const std::string& deviceID, const SealPlace& place,
                                          const std::string& sealData) {
    // Five 32-bit numbers take at most 11 characters each, so with four bars and the terminator 60
    // of the 80 bytes are used.
    char mode[80];
    std::snprintf(mode, sizeof mode, "%d|%d|%d|%d|%d", place.scene, place.packID, place.region,
                  place.storyID, place.page);
    // Form-encoded like every other report: a device id or a line break stays data.
    return "id=" + general::percentEncode(deviceID) + "&mode=" + general::percentEncode(mode) +
           "&sealData=" + general::percentEncode(sealData);
}

int64_t SealReportOutbox::keep(const SealPlace& place, const std::string& sealData) {
    // Serials start at 1, which leaves 0 free to mean "not kept". The maximum is read before the
    // DELETE, so the row about to be replaced still counts: replacing serial 7 gives 8, and a late
    // answer to 7 cannot delete the new row.
    const int64_t serial =
        std::max<int64_t>(database::queryInt("SELECT IFNULL(MAX(serial), 0) FROM d_seal_report"),
                          lastSerial) +
        1;
    lastSerial = serial;
    database::execute("DELETE FROM d_seal_report WHERE " + placeCondition(place));
    // The text is bound as ?1 instead of being formatted in, so a quote inside it cannot end the
    // SQL string.
    if (!database::execute(database::formatSql("INSERT INTO d_seal_report (serial, scene, "
                                               "pack_id, region, story_id, page, seal_data) "
                                               "values (%lld, %d, %d, %d, %d, %d, ?1)",
                                               static_cast<long long>(serial), place.scene,
                                               place.packID, place.region, place.storyID,
                                               place.page),
                           {sealData})) {
        return 0;
    }
    return serial;
}

void SealReportOutbox::submit(const SealPlace& place, const std::string& sealData) {
    const int64_t serial = keep(place, sealData);
    if (serial == 0) {
        // Not kept (no database): it still goes out once.
        engine::log("SealReportOutbox: the report could not be kept");
        unkept_.push_back({0, place, sealData});
    } else {
        queue_.push_back(serial);
    }
    pump();
}

void SealReportOutbox::flush(std::function<void()> done) {
    // A report in flight has left queue_ but still has its row, so it is queued again here. If its
    // answer deletes the row, pump skips the serial; if not, it gets one more try.
    for (const PendingSealReport& r : pending()) {
        if (std::find(queue_.begin(), queue_.end(), r.serial) == queue_.end()) {
            queue_.push_back(r.serial);
        }
    }
    // Stored before pump, which may find nothing to send and run it within this very call.
    if (done) {
        waiting_.push_back(std::move(done));
    }
    pump();
}

std::vector<PendingSealReport> SealReportOutbox::pending() {
    return readReports("");
}

void SealReportOutbox::pump() {
    while (!inFlight_ && (!unkept_.empty() || !queue_.empty())) {
        int64_t serial = 0;
        PendingSealReport report;
        // Unkept reports go first and leave serial at 0, which tells the answer handler that there
        // is no row to delete.
        if (!unkept_.empty()) {
            report = unkept_.front();
            unkept_.pop_front();
        } else {
            serial = queue_.front();
            queue_.pop_front();
            std::vector<PendingSealReport> rows =
                readReports(database::formatSql("WHERE serial=%lld", static_cast<long long>(serial)));
            if (rows.empty()) {
                continue; // acknowledged meanwhile, or replaced by a newer report
            }
            report = rows.front();
        }
        const std::string body =
            requestBody(PlatformInterface1::uuid(), report.place, report.sealData);
        engine::log("%s", body.c_str());
        engine::Ptr<engine::HttpRequest> request =
            general::serverFormRequest("/server/registSeal.cgi", body);
        request->callback = [this, serial](const engine::HttpResponse& response) {
            onHttpRequestCompleted(serial, response);
        };
        // Set before send: if the answer came inside that call, setting the flag afterwards would
        // leave it on and block the queue.
        inFlight_ = true;
        engine::HttpClient::instance().send(request);
        return;
    }
    if (inFlight_ || waiting_.empty()) {
        return;
    }
    // Every report has had its try: the waiting flushes go on (they may submit again).
    std::vector<std::function<void()>> done;
    // Emptied before the calls, so a callback that calls flush again adds to the fresh waiting_
    // instead of growing the vector being walked.
    done.swap(waiting_);
    for (std::function<void()>& d : done) {
        d();
    }
}

void SealReportOutbox::onHttpRequestCompleted(int64_t serial,
                                              const engine::HttpResponse& response) {
    general::logServerAnswer(response);
    inFlight_ = false;
    const long status = response.statusCode;
    // 200 and 4xx settle a report; any other status, such as 500, keeps the row. The serial is not
    // queued again here, so a dead connection cannot make pump circle on one report; the next
    // flush picks the row up.
    if (status == 200 || (status >= 400 && status < 500)) {
        if (status != 200) {
            // The server looked at it and will never take it: trying again changes nothing,
            // and its arrangement is the one the next update brings.
            engine::log("SealReportOutbox: the server refused the report (%ld); dropped", status);
        }
        if (serial != 0) {
            database::execute(database::formatSql("DELETE FROM d_seal_report WHERE serial=%lld",
                                                  static_cast<long long>(serial)));
        }
    } else {
        engine::log("SealReportOutbox: the report is kept for the next update");
    }
    pump();
}

// The reports keep their own rows here, so they are still sent by a later flush.
void SealReportOutbox::reapplyPending() {
    for (const PendingSealReport& r : pending()) {
        // Clears the whole place first, so a report without a usable line leaves it empty.
        database::execute("DELETE FROM d_seal_pasting WHERE " + placeCondition(r.place));
        for (const std::vector<std::string>& fields : general::splitServerText(r.sealData)) {
            if (fields.size() < 5) {
                continue;
            }
            const int havingID = static_cast<int>(general::serverInt(fields[0]));
            // A copy the account no longer has would be a sticker without a picture.
            if (!database::exists(database::formatSql(
                    "SELECT 1 FROM d_seal_having WHERE seal_having_id=%d", havingID))) {
                continue;
            }
            database::execute(database::formatSql(
                "INSERT OR REPLACE INTO d_seal_pasting (scene, pack_id, region, story_id, page, "
                "seal_having_id, x, y, rotate, priority) values (%d, %d, %d, %d, %d, %d, %f, %f, "
                "%f, %d)",
                r.place.scene, r.place.packID, r.place.region, r.place.storyID, r.place.page,
                havingID, general::serverDouble(fields[1]), general::serverDouble(fields[2]),
                general::serverDouble(fields[3]), static_cast<int>(general::serverInt(fields[4]))));
        }
    }
}

} // namespace layer
