/*
 * Builds the story's menu bar and reports its stop, auto play, volume and sticker buttons to the
 * delegate. All four callbacks obey validButton_, which starts false: presses count once
 * setVisibleCoverLayer(false) has faded the white cover out. Stop, volume and stickers clear the
 * flag again, so the owner has to make that call before the bar can be used once more. Auto play
 * leaves it set, and its new state comes back through setAuotPlayStatus(). In a diorama auto play
 * stays off and shows its disabled picture.
 */
#include "layer/story/StorySceneMenuBar.h"

#include <cmath>

#include "engine/Director.h"
#include "engine/TextureCache.h"
#include "general/General.h"
#include "platform/PlatformInterface1.h"

namespace layer {

namespace {

// Where the buttons sit in the bar: slot k (stop 0, auto 1, volume 2, stickers 3) is the
// top-down rectangle (x0 + k × step, y, w, h) of the bar.
struct BarLayout {
    float x0, y, w, h, step, barHeight, coverWidth;
};

BarLayout barLayout(int resolutionClass) {
    switch (resolutionClass) {
    case 0:
        return {11, 15, 92, 26, 122, 46, 480};
    case 1:
        return {40, 15, 92, 26, 132, 46, 568};
    case 4:
        return {54, 30, 184, 52, 244, 92, 1024};
    // Any class not listed, 6 among them, gets these numbers, so the buttons have a position on
    // every device.
    default:
        return {48, 34, 207, 59, 325, 104, 1280};
    }
}

// A button whose normal and selected pictures are localized; its disabled look is the
// normal picture at half opacity.
engine::Ptr<engine::MenuItemImage> barButton(const char* normal, const char* selected,
                                             engine::MenuItem::Callback callback) {
    engine::Ptr<engine::Sprite> n = engine::Sprite::create(general::localizedFileName(normal));
    engine::Ptr<engine::Sprite> s = engine::Sprite::create(general::localizedFileName(selected));
    // The normal picture is made into a second sprite because the half opacity would otherwise dim
    // the normal look as well.
    engine::Ptr<engine::Sprite> d = engine::Sprite::create(general::localizedFileName(normal));
    if (d) {
        d->setOpacity(128);
    }
    return engine::MenuItemImage::createWithSprites(n, s, d, std::move(callback));
}

// A button of one localized picture.
engine::Ptr<engine::MenuItemImage> singlePictureButton(const char* picture,
                                                       engine::MenuItem::Callback callback) {
    // There is no selected or disabled picture: the auto buttons show their states by swapping
    // whole items and the separate autoDisabled_ sprite.
    return engine::MenuItemImage::createWithSprites(
        engine::Sprite::create(general::localizedFileName(picture)), nullptr, nullptr,
        std::move(callback));
}

} // namespace

engine::Ptr<StorySceneMenuBar> StorySceneMenuBar::create(bool diorama) {
    return engine::makeInitialized<StorySceneMenuBar>(diorama);
}

bool StorySceneMenuBar::init(bool diorama) {
    engine::Ptr<engine::Texture2D> texture =
        engine::Director::instance().getTextureCache().addImage("btm_menu.png");
    // The bar itself is this picture, so init fails without it, whereas a missing button picture
    // only leaves its slot empty.
    if (!texture ||
        !initWithTexture(texture, engine::Rect(engine::Vec2(), texture->getContentSize()))) {
        return false;
    }
    validButton_ = false;
    // Has to be set before setAuotPlayStatus() at the end of init, which reads it.
    diorama_ = diorama;

    stopItem_ = barButton("bt_story_stop_0.png", "bt_story_stop_1.png",
                          [this](engine::MenuItem*) { buttonStopTalePlayCallback(); });
    // Off and on are two items with the same callback, stacked in slot 1; showAutoButtons() lets
    // one of them be seen at a time.
    autoOffItem_ = singlePictureButton("bt_story_autooff_0.png",
                                       [this](engine::MenuItem*) { buttonAutoPlayCallback(); });
    autoOnItem_ = singlePictureButton("bt_story_autoon_0.png",
                                      [this](engine::MenuItem*) { buttonAutoPlayCallback(); });
    // A plain sprite outside the menu, so it cannot be pressed.
    autoDisabled_ = engine::Sprite::create("bt_story_autooff_2.png");
    volumeItem_ = barButton("bt_story_vol_0.png", "bt_story_vol_1.png",
                            [this](engine::MenuItem*) { buttonChangeSoundVolumeCallback(); });
    sealItem_ = barButton("bt_menu_seal_0.png", "bt_menu_seal_1.png",
                          [this](engine::MenuItem*) { buttonEditSealCallback(); });

    const BarLayout l = barLayout(PlatformInterface1::resolution());
    // In class 4 slot 2 starts at x = 54 + 2 × 244 = 542 and is 184 wide, so its centre is at 634,
    // and 30 + 26 = 56 below the bar's top edge.
    auto slot = [&](int k) {
        return general::centerInLocal(l.barHeight, l.x0 + float(k) * l.step, l.y, l.w, l.h);
    };

    menu_ = engine::Menu::create();
    menu_->setPosition(-0.5f, -0.5f);
    menu_->setCascadeOpacityEnabled(true);
    // Each row holds a button, its tag and its slot. The rows point to the members, so a button
    // that could not be made shows up as null and is skipped below.
    const std::pair<engine::Ptr<engine::MenuItemImage>*, std::pair<int, int>> items[] = {
        {&stopItem_, {kTagStopItem, 0}},     {&autoOffItem_, {kTagAutoOffItem, 1}},
        {&autoOnItem_, {kTagAutoOnItem, 1}}, {&volumeItem_, {kTagVolumeItem, 2}},
        {&sealItem_, {kTagSealItem, 3}},
    };
    for (const auto& [item, where] : items) {
        if (*item) {
            (*item)->setPosition(slot(where.second));
            menu_->addChild(*item, 0, where.first);
        }
    }
    addChild(menu_, 1, kTagMenu);

    if (autoDisabled_) {
        autoDisabled_->setPosition(slot(1));
        autoDisabled_->setVisible(false);
        addChild(autoDisabled_, 1, kTagAutoDisabled);
    }

    // Lies above the menu (z 2 over z 1) and only veils it; what stops the presses is
    // validButton_.
    cover_ =
        engine::LayerColor::create(engine::Color4B(255, 255, 255, 204), l.coverWidth, l.barHeight);
    if (cover_) {
        cover_->setPosition(0, 0);
        cover_->setVisible(false);
        addChild(cover_, 2, kTagCover);
    }

    // Comes last because it needs the three slot 1 pictures, of which both buttons are still
    // visible at this point.
    setAuotPlayStatus(false);
    return true;
}

// Picks one picture of the three: not enabled shows the disabled one whatever `on` says, enabled
// shows off or on.
void StorySceneMenuBar::showAutoButtons(bool enabled, bool on) {
    if (autoDisabled_) {
        autoDisabled_->setVisible(!enabled);
    }
    if (autoOffItem_) {
        autoOffItem_->setVisible(enabled && !on);
    }
    if (autoOnItem_) {
        autoOnItem_->setVisible(enabled && on);
    }
}

// A diorama ignores the argument, so callers need not check for it.
void StorySceneMenuBar::setAuotPlayStatus(bool on) {
    if (diorama_) {
        autoPlayStatus_ = false;
        showAutoButtons(false, false);
        return;
    }
    autoPlayStatus_ = on;
    showAutoButtons(true, on);
}

// Turning the button invalid leaves autoPlayStatus_ alone, so a later call with true shows the
// earlier state again: on, invalid, valid ends at on.
void StorySceneMenuBar::setValidAutoPlayChangeButton(bool valid) {
    if (valid) {
        setAuotPlayStatus(autoPlayStatus_);
    } else {
        showAutoButtons(false, false);
    }
}

void StorySceneMenuBar::setVisibleCoverLayer(bool on) {
    fadeTime_ = 0;
    // With no cover there is no fade to wait for, so the buttons change at once.
    if (!cover_) {
        validButton_ = !on;
        return;
    }
    // A new fade replaces one still running.
    unschedule("coverFadeIn");
    unschedule("coverFadeOut");
    if (on) {
        cover_->setOpacity(0);
        cover_->setVisible(true);
        schedule([this](float dt) { coverFadeIn(dt); }, "coverFadeIn");
        // Covering locks the buttons at the start of the fade, uncovering frees them at its end,
        // so a half-covered button does not react.
        validButton_ = false;
    } else {
        // The cover is not made visible here. If it was hidden already, nothing is seen, but the
        // timer still runs and makes the buttons valid when it ends.
        cover_->setOpacity(kCoverOpacity);
        schedule([this](float dt) { coverFadeOut(dt); }, "coverFadeOut");
    }
}

void StorySceneMenuBar::coverFadeIn(float dt) {
    fadeTime_ += dt;
    // The last step sets the exact final opacity, since a frame seldom lands on the end time.
    if (fadeTime_ > kCoverFadeSeconds) {
        cover_->setOpacity(kCoverOpacity);
        unschedule("coverFadeIn");
        return;
    }
    // The factor 2 spreads the fade over half a second: at 0.25 s the cover has half of
    // kCoverOpacity. It has to be kept in step with kCoverFadeSeconds, or the opacity would jump
    // at the end or pass its limit.
    cover_->setOpacity(uint8_t(std::lround(fadeTime_ * 2 * kCoverOpacity)));
}

void StorySceneMenuBar::coverFadeOut(float dt) {
    fadeTime_ += dt;
    if (fadeTime_ > kCoverFadeSeconds) {
        cover_->setOpacity(0);
        cover_->setVisible(false);
        unschedule("coverFadeOut");
        validButton_ = true;
        return;
    }
    // The same ramp downwards: after 0.1 s a fifth is gone and 80 percent of kCoverOpacity is
    // left.
    cover_->setOpacity(uint8_t(std::lround(kCoverOpacity - fadeTime_ * 2 * kCoverOpacity)));
}

void StorySceneMenuBar::buttonStopTalePlayCallback() {
    if (!validButton_) {
        return;
    }
    // Cleared before the delegate is told, so a second tap finds the bar locked, and a delegate
    // that makes the buttons valid again during the call is not overruled afterwards.
    validButton_ = false;
    general::playSystemSE(general::SystemSEDecide);
    if (delegate_) {
        delegate_->informTappedStopTalePlayButton();
    }
}

// The flag stays set because the bar remains in use and may be tapped again at once. The picture
// does not change here but when setAuotPlayStatus() is called.
void StorySceneMenuBar::buttonAutoPlayCallback() {
    if (!validButton_) {
        return;
    }
    general::playSystemSE(general::SystemSEDecide);
    if (delegate_) {
        delegate_->informTappedAutoPlayButton();
    }
}

void StorySceneMenuBar::buttonChangeSoundVolumeCallback() {
    if (!validButton_) {
        return;
    }
    // Locks the whole bar, not just this button, until the cover has been faded out again.
    validButton_ = false;
    general::playSystemSE(general::SystemSEDecide);
    if (delegate_) {
        delegate_->informTappedChangeSoundVolumeButton();
    }
}

void StorySceneMenuBar::buttonEditSealCallback() {
    if (!validButton_) {
        return;
    }
    // As with stop and volume, a tap here shuts out the other buttons too, so two of these actions
    // cannot be started together.
    validButton_ = false;
    general::playSystemSE(general::SystemSEDecide);
    if (delegate_) {
        delegate_->informTappedEditSealButton();
    }
}

} // namespace layer
