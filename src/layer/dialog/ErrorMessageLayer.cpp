#include "layer/dialog/ErrorMessageLayer.h"

#include "engine/Director.h"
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

std::optional<ButtonLayout> buttonLayout(int resolutionClass) {
    switch (resolutionClass) {
    case 0:
        return ButtonLayout{
            140, 80, {59, 87, 141, 113}, 140, 60, {10, 100, 92, 126}, {108, 100, 190, 126}};
    case 1:
        return ButtonLayout{
            184, 80, {59, 87, 141, 113}, 184, 60, {10, 100, 92, 126}, {108, 100, 190, 126}};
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

engine::LanguageType languageType(int languageId) {
    return languageId == 1 ? engine::LanguageType::Japanese : engine::LanguageType::English;
}

} // namespace

engine::Ptr<ErrorMessageLayer> ErrorMessageLayer::create() {
    return engine::makeInitialized<ErrorMessageLayer>();
}

bool ErrorMessageLayer::init() {
    engine::Size win = engine::Director::instance().getWinSize();
    if (!initWithColor(engine::Color4B(255, 255, 255, 0), win.width, win.height)) {
        return false;
    }
    dialog::addWindowAndLabel(*this);
    setUIByLanguage(general::getLocalizedAppLanguageID(), general::kanjiMode());
    setSpritesVisible(false);
    scheduleUpdate();
    return true;
}

engine::Menu* ErrorMessageLayer::menu(int tag) const {
    return dynamic_cast<engine::Menu*>(getChildByTag(tag));
}

void ErrorMessageLayer::setUIByLanguage(int languageId, bool kanjiMode) {
    if (languageId_ != 0 && languageId == languageId_ &&
        (languageId != 1 || kanjiMode == kanjiMode_)) {
        return;
    }
    removeChildByTag(kTagYesMenu);
    removeChildByTag(kTagNoMenu);
    yesItem_.reset();
    noItem_.reset();
    languageId_ = languageId;
    kanjiMode_ = kanjiMode;

    const engine::LanguageType language = languageType(languageId);
    auto picture = [&](const char* name) {
        return general::localizedFileNameByLocalizedInfo(name, language, kanjiMode);
    };
    // The callbacks hand the layer to the delegate last: it may finish or even remove us.
    yesItem_ = engine::MenuItemImage::create(
        picture("bt_pre_yes_0.png"), picture("bt_pre_yes_1.png"), [this](engine::MenuItem*) {
            general::playSystemSE(general::SystemSEDecide);
            if (delegate_) {
                delegate_->errorMessageLayerCallbackOk(kind_);
            }
        });
    noItem_ = engine::MenuItemImage::create(picture("bt_pre_no_0.png"), picture("bt_pre_no_1.png"),
                                            [this](engine::MenuItem*) {
                                                general::playSystemSE(general::SystemSECancel);
                                                if (delegate_) {
                                                    delegate_->errorMessageLayerCallbackNo(kind_);
                                                }
                                            });
    for (auto [item, tag] : {std::pair{yesItem_, int(kTagYesMenu)}, {noItem_, int(kTagNoMenu)}}) {
        if (!item) {
            continue;
        }
        engine::Ptr<engine::Menu> m = engine::Menu::create({item});
        m->setPosition(-0.5f, -0.5f);
        m->setEnabled(focus_);
        addChild(m, tag, tag);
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
        if (yesItem_) {
            yesItem_->setPosition(
                dialog::centerOf(layout->confirmX, layout->confirmY, layout->yes));
        }
        if (noItem_) {
            noItem_->setPosition(dialog::centerOf(layout->confirmX, layout->confirmY, layout->no));
        }
    } else if (yesItem_) {
        yesItem_->setPosition(dialog::centerOf(layout->okX, layout->okY, layout->ok));
    }
}

void ErrorMessageLayer::start(int kind, const char* text) {
    show(kind, text, kModeOk);
}

void ErrorMessageLayer::startConfirmType(int kind, const char* text) {
    show(kind, text, kModeYesNo);
}

void ErrorMessageLayer::show(int kind, const char* text, int mode) {
    showing_ = true;
    kind_ = kind;
    mode_ = mode;
    setColor(engine::Color3B::white());
    setUIByLanguage(general::getLocalizedAppLanguageID(), general::kanjiMode());
    if (auto* label = dynamic_cast<engine::Label*>(getChildByTag(kTagLabel))) {
        label->setString(text ? text : "");
    }
    placeButtons();
    setSpritesVisible(true);
    setFocus(true);
}

void ErrorMessageLayer::finish() {
    showing_ = false;
    setFocus(false);
}

void ErrorMessageLayer::setFocus(bool focus) {
    setTouchEnabled(focus);
    setAllMenuTouchEnable(focus);
}

void ErrorMessageLayer::setAllMenuTouchEnable(bool enable) {
    focus_ = enable;
    for (int tag : {kTagYesMenu, kTagNoMenu}) {
        if (engine::Menu* m = menu(tag)) {
            m->setEnabled(enable);
        }
    }
}

void ErrorMessageLayer::setSpritesVisible(bool visible) {
    setVisible(visible);
    for (int tag : {kTagBackground, kTagLabel}) {
        if (engine::Node* child = getChildByTag(tag)) {
            child->setVisible(visible);
        }
    }
    if (yesItem_) {
        yesItem_->setVisible(visible);
    }
    if (noItem_) {
        noItem_->setVisible(visible && mode_ == kModeYesNo);
    }
}

void ErrorMessageLayer::update(float dt) {
    if (dialog::stepFade(fadeTime_, dt, showing_) && isVisible()) {
        setSpritesVisible(false);
    }
    applyOpacity();
}

void ErrorMessageLayer::applyOpacity() {
    setOpacity(dialog::fadeOpacity(fadeTime_, dialog::kVeilOpacity));
    const uint8_t opacity = dialog::fadeOpacity(fadeTime_, 255);
    for (int tag : {kTagBackground, kTagLabel}) {
        if (engine::Node* child = getChildByTag(tag)) {
            child->setOpacity(opacity);
        }
    }
    for (engine::MenuItemImage* item : {yesItem_.get(), noItem_.get()}) {
        if (item) {
            item->setOpacity(opacity);
        }
    }
}

} // namespace layer
