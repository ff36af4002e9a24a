/*
 * Runs a two-button question in a layer that is built hidden and then reused. start stores the
 * kind, puts in the text and turns input on; update moves the fade each frame and hides the nodes
 * when the fade's step reports it. A tap passes the stored kind to the delegate and changes
 * nothing else here, so the question stays up until finish is called. Buttons are rebuilt when the
 * language they were made for no longer fits, and the new ones take over the current focus,
 * visibility and opacity.
 */
#include "layer/dialog/YesNoLayer.h"

#include "engine/Label.h"
#include "general/General.h"
#include "layer/dialog/DialogLayout.h"
#include "platform/PlatformInterface1.h"

namespace layer {

namespace {

// The buttons, relative to the window's origin.
struct ButtonLayout {
    dialog::Box no;
    dialog::Box yes;
};

// Classes 0 and 1 share one layout. In class 4, No spans x 24 to 188 and Yes 212 to 376, both 164
// wide. For a class not listed there is no layout, and setUIByLanguage then leaves the buttons
// where they were created.
std::optional<ButtonLayout> buttonLayout(int resolutionClass) {
    switch (resolutionClass) {
    case 0:
    case 1:
        return ButtonLayout{{12, 87, 94, 113}, {106, 87, 188, 113}};
    case 4:
        return ButtonLayout{{24, 174, 188, 226}, {212, 174, 376, 226}};
    case 6:
        return ButtonLayout{{26, 225, 211, 284}, {237, 225, 422, 284}};
    default:
        return std::nullopt;
    }
}

} // namespace

engine::Ptr<YesNoLayer> YesNoLayer::create() {
    return engine::makeInitialized<YesNoLayer>();
}

bool YesNoLayer::init() {
    if (!dialog::initFullScreen(*this, engine::Color4B(255, 255, 255, 0))) {
        return false;
    }
    dialog::addWindowAndLabel(*this);
    setUIByLanguage(general::getLocalizedAppLanguageID(), general::kanjiMode());
    setSpritesVisible(false);
    scheduleUpdate();
    return true;
}

engine::Menu* YesNoLayer::menu() const {
    return dynamic_cast<engine::Menu*>(getChildByTag(kTagMenu));
}

void YesNoLayer::setUIByLanguage(int languageId, bool kanjiMode) {
    if (built_.isSame(languageId, kanjiMode)) {
        return;
    }
    removeChildByTag(kTagMenu);
    yesItem_.reset();
    noItem_.reset();
    built_ = {languageId, kanjiMode};

    // The callbacks hand the layer to the delegate last: it may finish or even remove us.
    yesItem_ = dialog::yesButton(languageId, kanjiMode, [this] {
        if (delegate_) {
            delegate_->yesNoLayerCallbackYes(kind_);
        }
    });
    noItem_ = dialog::noButton(languageId, kanjiMode, [this] {
        if (delegate_) {
            delegate_->yesNoLayerCallbackNo(kind_);
        }
    });

    std::optional<dialog::WindowLayout> window =
        dialog::windowLayout(PlatformInterface1::resolution());
    std::optional<ButtonLayout> buttons = buttonLayout(PlatformInterface1::resolution());
    if (window && buttons) {
        dialog::placeOn(yesItem_.get(), window->window.x1, window->window.y1, buttons->yes);
        dialog::placeOn(noItem_.get(), window->window.x1, window->window.y1, buttons->no);
    }
    // New buttons join the question in the state it is in.
    dialog::setNodesVisible({yesItem_.get(), noItem_.get()}, isVisible());
    addChild(dialog::buttonMenu({{yesItem_, kTagYesItem}, {noItem_, kTagNoItem}}, focus_), 3,
             kTagMenu);
    applyOpacity();
}

void YesNoLayer::start(int kind, const char* text) {
    fade_.show();
    kind_ = kind;
    setColor(engine::Color3B::white());
    // Must precede setSpritesVisible and setFocus: both work on yesItem_ and noItem_, which this
    // call may replace.
    setUIByLanguage(general::getLocalizedAppLanguageID(), general::kanjiMode());
    if (auto* label = dynamic_cast<engine::Label*>(getChildByTag(kTagLabel))) {
        label->setString(text ? text : "");
    }
    setSpritesVisible(true);
    setFocus(true);
}

void YesNoLayer::finish() {
    fade_.hide();
    setFocus(false);
}

void YesNoLayer::setFocus(bool focus) {
    setTouchEnabled(focus);
    setKeyboardEnabled(focus);
    setKeyButtons(yesItem_.get(), noItem_.get());
    focus_ = focus;
    if (engine::Menu* m = menu()) {
        m->setEnabled(focus);
    }
}

void YesNoLayer::setSpritesVisible(bool visible) {
    dialog::setNodesVisible({this, getChildByTag(kTagBackground), getChildByTag(kTagLabel),
                             yesItem_.get(), noItem_.get()},
                            visible);
}

void YesNoLayer::update(float dt) {
    // step stands first in the condition so that the fade moves on in frames where the layer is
    // hidden, too.
    if (fade_.step(dt) && isVisible()) {
        setSpritesVisible(false);
    }
    applyOpacity();
}

void YesNoLayer::applyOpacity() {
    fade_.apply(
        *this, dialog::kVeilOpacity,
        {getChildByTag(kTagBackground), getChildByTag(kTagLabel), yesItem_.get(), noItem_.get()});
}

} // namespace layer
