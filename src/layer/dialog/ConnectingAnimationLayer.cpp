/*
 * Shows an animated sign on a clear full-screen layer while something is in progress. start and
 * finish turn the fade and the sign's loop on and off; update carries the fade to the sprite and
 * hides it at the end. The character_ member swaps the sprite when the language changes, and the
 * sprite itself is looked up by tag each time.
 */
#include "layer/dialog/ConnectingAnimationLayer.h"

#include "general/General.h"
#include "layer/dialog/DialogLayout.h"

namespace layer {

engine::Ptr<ConnectingAnimationLayer> ConnectingAnimationLayer::create() {
    return engine::makeInitialized<ConnectingAnimationLayer>();
}

bool ConnectingAnimationLayer::init() {
    if (!dialog::initFullScreen(*this, engine::Color4B(0, 0, 0, 0))) {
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
    const dialog::BuiltLanguage& built = character_.built();
    // Without a sprite the build is tried again even for the same language and mode.
    if (logo() && languageId == built.languageId && kanjiMode == built.kanjiMode) {
        return;
    }
    // The new picture joins the sign in the state it is in.
    const bool wasAnimating = fade_.isShowing() && character_.hasLoop();
    if (engine::Sprite* sprite = character_.replace(*this, kTagLogo, languageId, kanjiMode,
                                                    spritesVisible_, wasAnimating)) {
        sprite->setOpacity(fade_.opacity(255));
    }
}

void ConnectingAnimationLayer::start() {
    fade_.show();
    setUIByLanguage(general::getLocalizedAppLanguageID(), general::kanjiMode());
    setSpritesVisibile(true);
    startLogoAnimation();
}

void ConnectingAnimationLayer::finish() {
    // The loop stops at once, while the sign remains visible and fades out still.
    fade_.hide();
    stopLogoAnimation();
}

void ConnectingAnimationLayer::startLogoAnimation() {
    character_.start(logo());
}

void ConnectingAnimationLayer::stopLogoAnimation() {
    character_.stop(logo());
}

void ConnectingAnimationLayer::setSpritesVisibile(bool visible) {
    dialog::setNodesVisible({this, logo()}, visible);
    // Remembered because the sprite can be replaced: the new one is given this state, and update
    // uses it to hide the nodes only once.
    spritesVisible_ = visible;
}

void ConnectingAnimationLayer::setSpritesOpacity(unsigned char opacity) {
    if (engine::Sprite* sprite = logo()) {
        sprite->setOpacity(opacity);
    }
}

void ConnectingAnimationLayer::update(float dt) {
    if (fade_.step(dt) && spritesVisible_) {
        setSpritesVisibile(false);
    }
    // The layer itself stays clear: only the sign fades.
    setSpritesOpacity(fade_.opacity(255));
}

} // namespace layer
