/*
 * Shows a credits picture with a close button as a fading overlay. start and finish only set the
 * direction of the fade and switch input; update, scheduled once in init, moves the fade on each
 * frame, spreads its opacity over the nodes and hides them at the end. The close button just
 * informs the delegate, and the fade-out begins when finish is called.
 */
#include "layer/credit/CreditLayer.h"

#include <optional>
#include <string>

#include "engine/Log.h"
#include "general/General.h"
#include "platform/PlatformInterface1.h"

namespace layer {

namespace {

constexpr const char* kPicture = "frame_credit.png";

struct CreditLayout {
    dialog::Box picture; // on the screen
    dialog::Box close;   // relative to the picture's top-left corner
};

// Boxes are given by two opposite corners. Class 1 shifts the 400 by 300 picture of class 0 by 44
// and keeps the same close box, as that is relative to the picture. Class 4 doubles both sizes;
// class 6 uses 2.25 times, so 159 becomes 357.75, stored as 357.
std::optional<CreditLayout> creditLayout(int resolutionClass) {
    switch (resolutionClass) {
    case 0:
        return CreditLayout{{40, 10, 440, 310}, {159, 266, 241, 292}};
    case 1:
        return CreditLayout{{84, 10, 484, 310}, {159, 266, 241, 292}};
    case 4:
        return CreditLayout{{112, 84, 912, 684}, {318, 532, 482, 584}};
    case 6:
        return CreditLayout{{190, 22, 1090, 697}, {357, 598, 543, 657}};
    default:
        return std::nullopt;
    }
}

} // namespace

engine::Ptr<CreditLayer> CreditLayer::create() {
    return engine::makeInitialized<CreditLayer>();
}

bool CreditLayer::init() {
    if (!dialog::initFullScreen(*this, engine::Color4B(255, 255, 255, 0))) {
        return false;
    }
    setUIByLanguage(general::getLocalizedAppLanguageID(), general::kanjiMode());
    setSpritesVisible(false);
    applyOpacity();
    scheduleUpdate();
    return true;
}

engine::Menu* CreditLayer::menu() const {
    return dynamic_cast<engine::Menu*>(getChildByTag(kTagMenu));
}

void CreditLayer::setUIByLanguage(int languageId, bool kanjiMode) {
    if (built_.isSame(languageId, kanjiMode)) {
        return;
    }
    // Must be read before the menu is removed, because the new menu takes over this state. On the
    // first build there is no menu, so it begins disabled until start.
    const bool enabled = menu() && menu()->isEnabled();
    removeChildByTag(kTagPicture);
    removeChildByTag(kTagMenu);
    closeItem_.reset();
    built_ = {languageId, kanjiMode};

    std::optional<CreditLayout> l = creditLayout(PlatformInterface1::resolution());
    // Stays empty for a resolution class without a layout; the button is then not positioned
    // either.
    std::optional<engine::Vec2> at;
    if (l) {
        at = dialog::centerOf(l->picture);
    }
    const std::string picture = general::localizedFileNameByLocalizedInfo(
        kPicture, dialog::languageType(languageId), kanjiMode);
    if (!dialog::addPicture(*this, picture.c_str(), at, 1, kTagPicture)) {
        engine::log("CreditLayer: no picture %s", picture.c_str());
    }
    closeItem_ =
        dialog::localizedButton("bt_pre_close_0.png", "bt_pre_close_1.png", languageId, kanjiMode,
                                [this](engine::MenuItem*) { menuCallbackClose(); });
    if (l) {
        dialog::placeOn(closeItem_.get(), l->picture.x1, l->picture.y1, l->close);
    }
    addChild(dialog::buttonMenu({{closeItem_, kTagCloseItem}}, enabled), 2, kTagMenu);
    // New nodes take on the layer's present visibility and fade, so a rebuild while hidden or half
    // faded does not show them at full strength.
    dialog::setNodesVisible({getChildByTag(kTagPicture), closeItem_.get()}, isVisible());
    applyOpacity();
}

void CreditLayer::start() {
    fade_.show();
    setColor(engine::Color3B::white());
    // The layer is reused, so the language may have changed since the last build.
    setUIByLanguage(general::getLocalizedAppLanguageID(), general::kanjiMode());
    setSpritesVisible(true);
    setTouchEnabled(true);
    if (engine::Menu* m = menu()) {
        m->setEnabled(true);
    }
}

void CreditLayer::finish() {
    // The nodes stay visible here so that the fade-out can be seen; update hides them afterwards.
    fade_.hide();
    setTouchEnabled(false);
    if (engine::Menu* m = menu()) {
        m->setEnabled(false);
    }
}

void CreditLayer::setSpritesVisible(bool visible) {
    dialog::setNodesVisible({this, getChildByTag(kTagPicture), closeItem_.get()}, visible);
}

void CreditLayer::update(float dt) {
    // The visibility test keeps the nodes from being hidden again once they already are.
    if (fade_.step(dt) && isVisible()) {
        setSpritesVisible(false);
    }
    applyOpacity();
}

void CreditLayer::applyOpacity() {
    fade_.apply(*this, dialog::kVeilOpacity, {getChildByTag(kTagPicture), closeItem_.get()});
}

void CreditLayer::menuCallbackClose() {
    general::playSystemSE(general::SystemSECancel);
    if (delegate_) {
        delegate_->creditCallbackClose();
    }
}

} // namespace layer
