#pragma once

#include <string>

#include "engine/Types.h"

// Screen classes and the coordinate conversions that depend on them. Layouts are written
// in top-down screen coordinates (origin top left); the engine's y grows upwards. The
// resolution class is PlatformInterface1::resolution(): 0 (480 × 320), 1 (568 × 320),
// 4 (1024 × 768), 6 (1280 × 720); any other class takes the fallback values noted below.
namespace general {

// The screen height of the resolution class (320, 320, 768, 720; fallback 720) minus y:
// turns a top-down y into the engine's bottom-up y and back.
float inverseY(float y);
// height − y, whatever the class.
float inverseY(float y, float height);
// (x, inverseY(y)).
engine::Vec2 inversedPoint(engine::Vec2 point);

// The centre of the top-down rectangle with corners (x1, y1) and (x2, y2), in engine space.
engine::Vec2 center(float x1, float y1, float x2, float y2);
// The same for corners given relative to the top-down origin (ox, oy).
engine::Vec2 center(float ox, float oy, float x1, float y1, float x2, float y2);
// The centre of the top-down rectangle (x, y, width, height2) inside a parent of the given
// height, in the parent's engine space: (x + width / 2, height − y − height2 / 2).
engine::Vec2 centerInLocal(float height, float x, float y, float width, float height2);

// The story stage: the centred 3:2 area that page pictures and page objects are laid out
// in (class 0 (0, 0, 480, 320), 1 (44, 0, 480, 320), 4 (32, 64, 960, 640), 6 and
// fallback (100, 0, 1080, 720)).
engine::Rect getTaleObjectStageLayerRect();
// A story coordinate (authored for 480 × 320) scaled for the class: × 1, 1, 2, 2.25;
// fallback × 1.
float convertPointForPlatform(float value);
// Whether the point lies on the screen of the class, edges included. The fallback screen
// is empty: only (0, 0) is valid there.
bool checkTouchPointValidity(engine::Vec2 point);

// The folder of downloaded pictures for the device class (PlatformInterface1::device()):
// "320_480", "640_1136", "640_1136", "768_1024", "1536_2048", "720_1280" for classes 0-5;
// empty for any other class.
std::string deviceAssetFolderName();

} // namespace general
