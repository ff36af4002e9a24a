/*
 * Shows one fixed message with a single button on a full-screen layer that fades in and out. init
 * builds everything hidden; start refreshes button and text for the current language, shows them
 * and takes the focus. A press goes to the subclass through pressed() and closes nothing by
 * itself: finish drops the focus and begins the fade, and update hides the nodes when it ends.
 */
#include "layer/point/OneMessageLayer.h"

#include <optional>

#include "engine/Label.h"
#include "general/General.h"
#include "platform/PlatformInterface1.h"

namespace layer {

namespace {

// The button, relative to the window's top-left corner.
std::optional<dialog::Box> buttonBox(int resolutionClass) {
    switch (resolutionClass) {
    case 0:
    case 1:
        return dialog::Box{59, 87, 141, 113};
    case 4:
        return dialog::Box{118, 174, 282, 226};
    case 6:
        return dialog::Box{132, 195, 317, 254};
    default:
        return std::nullopt;
    }
}

} // namespace

bool OneMessageLayer::init() {
    if (!dialog::initFullScreen(*this, engine::Color4B(255, 255, 255, 0))) {
        return false;
    }
    // The label must exist before setUIByLanguage, which looks it up by tag to write the message.
    dialog::addWindowAndLabel(*this);
    setUIByLanguage(general::getLocalizedAppLanguageID(), general::kanjiMode());
    setSpritesVisible(false);
    scheduleUpdate();
    return true;
}

// Does nothing when language and kanji mode match the last build; otherwise the old menu goes and
// a new button takes its place.
void OneMessageLayer::setUIByLanguage(int languageId, bool kanjiMode) {
    if (built_.isSame(languageId, kanjiMode)) {
        return;
    }
    removeChildByTag(kTagMenu);
    button_.reset();
    built_ = {languageId, kanjiMode};
    // The callback hands the layer to the delegate last: it may finish or remove us.
    button_ = dialog::localizedButton("bt_pre_yes_0.png", "bt_pre_yes_1.png", languageId, kanjiMode,
                                      sound_, [this] { pressed(); });
    std::optional<dialog::WindowLayout> window =
        dialog::windowLayout(PlatformInterface1::resolution());
    std::optional<dialog::Box> box = buttonBox(PlatformInterface1::resolution());
    // The button's box is relative to the window, so both are needed. Without either, the button
    // is still added but not placed.
    if (window && box) {
        dialog::placeOn(button_.get(), window->window.x1, window->window.y1, *box);
    }
    if (button_) {
        // A rebuild may come while the notice is up or hidden, so the button copies the layer's
        // visibility and its menu the current focus.
        button_->setVisible(isVisible());
        addChild(dialog::buttonMenu({{button_}}, focus_), 3, kTagMenu);
    }
    if (auto* label = dynamic_cast<engine::Label*>(getChildByTag(kTagLabel))) {
        label->setString(general::localizedString(messageKey_));
    }
    applyOpacity();
}

void OneMessageLayer::start() {
    fade_.show();
    setColor(engine::Color3B::white());
    setUIByLanguage(general::getLocalizedAppLanguageID(), general::kanjiMode());
    // The strings may have been read again for another language since the last build.
    if (auto* label = dynamic_cast<engine::Label*>(getChildByTag(kTagLabel))) {
        label->setString(general::localizedString(messageKey_));
    }
    setSpritesVisible(true);
    setFocus(true);
}

// The nodes stay visible during the fade, so the focus is dropped now to stop further presses.
void OneMessageLayer::finish() {
    fade_.hide();
    setFocus(false);
}

void OneMessageLayer::setFocus(bool focus) {
    focus_ = focus;
    setTouchEnabled(focus);
    if (auto* menu = dynamic_cast<engine::Menu*>(getChildByTag(kTagMenu))) {
        menu->setEnabled(focus);
    }
}

void OneMessageLayer::setSpritesVisible(bool visible) {
    dialog::setNodesVisible(
        {this, getChildByTag(kTagWindow), getChildByTag(kTagLabel), button_.get()}, visible);
}

void OneMessageLayer::update(float dt) {
    // Hides the nodes once, when the fade reports its end.
    if (fade_.step(dt) && isVisible()) {
        setSpritesVisible(false);
    }
    applyOpacity();
}

void OneMessageLayer::applyOpacity() {
    fade_.apply(*this, dialog::kVeilOpacity,
                {getChildByTag(kTagWindow), getChildByTag(kTagLabel), button_.get()});
}

} // namespace layer
