#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>

#include "engine/Application.h"
#include "engine/Label.h"
#include "engine/LayerColor.h"
#include "engine/Menu.h"
#include "engine/MenuItem.h"
#include "engine/Node.h"
#include "engine/Types.h"

// What the overlays share: the window and text layout of each resolution class, their
// localized buttons on a screen-positioned menu, and the arithmetic of their common 0.3 s
// fade.
namespace layer::dialog {

// A rectangle by two corners in top-down screen coordinates.
struct Box {
    float x1, y1, x2, y2;
};

struct WindowLayout {
    Box window;     // on the screen; its top-left corner is the origin of the rest
    Box label;      // relative to the window's origin
    float fontSize; // of the text label
};

// The window of resolution classes 0, 1, 4 and 6; none for the others.
std::optional<WindowLayout> windowLayout(int resolutionClass);

// The engine-space centre of a box on the screen, or of a box relative to an origin.
engine::Vec2 centerOf(const Box& box);
engine::Vec2 centerOf(float ox, float oy, const Box& box);
// Puts a node (null: nothing) at the centre of a box relative to an origin.
void placeOn(engine::Node* node, float ox, float oy, const Box& box);
// The width and height of a box.
engine::Size sizeOf(const Box& box);

// How a text of the overlays is set: in kFontName, at this size, wrapped and aligned within
// these dimensions (a height of 0: as many lines as the text needs).
struct TextStyle {
    float fontSize;
    engine::Size dimensions;
    engine::TextHAlignment hAlignment;
    engine::TextVAlignment vAlignment;
    engine::Color3B color;
};
// A picture added to parent with a z-order and tag, at the position if there is one (none
// for a resolution class without a layout). Null, and nothing added, when it is missing.
engine::Sprite* addPicture(engine::Node& parent, const char* file,
                           std::optional<engine::Vec2> position, int zOrder, int tag);
// A text added in the same way.
engine::Label* addText(engine::Node& parent, const std::string& text, const TextStyle& style,
                       std::optional<engine::Vec2> position, int zOrder, int tag);

// The window picture (tag and z-order 1) centred on the window box and the text label (tag
// and z-order 2) centred on its box, for the current resolution class; nothing is placed
// for a class without a layout. The label starts empty.
void addWindowAndLabel(engine::Node& parent);
inline constexpr int kTagBackground = 1;
inline constexpr int kTagLabel = 2;

inline constexpr const char* kWindowPicture = "btm_menu_window.png";
inline constexpr const char* kFontName = "Arial-BoldMT";
// Dark brown ink on the parchment of the window.
inline constexpr engine::Color3B kTextColor{91, 58, 30};

// A layer as large as the window, in one colour (a clear white for a veil that fades in).
bool initFullScreen(engine::LayerColor& layer, engine::Color4B color);

// The engine language of a language id: 1 Japanese, any other English.
engine::LanguageType languageType(int languageId);

// The language id and kanji mode an overlay's localized pictures were last built for.
struct BuiltLanguage {
    int languageId = 0; // 0: never built
    bool kanjiMode = false;

    // Built for this language and, in Japanese, this kanji mode (the mode changes no
    // picture of another language).
    bool isSame(int id, bool kanji) const {
        return languageId != 0 && id == languageId && (id != 1 || kanji == kanjiMode);
    }
    // Built for Japanese in this kanji mode; another language is built again each time.
    bool isSameJapanese(int id, bool kanji) const {
        return id == 1 && languageId == 1 && kanji == kanjiMode;
    }
};

// A button of two pictures (normal, pressed), localized for a language id and kanji mode
// as the button table names them; empty when a picture is missing.
engine::Ptr<engine::MenuItemImage> localizedButton(const char* normal, const char* selected,
                                                   int languageId, bool kanjiMode,
                                                   engine::MenuItem::Callback callback);
// The same for a button that plays a system sound (general::SystemSE) when pressed and then
// runs `then`, which may finish or even remove the overlay.
engine::Ptr<engine::MenuItemImage> localizedButton(const char* normal, const char* selected,
                                                   int languageId, bool kanjiMode, int sound,
                                                   std::function<void()> then);

// The yes and no buttons of a question ("bt_pre_yes" / "bt_pre_no"), which sound decide and
// cancel before they run `then`.
engine::Ptr<engine::MenuItemImage> yesButton(int languageId, bool kanjiMode,
                                             std::function<void()> then);
engine::Ptr<engine::MenuItemImage> noButton(int languageId, bool kanjiMode,
                                            std::function<void()> then);

// An item of a button menu and its tag there (-1: the item keeps its own).
struct MenuButton {
    engine::Ptr<engine::MenuItemImage> item; // null: left out
    int tag = -1;
};
// A menu of buttons, in the order given, at (-0.5, -0.5): its items stand at the screen
// positions they were given. It answers touches only while `enabled`.
engine::Ptr<engine::Menu> buttonMenu(std::initializer_list<MenuButton> buttons, bool enabled);

// Both fades take this long; the white veil over the screen reaches kVeilOpacity.
inline constexpr float kFadeSeconds = 0.3f;
inline constexpr int kVeilOpacity = 204;

// The opacity at fadeTime into the fade for a picture that ends at `full`: full × fadeTime
// / 0.3, rounded to the nearest step (so 3 frames of 1/30 s give 85, not 84.99 cut to
// 84) and kept within 0..full.
uint8_t fadeOpacity(float fadeTime, int full);

// One frame of the fade: towards kFadeSeconds while showing, towards 0 otherwise. Returns
// true when a fade-out has just run past 0 (the pictures are to be hidden).
bool stepFade(float& fadeTime, float dt, bool showing);

} // namespace layer::dialog
