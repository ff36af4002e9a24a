#pragma once

#include <cstdint>
#include <optional>

#include "engine/Node.h"
#include "engine/Types.h"

// What the message box and the yes/no question share: the window and text layout of each
// resolution class, and the arithmetic of their common 0.3 s fade.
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
