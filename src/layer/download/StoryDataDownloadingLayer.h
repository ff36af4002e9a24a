#pragma once

#include <string>
#include <vector>

#include "engine/Action.h"
#include "engine/HttpClient.h"
#include "engine/LayerColor.h"
#include "engine/ProgressTimer.h"
#include "engine/Sprite.h"
#include "layer/dialog/LoadingAnimation.h"
#include "layer/dialog/OverlayFade.h"

namespace layer {

class StoryDataDownloadingLayerDelegate {
public:
    virtual ~StoryDataDownloadingLayerDelegate() = default;
    // Every file of the story is in the writable directory.
    virtual void storyDataDownloadingCallbackSucceeded(int packId, int storyId, bool sample) = 0;
    // The list request or a file failed; the download has stopped and the files fetched so
    // far are removed (failedForStorage() tells a full or unwritable storage apart).
    virtual void storyDataDownloadingCallbackFailed() = 0;
};

// The white veil over the story map while a story's files are fetched: asks the server how
// many files of each kind the story has, fetches them one at a time on a worker thread in a
// fixed order, shows a loading character and a progress bar, and tells its delegate. The
// delegate marks the story downloaded (s_story.data_downloaded) and calls finish().
// One story download at a time in the whole program.
class StoryDataDownloadingLayer : public engine::LayerColor {
public:
    enum : int { kTagLoading = 1, kTagProgressBase = 2, kTagProgressBar = 3 };

    static engine::Ptr<StoryDataDownloadingLayer> create();
    ~StoryDataDownloadingLayer() override;
    bool init() override;
    void update(float dt) override;

    void setDelegate(StoryDataDownloadingLayerDelegate* delegate) { delegate_ = delegate; }
    void start(int packId, int storyId, bool sample);
    void finish();
    void setFocus(bool focus);
    void setUIByLanguage(int languageId, bool kanjiMode);
    void setProgressValue(float fraction);

    void requestDownloadingStoryDownloadingList(int packId, int storyId, bool sample);
    void onHttpRequestCompleted(const engine::HttpResponse& response);
    // Takes the counts of a list answer; false (and no counts) for an answer no story can
    // have (see StoryDataList).
    bool writeStoryDataInformation(const std::string& body);
    int calculateTotalDataNumber() const;

    // One file of the story, in download order.
    struct DataFile {
        std::string localName;
        std::string url;
    };
    // Every file of the story as the list answer described it, in download order.
    std::vector<DataFile> dataFiles() const;

    static void startDownloadingData(StoryDataDownloadingLayer* layer);
    static bool requestDownloadingDataIfNeeded();
    static void keepPolling(StoryDataDownloadingLayer& layer);
    static void monitorDownloadThread(float dt);

    int pageCount() const { return pageCount_; }
    int bgmCount() const { return bgmCount_; }
    int seCount() const { return seCount_; }
    const std::vector<int>& objectList() const { return objectList_; }
    const std::vector<int>& voiceList() const { return voiceList_; }
    int totalDataNumber() const { return totalDataNumber_; }
    bool isActive() const { return fade_.isShowing(); }
    // The last failure was the device's: a story file could not be written (full storage).
    bool failedForStorage() const { return failedForStorage_; }
    float fadeTime() const { return fade_.time(); }
    engine::ProgressTimer* progressBar() const;

private:
    // Stops following a download of this layer that is still going.
    void abandonDownload();
    // Tells the delegate of a failure after removing what this run fetched of the story, so
    // a half-downloaded story takes no room and no file of it is left to pass for whole.
    static void failDownload(StoryDataDownloadingLayer& layer, bool storage);
    void setSpritesVisible(bool visible);
    void startLoadingAnimation();
    void stopLoadingAnimation();
    engine::Sprite* loadingSprite() const;

    StoryDataDownloadingLayerDelegate* delegate_ = nullptr; // not owned
    int packId_ = 0;
    int storyId_ = 0;
    bool sample_ = false;         // the request's sam value
    int pageCount_ = 0;           // P
    int bgmCount_ = 0;            // B
    int seCount_ = 0;             // S
    std::vector<int> objectList_; // object pictures of page i + 1
    std::vector<int> voiceList_;  // narration voices of page i + 1
    int totalDataNumber_ = 0;
    bool failedForStorage_ = false;
    dialog::OverlayFade fade_; // shown: started, not finishing
    bool spritesVisible_ = true;
    LoadingCharacter character_; // the loading character's language and its loop
};

} // namespace layer
