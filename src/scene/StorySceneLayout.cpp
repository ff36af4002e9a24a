/*
 * Looks up fixed positions and sizes for the reading screen's controls by resolution class. There
 * is no state and no scaling: each function is a switch that returns literal numbers. A class
 * without its own case still gets positions and a strip from the default branch, but no volume
 * rectangles, so a caller of volumeBarTouch must handle an empty result.
 */
#include "scene/StorySceneLayout.h"

#include "general/Screen.h"

namespace scene::layout {

PageButtonPositions pageButtonPositions(int resolutionClass) {
    switch (resolutionClass) {
    case 0:
        return {general::center(0, 130, 60, 190),
                general::center(420, 130, 480, 190),
                {450, 300},
                {450, 30},
                {26, 14},
                {26, 60}};
    case 1:
        return {general::center(0, 130, 60, 190),
                general::center(508, 130, 568, 190),
                {538, 300},
                {538, 30},
                {26, 14},
                {26, 60}};
    case 4:
        return {general::center(0, 324, 120, 444),
                general::center(904, 324, 1024, 444),
                {964, 728},
                {964, 60},
                {52, 28},
                {52, 120}};
    default:
        return {general::center(0, 292, 135, 427),
                general::center(1145, 292, 1280, 427),
                {1212.5f, 675},
                {1212.5f, 67.5f},
                {59, 31.5f},
                {59, 135.5f}};
    }
}

MenuBarStrip menuBarStrip(int resolutionClass) {
    switch (resolutionClass) {
    case 0:
        return {480, 30, 46};
    case 1:
        return {568, 30, 46};
    case 4:
        return {1024, 60, 92};
    default:
        return {1024, 66, 104};
    }
}

std::optional<VolumeBarTouch> volumeBarTouch(int resolutionClass) {
    switch (resolutionClass) {
    case 0:
        // Rectangle i starts at 136 + 18i, so rectangle 0 covers x 136 to 154 and rectangle 10,
        // the last, x 316 to 334.
        return VolumeBarTouch{136, 111, 18, 25};
    case 1:
        return VolumeBarTouch{180, 111, 18, 25};
    case 4:
        return VolumeBarTouch{304, 286, 36, 50};
    case 6:
        return VolumeBarTouch{409, 250, 40, 56};
    default:
        return std::nullopt;
    }
}

} // namespace scene::layout
