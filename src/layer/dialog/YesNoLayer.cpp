#include "layer/dialog/YesNoLayer.h"

#include "engine/Director.h"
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

engine::Menu* YesNoLayer::menu() const {
    return dynamic_cast<engine::Menu*>(getChildByTag(kTagMenu));
}

void YesNoLayer::setUIByLanguage(int languageId, bool kanjiMode) {
    if (languageId_ != 0 && languageId == languageId_ &&
        (languageId != 1 || kanjiMode == kanjiMode_)) {
        return;
    }
    removeChildByTag(kTagMenu);
    yesItem_.reset();
    noItem_.reset();
    languageId_ = languageId;
    kanjiMode_ = kanjiMode;

    const engine::LanguageType language =
        languageId == 1 ? engine::LanguageType::Japanese : engine::LanguageType::English;
    auto picture = [&](const char* name) {
        return general::localizedFileNameByLocalizedInfo(name, language, kanjiMode);
    };
    // The callbacks hand the layer to the delegate last: it may finish or even remove us.
    yesItem_ = engine::MenuItemImage::create(
        picture("bt_pre_yes_0.png"), picture("bt_pre_yes_1.png"), [this](engine::MenuItem*) {
            general::playSystemSE(general::SystemSEDecide);
            if (delegate_) {
                delegate_->yesNoLayerCallbackYes(kind_);
            }
        });
    noItem_ = engine::MenuItemImage::create(picture("bt_pre_no_0.png"), picture("bt_pre_no_1.png"),
                                            [this](engine::MenuItem*) {
                                                general::playSystemSE(general::SystemSECancel);
                                                if (delegate_) {
                                                    delegate_->yesNoLayerCallbackNo(kind_);
                                                }
                                            });

    engine::Ptr<engine::Menu> m = engine::Menu::create();
    m->setPosition(-0.5f, -0.5f);
    m->setEnabled(focus_);
    std::optional<dialog::WindowLayout> window =
        dialog::windowLayout(PlatformInterface1::resolution());
    std::optional<ButtonLayout> buttons = buttonLayout(PlatformInterface1::resolution());
    for (auto [item, tag] : {std::pair{yesItem_, int(kTagYesItem)}, {noItem_, int(kTagNoItem)}}) {
        if (!item) {
            continue;
        }
        if (window && buttons) {
            const dialog::Box& box = tag == kTagYesItem ? buttons->yes : buttons->no;
            item->setPosition(dialog::centerOf(window->window.x1, window->window.y1, box));
        }
        // New buttons join the question in the state it is in.
        item->setVisible(isVisible());
        m->addChild(item, 0, tag);
    }
    addChild(m, 3, kTagMenu);
    applyOpacity();
}

void YesNoLayer::start(int kind, const char* text) {
    showing_ = true;
    kind_ = kind;
    setColor(engine::Color3B::white());
    setUIByLanguage(general::getLocalizedAppLanguageID(), general::kanjiMode());
    if (auto* label = dynamic_cast<engine::Label*>(getChildByTag(kTagLabel))) {
        label->setString(text ? text : "");
    }
    setSpritesVisible(true);
    setFocus(true);
}

void YesNoLayer::finish() {
    showing_ = false;
    setFocus(false);
}

void YesNoLayer::setFocus(bool focus) {
    setTouchEnabled(focus);
    focus_ = focus;
    if (engine::Menu* m = menu()) {
        m->setEnabled(focus);
    }
}

void YesNoLayer::setSpritesVisible(bool visible) {
    setVisible(visible);
    for (int tag : {int(kTagBackground), int(kTagLabel)}) {
        if (engine::Node* child = getChildByTag(tag)) {
            child->setVisible(visible);
        }
    }
    for (engine::MenuItemImage* item : {yesItem_.get(), noItem_.get()}) {
        if (item) {
            item->setVisible(visible);
        }
    }
}

void YesNoLayer::update(float dt) {
    if (dialog::stepFade(fadeTime_, dt, showing_) && isVisible()) {
        setSpritesVisible(false);
    }
    applyOpacity();
}

void YesNoLayer::applyOpacity() {
    setOpacity(dialog::fadeOpacity(fadeTime_, dialog::kVeilOpacity));
    const uint8_t opacity = dialog::fadeOpacity(fadeTime_, 255);
    for (int tag : {int(kTagBackground), int(kTagLabel)}) {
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
