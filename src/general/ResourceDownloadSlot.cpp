#include "general/ResourceDownloadSlot.h"

#include <pthread.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string_view>
#include <cstdio>

#include "engine/BackgroundWork.h"
#include "engine/CurlLibrary.h"

namespace general {

namespace {

// Seconds. A stalled transfer (below 1 byte/s for this long) is given up; a slow but
// moving one is not, since story files may be large on a poor connection.
constexpr long kConnectTimeout = 30;
std::atomic<long> g_stallSeconds{60};

struct Target {
    FILE* file = nullptr;
    int error = 0; // errno of the first failed write
};

size_t writeToFile(char* data, size_t size, size_t count, void* user) {
    auto* target = static_cast<Target*>(user);
    errno = 0;
    const size_t written = std::fwrite(data, size, count, target->file);
    // Data is buffered: a full disk may show here or only at the flush below.
    if (written != count && target->error == 0) {
        target->error = errno != 0 ? errno : EIO;
    }
    return written;
}

int transfer(const std::string& url, const std::string& path, int& writeError, long& status) {
    writeError = 0;
    status = 0;
    struct stat existing;
    if (path.empty() || (::stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode))) {
        // Something that is not a file stands in the way: it could never be replaced.
        return CURLE_WRITE_ERROR;
    }
    const std::string partial = path + ".download";
    FILE* file = std::fopen(partial.c_str(), "wb");
    if (!file) {
        // No target: nothing is fetched.
        writeError = errno;
        return CURLE_WRITE_ERROR;
    }
    Target target{file, 0};
    // Without libcurl (logged once by the loader) every file fails as it would unreachable.
    const engine::CurlFunctions* functions = engine::curlFunctions();
    CURL* curl = functions ? functions->easy_init() : nullptr;
    if (!curl) {
        std::fclose(file);
        std::remove(partial.c_str());
        return CURLE_FAILED_INIT;
    }
    functions->easy_setopt(curl, CURLOPT_URL, url.c_str());
    functions->easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeToFile);
    functions->easy_setopt(curl, CURLOPT_WRITEDATA, &target);
    functions->easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    functions->easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    functions->easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    functions->easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeout);
    functions->easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    functions->easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, g_stallSeconds.load());
    int result = functions->easy_perform(curl);
    functions->easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_off_t declared = -1;
    curl_off_t received = 0;
    functions->easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared);
    functions->easy_getinfo(curl, CURLINFO_SIZE_DOWNLOAD_T, &received);
    functions->easy_cleanup(curl);
    if (result == CURLE_OK && (status < 200 || status > 299)) {
        // An error page is not the file.
        result = CURLE_HTTP_RETURNED_ERROR;
    }
    if (result == CURLE_OK && declared >= 0 && received != declared) {
        // Cut short: libcurl says so itself, but a file missing its end must never pass.
        result = CURLE_PARTIAL_FILE;
    }
    errno = 0;
    if (std::fclose(file) != 0) {
        if (target.error == 0) {
            target.error = errno != 0 ? errno : EIO;
        }
        if (result == CURLE_OK) {
            result = CURLE_WRITE_ERROR;
        }
    }
    if (target.error != 0) {
        writeError = target.error;
        result = CURLE_WRITE_ERROR;
    }
    if (result == CURLE_OK && std::rename(partial.c_str(), path.c_str()) != 0) {
        writeError = errno;
        result = CURLE_WRITE_ERROR;
    }
    if (result != CURLE_OK) {
        std::remove(partial.c_str());
    }
    return result;
}

struct WorkerStart {
    ResourceDownloadSlot* slot;
    engine::BackgroundWork::Token* token;
};

void* workerMain(void* arg) {
    WorkerStart* start = static_cast<WorkerStart*>(arg);
    ResourceDownloadSlot* slot = start->slot;
    engine::BackgroundWork::Token* token = start->token;
    delete start;
    resourceDownloadThread(*slot);
    delete token;
    return nullptr;
}

} // namespace

void resourceDownloadThread(ResourceDownloadSlot& slot) {
    slot.result = transfer(slot.url, slot.path, slot.writeError, slot.httpStatus);
    slot.done.store(true, std::memory_order_release);
}

bool startResourceDownload(ResourceDownloadSlot& slot) {
    if (slot.busy) {
        return false;
    }
    slot.done.store(false, std::memory_order_relaxed);
    slot.result = CURLE_FAILED_INIT;
    slot.writeError = 0;
    slot.httpStatus = 0;
    slot.busy = true;
    // Counted from here, so the headless driver never sees a gap before the worker runs.
    auto* start = new WorkerStart{&slot, new engine::BackgroundWork::Token()};
    pthread_t thread;
    if (pthread_create(&thread, nullptr, workerMain, start) != 0) {
        delete start->token;
        delete start;
        slot.done.store(true, std::memory_order_release);
        return true;
    }
    pthread_detach(thread);
    return true;
}

int removeUnfinishedDownloads(const std::string& dir) {
    int removed = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        constexpr std::string_view kSuffix = ".download";
        if (name.size() > kSuffix.size() &&
            name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0 &&
            std::filesystem::remove(it->path(), ec)) {
            ++removed;
        }
    }
    return removed;
}

void setDownloadStallSeconds(long seconds) {
    g_stallSeconds.store(seconds > 0 ? seconds : 60);
}

bool takeFinishedDownload(ResourceDownloadSlot& slot) {
    if (!slot.isDone()) {
        return false;
    }
    slot.done.store(false, std::memory_order_relaxed);
    slot.busy = false;
    return true;
}

} // namespace general
