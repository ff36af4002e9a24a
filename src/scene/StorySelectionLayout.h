#pragma once

namespace scene::layout {

// A rectangle by two corners in top-down design pixels.
struct Box {
    float x1, y1, x2, y2;
};

// The map screen of one resolution class.
struct SceneLayout {
    float width, height;
    float bottomBarTop;
    float topBarHeight;
    float mapX, mapY; // the map's top-left corner
    float mapWidth, mapHeight;
    float iconScale; // from the 420 x 248 icon coordinate space
    float iconSize;
};

inline constexpr int kRegionCount = 8;

// Of the current resolution class (PlatformInterface1::resolution()); classes without a
// table of their own take class 6's.
const SceneLayout& sceneLayout();
const SceneLayout& sceneLayout(int resolutionClass);
// A region's name plate, relative to the map origin (regions 1..8; 1's for any other).
Box regionButtonBox(int region);
Box regionButtonBox(int region, int resolutionClass);
// A menu button's normal or hidden rectangle, by its tag (42 point, 31 stickers, 30 help,
// 29 settings, 28 back); an empty box for any other tag.
Box menuButtonBox(int tag, bool out);
Box menuButtonBox(int tag, bool out, int resolutionClass);

} // namespace scene::layout
