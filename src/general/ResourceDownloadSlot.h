#pragma once

#include <atomic>
#include <string>

namespace general {

// The record one download worker shares with the main thread.
//
// Invariants: the main thread writes path, url and result and clears done before it starts
// a worker; from then on it touches none of them until it has seen done == true (acquire).
// The worker reads path and url, writes result and httpStatus, and stores done = true (release) as its
// very last access to the record. done is the only hand-over; no lock is used.
struct ResourceDownloadSlot {
    std::string path;              // local file: the writable directory plus the local name
    std::string url;               // what to fetch
    int result = 2;                // libcurl's code; 2 (failed init) until the worker ends
    int writeError = 0;            // errno of a failed write of the local file (ENOSPC: full)
    long httpStatus = 0;           // the answer's HTTP status; 0 when none came
    std::atomic<bool> done{false}; // set by the worker last
    bool busy = false;             // main thread only: a worker was started and not yet seen done

    // Main thread: true once the worker has finished (and the result may be read).
    bool isDone() const { return done.load(std::memory_order_acquire); }
};

// Main thread. Presets done = false and result = 2, then starts one detached worker running
// resourceDownloadThread on the slot and holds an engine::BackgroundWork unit until it ends.
// Refuses (false) while an earlier worker of the slot has not been seen done. When no thread
// can be created the slot is finished at once with result 2.
bool startResourceDownload(ResourceDownloadSlot& slot);

// Removes the temporary files of downloads that never finished (the process was killed in
// the middle of one) from dir, and returns how many. Main thread, before any download runs.
int removeUnfinishedDownloads(const std::string& dir);

// Seconds a transfer may make no progress (below 1 byte a second) before it is given up;
// 60 unless set. For hosts on very slow links, and tests of a server that stops answering.
void setDownloadStallSeconds(long seconds);

// Main thread: when the worker has finished, clears done and busy and returns true.
bool takeFinishedDownload(ResourceDownloadSlot& slot);

// The worker's body (blocking). Fetches slot.url into a temporary file beside slot.path and
// renames it into place only for a complete 2xx answer; otherwise the temporary file is
// removed and any older file at slot.path is left as it was. A target that cannot be opened
// for writing fails with CURLE_WRITE_ERROR before anything is sent; a non-2xx status gives
// CURLE_HTTP_RETURNED_ERROR; a body shorter than the length the server declared fails
// (CURLE_PARTIAL_FILE). When the local file cannot be written, writeError holds why.
// Stores the result and the status, then done (release).
void resourceDownloadThread(ResourceDownloadSlot& slot);

} // namespace general
