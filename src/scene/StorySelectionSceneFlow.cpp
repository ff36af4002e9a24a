// The way from a story icon into the story and back again: the guide's introduction, the
// preparation dialog, the download, the resumption question, the hand-over to the story
// scene, and on return the guide's closing words, the reading report and a related story.
#include <sqlite3.h>

#include "database/Statement.h"
#include "engine/Log.h"
#include "general/FormatFill.h"
#include "general/General.h"
#include "general/ServerRequest.h"
#include "general/ServerText.h"
#include "platform/PlatformInterface1.h"
#include "platform/PlatformInterface2.h"
#include "scene/MovingScene.h"
#include "scene/StoryScene.h"
#include "scene/StorySelectionScene.h"

namespace scene {

// ---- the story's own data ------------------------------------------------------------------

void StorySelectionScene::getGuideData(int packID, int storyID, int& face, int& cloth,
                                       int& accessory) {
    // These defaults stand when the story has no row in s_story, so a caller still gets a usable
    // look for the guide. A found row overwrites all three values.
    face = 1;
    cloth = 1;
    accessory = 0;
    const std::string sql = database::formatSql(
        "SELECT guide_face_id, guide_cloth_id, guide_accessory_id FROM s_story WHERE "
        "pack_id = %d AND story_id = %d ",
        packID, storyID);
    engine::log("%s", sql.c_str());
    database::Statement statement(sql);
    if (statement.step() == SQLITE_ROW) {
        face = statement.columnInt(0);
        cloth = statement.columnInt(1);
        accessory = statement.columnInt(2);
    }
}

// Reads the opening or closing words from the same row, start choosing the column. The row is
// picked by the app's current language, and a story without a text in it yields an empty string.
std::string StorySelectionScene::storyComment(int packID, int storyID, bool start) {
    return database::queryText(
               database::formatSql("SELECT %s FROM s_story_contents WHERE pack_id = %d AND "
                                   "story_id = %d AND language_id = %d",
                                   start ? "guid_start_comment" : "guid_end_comment", packID,
                                   storyID, general::getLocalizedAppLanguageID()))
        .value_or("");
}

// The full story and its sample keep separate flags, so having fetched the sample doesn't make the
// full story count as downloaded. The reading flow here asks with sample false.
bool StorySelectionScene::isDownloaded(int packID, int storyID, bool sample) {
    const std::string sql =
        database::formatSql("SELECT %s FROM s_story WHERE pack_id = %d AND story_id = %d ",
                            sample ? "sample_downloaded" : "data_downloaded", packID, storyID);
    engine::log("%s", sql.c_str());
    return database::queryInt(sql) != 0;
}

// Sets the flag that isDownloaded() reads, and never clears it. For a pack and story without a row
// the UPDATE matches nothing and no row is created.
void StorySelectionScene::setStoryDownloadFlag(int packID, int storyID, bool sample) {
    database::execute(
        database::formatSql("UPDATE s_story set %s = 1 WHERE pack_id=%d AND story_id=%d ",
                            sample ? "sample_downloaded" : "data_downloaded", packID, storyID));
}

// ---- into the story -----------------------------------------------------------------------

void StorySelectionScene::startPreparation(int storyID, bool immediate) {
    preparation_->start(packID_, storyID, general::storyTitle(packID_, storyID).value_or(""),
                        immediate);
    // The dialog is shown but can't be used yet, because the guide usually speaks over it first.
    // guideLayerCallbackDidFinish() hands it the focus; a caller that starts no guide has to do so
    // itself, as errorMessageLayerCallbackOk() does.
    preparation_->setFocus(false);
}

void StorySelectionScene::menuCallbackStoryButton(int tag) {
    general::playSystemSE(general::SystemSEDecide);
    // Story buttons carry their ID as an offset: the tag kTagBase + 12 selects story 12. storyID_
    // is then what the download, the report and the parameters of the story scene work with.
    storyID_ = tag - StoryButton::kTagBase;
    engine::log("menuCallbackStoryButton(storyID:%d)", storyID_);
    startPreparation(storyID_, false);
    int face = 1;
    int cloth = 1;
    int accessory = 0;
    getGuideData(packID_, storyID_, face, cloth, accessory);
    guide_->start(GuideStoryStart, storyComment(packID_, storyID_, true), face, cloth, accessory);
    // The map and its buttons stop answering while the guide and the dialog are up.
    // storyPreparationCallbackClose() gives the focus back if the child doesn't go on to read.
    setFocus(false);
}

// Three ways lead on from here. Missing data goes to the download, a suspended reading goes to the
// resumption question, and otherwise the story starts from its beginning. Each way that succeeds
// ends in startChangingToStorySceneAnimation(), with resume_ settled before it.
void StorySelectionScene::storyPreparationCallbackRead() {
    if (!isDownloaded(packID_, storyID_, false)) {
        // The dialog stays open without focus beneath the download. The success callback closes
        // it, and after a failure the error's OK starts it anew.
        preparation_->setFocus(false);
        downloading_->start(packID_, storyID_, false);
        return;
    }
    preparation_->finish();
    if (StoryScene::isStorySuspendedData(packID_, storyID_)) {
        resumption_->start();
        return;
    }
    resume_ = false;
    startChangingToStorySceneAnimation();
}

void StorySelectionScene::storyDataDownloadingCallbackSucceeded(int packID, int storyID,
                                                                bool sample) {
    // The flag is stored before the scene moves on, so the next tap on read finds the data and
    // skips the download. The IDs come from the download layer's callback, not from storyID_.
    setStoryDownloadFlag(packID, storyID, sample);
    downloading_->finish();
    preparation_->finish();
    // A story fetched just now starts from its beginning.
    resume_ = false;
    startChangingToStorySceneAnimation();
}

void StorySelectionScene::storyDataDownloadingCallbackFailed() {
    // The cause is asked for before finish(), so the choice of message doesn't depend on what the
    // layer keeps once it is closed.
    const bool storage = downloading_->failedForStorage();
    downloading_->finish();
    error_->start(ErrorDownloadFailed,
                  general::localizedString(storage ? "STORAGE_FULL" : "GENERAL_CONNECTION_FAILED"));
}

void StorySelectionScene::resumptionCallbackResume() {
    resume_ = true;
    resumption_->finish();
    startChangingToStorySceneAnimation();
}

void StorySelectionScene::resumptionCallbackStart() {
    resume_ = false;
    resumption_->finish();
    startChangingToStorySceneAnimation();
}

void StorySelectionScene::startChangingToStorySceneAnimation() {
    setFocus(false);
    // After a return from a story the buttons may still be slid out. There is nothing to animate
    // then, so the fade to black starts at once.
    if (!buttonsIn_) {
        black_->start(layer::BlackLayer::TYPE_TO_BLACK);
        return;
    }
    // Cleared before the state is entered, as at each slide started in this flow, so that flags
    // left from an earlier animation don't carry over into this one.
    soundPlayed_.fill(false);
    enterState(AnimationButtonOut);
}

// The values travel without names, so their order is their meaning: pack, story, region,
// pass-through, resume. Pack 1, story 12 on the whole map, resumed and without pass-through, gives
// "1", "12", "-1", "0", "1".
std::vector<std::string> StorySelectionScene::storySceneParameters() const {
    return {std::to_string(packID_), std::to_string(storyID_), std::to_string(region_),
            std::to_string(passThrough_ ? 1 : 0), std::to_string(resume_ ? 1 : 0)};
}

void StorySelectionScene::changeSceneToStory() {
    // Once a scene change has been asked for, a second one must not be opened on top of it.
    if (leaving_) {
        return;
    }
    openScene(MovingScene::scene(SCENE_ID_STORY_SELECTION, SCENE_ID_STORY, storySceneParameters()));
}

// The black layer reports here for both directions. Towards the story it is left in place, so the
// map doesn't show again before the scene changes; on the way back it is finished after the next
// layer has been set going.
void StorySelectionScene::blackLayerCallbackDidFinish(layer::BlackLayer::TYPE type) {
    if (type == layer::BlackLayer::TYPE_TO_BLACK) {
        changeSceneToStory();
        return;
    }
    // Back from a story, the black has cleared.
    if (storyCompleted_) {
        int face = 1;
        int cloth = 1;
        int accessory = 0;
        getGuideData(packID_, storyID_, face, cloth, accessory);
        guide_->start(GuideStoryEnd, storyComment(packID_, storyID_, false), face, cloth,
                      accessory);
    } else {
        // Left before its end: the story's dialog takes the focus (read again, or close),
        // and the map's frame comes back around it, as it stands when an icon is tapped.
        preparation_->setFocus(true);
        if (!buttonsIn_) {
            buttonsIn_ = true;
            soundPlayed_.fill(false);
            enterState(AnimationButtonIn);
        }
    }
    black_->finish();
}

// ---- the reading report ---------------------------------------------------------------------

std::string StorySelectionScene::readingReportBody(const std::string& deviceID, int packID,
                                                   int storyID) {
    // Encoding the device ID keeps a character such as & or = in it from being taken for a field
    // separator. Device abc, pack 1 and story 12 give "id=abc&pid=1&tid=12".
    return "id=" + general::percentEncode(deviceID) + "&pid=" + std::to_string(packID) +
           "&tid=" + std::to_string(storyID);
}

void StorySelectionScene::sendReadingData() {
    const std::string body = readingReportBody(PlatformInterface1::uuid(), packID_, storyID_);
    engine::log("%s", body.c_str());
    engine::Ptr<engine::HttpRequest> request =
        general::serverFormRequest("/server/readTale.cgi", body);
    // The scene stays alive until its answer came (the request holds it).
    engine::Ptr<StorySelectionScene> self(this);
    request->callback = [self](const engine::HttpResponse& response) {
        self->onHttpRequestCompleted(response);
    };
    // The scene now holds the request while the request's callback holds the scene.
    // onHttpRequestCompleted() breaks this circle by resetting reportRequest_; without that reset
    // the two would keep each other alive.
    reportRequest_ = request;
    // Set before send(), so an answer that clears it can't be overtaken by this line.
    reportPending_ = true;
    engine::HttpClient::instance().send(request);
}

// Clears the pending state first, whatever the answer. If the scene is already being left, nothing
// on screen is touched. Otherwise the flow goes to the retry question, to the bonus banner, or
// straight to the contribution layer.
void StorySelectionScene::onHttpRequestCompleted(const engine::HttpResponse& response) {
    general::logServerAnswer(response);
    reportPending_ = false;
    reportRequest_.reset();
    if (leaving_) {
        return;
    }
    connecting_->finish();
    // OK in this dialog sends the report again, No goes on without points. See
    // errorMessageLayerCallbackOk() and errorMessageLayerCallbackNo().
    if (response.statusCode != 200) {
        error_->startConfirmType(ErrorReadingReportFailed,
                                 general::localizedString("GENERAL_CONNECTION_FAILED_RETRY"));
        return;
    }
    int points = 0;
    int total = 0;
    const std::string body(response.data.begin(), response.data.end());
    if (analyzeReadingResult(body, points, total) == 1) {
        // The server's total is stored as it is, not added up here. Lines reading 1, 5 and 120
        // store 120, and the guide announces 5.
        general::updateDBUserPoint(total);
    } else {
        points = 0;
    }
    // Without points there is no banner to show, so the step that normally follows the banner
    // comes at once. This covers a refused or cut answer as well as an accepted one that grants 0.
    if (points < 1) {
        contribution_->start(packID_, storyID_);
        return;
    }
    // The banner is put up without focus and the guide speaks over it. Type 2 equals
    // GuideReadingPoint, which is how the guide's end finds this banner again.
    startPointPresentLayer(2);
    guide_->start(
        GuideReadingPoint,
        general::fillNumber(general::localizedString("GUIDE_POINT_PRESENT_READING"), points), 1, 1,
        0);
}

int StorySelectionScene::analyzeReadingResult(const std::string& body, int& points, int& total) {
    engine::log("%s", body.c_str());
    points = 0;
    total = 0;
    const std::vector<std::vector<std::string>> lines = general::splitServerText(body);
    // All three lines need at least one field before any is read, which also keeps the indexing
    // below within bounds. Even a refusal code standing alone on the first line therefore comes
    // back as 0.
    if (lines.size() < 3 || lines[0].empty() || lines[1].empty() || lines[2].empty()) {
        // A cut answer grants nothing, whatever its first line says.
        return 0;
    }
    const int code = static_cast<int>(general::serverInt(lines[0][0]));
    if (code == 1) {
        points = static_cast<int>(general::serverInt(lines[1][0]));
        total = static_cast<int>(general::serverInt(lines[2][0]));
    }
    return code;
}

void StorySelectionScene::errorMessageLayerCallbackOk(int kind) {
    error_->finish();
    switch (kind) {
    case ErrorDownloadFailed:
        // The dialog is started again for the same story and gets the focus right away, since no
        // guide speaks here. Tapping read then tries the download once more.
        startPreparation(storyID_, true);
        preparation_->setFocus(true);
        break;
    case ErrorReadingReportFailed:
        connecting_->start();
        sendReadingData();
        break;
    default:
        break;
    }
}

void StorySelectionScene::errorMessageLayerCallbackNo(int kind) {
    error_->finish();
    if (kind == ErrorReadingReportFailed) {
        // Declining the retry leaves the points aside and goes on as after an answer that granted
        // none.
        contribution_->start(packID_, storyID_);
    }
}

// ---- after the report ---------------------------------------------------------------------

void StorySelectionScene::pointPresentCallbackDone(int type) {
    // There may be no banner, because guideLayerCallbackDidFinish() calls this directly when it
    // finds none. The rest must still run, or the flow would stop there.
    if (layer::PointPresentLayer* present = pointPresentLayer(type)) {
        present->finish();
    }
    guide_->setVeilOpacity(layer::GuideLayer::kDefaultVeilOpacity);
    switch (type) {
    case 0:
        // The pending points are cleared only now that the banner is done, not when it was put up.
        // The reading bonus has no such step and leads to the contribution layer instead.
        general::clearLoginPoint();
        giveFocusBackAfterStartingLayer();
        break;
    case 1:
        general::clearInvitationPoint();
        giveFocusBackAfterStartingLayer();
        break;
    case 2:
        contribution_->start(packID_, storyID_);
        break;
    default:
        break;
    }
}

void StorySelectionScene::contributionPreparationCallbackClose() {
    contribution_->finish();
    returnToStorySelectionFromStoryComplete();
}

bool StorySelectionScene::passesUpdateTest() {
    // True means that the updating scene has to be opened. The callers then leave for it instead
    // of returning to the map.
    return requestChangeSceneToUpdating();
}

void StorySelectionScene::returnToStorySelectionFromStoryComplete() {
    // A related story keeps the way back open: fromStory_ is not cleared, so closing its dialog
    // runs the update test and slides the buttons in from storyPreparationCallbackClose(). Only
    // when there is none does the return end here.
    const int related = relationalStoryID(packID_, storyID_);
    if (related != 0) {
        storyID_ = related;
        startPreparation(related, true);
        guide_->start(GuideRelationalStory, general::localizedString("GUIDE_RELATIONAL_STORY"), 1,
                      1, 0);
        return;
    }
    preparation_->finish();
    // The way back from the story ends here.
    fromStory_ = false;
    if (passesUpdateTest()) {
        changeSceneToUpdating();
        return;
    }
    if (!buttonsIn_) {
        // Set as the slide begins, not when it ends. The focus isn't given on this path; only
        // buttons that already stand in place let the map answer at once.
        buttonsIn_ = true;
        soundPlayed_.fill(false);
        enterState(AnimationButtonIn);
    } else {
        setFocus(true);
    }
}

void StorySelectionScene::storyPreparationCallbackClose() {
    preparation_->finish();
    // A dialog opened from the map just returns the focus. The first one closed after a story also
    // ends the way back, with the update test before the buttons return.
    if (fromStory_) {
        fromStory_ = false;
        if (passesUpdateTest()) {
            changeSceneToUpdating();
            return;
        }
        if (!buttonsIn_) {
            soundPlayed_.fill(false);
            buttonsIn_ = true;
            enterState(AnimationButtonIn);
            return;
        }
    }
    setFocus(true);
}

// A story is related when it shares at least one tag with the one just read. Returns 0 when there
// is none, which the caller takes as no story.
int StorySelectionScene::relationalStoryID(int packID, int storyID) {
    const std::vector<int> tags = general::sotryRegisterdTagList(packID, storyID);
    std::vector<int> candidates;
    for (int candidate : general::allStoryList(packID)) {
        if (candidate == storyID) {
            continue;
        }
        for (int tag : tags) {
            if (general::isRegisteredTag(packID, candidate, tag)) {
                candidates.push_back(candidate);
                // One shared tag is enough. Stopping here enters a story only once, so one sharing
                // two tags is no likelier to be chosen than one sharing a single tag.
                break;
            }
        }
    }
    return candidates.empty() ? 0 : candidates[chooseIndex(candidates.size())];
}

int StorySelectionScene::recommendedStoryID(int packID) {
    std::vector<int> candidates = general::recommendedStoryList(packID);
    // Without a recommendation list the whole pack stands in, so 0 comes back only when that list
    // is empty too.
    if (candidates.empty()) {
        candidates = general::allStoryList(packID);
    }
    return candidates.empty() ? 0 : candidates[chooseIndex(candidates.size())];
}

// Returns true when the dialog and the guide have been put up, false when nothing was shown.
bool StorySelectionScene::displayRecommendedStoryIfNeeded() {
    if (!general::isPassedOneDayFromLastRecommendedStoryDate()) {
        return false;
    }
    const int story = recommendedStoryID(packID_);
    if (story == 0) {
        return false;
    }
    storyID_ = story;
    startPreparation(story, false);
    guide_->start(GuideRecommendedStory, general::localizedString("GUIDE_RECOMMENDED_STORY"), 1, 1,
                  0);
    // Saved only after a story was really shown. A pack that offers none leaves the date alone, so
    // the next call tries again.
    general::saveLastDisplayingRecommendedStoryDate();
    return true;
}

// Passes control on to whatever the guide was introducing. The three point kinds have the same
// numbers as the banner types 0 to 2, so kind serves directly as the type for pointPresentLayer()
// and pointPresentCallbackDone().
void StorySelectionScene::guideLayerCallbackDidFinish(int kind) {
    guide_->finish();
    switch (kind) {
    case GuideLoginPoint:
    case GuideInvitationPoint:
    case GuideReadingPoint:
        // The banner takes the child's touch now; its end clears the pending points.
        if (layer::PointPresentLayer* present = pointPresentLayer(kind)) {
            present->setFocus(true);
        } else {
            pointPresentCallbackDone(kind);
        }
        break;
    case GuideRecommendedStory:
    case GuideStoryStart:
    case GuideRelationalStory:
        preparation_->setFocus(true);
        break;
    case GuideStoryEnd:
        // When this check fails, no report is sent and the contribution layer isn't started. The
        // flow goes straight to the related story or back to the map.
        if (!PlatformInterface2::checkCommValid()) {
            contributionPreparationCallbackClose();
            break;
        }
        connecting_->start();
        sendReadingData();
        break;
    default:
        break;
    }
}

} // namespace scene
