#include "layer/preparation/ResumptionLayer.h"

#include <optional>

#include "engine/Director.h"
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

engine::LanguageType languageType(int languageId) {
    return languageId == 1 ? engine::LanguageType::Japanese : engine::LanguageType::English;
}

} // namespace

engine::Ptr<ResumptionLayer> ResumptionLayer::create() {
    return engine::makeInitialized<ResumptionLayer>();
}

bool ResumptionLayer::init() {
    engine::Size win = engine::Director::instance().getWinSize();
    if (!initWithColor(engine::Color4B(255, 255, 255, 0), win.width, win.height)) {
        return false;
    }
    dialog::addWindowAndLabel(*this);
    setUIByLanguage(general::getLocalizedAppLanguageID(), general::kanjiMode());
    setSpritesVisible(false);
    applyOpacity();
    scheduleUpdate();
    return true;
}

void ResumptionLayer::setUIByLanguage(int languageId, bool kanjiMode) {
    if (languageId == 1 && languageId_ == 1 && kanjiMode == kanjiMode_) {
        return;
    }
    removeChildByTag(kTagMenu);
    resumeItem_.reset();
    startItem_.reset();
    languageId_ = languageId;
    kanjiMode_ = kanjiMode;

    const engine::LanguageType language = languageType(languageId);
    auto picture = [&](const char* name) {
        return general::localizedFileNameByLocalizedInfo(name, language, kanjiMode);
    };
    resumeItem_ = engine::MenuItemImage::create(
        picture("bt_story_resume_0.png"), picture("bt_story_resume_1.png"),
        [this](engine::MenuItem*) { menuCallbackResume(); });
    startItem_ = engine::MenuItemImage::create(picture("bt_story_init_0.png"),
                                               picture("bt_story_init_1.png"),
                                               [this](engine::MenuItem*) { menuCallbackStart(); });

    std::optional<dialog::WindowLayout> window =
        dialog::windowLayout(PlatformInterface1::resolution());
    std::optional<ButtonLayout> buttons = buttonLayout(PlatformInterface1::resolution());
    std::vector<engine::Ptr<engine::MenuItem>> items;
    for (auto [item, tag] :
         {std::pair{resumeItem_, int(kTagResume)}, {startItem_, int(kTagStart)}}) {
        if (!item) {
            continue;
        }
        item->setTag(tag);
        if (window && buttons) {
            const dialog::Box& box = tag == kTagResume ? buttons->resume : buttons->start;
            item->setPosition(dialog::centerOf(window->window.x1, window->window.y1, box));
        }
        item->setVisible(spritesVisible_);
        items.push_back(item);
    }
    engine::Ptr<engine::Menu> menu = engine::Menu::create(items);
    menu->setPosition(-0.5f, -0.5f);
    menu->setEnabled(focus_);
    menu->setVisible(spritesVisible_);
    addChild(menu, 3, kTagMenu);

    if (auto* label = dynamic_cast<engine::Label*>(getChildByTag(kTagMessage))) {
        label->setString(general::localizedString("RESUMPTION"));
    }
    applyOpacity();
}

void ResumptionLayer::start() {
    shown_ = true;
    setColor(engine::Color3B::white());
    setUIByLanguage(general::getLocalizedAppLanguageID(), general::kanjiMode());
    setSpritesVisible(true);
    setFocus(true);
}

void ResumptionLayer::finish() {
    shown_ = false;
    setFocus(false);
}

void ResumptionLayer::setFocus(bool focus) {
    setTouchEnabled(focus);
    setAllMenuTouchEnable(focus);
}

void ResumptionLayer::setAllMenuTouchEnable(bool enable) {
    focus_ = enable;
    if (auto* menu = dynamic_cast<engine::Menu*>(getChildByTag(kTagMenu))) {
        menu->setEnabled(enable);
    }
}

void ResumptionLayer::setSpritesVisible(bool visible) {
    spritesVisible_ = visible;
    setVisible(visible);
    for (int tag : {kTagWindow, kTagMessage, kTagMenu}) {
        if (engine::Node* child = getChildByTag(tag)) {
            child->setVisible(visible);
        }
    }
    for (engine::MenuItemImage* item : {resumeItem_.get(), startItem_.get()}) {
        if (item) {
            item->setVisible(visible);
        }
    }
}

void ResumptionLayer::update(float dt) {
    if (dialog::stepFade(fadeTime_, dt, shown_) && spritesVisible_) {
        setSpritesVisible(false);
    }
    applyOpacity();
}

void ResumptionLayer::applyOpacity() {
    setOpacity(dialog::fadeOpacity(fadeTime_, dialog::kVeilOpacity));
    const uint8_t opacity = dialog::fadeOpacity(fadeTime_, 255);
    for (int tag : {kTagWindow, kTagMessage}) {
        if (engine::Node* child = getChildByTag(tag)) {
            child->setOpacity(opacity);
        }
    }
    for (engine::MenuItemImage* item : {resumeItem_.get(), startItem_.get()}) {
        if (item) {
            item->setOpacity(opacity);
        }
    }
}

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
