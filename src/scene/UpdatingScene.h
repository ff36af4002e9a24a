#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "database/StatementCache.h"
#include "engine/HttpClient.h"
#include "engine/LayerColor.h"
#include "engine/ProgressTimer.h"
#include "engine/Scene.h"
#include "layer/dialog/ErrorMessageLayer.h"

namespace scene {

// Brings the local catalogue up to date with the content server: one "getData.cgi"
// request, the catalogue and user tables rewritten from its answer, the date-dependent
// open flags recomputed, then the resource downloads, then the scene it was asked to
// return to. The only way out is forward; a failed request (no answer, not 200, cut short)
// shows "UPDATE_FAILED" and OK retries from the request. A refresh the device cannot store
// (full storage) shows "STORAGE_FULL" and OK goes on with what is on the device; the
// update is tried again at the next start.
class UpdatingScene : public engine::LayerColor, public layer::ErrorMessageLayerDelegate {
public:
    enum SCENE : int {
        SCENE_TITLE = 0,
        SCENE_STORY_SELECTION = 2,
    };
    enum ErrorKind : int { ErrorRetry = 0, ErrorGoOn = 1 };
    enum : int {
        kTagLoading = 1,
        kTagProgressBase = 2,
        kTagProgressBar = 3,
        kTagErrorMessage = 4,
    };

    // Builds the scene opened when the update is done: the title scene, or the story
    // selection scene for the pack id and region index. With none set (the application)
    // those are the real scenes; tests set their own.
    using NextSceneFactory =
        std::function<engine::Ptr<engine::Scene>(SCENE scene, int packID, int regionIndex)>;
    static void setNextSceneFactory(NextSceneFactory factory);

    // The resource downloads that follow the table refresh. The starter is told to begin
    // them for this scene (it may advance the bar through setProgressValue) and calls done
    // exactly once on the main thread: true when every file is in place, false on a
    // failure. With no starter set there is nothing to download and done(true) comes at
    // once.
    using ResourceUpdateStarter =
        std::function<void(UpdatingScene& scene, std::function<void(bool succeeded)> done)>;
    static void setResourceUpdateStarter(ResourceUpdateStarter starter);

    static engine::Ptr<engine::Scene> scene(int sceneType, int packID, int regionIndex);
    static engine::Ptr<UpdatingScene> create(int sceneType, int packID, int regionIndex);
    bool init(int sceneType, int packID, int regionIndex);

    // ---- the request -------------------------------------------------------------------
    // Sends the unacknowledged sticker placement reports first, then the catalogue request.
    void requestDownloadingUpdateList();
    void sendUpdateListRequest();
    void onHttpRequestUpdateListCompleted(engine::HttpRequest* sender,
                                          const engine::HttpResponse& response);
    // The request URL for the stored server time (values percent-encoded).
    static std::string updateListURL();

    // ---- the refresh -------------------------------------------------------------------
    // Applies one answer in one transaction. False when the transaction could not be
    // opened or committed: then nothing of the answer is kept (tables, server time).
    bool updateTables(const std::string& body);

    void updateStory(const std::vector<std::string>& fields);
    void updateStoryContents(const std::vector<std::string>& fields);
    void updateStoryRegisteredTag(const std::vector<std::string>& fields);
    void updateStoryTag(const std::vector<std::string>& fields);
    void updateRecommendedStory(const std::vector<std::string>& fields);
    void updateLoginPoint(const std::vector<std::string>& fields);
    void updateInvitationPoint(const std::vector<std::string>& fields);
    void updateReadingPoint(const std::vector<std::string>& fields);
    void updateNews(const std::vector<std::string>& fields);
    void updateNewsContents(const std::vector<std::string>& fields);
    void updateSeal(const std::vector<std::string>& fields);
    void updateSealContents(const std::vector<std::string>& fields);
    void updateSnsPreset(const std::vector<std::string>& fields);
    void updateSnsPresetContents(const std::vector<std::string>& fields);
    void updateUser(const std::vector<std::string>& fields);
    void clearUserNameIfNeed(const std::vector<std::string>& fields);
    void updateHavingStory(const std::vector<std::string>& fields);
    void updateHavingSeal(const std::vector<std::string>& fields);
    void updateSealPasting(const std::vector<std::string>& fields);
    void updateServerTime(const std::vector<std::string>& fields);

    void updateNewsOpenFlag(const std::string& serverTime);
    void updateStoryOpenFlag(const std::string& serverTime);
    void updateRecommendedStoryOpenFlag(const std::string& serverTime);
    void updateSealBuyingOpenFlag(const std::string& serverTime);

    void deleteUser();
    void deleteAllStoryHaving();
    void deleteAllSealHaving();
    void deleteAllSealPasting();

    // ---- progress, errors, the way out ---------------------------------------------------
    void setProgressValue(float fraction);
    float progressPercentage() const;
    void setFocus(bool focus);
    void startErrorMessageLayer();
    void startStorageErrorMessageLayer();
    void errorMessageLayerCallbackOk(int kind) override;
    void errorMessageLayerCallbackNo(int kind) override;

    // The seam to the resource downloads (see setResourceUpdateStarter).
    void startUpdatingResources();
    void didSucceedDownloadingResource();
    void didFailDownloadingResource();

    void changeSceneToTitle();
    void changeSceneToStorySelection(int packID, int regionIndex);

    void update(float dt) override;

    SCENE nextScene() const { return scene_; }
    int packID() const { return packID_; }
    int regionIndex() const { return regionIndex_; }
    layer::ErrorMessageLayer* errorMessageLayer() const { return errorLayer_.get(); }

private:
    UpdatingScene() = default;
    void openNextScene(const engine::Ptr<engine::Scene>& next);

    SCENE scene_ = SCENE_TITLE;
    int packID_ = 0;
    int regionIndex_ = 0;
    bool serverTimeTaken_ = false;
    std::string newServerTime_; // taken from the answer; stored once the refresh commits
    bool waitingForResources_ = false;
    // The refresh's prepared statements, while updateTables runs; handlers called outside
    // a refresh prepare their own.
    std::unique_ptr<database::StatementCache> statements_;
    engine::Ptr<engine::ProgressTimer> progress_;
    engine::Ptr<layer::ErrorMessageLayer> errorLayer_;
};

} // namespace scene
