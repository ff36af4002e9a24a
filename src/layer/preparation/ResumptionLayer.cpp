/*
 * Offers two answers, resume or start, and passes the pressed one to the delegate. init makes the
 * window and the message once; setUIByLanguage replaces the two buttons when the language changes;
 * start shows the question and gives it the focus; finish takes the focus and begins the fade-out,
 * which update carries on until it hides the nodes. The buttons are reached both through the menu
 * and through resumeItem_ and startItem_, so a rebuild has to renew all of them together.
 */
#include "layer/preparation/ResumptionLayer.h"

#include <optional>

#include "engine/Label.h"
#include "general/Language.h"
#include "general/LocalizedString.h"
#include "general/SystemSound.h"
#include "layer/dialog/DialogLayout.h"
#include "platform/PlatformInterface1.h"

namespace layer {

namespace {

// The window and the message share the message box's layout; the buttons are placed on
// the window's top-left corner.
struct ButtonLayout {
    dialog::Box resume;
    dialog::Box start;
};

// The boxes count from the window's corner. In class 0 both buttons are 82 by 26 and stand 8
// apart, 14 to 96 and 104 to 186; class 4 doubles these numbers.
std::optional<ButtonLayout> buttonLayout(int resolutionClass) {
    switch (resolutionClass) {
    case 0:
    case 1:
        return ButtonLayout{{14, 87, 96, 113}, {104, 87, 186, 113}};
    case 4:
        return ButtonLayout{{28, 174, 192, 226}, {208, 174, 372, 226}};
    case 6:
        return ButtonLayout{{31, 195, 216, 254}, {234, 195, 419, 254}};
    default:
        return std::nullopt;
    }
}

} // namespace

engine::Ptr<ResumptionLayer> ResumptionLayer::create() {
    return engine::makeInitialized<ResumptionLayer>();
}

bool ResumptionLayer::init() {
    if (!dialog::initFullScreen(*this, engine::Color4B(255, 255, 255, 0))) {
        return false;
    }
    // Has to come before setUIByLanguage, which finds the message label by its tag to fill it.
    dialog::addWindowAndLabel(*this);
    setUIByLanguage(general::getLocalizedAppLanguageID(), general::kanjiMode());
    setSpritesVisible(false);
    applyOpacity();
    scheduleUpdate();
    return true;
}

void ResumptionLayer::setUIByLanguage(int languageId, bool kanjiMode) {
    if (built_.isSameJapanese(languageId, kanjiMode)) {
        return;
    }
    removeChildByTag(kTagMenu);
    resumeItem_.reset();
    startItem_.reset();
    built_ = {languageId, kanjiMode};

    resumeItem_ =
        dialog::localizedButton("bt_story_resume_0.png", "bt_story_resume_1.png", languageId,
                                kanjiMode, [this](engine::MenuItem*) { menuCallbackResume(); });
    startItem_ =
        dialog::localizedButton("bt_story_init_0.png", "bt_story_init_1.png", languageId, kanjiMode,
                                [this](engine::MenuItem*) { menuCallbackStart(); });

    std::optional<dialog::WindowLayout> window =
        dialog::windowLayout(PlatformInterface1::resolution());
    std::optional<ButtonLayout> buttons = buttonLayout(PlatformInterface1::resolution());
    // Both layouts are needed, since a button's place is the window's corner plus its own box.
    if (window && buttons) {
        dialog::placeOn(resumeItem_.get(), window->window.x1, window->window.y1, buttons->resume);
        dialog::placeOn(startItem_.get(), window->window.x1, window->window.y1, buttons->start);
    }
    // New buttons join the question in the state it is in.
    dialog::setNodesVisible({resumeItem_.get(), startItem_.get()}, spritesVisible_);
    // The new menu takes over focus_, so a rebuild changes nothing about whether the buttons
    // answer.
    engine::Ptr<engine::Menu> menu =
        dialog::buttonMenu({{resumeItem_, kTagResume}, {startItem_, kTagStart}}, focus_);
    menu->setVisible(spritesVisible_);
    addChild(menu, 3, kTagMenu);

    if (auto* label = dynamic_cast<engine::Label*>(getChildByTag(kTagMessage))) {
        label->setString(general::localizedString("RESUMPTION"));
    }
    applyOpacity();
}

void ResumptionLayer::start() {
    fade_.show();
    setColor(engine::Color3B::white());
    setUIByLanguage(general::getLocalizedAppLanguageID(), general::kanjiMode());
    setSpritesVisible(true);
    setFocus(true);
}

void ResumptionLayer::finish() {
    fade_.hide();
    setFocus(false);
}

// Hands the current items to the key handling on each call, because setUIByLanguage replaces them;
// start therefore rebuilds before it gives the focus.
void ResumptionLayer::setFocus(bool focus) {
    setTouchEnabled(focus);
    setKeyboardEnabled(focus);
    setKeyButtons(resumeItem_.get(), startItem_.get());
    setAllMenuTouchEnable(focus);
}

// Switches the menu and focus_ but leaves the layer's own touch and key input as it is; setFocus
// switches them all.
void ResumptionLayer::setAllMenuTouchEnable(bool enable) {
    focus_ = enable;
    if (auto* menu = dynamic_cast<engine::Menu*>(getChildByTag(kTagMenu))) {
        menu->setEnabled(enable);
    }
}

void ResumptionLayer::setSpritesVisible(bool visible) {
    spritesVisible_ = visible;
    dialog::setNodesVisible({this, getChildByTag(kTagWindow), getChildByTag(kTagMessage),
                             getChildByTag(kTagMenu), resumeItem_.get(), startItem_.get()},
                            visible);
}

void ResumptionLayer::update(float dt) {
    // The spritesVisible_ check keeps the hiding to once after the fade has ended.
    if (fade_.step(dt) && spritesVisible_) {
        setSpritesVisible(false);
    }
    applyOpacity();
}

void ResumptionLayer::applyOpacity() {
    fade_.apply(*this, dialog::kVeilOpacity,
                {getChildByTag(kTagWindow), getChildByTag(kTagMessage), resumeItem_.get(),
                 startItem_.get()});
}

// Leaves the question showing and focused; it goes away when finish is called.
void ResumptionLayer::menuCallbackResume() {
    general::playSystemSE(general::SystemSEDecide);
    if (delegate_) {
        delegate_->resumptionCallbackResume();
    }
}

void ResumptionLayer::menuCallbackStart() {
    general::playSystemSE(general::SystemSEDecide);
    if (delegate_) {
        delegate_->resumptionCallbackStart();
    }
}

} // namespace layer
