#include "layer/preparation/StoryPreparationLayer.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Label.h"
#include "engine/Log.h"
#include "engine/Texture2D.h"
#include "general/Language.h"
#include "general/Screen.h"
#include "general/SystemSound.h"
#include "layer/dialog/DialogLayout.h"
#include "platform/PlatformInterface1.h"

namespace layer {

namespace {

struct PreparationLayout {
    dialog::Box window; // on the screen; its top-left corner is the origin of the rest
    dialog::Box title;
    float titleFontSize;
    dialog::Box thumbnail;
    dialog::Box cancel;
    dialog::Box read;
};

std::optional<PreparationLayout> preparationLayout(int resolutionClass) {
    switch (resolutionClass) {
    case 0:
        return PreparationLayout{{34, 40, 254, 280}, {10, 9, 210, 39},    14,
                                 {42, 48, 178, 152}, {20, 181, 104, 207}, {118, 181, 200, 207}};
    case 1:
        return PreparationLayout{{78, 40, 298, 280}, {10, 9, 210, 39},    14,
                                 {42, 48, 178, 152}, {20, 181, 104, 207}, {118, 181, 200, 207}};
    case 4:
        return PreparationLayout{{100, 144, 540, 624}, {20, 18, 420, 78},   28,
                                 {84, 96, 356, 304},   {40, 362, 208, 414}, {236, 362, 400, 414}};
    case 6:
        return PreparationLayout{{175, 90, 670, 630}, {22, 20, 473, 88},   32,
                                 {64, 108, 400, 342}, {45, 407, 230, 466}, {265, 407, 450, 466}};
    default:
        return std::nullopt;
    }
}

constexpr int kPreparationVeilOpacity = 128;
constexpr const char* kWindowPicture = "frame_preview.png";
// Shown in the thumbnail's place when the story's own picture is missing or unreadable.
constexpr const char* kPlaceholderPicture = "thumb_placeholder.png";

engine::LanguageType languageType(int languageId) {
    return languageId == 1 ? engine::LanguageType::Japanese : engine::LanguageType::English;
}

} // namespace

engine::Ptr<StoryPreparationLayer> StoryPreparationLayer::create(int value) {
    return engine::makeInitialized<StoryPreparationLayer>(value);
}

bool StoryPreparationLayer::init(int /*value*/) {
    engine::Size win = engine::Director::instance().getWinSize();
    if (!initWithColor(engine::Color4B(255, 255, 255, 0), win.width, win.height)) {
        return false;
    }
    std::optional<PreparationLayout> layout = preparationLayout(PlatformInterface1::resolution());

    if (engine::Ptr<engine::Sprite> window = engine::Sprite::create(kWindowPicture)) {
        if (layout) {
            window->setPosition(dialog::centerOf(layout->window));
        }
        addChild(window, 1, kTagWindow);
    } else {
        engine::log("StoryPreparationLayer: no picture %s", kWindowPicture);
    }

    engine::Size titleSize;
    if (layout) {
        titleSize =
            engine::Size(layout->title.x2 - layout->title.x1, layout->title.y2 - layout->title.y1);
    }
    engine::Ptr<engine::Label> title =
        engine::Label::create("", dialog::kFontName, layout ? layout->titleFontSize : 32, titleSize,
                              engine::TextHAlignment::Center, engine::TextVAlignment::Center);
    if (title) {
        if (layout) {
            title->setPosition(
                dialog::centerOf(layout->window.x1, layout->window.y1, layout->title));
        }
        title->setColor(engine::Color3B::white());
        addChild(title, 2, kTagTitle);
    }

    setUIByLanguage(general::getLocalizedAppLanguageID(), general::kanjiMode());
    setSpritesVisible(false);
    applyOpacity();
    scheduleUpdate();
    return true;
}

void StoryPreparationLayer::setUIByLanguage(int languageId, bool kanjiMode) {
    if (languageId == 1 && languageId_ == 1 && kanjiMode == kanjiMode_) {
        return;
    }
    removeChildByTag(kTagMenu);
    cancelItem_.reset();
    readItem_.reset();
    languageId_ = languageId;
    kanjiMode_ = kanjiMode;

    const engine::LanguageType language = languageType(languageId);
    auto picture = [&](const char* name) {
        return general::localizedFileNameByLocalizedInfo(name, language, kanjiMode);
    };
    // The sound first, the delegate last: it may finish or even remove us.
    cancelItem_ = engine::MenuItemImage::create(picture("bt_pre_cancel_0.png"),
                                                picture("bt_pre_cancel_1.png"),
                                                [this](engine::MenuItem*) { menuCallbackClose(); });
    readItem_ =
        engine::MenuItemImage::create(picture("bt_pre_read_0.png"), picture("bt_pre_read_1.png"),
                                      [this](engine::MenuItem*) { menuCallbackRead(); });
    std::vector<engine::Ptr<engine::MenuItem>> items;
    std::optional<PreparationLayout> layout = preparationLayout(PlatformInterface1::resolution());
    if (cancelItem_) {
        cancelItem_->setTag(kTagCancel);
        if (layout) {
            cancelItem_->setPosition(
                dialog::centerOf(layout->window.x1, layout->window.y1, layout->cancel));
        }
        items.push_back(cancelItem_);
    }
    if (readItem_) {
        readItem_->setTag(kTagRead);
        if (layout) {
            readItem_->setPosition(
                dialog::centerOf(layout->window.x1, layout->window.y1, layout->read));
        }
        items.push_back(readItem_);
    }
    engine::Ptr<engine::Menu> menu = engine::Menu::create(items);
    menu->setPosition(-0.5f, -0.5f);
    menu->setEnabled(focus_);
    menu->setVisible(isVisible());
    addChild(menu, 4, kTagMenu);
    // New buttons join the dialog in the state it is in.
    for (engine::MenuItemImage* item : {cancelItem_.get(), readItem_.get()}) {
        if (item) {
            item->setVisible(isVisible());
        }
    }
    applyOpacity();
}

void StoryPreparationLayer::start(int packID, int storyID, const std::string& title,
                                  bool immediate) {
    shown_ = true;
    const int previousPack = packID_;
    const int previousStory = storyID_;
    packID_ = packID;
    storyID_ = storyID;
    setColor(engine::Color3B::white());
    setUIByLanguage(general::getLocalizedAppLanguageID(), general::kanjiMode());

    if (immediate) {
        fadeTime_ = dialog::kFadeSeconds;
    }
    if (auto* label = dynamic_cast<engine::Label*>(getChildByTag(kTagTitle))) {
        label->setString(title);
    }
    if (packID != previousPack || storyID != previousStory || !getChildByTag(kTagThumbnail)) {
        loadThumbnail();
    }
    setSpritesVisible(true);
    applyOpacity();
    setFocus(true);
}

void StoryPreparationLayer::loadThumbnail() {
    removeChildByTag(kTagThumbnail);
    ++thumbnailLoads_;

    char name[64];
    std::snprintf(name, sizeof name, "story_%d_%d_thumb.png", packID_, storyID_);
    const std::string path = engine::FileUtils::instance().writablePath() + name;
    // Straight from the file, not through the texture cache: a new download of the same
    // story must show the new picture.
    engine::Ptr<engine::Sprite> thumbnail;
    if (engine::FileUtils::instance().isFileExist(path)) {
        thumbnail = engine::Sprite::createUncached(path);
        if (!thumbnail) {
            engine::log("StoryPreparationLayer: cannot read %s", path.c_str());
        }
    } else {
        engine::log("StoryPreparationLayer: no thumbnail %s", path.c_str());
    }
    thumbnailPlaceholder_ = !thumbnail;
    if (!thumbnail) {
        thumbnail = engine::Sprite::create(kPlaceholderPicture);
    }
    if (!thumbnail) {
        thumbnail = engine::Sprite::create();
    }

    if (std::optional<PreparationLayout> layout =
            preparationLayout(PlatformInterface1::resolution())) {
        const dialog::Box& box = layout->thumbnail;
        thumbnail->setPosition(dialog::centerOf(layout->window.x1, layout->window.y1, box));
        // A picture bigger than its place is shrunk into it, keeping its proportions.
        engine::Size size = thumbnail->getContentSize();
        if (size.width > 0 && size.height > 0) {
            const float scale =
                std::min({1.0f, (box.x2 - box.x1) / size.width, (box.y2 - box.y1) / size.height});
            thumbnail->setScale(scale);
        }
    }
    thumbnail->setOpacity(0);
    addChild(thumbnail, 3, kTagThumbnail);
}

void StoryPreparationLayer::finish() {
    shown_ = false;
    setFocus(false);
}

void StoryPreparationLayer::setFocus(bool focus) {
    setTouchEnabled(focus);
    setAllMenuTouchEnable(focus);
}

void StoryPreparationLayer::setAllMenuTouchEnable(bool enable) {
    focus_ = enable;
    if (auto* menu = dynamic_cast<engine::Menu*>(getChildByTag(kTagMenu))) {
        menu->setEnabled(enable);
    }
}

void StoryPreparationLayer::setSpritesVisible(bool visible) {
    setVisible(visible);
    for (int tag : {kTagWindow, kTagTitle, kTagThumbnail, kTagMenu}) {
        if (engine::Node* child = getChildByTag(tag)) {
            child->setVisible(visible);
        }
    }
    for (engine::MenuItemImage* item : {cancelItem_.get(), readItem_.get()}) {
        if (item) {
            item->setVisible(visible);
        }
    }
}

void StoryPreparationLayer::update(float dt) {
    if (dialog::stepFade(fadeTime_, dt, shown_) && isVisible()) {
        setSpritesVisible(false);
    }
    applyOpacity();
}

void StoryPreparationLayer::applyOpacity() {
    setOpacity(dialog::fadeOpacity(fadeTime_, kPreparationVeilOpacity));
    const uint8_t opacity = dialog::fadeOpacity(fadeTime_, 255);
    for (int tag : {kTagWindow, kTagTitle, kTagThumbnail}) {
        if (engine::Node* child = getChildByTag(tag)) {
            child->setOpacity(opacity);
        }
    }
    for (engine::MenuItemImage* item : {cancelItem_.get(), readItem_.get()}) {
        if (item) {
            item->setOpacity(opacity);
        }
    }
}

void StoryPreparationLayer::menuCallbackRead() {
    general::playSystemSE(general::SystemSEDecide);
    if (delegate_) {
        delegate_->storyPreparationCallbackRead();
    }
}

void StoryPreparationLayer::menuCallbackClose() {
    general::playSystemSE(general::SystemSECancel);
    if (delegate_) {
        delegate_->storyPreparationCallbackClose();
    }
}

} // namespace layer
