/*
 * Holds the layout numbers of each resolution class in one table and derives the coordinate
 * conversions from it. The class is asked for anew on each lookup, so nothing here has to be
 * initialised or refreshed. Picture folders are the exception: they follow the device class, a
 * separate numbering.
 */
#include "general/Screen.h"

#include "platform/PlatformInterface1.h"

namespace general {

namespace {

struct ResolutionClass {
    float inversionHeight;  // screen height for y inversion
    engine::Rect stage;     // story stage rectangle
    float storyScale;       // story coordinate scale
    engine::Size touchArea; // valid touch area
};

ResolutionClass currentClass() {
    switch (PlatformInterface1::resolution()) {
    case 0:
        return {320, {0, 0, 480, 320}, 1, {480, 320}};
    case 1:
        // The stage keeps its 480 width and is centred: (568 - 480) / 2 = 44.
        return {320, {44, 0, 480, 320}, 1, {568, 320}};
    case 4:
        // Twice the 480 × 320 stage, with margins (1024 - 960) / 2 = 32 and (768 - 640) / 2 = 64.
        return {768, {32, 64, 960, 640}, 2, {1024, 768}};
    case 6:
        // The scale is 720 / 320 = 2.25, which makes the stage 1080 wide and leaves 100 on either
        // side.
        return {720, {100, 0, 1080, 720}, 2.25f, {1280, 720}};
    default:
        // Classes without a layout of their own (2, 3, 5 and unknown ones).
        return {720, {100, 0, 1080, 720}, 1, {0, 0}};
    }
}

} // namespace

float inverseY(float y) {
    return currentClass().inversionHeight - y;
}

float inverseY(float y, float height) {
    return height - y;
}

engine::Vec2 inversedPoint(engine::Vec2 point) {
    return {point.x, inverseY(point.y)};
}

engine::Vec2 center(float x1, float y1, float x2, float y2) {
    return {(x1 + x2) / 2, inverseY((y1 + y2) / 2)};
}

engine::Vec2 center(float ox, float oy, float x1, float y1, float x2, float y2) {
    // The offset is top-down too, so it must be added before the flip; added afterwards it would
    // move the point the wrong way.
    return {ox + (x1 + x2) / 2, inverseY(oy + (y1 + y2) / 2)};
}

engine::Vec2 centerInLocal(float height, float x, float y, float width, float height2) {
    // For height 200, y 10 and height2 40 the centre lies at 200 - 10 - 20 = 170.
    return {x + width / 2, height - y - height2 / 2};
}

engine::Rect getTaleObjectStageLayerRect() {
    return currentClass().stage;
}

float convertPointForPlatform(float value) {
    return value * currentClass().storyScale;
}

bool checkTouchPointValidity(engine::Vec2 point) {
    engine::Size area = currentClass().touchArea;
    return point.x >= 0 && point.x <= area.width && point.y >= 0 && point.y <= area.height;
}

std::string deviceAssetFolderName() {
    switch (PlatformInterface1::device()) {
    case 0:
        return "320_480";
    case 1:
    case 2:
        return "640_1136";
    case 3:
        return "768_1024";
    case 4:
        return "1536_2048";
    case 5:
        return "720_1280";
    default:
        return {};
    }
}

} // namespace general
