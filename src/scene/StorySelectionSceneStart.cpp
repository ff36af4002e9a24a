// What the map does as it opens and when the application comes back: the check for a day's
// update, then the news, the login and invitation bonus banners with the guide's words, or
// a recommended story, before the map takes taps.
#include "scene/StorySelectionScene.h"

#include "general/FormatFill.h"
#include "general/General.h"
#include "platform/PlatformInterface2.h"
#include "scene/UpdatingScene.h"

namespace scene {

// ---- the update check and the starting layers ------------------------------------------------

bool StorySelectionScene::requestChangeSceneToUpdating() {
    return general::isPassedOneDayFromLastLaunching() && PlatformInterface2::checkCommValid();
}

void StorySelectionScene::changeSceneToUpdating() {
    if (leaving_) {
        return;
    }
    openScene(UpdatingScene::scene(UpdatingScene::SCENE_STORY_SELECTION, packID_, region_));
}

void StorySelectionScene::changeSceneToUpdatingIfNeed() {
    if (requestChangeSceneToUpdating()) {
        changeSceneToUpdating();
        return;
    }
    if (displayStartingLayerIfNeeded(true)) {
        return;
    }
    if (displayRecommendedStoryIfNeeded()) {
        return;
    }
    setFocus(true);
}

void StorySelectionScene::informForeground() {
    if (requestChangeSceneToUpdating()) {
        changeSceneToUpdating();
    }
}

bool StorySelectionScene::displayStartingLayerIfNeeded(bool allowsNews) {
    if (allowsNews && !newsList_.empty() && news_) {
        scheduleOnce([this](float) { displayNewsLayer(); }, "startingLayer", kStartingLayerDelay);
    } else if (general::loginPoint() > 0) {
        scheduleOnce([this](float) { displayLoginPointPresentLayer(); }, "startingLayer",
                     kStartingLayerDelay);
    } else if (general::invitationPoint() >= 1) {
        scheduleOnce([this](float) { displayInvitationPointPresentLayer(); }, "startingLayer",
                     kStartingLayerDelay);
    } else {
        return false;
    }
    // The map must not take taps in the half second before the present appears.
    setFocus(false);
    return true;
}

void StorySelectionScene::displayNewsLayer() {
    if (news_) {
        news_->start();
    }
}

void StorySelectionScene::displayLoginPointPresentLayer() {
    startPointPresentLayer(0);
    guide_->start(GuideLoginPoint,
                  general::fillNumber(general::localizedString("GUIDE_POINT_PRESENT_LOGIN"),
                                      general::loginPoint()),
                  1, 1, 0);
}

void StorySelectionScene::displayInvitationPointPresentLayer() {
    startPointPresentLayer(1);
    guide_->start(GuideInvitationPoint,
                  general::fillNumber(general::localizedString("GUIDE_POINT_PRESENT_INVITATION"),
                                      general::invitationPoint()),
                  1, 1, 0);
}

void StorySelectionScene::setFocusOnTimer(float) {
    setFocus(true);
}

void StorySelectionScene::giveFocusBackAfterStartingLayer() {
    if (displayStartingLayerIfNeeded(false)) {
        return;
    }
    if (displayRecommendedStoryIfNeeded()) {
        return;
    }
    scheduleOnce([this](float dt) { setFocusOnTimer(dt); }, "focusOn", kFocusOnDelay);
}

void StorySelectionScene::newsLayerCallbackClose() {
    if (news_) {
        news_->finish();
    }
    giveFocusBackAfterStartingLayer();
}

// ---- the bonus banners -----------------------------------------------------------------------

layer::PointPresentLayer* StorySelectionScene::pointPresentLayer(int type) const {
    return type >= 0 && type < 3 ? pointPresents_[type].get() : nullptr;
}

void StorySelectionScene::startPointPresentLayer(int type) {
    if (layer::PointPresentLayer* present = pointPresentLayer(type)) {
        present->start(false);
        present->setFocus(false);
        // The banner brings its own veil: the guide beside it must not wash it out.
        guide_->setVeilOpacity(0);
    }
}

} // namespace scene
