/*
 * Carries the steps that registration forms share: building the window picture and the button menu
 * for a language, fading in and out, and hiding at the end. A derived form calls
 * buildForLanguage() and startFade(); this code calls back its setSpritesVisible(),
 * applyOpacity(), setFocus() and press handlers.
 */
#include "layer/setting/RegistrationForm.h"

#include <string>

#include "general/General.h"

namespace layer {

engine::Menu* RegistrationForm::menu() const {
    return dynamic_cast<engine::Menu*>(getChildByTag(menuTag_));
}

void RegistrationForm::startFade() {
    fade_.show();
    setColor(engine::Color3B::white());
}

void RegistrationForm::finish() {
    fade_.hide();
    setFocus(false);
}

void RegistrationForm::update(float dt) {
    // The visibility test keeps a form that is already hidden from being hidden again on every
    // frame.
    if (fade_.step(dt) && isVisible()) {
        setSpritesVisible(false);
    }
    applyOpacity();
}

dialog::MenuButton RegistrationForm::extraButton(int, bool, const std::optional<Frame>&) {
    return {};
}

bool RegistrationForm::buildForLanguage(int languageId, bool kanjiMode,
                                        const std::optional<Frame>& frame) {
    if (built_.isSame(languageId, kanjiMode)) {
        return false;
    }
    built_ = {languageId, kanjiMode};

    // The old picture goes first, so that the tag never names two children.
    removeChildByTag(kTagWindow);
    const std::string window = general::localizedFileNameByLocalizedInfo(
        windowPicture_, dialog::languageType(languageId), kanjiMode);
    dialog::addPicture(*this, window.c_str(),
                       frame ? std::optional(dialog::centerOf(frame->window)) : std::nullopt, 1,
                       kTagWindow);

    removeChildByTag(menuTag_);
    cancel_ =
        dialog::localizedButton("bt_sns_cancel_0.png", "bt_sns_cancel_1.png", languageId, kanjiMode,
                                general::SystemSECancel, [this] { pressCancel(); });
    register_ =
        dialog::localizedButton("bt_menu_regist_0.png", "bt_menu_regist_1.png", languageId,
                                kanjiMode, general::SystemSEDecide, [this] { pressRegister(); });
    const dialog::MenuButton extra = extraButton(languageId, kanjiMode, frame);
    if (frame) {
        dialog::placeOn(cancel_.get(), frame->window.x1, frame->window.y1, frame->cancel);
        dialog::placeOn(register_.get(), frame->window.x1, frame->window.y1, frame->registerButton);
    }
    addChild(dialog::buttonMenu({{cancel_, kTagCancel}, {register_, kTagRegister}, extra}, focus_),
             menuZ_, menuTag_);
    // New nodes know nothing of the form's state; without these two calls, a language change on a
    // hidden or half-faded form would show them at their defaults.
    setSpritesVisible(isVisible());
    applyOpacity();
    return true;
}

} // namespace layer
