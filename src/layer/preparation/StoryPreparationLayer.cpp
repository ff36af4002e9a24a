/*
 * Shows and hides a dialog that previews one story, with fade_ holding the state of the fade. init
 * builds the window, title and buttons once and leaves them hidden. start stores the story's ids,
 * refreshes buttons, title and thumbnail, and only then makes the nodes visible and takes the
 * focus. After finish the nodes stay visible while update steps the fade, and are hidden when it
 * reports its end. Positions come from a table chosen by resolution class, and the children are
 * found again by their tags.
 */
#include "layer/preparation/StoryPreparationLayer.h"

#include <algorithm>
#include <cstdio>
#include <optional>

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

// Boxes are left, top, right, bottom, with y counted downwards. The inner boxes are offsets from
// the window's corner: for class 0 the title {10, 9, 210, 39} in a window at (34, 40) covers x 44
// to 244 and y 49 to 79.
struct PreparationLayout {
    dialog::Box window; // on the screen; its top-left corner is the origin of the rest
    dialog::Box title;
    float titleFontSize;
    dialog::Box thumbnail;
    dialog::Box cancel;
    dialog::Box read;
};

// An unknown class gives nullopt. The callers then skip placing and scaling, so the dialog is
// still built, just without positions from this table.
std::optional<PreparationLayout> preparationLayout(int resolutionClass) {
    // Classes 0 and 1 differ only in where the window stands across the screen.
    auto small = [](float x) {
        return PreparationLayout{{x, 40, x + 220, 280}, {10, 9, 210, 39},    14,
                                 {42, 48, 178, 152},    {20, 181, 104, 207}, {118, 181, 200, 207}};
    };
    switch (resolutionClass) {
    case 0:
        return small(34);
    case 1:
        return small(78);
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

} // namespace

engine::Ptr<StoryPreparationLayer> StoryPreparationLayer::create(int value) {
    return engine::makeInitialized<StoryPreparationLayer>(value);
}

bool StoryPreparationLayer::init(int /*value*/) {
    if (!dialog::initFullScreen(*this, engine::Color4B(255, 255, 255, 0))) {
        return false;
    }
    std::optional<PreparationLayout> layout = preparationLayout(PlatformInterface1::resolution());

    std::optional<engine::Vec2> window, title;
    // The title in white on the frame, centred in its box.
    dialog::TextStyle style{32, engine::Size(), engine::TextHAlignment::Center,
                            engine::TextVAlignment::Center, engine::Color3B::white()};
    // Without a layout, window and title stay empty and the text keeps font size 32 with no fixed
    // dimensions.
    if (layout) {
        window = dialog::centerOf(layout->window);
        title = dialog::centerOf(layout->window.x1, layout->window.y1, layout->title);
        style.fontSize = layout->titleFontSize;
        style.dimensions = dialog::sizeOf(layout->title);
    }
    if (!dialog::addPicture(*this, kWindowPicture, window, 1, kTagWindow)) {
        engine::log("StoryPreparationLayer: no picture %s", kWindowPicture);
    }
    dialog::addText(*this, "", style, title, 2, kTagTitle);

    // The buttons have to exist before the next two calls, which hide them and set their opacity
    // together with the other nodes.
    setUIByLanguage(general::getLocalizedAppLanguageID(), general::kanjiMode());
    setSpritesVisible(false);
    applyOpacity();
    scheduleUpdate();
    return true;
}

void StoryPreparationLayer::setUIByLanguage(int languageId, bool kanjiMode) {
    if (built_.isSameJapanese(languageId, kanjiMode)) {
        return;
    }
    // The old menu has to go first: the new one gets the same tag, and lookups by kTagMenu must
    // find only the new one.
    removeChildByTag(kTagMenu);
    cancelItem_.reset();
    readItem_.reset();
    built_ = {languageId, kanjiMode};

    // The sound first, the delegate last: it may finish or even remove us.
    cancelItem_ =
        dialog::localizedButton("bt_pre_cancel_0.png", "bt_pre_cancel_1.png", languageId, kanjiMode,
                                [this](engine::MenuItem*) { menuCallbackClose(); });
    readItem_ =
        dialog::localizedButton("bt_pre_read_0.png", "bt_pre_read_1.png", languageId, kanjiMode,
                                [this](engine::MenuItem*) { menuCallbackRead(); });
    if (std::optional<PreparationLayout> layout =
            preparationLayout(PlatformInterface1::resolution())) {
        dialog::placeOn(cancelItem_.get(), layout->window.x1, layout->window.y1, layout->cancel);
        dialog::placeOn(readItem_.get(), layout->window.x1, layout->window.y1, layout->read);
    }
    // focus_ carries the current state into the new menu, so a rebuild while the dialog has no
    // focus does not make its buttons answer.
    engine::Ptr<engine::Menu> menu =
        dialog::buttonMenu({{cancelItem_, kTagCancel}, {readItem_, kTagRead}}, focus_);
    menu->setVisible(isVisible());
    addChild(menu, 4, kTagMenu);
    // New buttons join the dialog in the state it is in.
    dialog::setNodesVisible({cancelItem_.get(), readItem_.get()}, isVisible());
    applyOpacity();
}

void StoryPreparationLayer::start(int packID, int storyID, const std::string& title,
                                  bool immediate) {
    fade_.show();
    // The old ids are kept because the fields are overwritten here but compared further down.
    const int previousPack = packID_;
    const int previousStory = storyID_;
    packID_ = packID;
    storyID_ = storyID;
    setColor(engine::Color3B::white());
    setUIByLanguage(general::getLocalizedAppLanguageID(), general::kanjiMode());

    if (immediate) {
        fade_.complete();
    }
    if (auto* label = dynamic_cast<engine::Label*>(getChildByTag(kTagTitle))) {
        label->setString(title);
    }
    // The test for a missing child covers the first start: the ids begin as 0, so a story (0, 0)
    // would otherwise count as unchanged and get no thumbnail.
    if (packID != previousPack || storyID != previousStory || !getChildByTag(kTagThumbnail)) {
        loadThumbnail();
    }
    // Must follow loadThumbnail, which adds its sprite with opacity 0: these two calls bring it
    // into the same state as the rest of the dialog.
    setSpritesVisible(true);
    applyOpacity();
    // Comes after setUIByLanguage, because it hands over the button pointers, and those may just
    // have been replaced.
    setFocus(true);
}

// Tries the story's own file, then the placeholder, then an empty sprite. A child with
// kTagThumbnail therefore exists afterwards, and start relies on it to skip reloading the same
// story.
void StoryPreparationLayer::loadThumbnail() {
    removeChildByTag(kTagThumbnail);
    ++thumbnailLoads_;

    char name[64];
    // With two ints of up to 11 characters each, the name needs at most 40 bytes including the
    // terminator.
    std::snprintf(name, sizeof name, "story_%d_%d_thumb.png", packID_, storyID_);
    const std::string path = engine::FileUtils::instance().writablePath() + name;
    // Straight from the file, not through the texture cache: a new download of the same
    // story must show the new picture.
    engine::Ptr<engine::Sprite> thumbnail;
    if (engine::FileUtils::instance().isFileExist(path)) {
        thumbnail = engine::Sprite::createUncached(path);
        if (!thumbnail) {
            engine::logWarning("StoryPreparationLayer: cannot read %s", path.c_str());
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
        // The size test avoids a division by zero for an empty sprite. Example for class 0: the
        // box is 136 by 104, so a 272 by 104 picture gets min(1, 0.5, 1) = 0.5 and shows as 136 by
        // 52; a smaller picture stays at 1.
        if (size.width > 0 && size.height > 0) {
            const float scale =
                std::min({1.0f, (box.x2 - box.x1) / size.width, (box.y2 - box.y1) / size.height});
            thumbnail->setScale(scale);
        }
    }
    thumbnail->setOpacity(0);
    addChild(thumbnail, 3, kTagThumbnail);
}

// Only turns the fade round and drops the focus; the nodes stay visible until update sees the fade
// end.
void StoryPreparationLayer::finish() {
    fade_.hide();
    setFocus(false);
}

void StoryPreparationLayer::setFocus(bool focus) {
    setTouchEnabled(focus);
    setKeyboardEnabled(focus);
    setKeyButtons(readItem_.get(), cancelItem_.get());
    setAllMenuTouchEnable(focus);
}

// Leaves the layer's own touch and keyboard state alone, unlike setFocus. The value is remembered
// even when there is no menu, for the next one setUIByLanguage builds.
void StoryPreparationLayer::setAllMenuTouchEnable(bool enable) {
    focus_ = enable;
    if (auto* menu = dynamic_cast<engine::Menu*>(getChildByTag(kTagMenu))) {
        menu->setEnabled(enable);
    }
}

// The thumbnail lookup gives null until the first start has loaded one, as in the call from init.
void StoryPreparationLayer::setSpritesVisible(bool visible) {
    dialog::setNodesVisible({this, getChildByTag(kTagWindow), getChildByTag(kTagTitle),
                             getChildByTag(kTagThumbnail), getChildByTag(kTagMenu),
                             cancelItem_.get(), readItem_.get()},
                            visible);
}

void StoryPreparationLayer::update(float dt) {
    // The isVisible test keeps the hiding to a single time after a fade-out.
    if (fade_.step(dt) && isVisible()) {
        setSpritesVisible(false);
    }
    applyOpacity();
}

void StoryPreparationLayer::applyOpacity() {
    // A lighter veil than the other overlays' (kPreparationVeilOpacity, not 204).
    fade_.apply(*this, kPreparationVeilOpacity,
                {getChildByTag(kTagWindow), getChildByTag(kTagTitle), getChildByTag(kTagThumbnail),
                 cancelItem_.get(), readItem_.get()});
}

void StoryPreparationLayer::menuCallbackRead() {
    general::playSystemSE(general::SystemSEDecide);
    // Without a delegate the button only plays its sound; the dialog does not close by itself.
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
