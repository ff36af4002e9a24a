#include "scene/ResourceDownloader.h"

#include <cstdio>

#include "database/Statement.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "general/ResourceDownloadSlot.h"
#include "general/Screen.h"
#include "platform/PlatformInterface1.h"
#include "platform/ServerDomain.h"
#include "scene/UpdatingScene.h"

namespace scene {

namespace {

constexpr const char* kPollKey = "monitorDownloadThread";
constexpr float kPollInterval = 0.1f;

// The one download run of the program; main thread only, except the slot (see its header).
struct DownloadState {
    engine::Ptr<engine::Node> updatingScene;
    ResourceDownloader::ProgressCallback onProgress;
    ResourceDownloader::DoneCallback onDone;
    std::vector<std::pair<int, int>> thumbnailList;
    int thumbnailIndex = 0;
    std::vector<int> sealList;
    int sealIndex = 0;
    bool running = false;
    bool failedForStorage = false; // the last run ended on a file it could not write
};

DownloadState& state() {
    static DownloadState* s = new DownloadState();
    return *s;
}

// Never destroyed: a detached worker may still write to it while the process exits.
general::ResourceDownloadSlot& slot() {
    static general::ResourceDownloadSlot* s = new general::ResourceDownloadSlot();
    return *s;
}

std::string format(const char* fmt, auto... args) {
    char buffer[1024];
    std::snprintf(buffer, sizeof buffer, fmt, args...);
    return buffer;
}

void monitorDownloadThread(float);

void startSlot(const std::string& url, const std::string& localName) {
    general::ResourceDownloadSlot& s = slot();
    s.url = url;
    s.path = engine::FileUtils::instance().writablePath() + localName;
    general::startResourceDownload(s);
    // The poll keeps its beat from file to file: restarting it for each file would wait up
    // to a whole interval more per file.
    if (!state().updatingScene->isScheduled(kPollKey)) {
        state().updatingScene->schedule(monitorDownloadThread, kPollKey, kPollInterval,
                                        engine::Node::kRepeatForever, kPollInterval);
    }
}

bool requestDownloadingResourceIfNeeded() {
    DownloadState& st = state();
    if (st.thumbnailIndex < static_cast<int>(st.thumbnailList.size())) {
        auto [pack, story] = st.thumbnailList[st.thumbnailIndex];
        startSlot(ResourceDownloader::storyThumbnailURL(pack, story),
                  ResourceDownloader::storyThumbnailFileName(pack, story));
        return true;
    }
    if (st.sealIndex < static_cast<int>(st.sealList.size())) {
        int seal = st.sealList[st.sealIndex];
        startSlot(ResourceDownloader::sealImageURL(seal),
                  ResourceDownloader::sealImageFileName(seal));
        return true;
    }
    return false;
}

// Ends the run and reports; the callbacks may start a new run.
void finishRun(bool succeeded) {
    DownloadState& st = state();
    engine::Ptr<engine::Node> host = std::move(st.updatingScene);
    if (host) {
        host->unschedule(kPollKey);
    }
    auto onDone = std::move(st.onDone);
    st.onProgress = nullptr;
    st.thumbnailList.clear();
    st.sealList.clear();
    st.running = false;
    if (onDone) {
        onDone(succeeded);
    }
}

void monitorDownloadThread(float) {
    DownloadState& st = state();
    general::ResourceDownloadSlot& s = slot();
    if (!general::takeFinishedDownload(s)) {
        return;
    }
    if (!st.running) {
        return;
    }
    // A refusal of one picture (a 4xx: the server no longer has it, say) is the server's
    // lasting answer; offering the child a retry would only meet it again, at every start.
    // The row stays not downloaded, so the next update asks once more, and the run goes on.
    // A lost connection, a server error (5xx) or a full disk stops the run: a retry may
    // well succeed.
    const bool refused = s.result != 0 && s.writeError == 0 && s.httpStatus >= 400 &&
                         s.httpStatus < 500;
    if (s.result != 0 && !refused) {
        st.failedForStorage = s.writeError != 0;
        finishRun(false);
        return;
    }
    if (refused) {
        engine::log("ResourceDownloader: %s refused (HTTP %ld); left for the next update",
                    s.url.c_str(), s.httpStatus);
    }
    if (st.thumbnailIndex < static_cast<int>(st.thumbnailList.size())) {
        auto [pack, story] = st.thumbnailList[st.thumbnailIndex];
        if (!refused) {
            database::execute(database::formatSql(
                "UPDATE s_story SET thumbnail_downloaded = 1 WHERE pack_id =%d AND story_id = %d ",
                pack, story));
        }
        ++st.thumbnailIndex;
    } else if (st.sealIndex < static_cast<int>(st.sealList.size())) {
        if (!refused) {
            database::execute(
                database::formatSql("UPDATE s_seal SET image_downloaded = 1 WHERE seal_id =%d ",
                                    st.sealList[st.sealIndex]));
        }
        ++st.sealIndex;
    }
    const float total = static_cast<float>(st.thumbnailList.size() + st.sealList.size());
    if (st.onProgress) {
        st.onProgress(static_cast<float>(st.thumbnailIndex + st.sealIndex) / total);
    }
    if (!requestDownloadingResourceIfNeeded()) {
        finishRun(true);
    }
}

// A worker of an abandoned run still going: wait for it, then begin.
void waitForStaleWorker(float) {
    general::ResourceDownloadSlot& s = slot();
    if (!general::takeFinishedDownload(s)) {
        return;
    }
    DownloadState& st = state();
    st.updatingScene->unschedule(kPollKey);
    if (!requestDownloadingResourceIfNeeded()) {
        if (st.onProgress) {
            st.onProgress(1.0f);
        }
        finishRun(true);
    }
}

} // namespace

bool ResourceDownloader::start(engine::Node* host, ProgressCallback onProgress,
                               DoneCallback onDone) {
    DownloadState& st = state();
    if (st.running || !host) {
        return false;
    }
    st.running = true;
    st.failedForStorage = false;
    st.updatingScene = host;
    st.onProgress = std::move(onProgress);
    st.onDone = std::move(onDone);
    st.thumbnailList = storyThumbnailDownloadList();
    st.sealList = sealDownloadList();
    st.thumbnailIndex = 0;
    st.sealIndex = 0;
    if (slot().busy && !general::takeFinishedDownload(slot())) {
        host->schedule(waitForStaleWorker, kPollKey, kPollInterval, engine::Node::kRepeatForever,
                       kPollInterval);
        return true;
    }
    if (requestDownloadingResourceIfNeeded()) {
        return true;
    }
    if (st.onProgress) {
        st.onProgress(1.0f);
    }
    finishRun(true);
    return true;
}

void ResourceDownloader::cancel() {
    DownloadState& st = state();
    if (!st.running) {
        return;
    }
    if (st.updatingScene) {
        st.updatingScene->unschedule(kPollKey);
    }
    st.updatingScene.reset();
    st.onProgress = nullptr;
    st.onDone = nullptr;
    st.running = false;
}

bool ResourceDownloader::isRunning() {
    return state().running;
}

bool ResourceDownloader::lastRunFailedForStorage() {
    return state().failedForStorage;
}

void ResourceDownloader::installAsUpdateStarter() {
    UpdatingScene::setResourceUpdateStarter(
        [](UpdatingScene& scene, std::function<void(bool succeeded)> done) {
            if (isRunning()) {
                // Only one update scene runs at a time: a run still going belongs to one
                // that was dropped, and nobody waits for it any more.
                engine::log("ResourceDownloader: an unfinished run is abandoned");
                cancel();
            }
            // The run holds the scene until it ends, so the bar outlives every report.
            UpdatingScene* target = &scene;
            start(
                target, [target](float fraction) { target->setProgressValue(fraction); },
                std::move(done));
        });
}

std::vector<std::pair<int, int>> ResourceDownloader::storyThumbnailDownloadList() {
    std::vector<std::pair<int, int>> list;
    database::Statement stmt(
        "SELECT pack_id, story_id FROM s_story WHERE thumbnail_downloaded = 0");
    while (stmt.step() == 100) {
        int pack = stmt.columnInt(0);
        int story = stmt.columnInt(1);
        engine::log("packID:%d storyID:%d", pack, story);
        list.emplace_back(pack, story);
    }
    return list;
}

std::vector<int> ResourceDownloader::sealDownloadList() {
    std::vector<int> list;
    database::Statement stmt("SELECT seal_id FROM s_seal WHERE image_downloaded = 0");
    while (stmt.step() == 100) {
        int seal = stmt.columnInt(0);
        engine::log("sealID:%d ", seal);
        list.push_back(seal);
    }
    return list;
}

std::string ResourceDownloader::deviceSealFileName() {
    switch (PlatformInterface1::device()) {
    case 0:
        return "seal_pict.png";
    case 1:
    case 2:
        return "seal_pict_r.png";
    case 3:
        return "seal_pict_pad.png";
    case 4:
        return "seal_pict_pad_r.png";
    case 5:
        return "seal_pict_android.png";
    default:
        return "";
    }
}

std::string ResourceDownloader::storyThumbnailURL(int packId, int storyId) {
    return format("%s/data/tale/%d/%d/%s/thumb.png", serverBaseURL().c_str(), packId, storyId,
                  general::deviceAssetFolderName().c_str());
}

std::string ResourceDownloader::storyThumbnailFileName(int packId, int storyId) {
    return format("story_%d_%d_thumb.png", packId, storyId);
}

std::string ResourceDownloader::sealImageURL(int sealId) {
    return format("%s/data/seal/%d/%s", serverBaseURL().c_str(), sealId,
                  deviceSealFileName().c_str());
}

std::string ResourceDownloader::sealImageFileName(int sealId) {
    return format("seal_%d.png", sealId);
}

} // namespace scene
