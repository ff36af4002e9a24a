/*
 * Runs a message box from three pieces of state: fade, mode and kind. Both start calls go through
 * show, which sets that state, refreshes the buttons and text and takes the focus; update then
 * moves the fade one step a frame. finish only turns the fade round and drops the focus, and
 * update hides the nodes once the fade has run out. A button press goes to the delegate with the
 * stored kind and changes nothing here by itself.
 */
#include "layer/dialog/ErrorMessageLayer.h"

#include "engine/Label.h"
#include "general/General.h"
#include "layer/dialog/DialogLayout.h"
#include "platform/PlatformInterface1.h"

namespace layer {

namespace {

// Where start() (mode 1) and startConfirmType() (mode 2) put the buttons: boxes relative
// to an origin of their own.
struct ButtonLayout {
    float okX, okY;
    dialog::Box ok;
    float confirmX, confirmY;
    dialog::Box no;
    dialog::Box yes;
};

// In class 0 the OK box spans 140 + 59 = 199 to 281 across, centred on 240 like the window. The
// yes/no pair has an origin 20 higher and puts no on the left, 150 to 232, and yes on the right,
// 248 to 330.
std::optional<ButtonLayout> buttonLayout(int resolutionClass) {
    // Classes 0 and 1 differ only in where the window stands across the screen.
    auto small = [](float x) {
        return ButtonLayout{
            x, 80, {59, 87, 141, 113}, x, 60, {10, 100, 92, 126}, {108, 100, 190, 126}};
    };
    switch (resolutionClass) {
    case 0:
        return small(140);
    case 1:
        return small(184);
    case 4:
        return ButtonLayout{
            312, 224, {118, 174, 282, 226}, 312, 184, {20, 200, 184, 252}, {216, 200, 380, 252}};
    case 6:
        return ButtonLayout{
            414, 180, {132, 195, 317, 254}, 415, 135, {22, 222, 207, 281}, {243, 222, 428, 281}};
    default:
        return std::nullopt;
    }
}

} // namespace

engine::Ptr<ErrorMessageLayer> ErrorMessageLayer::create() {
    return engine::makeInitialized<ErrorMessageLayer>();
}

bool ErrorMessageLayer::init() {
    if (!dialog::initFullScreen(*this, engine::Color4B(255, 255, 255, 0))) {
        return false;
    }
    dialog::addWindowAndLabel(*this);
    // On a new layer nothing is built yet, so this makes the buttons; focus_ is still false, which
    // leaves their menus disabled.
    setUIByLanguage(general::getLocalizedAppLanguageID(), general::kanjiMode());
    setSpritesVisible(false);
    scheduleUpdate();
    return true;
}

engine::Menu* ErrorMessageLayer::menu(int tag) const {
    return dynamic_cast<engine::Menu*>(getChildByTag(tag));
}

void ErrorMessageLayer::setUIByLanguage(int languageId, bool kanjiMode) {
    if (built_.isSame(languageId, kanjiMode)) {
        return;
    }
    removeChildByTag(kTagYesMenu);
    removeChildByTag(kTagNoMenu);
    yesItem_.reset();
    noItem_.reset();
    built_ = {languageId, kanjiMode};

    // The callbacks hand the layer to the delegate last: it may finish or even remove us.
    yesItem_ = dialog::yesButton(languageId, kanjiMode, [this] {
        // kind_ is read at the moment of the press, so buttons kept over several starts report the
        // latest kind.
        if (delegate_) {
            delegate_->errorMessageLayerCallbackOk(kind_);
        }
    });
    noItem_ = dialog::noButton(languageId, kanjiMode, [this] {
        if (delegate_) {
            delegate_->errorMessageLayerCallbackNo(kind_);
        }
    });
    // One menu a button, so that each has its own tag and z-order in the box.
    for (auto [item, tag] : {std::pair{yesItem_, int(kTagYesMenu)}, {noItem_, int(kTagNoMenu)}}) {
        if (item) {
            addChild(dialog::buttonMenu({{item}}, focus_), tag, tag);
        }
    }

    // New buttons join the box in the state it is in.
    placeButtons();
    if (yesItem_) {
        yesItem_->setVisible(isVisible());
    }
    if (noItem_) {
        noItem_->setVisible(isVisible() && mode_ == kModeYesNo);
    }
    applyOpacity();
}

void ErrorMessageLayer::placeButtons() {
    std::optional<ButtonLayout> layout = buttonLayout(PlatformInterface1::resolution());
    if (!layout) {
        return;
    }
    if (mode_ == kModeYesNo) {
        dialog::placeOn(yesItem_.get(), layout->confirmX, layout->confirmY, layout->yes);
        dialog::placeOn(noItem_.get(), layout->confirmX, layout->confirmY, layout->no);
    } else {
        dialog::placeOn(yesItem_.get(), layout->okX, layout->okY, layout->ok);
    }
}

void ErrorMessageLayer::start(int kind, const char* text) {
    show(kind, text, kModeOk);
}

void ErrorMessageLayer::startConfirmType(int kind, const char* text) {
    show(kind, text, kModeYesNo);
}

void ErrorMessageLayer::show(int kind, const char* text, int mode) {
    fade_.show();
    kind_ = kind;
    // Must be set before the calls below, which read it to place the buttons, show or hide no and
    // choose the Escape button.
    mode_ = mode;
    setColor(engine::Color3B::white());
    setUIByLanguage(general::getLocalizedAppLanguageID(), general::kanjiMode());
    if (auto* label = dynamic_cast<engine::Label*>(getChildByTag(kTagLabel))) {
        label->setString(text ? text : "");
    }
    // Needed even when the buttons were kept: the mode may have changed since they were placed,
    // and yes stands elsewhere as the OK button.
    placeButtons();
    setSpritesVisible(true);
    // Comes after setUIByLanguage because it hands on the current button pointers as key buttons,
    // and a rebuild replaces them.
    setFocus(true);
}

void ErrorMessageLayer::finish() {
    fade_.hide();
    setFocus(false);
}

void ErrorMessageLayer::setFocus(bool focus) {
    setTouchEnabled(focus);
    setKeyboardEnabled(focus);
    // A message alone is closed by Escape as by Enter: its one button is both.
    setKeyButtons(yesItem_.get(), mode_ == kModeYesNo ? noItem_.get() : yesItem_.get());
    setAllMenuTouchEnable(focus);
}

void ErrorMessageLayer::setAllMenuTouchEnable(bool enable) {
    // Remembered so that menus rebuilt later start in the same state.
    focus_ = enable;
    for (int tag : {kTagYesMenu, kTagNoMenu}) {
        if (engine::Menu* m = menu(tag)) {
            m->setEnabled(enable);
        }
    }
}

void ErrorMessageLayer::setSpritesVisible(bool visible) {
    dialog::setNodesVisible({this, getChildByTag(kTagBackground), getChildByTag(kTagLabel)},
                            visible);
    if (yesItem_) {
        yesItem_->setVisible(visible);
    }
    if (noItem_) {
        noItem_->setVisible(visible && mode_ == kModeYesNo);
    }
}

void ErrorMessageLayer::update(float dt) {
    // step reports true again on later frames after the fade-out has ended, so the visibility
    // check keeps the hiding to one time.
    if (fade_.step(dt) && isVisible()) {
        setSpritesVisible(false);
    }
    applyOpacity();
}

// The veil stops at 204 while the window, text and buttons go on to 255, so after 0.1 s they stand
// at 68 and 85.
void ErrorMessageLayer::applyOpacity() {
    fade_.apply(
        *this, dialog::kVeilOpacity,
        {getChildByTag(kTagBackground), getChildByTag(kTagLabel), yesItem_.get(), noItem_.get()});
}

} // namespace layer
