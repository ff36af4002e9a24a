/*
 * Builds the parts that dialogs are put together from and computes their fade. A resolution class
 * picks a set of boxes, centerOf turns a box into a node position, and the picture and text
 * builders add the finished node to a parent under a tag. The button builders all lead to one
 * localizedButton, which picks the file names for the language. Nothing here keeps state: the fade
 * time belongs to the caller, who passes it in each frame.
 */
#include "layer/dialog/DialogLayout.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "engine/Director.h"
#include "engine/Label.h"
#include "engine/Sprite.h"
#include "general/Language.h"
#include "general/Screen.h"
#include "general/SystemSound.h"
#include "platform/PlatformInterface1.h"

namespace layer::dialog {

// The label box counts from the window's corner: in class 0 the window starts at (140, 80), so the
// label {8, 25, 192, 76} covers 148 to 332 across and 105 to 156 down the screen.
std::optional<WindowLayout> windowLayout(int resolutionClass) {
    switch (resolutionClass) {
    case 0:
        return WindowLayout{{140, 80, 340, 220}, {8, 25, 192, 76}, 12};
    case 1:
        return WindowLayout{{184, 80, 384, 220}, {8, 25, 192, 76}, 12};
    case 4:
        return WindowLayout{{312, 224, 712, 504}, {16, 50, 384, 152}, 24};
    case 6:
        return WindowLayout{{414, 180, 864, 496}, {18, 95, 432, 170}, 26};
    default:
        return std::nullopt;
    }
}

engine::Vec2 centerOf(const Box& box) {
    return general::center(box.x1, box.y1, box.x2, box.y2);
}

engine::Vec2 centerOf(float ox, float oy, const Box& box) {
    return general::center(ox, oy, box.x1, box.y1, box.x2, box.y2);
}

void placeOn(engine::Node* node, float ox, float oy, const Box& box) {
    if (node) {
        node->setPosition(centerOf(ox, oy, box));
    }
}

bool initFullScreen(engine::LayerColor& layer, engine::Color4B color) {
    engine::Size win = engine::Director::instance().getWinSize();
    return layer.initWithColor(color, win.width, win.height);
}

engine::Size sizeOf(const Box& box) {
    return engine::Size(box.x2 - box.x1, box.y2 - box.y1);
}

engine::LanguageType languageType(int languageId) {
    return languageId == 1 ? engine::LanguageType::Japanese : engine::LanguageType::English;
}

engine::Ptr<engine::MenuItemImage> localizedButton(const char* normal, const char* selected,
                                                   int languageId, bool kanjiMode,
                                                   engine::MenuItem::Callback callback) {
    const engine::LanguageType language = languageType(languageId);
    return engine::MenuItemImage::create(
        general::localizedFileNameByLocalizedInfo(normal, language, kanjiMode),
        general::localizedFileNameByLocalizedInfo(selected, language, kanjiMode),
        std::move(callback));
}

engine::Ptr<engine::MenuItemImage> localizedButton(const char* normal, const char* selected,
                                                   int languageId, bool kanjiMode, int sound,
                                                   std::function<void()> then) {
    // The sound comes first because `then` may remove the overlay that holds this button, so
    // nothing may follow it. An empty `then` leaves a button that only sounds.
    return localizedButton(normal, selected, languageId, kanjiMode,
                           [sound, then = std::move(then)](engine::MenuItem*) {
                               general::playSystemSE(sound);
                               if (then) {
                                   then();
                               }
                           });
}

engine::Ptr<engine::MenuItemImage> yesButton(int languageId, bool kanjiMode,
                                             std::function<void()> then) {
    return localizedButton("bt_pre_yes_0.png", "bt_pre_yes_1.png", languageId, kanjiMode,
                           general::SystemSEDecide, std::move(then));
}

engine::Ptr<engine::MenuItemImage> noButton(int languageId, bool kanjiMode,
                                            std::function<void()> then) {
    return localizedButton("bt_pre_no_0.png", "bt_pre_no_1.png", languageId, kanjiMode,
                           general::SystemSECancel, std::move(then));
}

engine::Ptr<engine::Menu> buttonMenu(std::initializer_list<MenuButton> buttons, bool enabled) {
    std::vector<engine::Ptr<engine::MenuItem>> items;
    for (const MenuButton& button : buttons) {
        // A button whose pictures were missing arrives as null and is skipped, so the menu may end
        // up with fewer items or none.
        if (!button.item) {
            continue;
        }
        if (button.tag != -1) {
            button.item->setTag(button.tag);
        }
        items.push_back(button.item);
    }
    engine::Ptr<engine::Menu> menu = engine::Menu::create(items);
    menu->setPosition(-0.5f, -0.5f);
    menu->setEnabled(enabled);
    return menu;
}

void addWindowAndLabel(engine::Node& parent) {
    std::optional<WindowLayout> layout = windowLayout(PlatformInterface1::resolution());
    // Both stay empty for a class without a layout; the nodes are then added unplaced, the text in
    // the default size 26.
    std::optional<engine::Vec2> window, label;
    // As wide as its box; as many lines as the text needs, centred on the box.
    TextStyle style{26, engine::Size(), engine::TextHAlignment::Center,
                    engine::TextVAlignment::Center, kTextColor};
    if (layout) {
        window = centerOf(layout->window);
        label = centerOf(layout->window.x1, layout->window.y1, layout->label);
        style.fontSize = layout->fontSize;
        // Only the width is fixed, 192 - 8 = 184 in class 0, so that long text wraps instead of
        // running out of the window.
        style.dimensions = engine::Size(layout->label.x2 - layout->label.x1, 0);
    }
    addPicture(parent, kWindowPicture, window, kTagBackground, kTagBackground);
    addText(parent, "", style, label, kTagLabel, kTagLabel);
}

engine::Sprite* addPicture(engine::Node& parent, const char* file,
                           std::optional<engine::Vec2> position, int zOrder, int tag) {
    engine::Ptr<engine::Sprite> picture = engine::Sprite::create(file);
    if (!picture) {
        return nullptr;
    }
    if (position) {
        picture->setPosition(*position);
    }
    parent.addChild(picture, zOrder, tag);
    // The local Ptr ends here, so the returned pointer is borrowed from the parent and good only
    // while the child stays there.
    return picture.get();
}

engine::Label* addText(engine::Node& parent, const std::string& text, const TextStyle& style,
                       std::optional<engine::Vec2> position, int zOrder, int tag) {
    engine::Ptr<engine::Label> label = engine::Label::create(
        text, kFontName, style.fontSize, style.dimensions, style.hAlignment, style.vAlignment);
    if (!label) {
        return nullptr;
    }
    if (position) {
        label->setPosition(*position);
    }
    label->setColor(style.color);
    parent.addChild(label, zOrder, tag);
    return label.get();
}

// `full` must lie within 0..255 to fit the result type. At 0.1 s a veil that ends at 204 stands at
// 0.1 × 204 / 0.3 = 68.
uint8_t fadeOpacity(float fadeTime, int full) {
    const float value = std::round(fadeTime * float(full) / kFadeSeconds);
    return uint8_t(std::clamp(value, 0.0f, float(full)));
}

bool stepFade(float& fadeTime, float dt, bool showing) {
    if (showing) {
        // The cap makes a later fade-out start from 0.3 s, however long the dialog has been up.
        fadeTime = std::min(fadeTime + dt, kFadeSeconds);
        return false;
    }
    fadeTime -= dt;
    // Landing exactly on 0 does not count yet; the next frame goes below and reports it. As the
    // time is put back to 0, later frames with a positive dt report true again, so a caller that
    // wants to hide just once needs its own check.
    if (fadeTime < 0) {
        fadeTime = 0;
        return true;
    }
    return false;
}

} // namespace layer::dialog
