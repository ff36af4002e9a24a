#pragma once

#include <optional>

#include "engine/Types.h"

// Where the reading screen's controls stand in each resolution class. Tables are kept for
// classes 0, 1, 4 and 6; other classes take class 6's, unless a table says otherwise.
namespace scene::layout {

// The buttons over the page, in menu layer coordinates (origin bottom left).
struct PageButtonPositions {
    engine::Vec2 back;
    engine::Vec2 next; // also the touch-mode end button
    engine::Vec2 skip;
    engine::Vec2 dioramaEnd;
    engine::Vec2 menuOpen;
    engine::Vec2 menuClose;
};
PageButtonPositions pageButtonPositions(int resolutionClass);

// The strip along the bottom edge that takes the menu bar's swipes: its width and its
// height while the bar is closed and while it is open.
struct MenuBarStrip {
    float width, closedHeight, openHeight;
};
MenuBarStrip menuBarStrip(int resolutionClass);

// The eleven touch rectangles over the volume window's level bar (top-down): rectangle i
// is (x0 + i × width, y; width, height). Rectangle 0 lies left of the first bar. Only
// classes 0, 1, 4 and 6 have them.
struct VolumeBarTouch {
    float x0, y, width, height;
};
std::optional<VolumeBarTouch> volumeBarTouch(int resolutionClass);

} // namespace scene::layout
