// The story scene's buttons over the page, the menu bar (its slides in and out, also out of
// the way of the sticker editing) and the menu bar's windows.
#include "scene/StoryScene.h"

#include <algorithm>
#include <cmath>

#include "general/General.h"
#include "platform/PlatformInterface1.h"
#include "platform/PlatformInterface2.h"
#include "scene/StorySceneLayout.h"

namespace scene {

namespace {

constexpr float kSealEditSlideStep = 4; // points per frame, whatever the class

} // namespace

// ---- the buttons over the page -----------------------------------------------------------

void StoryScene::createButtons() {
    const layout::PageButtonPositions l =
        layout::pageButtonPositions(PlatformInterface1::resolution());
    // When the item cannot be made, nothing is added under the tag. button() then finds none and
    // setButtonVisible does nothing, so the scene runs on without that button.
    auto add = [this](const std::string& picture, engine::Vec2 position, int tag,
                      void (StoryScene::*callback)()) {
        // The callback holds a plain pointer to the scene. The scene owns the menu layer and,
        // through it, the item, so a counted pointer here would form a cycle.
        engine::Ptr<engine::MenuItemImage> item = engine::MenuItemImage::create(
            picture, picture, [this, callback](engine::MenuItem*) { (this->*callback)(); });
        if (!item) {
            return;
        }
        item->setPosition(position);
        engine::Ptr<engine::Menu> menu = engine::Menu::create();
        menu->setPosition(-0.5f, -0.5f);
        menu->addChild(item);
        // Every button starts hidden. The next and touch-mode end buttons share one position, so
        // visibility decides which of them the reader sees there.
        menu->setVisible(false);
        menuLayer_->addChild(menu, 1, tag);
    };
    add("bt_text_finish.png", l.next, kTagTouchModeEndButton,
        &StoryScene::menuTouchModeEndCallback);
    add(general::localizedFileName("bt_text_end.png"), l.dioramaEnd, kTagDioramaEndButton,
        &StoryScene::menuDioramaEndCallback);
    add("bt_text_left.png", l.back, kTagBackButton, &StoryScene::menuBackPageCallback);
    add("bt_text_right.png", l.next, kTagNextButton, &StoryScene::menuNextPageCallback);
    add(general::localizedFileName("bt_text_back.png"), l.skip, kTagSkipButton,
        &StoryScene::menuSkipPageCallback);
    add(general::localizedFileName("bt_menu_up.png"), l.menuOpen, kTagMenuOpenButton,
        &StoryScene::menuMenuBarOpenCallback);
    add(general::localizedFileName("bt_menu_close.png"), l.menuClose, kTagMenuCloseButton,
        &StoryScene::menuMenuBarCloseCallback);
}

engine::Menu* StoryScene::button(int tag) const {
    if (!menuLayer_) {
        return nullptr;
    }
    // These tags belong to the bar and its windows, which are also children of the menu layer but
    // are not one-item menus.
    switch (tag) {
    case kTagMenuBar:
    case kTagMenuWindow:
    case kTagVolumeWindow:
        return nullptr;
    default:
        return dynamic_cast<engine::Menu*>(menuLayer_->getChildByTag(tag));
    }
}

void StoryScene::setButtonVisible(int tag, bool visible) {
    if (engine::Menu* b = button(tag)) {
        b->setVisible(visible);
    }
}

// Unlike the hiding in requestOpenMenuBar, this also clears the remembered flags, so closing the
// menu bar later does not bring these buttons back.
void StoryScene::hidePageButtonsAndForget() {
    for (int tag : {int(kTagBackButton), int(kTagNextButton), int(kTagTouchModeEndButton),
                    int(kTagDioramaEndButton), int(kTagSkipButton), int(kTagMenuOpenButton),
                    int(kTagMenuCloseButton)}) {
        setButtonVisible(tag, false);
    }
    backAllowed_ = false;
    nextShown_ = false;
    dioramaEndShown_ = false;
    touchModeEndWanted_ = false;
}

// Accepts no menu or an empty one and gives none, so the result of button() can be passed straight
// in.
engine::MenuItem* StoryScene::firstItem(engine::Menu* menu) {
    if (!menu || menu->getChildren().empty()) {
        return nullptr;
    }
    return dynamic_cast<engine::MenuItem*>(menu->getChildren().front().get());
}

void StoryScene::menuMenuBarOpenCallback() {
    if (!nowTouchValid() || taleEnded_) {
        return;
    }
    general::playSystemSE(general::SystemSEDecide);
    requestOpenMenuBar();
}

void StoryScene::menuMenuBarCloseCallback() {
    if (!nowTouchValid() || taleEnded_) {
        return;
    }
    general::playSystemSE(general::SystemSECancel);
    requestCloseMenuBar();
}

// ---- the menu bar ------------------------------------------------------------------------

void StoryScene::requestOpenMenuBar() {
    // Only a closed bar can start to open, so repeated requests during one swipe neither pause the
    // story twice nor start a second slide.
    if (menuBarState_ != MenuBarClosed) {
        return;
    }
    pauseTale();
    // Only the visibility changes here. backAllowed_, nextShown_, dioramaEndShown_ and
    // touchModeEndWanted_ keep their values because setMenuBar(false) restores the buttons from
    // them.
    for (int tag : {int(kTagTouchModeEndButton), int(kTagBackButton), int(kTagNextButton),
                    int(kTagSkipButton), int(kTagDioramaEndButton), int(kTagMenuOpenButton),
                    int(kTagMenuCloseButton)}) {
        setButtonVisible(tag, false);
    }
    menuBarState_ = MenuBarOpening;
    schedule([this](float dt) { openingMenuBar(dt); }, "openingMenuBar");
}

void StoryScene::requestCloseMenuBar() {
    if (menuBarState_ != MenuBarOpen) {
        return;
    }
    menuBarState_ = MenuBarClosing;
    setButtonVisible(kTagMenuOpenButton, false);
    setButtonVisible(kTagMenuCloseButton, false);
    schedule([this](float dt) { closingMenuBar(dt); }, "closingMenuBar");
}

// The veil follows the share of the bar that is on screen: centre at -height/2 gives 0, centre at
// 0 gives 102, centre at height/2 gives the full 204. The clamp keeps the value in range before it
// is narrowed to a byte.
void StoryScene::placeMenuBar(float y) {
    const engine::Size bar = menuBar_->boundingBox().size;
    menuBar_->setPosition(bar.width / 2, y);
    const float opacity = (y + bar.height / 2) / bar.height * kMenuVeilOpacity;
    menuLayer_->setOpacity(
        uint8_t(std::lround(std::clamp(opacity, 0.0f, float(kMenuVeilOpacity)))));
}

// The end position is tested before the bar moves. With a bar 100 high and a step of 4, the centre
// climbs from -50 to 46; the next step would reach 50, so the bar stays at 46 and the caller must
// settle it.
bool StoryScene::slideMenuBar(float step) {
    const float h = menuBar_->boundingBox().size.height;
    const float y = menuBar_->getPositionY() + step;
    if (step > 0 ? y >= h / 2 : y <= -h / 2) {
        return true;
    }
    placeMenuBar(y);
    return false;
}

// Puts the bar exactly at its end, making up the last step slideMenuBar did not take. Away means
// the centre is at -height/2, with the bar's top edge on the screen's bottom edge.
void StoryScene::settleMenuBar(bool open) {
    const engine::Size bar = menuBar_->boundingBox().size;
    menuBar_->setValidButton(open);
    menuBar_->setPosition(bar.width / 2, open ? bar.height / 2 : -bar.height / 2);
    menuLayer_->setOpacity(open ? kMenuVeilOpacity : 0);
}

// The elapsed time is ignored: the bar moves one fixed step per call, so the length of the slide
// depends on the frame rate.
void StoryScene::openingMenuBar(float) {
    if (slideMenuBar(general::convertPointForPlatform(4))) {
        unschedule("openingMenuBar");
        setMenuBar(true);
    }
}

void StoryScene::closingMenuBar(float) {
    if (slideMenuBar(-general::convertPointForPlatform(4))) {
        unschedule("closingMenuBar");
        setMenuBar(false);
    }
}

// Ends both ordinary slides. Opening only swaps the menu buttons, while closing also resumes the
// story, applies the automatic reading choice and decides which page buttons return.
void StoryScene::setMenuBar(bool open) {
    settleMenuBar(open);
    setButtonVisible(kTagMenuOpenButton, !open);
    setButtonVisible(kTagMenuCloseButton, open);
    if (open) {
        menuBarState_ = MenuBarOpen;
        return;
    }
    menuBarState_ = MenuBarClosed;
    resumeTale();
    setButtonVisible(kTagTouchModeEndButton, touchModeEndWanted_);
    // The choice made on the bar takes effect only here, so switching it on and off again while
    // the bar is out leaves the reading unchanged.
    autoPlay_ = pendingAutoPlay_;
    pageLayer_->setAutoPlayFlg(autoPlay_);
    // Automatic reading runs without touches, so app sleep is switched off while it is in force
    // and back on otherwise.
    PlatformInterface2::setAppSleep(!autoPlay_);
    if (autoPlay_) {
        for (int tag : {int(kTagBackButton), int(kTagNextButton), int(kTagDioramaEndButton),
                        int(kTagSkipButton)}) {
            setButtonVisible(tag, false);
        }
        if (pageLayer_->getPageControlMode() == layer::TalePageLayer::ControlModeWaitNextPage) {
            // The page had already ended: automatic reading takes it from here.
            if (taleEnded_) {
                endTaleAndReturnStorySelection(true);
            } else {
                const int page = currentPage();
                // The furthest page never goes down: moving from page 3 with 7 already reached
                // keeps 7, while moving from page 7 raises it to 8.
                furthestPage_ = std::max(furthestPage_, page + 1);
                startChangePageFadeAnimation(page + 1);
                // These flags describe the page being left. If they stayed set, closing the menu
                // bar again could show its buttons over the next page.
                backAllowed_ = false;
                nextShown_ = false;
                dioramaEndShown_ = false;
                touchModeEndWanted_ = false;
                setButtonVisible(kTagTouchModeEndButton, false);
            }
        }
        return;
    }
    setButtonVisible(kTagBackButton, backAllowed_);
    setButtonVisible(kTagNextButton, nextShown_);
    setButtonVisible(kTagDioramaEndButton, dioramaEndShown_);
    // The skip button has no remembered flag, so its validity is worked out afresh. It was hidden
    // when the bar opened and needs no hiding here.
    if (isSkipButtonValid()) {
        setButtonVisible(kTagSkipButton, true);
    }
}

// Moves the bar away without resumeTale, so the pause begun when the bar opened stays in force
// during sticker editing.
void StoryScene::requestCloseMenuBarInSealEditMode() {
    if (menuBarState_ != MenuBarOpen) {
        return;
    }
    menuBarState_ = MenuBarHidingForSealEdit;
    setButtonVisible(kTagMenuCloseButton, false);
    schedule([this](float dt) { closingMenuBarInSealEditMode(dt); },
             "closingMenuBarInSealEditMode");
}

void StoryScene::requestOpenMenuBarInSealEditMode() {
    if (menuBarState_ != MenuBarHiddenForSealEdit) {
        return;
    }
    menuBarState_ = MenuBarReturningFromSealEdit;
    schedule([this](float dt) { openingMenuBarInSealEditMode(dt); },
             "openingMenuBarInSealEditMode");
}

void StoryScene::closingMenuBarInSealEditMode(float) {
    if (slideMenuBar(-kSealEditSlideStep)) {
        unschedule("closingMenuBarInSealEditMode");
        setMenuBarInSealEditMode(false);
    }
}

void StoryScene::openingMenuBarInSealEditMode(float) {
    if (slideMenuBar(kSealEditSlideStep)) {
        unschedule("openingMenuBarInSealEditMode");
        setMenuBarInSealEditMode(true);
    }
}

// Ends both sticker editing slides. Neither direction resumes the story or applies the automatic
// reading choice; that waits until the bar is closed in the ordinary way.
void StoryScene::setMenuBarInSealEditMode(bool open) {
    settleMenuBar(open);
    if (open) {
        menuBarState_ = MenuBarOpen;
        setButtonVisible(kTagMenuCloseButton, true);
        return;
    }
    menuBarState_ = MenuBarHiddenForSealEdit;
    // The state must already be MenuBarHiddenForSealEdit, or the request to return would be
    // refused. The flag is cleared first so that it cannot bring the bar back early in a later
    // edit.
    if (sealEditFinishedEarly_) {
        sealEditFinishedEarly_ = false;
        requestOpenMenuBarInSealEditMode();
    }
}

void StoryScene::informSealEditFinished() {
    if (menuBarState_ == MenuBarHidingForSealEdit) {
        // Done before the bar was out of the way: it comes back once it is.
        sealEditFinishedEarly_ = true;
        return;
    }
    // Does nothing unless the bar is fully hidden for editing, as the request checks the state
    // itself.
    requestOpenMenuBarInSealEditMode();
}

void StoryScene::requestSetValidAutoPlayButton(bool valid) {
    menuBar_->setValidAutoPlayChangeButton(valid);
}

// ---- the menu bar's buttons and windows --------------------------------------------------

bool StoryScene::isMenuBarWindowShown() const {
    return menuWindow_->isShown() || volumeWindow_->isShown();
}

// Only one window may be out at a time. The cover goes over the bar and the close button is
// hidden, leaving the window to be answered first.
void StoryScene::informTappedStopTalePlayButton() {
    if (isMenuBarWindowShown()) {
        return;
    }
    menuBar_->setVisibleCoverLayer(true);
    menuWindow_->setVisibleAnimation(true);
    setButtonVisible(kTagMenuCloseButton, false);
}

// Changes only the pending choice and its display on the bar; autoPlay_ is left alone until
// setMenuBar(false).
void StoryScene::informTappedAutoPlayButton() {
    pendingAutoPlay_ = !pendingAutoPlay_;
    menuBar_->setAuotPlayStatus(pendingAutoPlay_);
}

void StoryScene::informTappedChangeSoundVolumeButton() {
    if (isMenuBarWindowShown()) {
        return;
    }
    menuBar_->setVisibleCoverLayer(true);
    // The window gets the current volume before it appears, so its level is set from the start.
    volumeWindow_->setVolume(volume_);
    volumeWindow_->setVisibleAnimation(true);
    setButtonVisible(kTagMenuCloseButton, false);
}

void StoryScene::informTappedEditSealButton() {
    if (isMenuBarWindowShown()) {
        return;
    }
    // The sticker layer is called before the bar has left, so editing can finish during the slide;
    // informSealEditFinished handles that case.
    pageLayer_->callSealLayer();
    requestCloseMenuBarInSealEditMode();
}

// The cover is lifted at once, but the menu close button returns only when the window reports that
// it has closed, in informDidCloseMenuWindow.
void StoryScene::informTappedCancelManuWindowButton() {
    menuBar_->setVisibleCoverLayer(false);
    menuWindow_->setVisibleAnimation(false);
}

void StoryScene::informTappedFinishTaleButton() {
    // The record is written before the return begins, while the scene still holds its page and
    // flags. Its result is not used, so a failed write does not keep the reader here.
    recordStorySuspended();
    endTaleAndReturnStorySelection(false);
}

void StoryScene::informDidCloseMenuWindow() {
    setButtonVisible(kTagMenuCloseButton, true);
}

// Nothing is left to do once the window is open: the cover and the close button were dealt with at
// the tap.
void StoryScene::informDidOpenMenuWindow() {}

} // namespace scene
