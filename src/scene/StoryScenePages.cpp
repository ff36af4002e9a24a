// The story scene's pages: the change from page to page through black, the page buttons,
// and what the page layer asks of the scene (the buttons it wants, the black layer, the
// story flags).
#include "scene/StoryScene.h"

#include <algorithm>
#include <cmath>

#include "engine/Log.h"
#include "general/StoryDataFile.h"

namespace scene {

namespace {

constexpr float kFadeLayerFull = 255;

} // namespace

// ---- pages -------------------------------------------------------------------------------

bool StoryScene::isSkipButtonValid() const {
    return !autoPlay_ && furthestPage_ != 0 && currentPage() < furthestPage_;
}

void StoryScene::setDispPage() {
    pageLayer_->setPosition(0, 0);
    reorderChild(pageLayer_.get(), 2);
    pageLayer_->setVisible(true);
    if (currentPage() > 1) {
        backAllowed_ = true;
        if (!autoPlay_) {
            setButtonVisible(kTagBackButton, true);
        }
    }
    if (isSkipButtonValid()) {
        setButtonVisible(kTagSkipButton, true);
    }
    pageLayer_->startPage();
    setButtonVisible(kTagMenuOpenButton, true);
    setButtonVisible(kTagMenuCloseButton, false);
}

void StoryScene::startChangePageFadeAnimation(int page) {
    engine::log("StoryScene: page %d to page %d", currentPage(), page);
    targetPage_ = page;
    fadeTime_ = 0;
    pageChangeMode_ = PageChangeFade;
    setFadeLayerOpacity(0);
    fadeLayer_->setVisible(true);
    schedule([this](float dt) { changePageFadeOut(dt); }, "changePageFadeOut");
}

void StoryScene::changePageFadeOut(float dt) {
    fadeTime_ += dt;
    setFadeLayerOpacity(std::min(fadeTime_ * 2 * kFadeLayerFull, kFadeLayerFull));
    if (fadeTime_ > kPageFadeSeconds) {
        unschedule("changePageFadeOut");
        // The new page is set up while the screen is black.
        pageLayer_->stopPage();
        pageLayer_->clearPageStatus();
        pageLayer_->setPageData(packID_, taleID_, targetPage_);
        fadeTime_ = 0;
        setFadeLayerOpacity(kFadeLayerFull);
        schedule([this](float dt) { changePageFadeIn(dt); }, "changePageFadeIn");
    }
}

void StoryScene::changePageFadeIn(float dt) {
    fadeTime_ += dt;
    setFadeLayerOpacity(std::max(kFadeLayerFull - fadeTime_ * 2 * kFadeLayerFull, 0.0f));
    if (fadeTime_ > kPageFadeSeconds) {
        unschedule("changePageFadeIn");
        targetPage_ = 0;
        pageChangeMode_ = PageChangeNone;
        fadeLayer_->setVisible(false);
        setDispPage();
    }
}

void StoryScene::setFadeLayerOpacity(float opacity) {
    // Rounded, so that the steps of a fade do not depend on how a sum of frame times
    // happens to round (a third of the way is 85, not 84).
    fadeLayer_->setOpacity(uint8_t(std::lround(std::clamp(opacity, 0.0f, kFadeLayerFull))));
}

bool StoryScene::nowTouchValid() const {
    return !fadeLayer_->isVisible() && pageChangeMode_ == PageChangeNone;
}

void StoryScene::informTalePageLayerSetWaitNextPage() {
    const int page = currentPage();
    if (page < pageCount_) {
        if (!autoPlay_) {
            nextShown_ = true;
            setButtonVisible(kTagNextButton, true);
        } else {
            furthestPage_ = std::max(furthestPage_, page + 1);
            startChangePageFadeAnimation(page + 1);
            for (int tag :
                 {int(kTagBackButton), int(kTagNextButton), int(kTagTouchModeEndButton),
                  int(kTagSkipButton), int(kTagMenuOpenButton), int(kTagMenuCloseButton)}) {
                setButtonVisible(tag, false);
            }
            backAllowed_ = false;
            nextShown_ = false;
            touchModeEndWanted_ = false;
        }
        return;
    }
    if (diorama_) {
        // A diorama story stays on its last page until the reader leaves with the button.
        dioramaEndShown_ = true;
        setButtonVisible(kTagDioramaEndButton, true);
        return;
    }
    taleEnded_ = true;
    setButtonVisible(kTagMenuOpenButton, false);
    setButtonVisible(kTagMenuCloseButton, false);
    // Once the last words stand, the next touch anywhere leaves the story. The back button
    // would otherwise take that touch and turn back to a page that can no longer be read
    // (its first touch would leave the story).
    setButtonVisible(kTagBackButton, false);
    backAllowed_ = false;
    if (autoPlay_) {
        endTaleAndReturnStorySelection(true);
    }
}

int StoryScene::currentPage() const {
    return pageLayer_ ? pageLayer_->getNowSetPageID() : 0;
}

// ---- the page buttons --------------------------------------------------------------------

void StoryScene::menuNextPageCallback() {
    if (!nowTouchValid()) {
        return;
    }
    const int page = currentPage();
    if (page < pageCount_) {
        // The skip button keeps leading to the furthest page reached, even after the reader
        // has gone back and is reading forward again.
        furthestPage_ = std::max(furthestPage_, page + 1);
        startChangePageFadeAnimation(page + 1);
    }
    hidePageButtonsAndForget();
}

void StoryScene::menuBackPageCallback() {
    if (!nowTouchValid()) {
        return;
    }
    const int page = currentPage();
    if (page > 1) {
        pageLayer_->stopPage();
        startChangePageFadeAnimation(page - 1);
    }
    hidePageButtonsAndForget();
}

void StoryScene::menuSkipPageCallback() {
    if (!nowTouchValid()) {
        return;
    }
    if (currentPage() < pageCount_) {
        startChangePageFadeAnimation(furthestPage_);
    }
    hidePageButtonsAndForget();
}

void StoryScene::menuTouchModeEndCallback() {
    if (!nowTouchValid()) {
        return;
    }
    pageLayer_->callTouchFreeModeEnd();
}

void StoryScene::menuDioramaEndCallback() {
    if (!nowTouchValid()) {
        return;
    }
    taleEnded_ = true;
    for (int tag : {int(kTagMenuOpenButton), int(kTagMenuCloseButton), int(kTagBackButton),
                    int(kTagNextButton), int(kTagSkipButton), int(kTagDioramaEndButton)}) {
        setButtonVisible(tag, false);
    }
    backAllowed_ = false;
    nextShown_ = false;
    dioramaEndShown_ = false;
    endTaleAndReturnStorySelection(true);
}

// ---- page layer delegate -----------------------------------------------------------------

void StoryScene::requestDispTouchModeEndButton(bool show) {
    touchModeEndWanted_ = show;
    if (menuBarState_ == MenuBarClosed) {
        setButtonVisible(kTagTouchModeEndButton, show);
    }
}

void StoryScene::requestDispTypeTouchModeEndButton(int) {}

void StoryScene::requestFadeLayerSet(int kind) {
    setFadeLayerOpacity(kind == 1 ? kFadeLayerFull : 0);
    fadeLayer_->setVisible(true);
}

void StoryScene::requestFadeLayerSetOpacity(float opacity) {
    setFadeLayerOpacity(opacity);
}

void StoryScene::requestFadeLayerRemove() {
    fadeLayer_->setVisible(false);
}

void StoryScene::requestCheckTaleFlg(int eventID, int flagID, const layer::TaleCommand& command) {
    pageLayer_->returnCheckTaleFlgFromStoryScene(eventID, command, taleFlag(flagID));
}

void StoryScene::requestCheckTaleFlgAnd(int eventID, const layer::TaleCommand& command) {
    bool all = true;
    for (size_t i = 3; i < command.size(); ++i) {
        all = all && taleFlag(general::StoryDataFile::intAt(command, i));
    }
    pageLayer_->returnCheckTaleFlgFromStoryScene(eventID, command, all);
}

void StoryScene::requestCheckTaleFlgOr(int eventID, const layer::TaleCommand& command) {
    bool any = false;
    for (size_t i = 3; i < command.size(); ++i) {
        any = any || taleFlag(general::StoryDataFile::intAt(command, i));
    }
    pageLayer_->returnCheckTaleFlgFromStoryScene(eventID, command, any);
}

void StoryScene::requestSetTaleFlg(int flagID, bool value) {
    if (flagID >= 1 && flagID <= kTaleFlagCount) {
        taleFlags_[size_t(flagID)] = value;
    }
}

bool StoryScene::taleFlag(int flagID) const {
    return flagID >= 1 && flagID <= kTaleFlagCount && taleFlags_[size_t(flagID)];
}

} // namespace scene
