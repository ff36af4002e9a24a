#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "engine/HttpClient.h"

namespace layer {

// The place a report is about: the key of its d_seal_pasting rows.
struct SealPlace {
    int scene = 0;
    int packID = 0;
    int region = 0;
    int storyID = 0;
    int page = 0;
};

// A placement report the content server has not acknowledged yet.
struct PendingSealReport {
    int64_t serial = 0; // newer reports have larger serials
    SealPlace place;
    std::string sealData; // the "having|x|y|rotate|priority\n" lines, top first
};

// The placement reports on their way to the content server ("registSeal.cgi").
//
// A placement is written locally before its report reaches the server, and the next
// catalogue update replaces every local placement with the server's. So a report is kept
// in the database (table d_seal_report, one row a place: a newer report of a place
// replaces the older) until the server acknowledges it with status 200, survives a
// restart, and is sent again before the next catalogue request (flush). When a catalogue
// update comes while a report is still unacknowledged, the report's arrangement is laid
// over the server's rows again (reapplyPending), so the child's stickers stay where they
// were put. A report the server refuses (4xx: it will never take it) is dropped and the
// server's arrangement stands.
//
// Reports go out one at a time, oldest first, so two reports of a place never overtake
// each other. Main thread only.
class SealReportOutbox {
public:
    static SealReportOutbox& instance();

    // Keeps the report (replacing an older one of the same place) and sends it.
    void submit(const SealPlace& place, const std::string& sealData);
    // Sends every kept report once, one after another, then calls done; at once when none
    // is kept and none is on its way.
    void flush(std::function<void()> done);

    // The kept reports, oldest first.
    static std::vector<PendingSealReport> pending();
    // Lays every kept report's arrangement over the place's rows (the owned copies that
    // the device no longer has are left out).
    static void reapplyPending();
    // The request body of a report for a device id.
    static std::string requestBody(const std::string& deviceID, const SealPlace& place,
                                   const std::string& sealData);

    bool isSending() const { return inFlight_; }

private:
    static int64_t keep(const SealPlace& place, const std::string& sealData);
    void pump();
    void onHttpRequestCompleted(int64_t serial, const engine::HttpResponse& response);

    std::deque<int64_t> queue_;            // serials to try, in order
    std::deque<PendingSealReport> unkept_; // reports the database could not keep: sent once
    bool inFlight_ = false;
    std::vector<std::function<void()>> waiting_; // flushes waiting for the queue to empty
};

} // namespace layer
