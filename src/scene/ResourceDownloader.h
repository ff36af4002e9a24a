#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/Node.h"

namespace scene {

// Fetches every story thumbnail (s_story.thumbnail_downloaded = 0) and every sticker picture
// (s_seal.image_downloaded = 0) into the writable directory, one file at a time on a worker
// thread, thumbnails first. Each file is marked downloaded in its row as soon as it is in
// place, so a failed run resumes with the file that failed.
//
// Use (the catalogue update scene, after its table refresh):
//
//     scene::ResourceDownloader::start(this,
//         [this](float fraction) { setProgress(fraction); },
//         [this](bool ok) { ok ? didSucceedDownloadingResource() : didFailDownloadingResource();
//         });
//
// onProgress gets (files done) / (files to fetch) after each file, and 1.0 when there is
// nothing to fetch; onDone(true) after the last file, onDone(false) at the first failure
// (the run stops there). A file the server refuses (4xx) is no failure of the run: it is
// logged, its row stays not downloaded for the next update, and the run goes on. Both run on the main thread, never from inside start() except when
// nothing is left to fetch (then both run before start() returns).
class ResourceDownloader {
public:
    using ProgressCallback = std::function<void(float fraction)>;
    using DoneCallback = std::function<void(bool succeeded)>;

    // Begins a run that polls on `host` every 0.1 s (host is retained until the run ends).
    // False when a run is already going; nothing changes then.
    static bool start(engine::Node* host, ProgressCallback onProgress, DoneCallback onDone);
    // Abandons the run (the host is going away). A worker in flight finishes on its own; its
    // result is dropped and the next run waits for it before starting its own.
    static void cancel();
    static bool isRunning();
    // Whether the last run that ended failed because a file could not be written (full or
    // unwritable storage) rather than because of the server or the connection.
    static bool lastRunFailedForStorage();

    // Makes the catalogue update scene run these downloads after each table refresh, its
    // progress bar following them (UpdatingScene::setResourceUpdateStarter). Called once at
    // start-up, before the first update scene opens.
    static void installAsUpdateStarter();

    // "SELECT pack_id, story_id FROM s_story WHERE thumbnail_downloaded = 0", in query order.
    static std::vector<std::pair<int, int>> storyThumbnailDownloadList();
    // "SELECT seal_id FROM s_seal WHERE image_downloaded = 0", in query order.
    static std::vector<int> sealDownloadList();
    // The sticker picture's remote file name for the device class.
    static std::string deviceSealFileName();
    // Thumbnail and sticker URLs and local names.
    static std::string storyThumbnailURL(int packId, int storyId);
    static std::string storyThumbnailFileName(int packId, int storyId);
    static std::string sealImageURL(int sealId);
    static std::string sealImageFileName(int sealId);
};

} // namespace scene
