#include "layer/dialog/ConnectingAnimationLayer.h"
#include "layer/dialog/LoadingAnimation.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "engine/Actions.h"
#include "engine/Animation.h"
#include "engine/Director.h"
#include "general/General.h"
#include "layer/dialog/DialogLayout.h"
#include "platform/PlatformInterface1.h"

namespace layer {

namespace {


std::optional<dialog::Box> logoBox(int resolutionClass) {
    switch (resolutionClass) {
    case 0:
        return dialog::Box{333, 279, 468, 308};
    case 1:
        return dialog::Box{417, 279, 552, 308};
    case 4:
        return dialog::Box{712, 686, 982, 744};
    case 6:
        return dialog::Box{939, 626, 1243, 692};
    default:
        return std::nullopt;
    }
}

} // namespace

engine::Ptr<ConnectingAnimationLayer> ConnectingAnimationLayer::create() {
    return engine::makeInitialized<ConnectingAnimationLayer>();
}

bool ConnectingAnimationLayer::init() {
    engine::Size win = engine::Director::instance().getWinSize();
    if (!initWithColor(engine::Color4B(0, 0, 0, 0), win.width, win.height)) {
        return false;
    }
    setUIByLanguage(general::getLocalizedAppLanguageID(), general::kanjiMode());
    setSpritesVisibile(false);
    scheduleUpdate();
    return true;
}

engine::Sprite* ConnectingAnimationLayer::logo() const {
    return dynamic_cast<engine::Sprite*>(getChildByTag(kTagLogo));
}

void ConnectingAnimationLayer::setUIByLanguage(int languageId, bool kanjiMode) {
    if (logo() && languageId == languageId_ && kanjiMode == kanjiMode_) {
        return;
    }
    const bool wasAnimating = running_ && animation_;
    stopLogoAnimation();
    animation_.reset();
    removeChildByTag(kTagLogo);
    languageId_ = languageId;
    kanjiMode_ = kanjiMode;

    const engine::LanguageType language =
        languageId == 1 ? engine::LanguageType::Japanese : engine::LanguageType::English;
    engine::Ptr<engine::Sprite> sprite = engine::Sprite::create(
        general::localizedFileNameByLocalizedInfo("mc_loading_01.png", language, kanjiMode));
    if (!sprite) {
        return;
    }
    if (std::optional<dialog::Box> box = logoBox(PlatformInterface1::resolution())) {
        sprite->setPosition(dialog::centerOf(*box));
    }
    // The new picture joins the sign in the state it is in.
    sprite->setVisible(spritesVisible_);
    sprite->setOpacity(dialog::fadeOpacity(fadeTime_, 255));
    addChild(sprite, kTagLogo, kTagLogo);
    if (wasAnimating) {
        startLogoAnimation();
    }
}

void ConnectingAnimationLayer::start() {
    running_ = true;
    setUIByLanguage(general::getLocalizedAppLanguageID(), general::kanjiMode());
    setSpritesVisibile(true);
    startLogoAnimation();
}

void ConnectingAnimationLayer::finish() {
    running_ = false;
    stopLogoAnimation();
}

void ConnectingAnimationLayer::startLogoAnimation() {
    engine::Sprite* sprite = logo();
    if (!sprite) {
        return;
    }
    if (!animation_) {
        animation_ = createLoadingAnimation(languageId_, kanjiMode_);
        if (!animation_) {
            return;
        }
    }
    // A second start must not run the loop twice over.
    sprite->stopAction(animation_.get());
    sprite->runAction(animation_);
}

void ConnectingAnimationLayer::stopLogoAnimation() {
    if (engine::Sprite* sprite = logo(); sprite && animation_) {
        sprite->stopAction(animation_.get());
    }
}

void ConnectingAnimationLayer::setSpritesVisibile(bool visible) {
    setVisible(visible);
    if (engine::Sprite* sprite = logo()) {
        sprite->setVisible(visible);
    }
    spritesVisible_ = visible;
}

void ConnectingAnimationLayer::setSpritesOpacity(unsigned char opacity) {
    if (engine::Sprite* sprite = logo()) {
        sprite->setOpacity(opacity);
    }
}

void ConnectingAnimationLayer::update(float dt) {
    if (dialog::stepFade(fadeTime_, dt, running_) && spritesVisible_) {
        setSpritesVisibile(false);
    }
    setSpritesOpacity(dialog::fadeOpacity(fadeTime_, 255));
}

} // namespace layer
