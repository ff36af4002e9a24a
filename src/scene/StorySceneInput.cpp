// The story scene's touches and keys: every touch is sorted to the menu bar's strip, the
// open menu or the page; keys stand for the buttons a finger would reach.
#include "scene/StoryScene.h"

#include "general/General.h"
#include "platform/PlatformInterface1.h"
#include "scene/StorySceneLayout.h"

namespace scene {

namespace {

constexpr float kSwipeDistance = 10; // points a bar swipe must cover vertically

} // namespace

// ---- keys --------------------------------------------------------------------------------

bool StoryScene::onKeyPressed(engine::Key key) {
    using engine::Key;
    const bool enter = key == Key::Enter || key == Key::Space;
    // An open window answers first, as a finger could only reach it.
    if (volumeWindow_->isShown()) {
        return (key == Key::Back || enter) && pressButton(volumeWindow_->closeItem());
    }
    if (menuWindow_->isShown()) {
        if (key == Key::Back) {
            return pressButton(menuWindow_->noItem());
        }
        return enter && pressButton(menuWindow_->yesItem());
    }
    if (taleEnded_) {
        if (enter) {
            endTaleAndReturnStorySelection(true); // as the touch after the last words
            return true;
        }
        return false;
    }
    if (!nowTouchValid()) {
        return false;
    }
    switch (key) {
    case Key::Back:
        if (menuBarState_ == MenuBarOpen && pressButton(menuBar_->stopItem())) {
            return true;
        }
        if (menuBarState_ != MenuBarClosed && menuBarState_ != MenuBarOpening) {
            return false; // the bar is closing, or away for sticker editing
        }
        if (menuBarState_ == MenuBarClosed) {
            requestOpenMenuBar(); // the story pauses under the question, as from the bar
        }
        // The bar's stop button, asked for while the bar slides in.
        general::playSystemSE(general::SystemSEDecide);
        informTappedStopTalePlayButton();
        return true;
    case Key::Enter:
    case Key::Space:
        if (menuBarState_ == MenuBarOpen) {
            return pressButton(firstItem(button(kTagMenuCloseButton)));
        }
        if (menuBarState_ != MenuBarClosed) {
            return false;
        }
        if (dioramaEndShown_ && pressButton(firstItem(button(kTagDioramaEndButton)))) {
            return true;
        }
        pageLayer_->tapText();
        return true;
    case Key::Left:
        return menuBarState_ == MenuBarClosed && pressButton(firstItem(button(kTagBackButton)));
    case Key::Right:
        return menuBarState_ == MenuBarClosed && pressButton(firstItem(button(kTagNextButton)));
    }
    return false;
}

// ---- touches -----------------------------------------------------------------------------

bool StoryScene::ccTouchBegan(engine::Touch* touch) {
    if (taleEnded_) {
        return true; // the touch that ends the story
    }
    if (!nowTouchValid()) {
        return false;
    }
    const engine::Vec2 point = touch->getLocation();
    touchInfo_->setStartPoint(point);
    touchTarget_ = getTouchTarget(point);
    if (touchTarget_ == TouchTargetMenuArea && volumeWindow_->isShown()) {
        touchVolumeWindow(point);
    }
    if (touchTarget_ == TouchTargetPage && pageChangeMode_ == PageChangeNone) {
        pageLayer_->ccTouchBegan(touch);
    }
    return true;
}

void StoryScene::ccTouchMoved(engine::Touch* touch) {
    if (taleEnded_) {
        return;
    }
    const engine::Vec2 point = touch->getLocation();
    touchInfo_->setCurrentPoint(point);
    switch (touchTarget_) {
    case TouchTargetMenuBarStrip:
        touchControlMenuBar(touchInfo_.get());
        break;
    case TouchTargetMenuArea:
        if (volumeWindow_->isShown()) {
            touchVolumeWindow(point);
        }
        break;
    case TouchTargetPage:
        if (pageChangeMode_ == PageChangeNone) {
            pageLayer_->ccTouchMoved(touch);
        }
        break;
    default:
        break;
    }
}

void StoryScene::ccTouchEnded(engine::Touch* touch) {
    if (taleEnded_) {
        endTaleAndReturnStorySelection(true);
        return;
    }
    touchInfo_->setCurrentPoint(touch->getLocation());
    switch (touchTarget_) {
    case TouchTargetMenuBarStrip:
        touchControlMenuBar(touchInfo_.get());
        break;
    case TouchTargetPage:
        if (pageChangeMode_ == PageChangeNone) {
            pageLayer_->ccTouchEnded(touch);
        }
        break;
    default:
        break;
    }
}

int StoryScene::getTouchTarget(engine::Vec2 point) const {
    const layout::MenuBarStrip strip = layout::menuBarStrip(PlatformInterface1::resolution());
    float height = 0;
    if (menuBarState_ == MenuBarClosed) {
        height = strip.closedHeight;
    } else if (menuBarState_ == MenuBarOpen) {
        height = strip.openHeight;
    } else {
        return TouchTargetNone;
    }
    if (engine::Rect(0, 0, strip.width, height).containsPoint(point)) {
        return isMenuBarWindowShown() ? TouchTargetNone : TouchTargetMenuBarStrip;
    }
    return menuBarState_ == MenuBarOpen ? TouchTargetMenuArea : TouchTargetPage;
}

void StoryScene::touchControlMenuBar(general::MyTouchInfo* touchInfo) {
    const int direction = touchInfo->getCurrentSwipeDirection();
    // How far the finger has gone up since the touch began (negative: down).
    const float rise = touchInfo->getCurrentPoint().y - touchInfo->getStartPoint().y;
    if (menuBarState_ == MenuBarOpen) {
        if ((direction == general::MyTouchInfo::DirectionDown ||
             direction == general::MyTouchInfo::DirectionDownRight ||
             direction == general::MyTouchInfo::DirectionDownLeft) &&
            -rise >= kSwipeDistance) {
            requestCloseMenuBar();
        }
    } else if (menuBarState_ == MenuBarClosed) {
        if ((direction == general::MyTouchInfo::DirectionUp ||
             direction == general::MyTouchInfo::DirectionUpRight ||
             direction == general::MyTouchInfo::DirectionUpLeft) &&
            rise >= kSwipeDistance) {
            requestOpenMenuBar();
        }
    }
}

} // namespace scene
