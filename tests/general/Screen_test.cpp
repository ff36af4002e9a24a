/*
 * Checks the screen geometry and folder names that depend on two process-wide numbers, the
 * resolution class and the device class. The tests set a class first and then call the general
 * functions, which follow the class in force at the time of the call. Incoming rectangles have y
 * running down from the top while engine points have it running up, so the centre functions
 * subtract from a height.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "general/Screen.h"
#include "platform/PlatformInterface1.h"

namespace {

// The resolution and device classes are process-wide; every test puts them back.
class ScreenTest : public ::testing::Test {
protected:
    void TearDown() override {
        PlatformInterface1::setResolution(6);
        PlatformInterface1::setDevice(5);
    }
};

struct ClassCase {
    int resolutionClass;
    // Equals the height used for the flip, since inverseY(y) is that height minus y.
    float inverseYOf0;
    engine::Rect stage;
    float story480; // convertPointForPlatform(480)
};

TEST_F(ScreenTest, ValuesOfEachResolutionClass) {
    // In the classes with a layout, 480 maps to the stage width, for instance 1080 in class 6. The
    // fallback takes the stage of class 6 but leaves 480 unscaled.
    const ClassCase cases[] = {
        {0, 320, {0, 0, 480, 320}, 480},
        {1, 320, {44, 0, 480, 320}, 480},
        {4, 768, {32, 64, 960, 640}, 960},
        {6, 720, {100, 0, 1080, 720}, 1080},
        // Classes without a layout of their own take the fallback values.
        {2, 720, {100, 0, 1080, 720}, 480},
        {5, 720, {100, 0, 1080, 720}, 480},
        {-1, 720, {100, 0, 1080, 720}, 480},
    };
    for (const ClassCase& c : cases) {
        SCOPED_TRACE(c.resolutionClass);
        PlatformInterface1::setResolution(c.resolutionClass);
        EXPECT_FLOAT_EQ(general::inverseY(0), c.inverseYOf0);
        // The flip undoes itself, so the full height comes back to 0.
        EXPECT_FLOAT_EQ(general::inverseY(c.inverseYOf0), 0);
        EXPECT_EQ(general::getTaleObjectStageLayerRect(), c.stage);
        EXPECT_FLOAT_EQ(general::convertPointForPlatform(480), c.story480);
        // The explicit height ignores the class.
        EXPECT_FLOAT_EQ(general::inverseY(100, 500), 400);
    }
}

TEST_F(ScreenTest, CentresOfTopDownRectangles) {
    PlatformInterface1::setResolution(6);
    // A button from (100, 20) to (300, 80), top-down: centre (200, 50) → engine y 670.
    EXPECT_EQ(general::center(100, 20, 300, 80), engine::Vec2(200, 670));
    // The same rectangle given relative to a window at (356, 32).
    EXPECT_EQ(general::center(356, 32, 100, 20, 300, 80), engine::Vec2(556, 720 - 82));
    EXPECT_EQ(general::inversedPoint({10, 700}), engine::Vec2(10, 20));
    // Inside a bar 90 high: slot at (48, 34) of 60 × 40 → (78, 90 − 34 − 20).
    EXPECT_EQ(general::centerInLocal(90, 48, 34, 60, 40), engine::Vec2(78, 36));

    // With a height of 320 the centre's y becomes 320 − 50 = 270. centerInLocal gets its height of
    // 90 as an argument, so its result stays the same.
    PlatformInterface1::setResolution(0);
    EXPECT_EQ(general::center(100, 20, 300, 80), engine::Vec2(200, 270));
    EXPECT_EQ(general::centerInLocal(90, 48, 34, 60, 40), engine::Vec2(78, 36));
}

struct TouchCase {
    int resolutionClass;
    engine::Vec2 point;
    bool valid;
};

// The limits are inclusive: x = 1280 is valid in class 6 and 1280.5 is not. The fallback does not
// borrow the area of class 6 here, so in class 3 a touch at (1, 0) is refused.
TEST_F(ScreenTest, TouchValidityCoversTheScreenEdgesIncluded) {
    const TouchCase cases[] = {
        {6, {0, 0}, true},
        {6, {1280, 720}, true},
        {6, {1280, 0}, true},
        {6, {640, 360}, true},
        {6, {1280.5f, 0}, false},
        {6, {0, -1}, false},
        {6, {0, 720.5f}, false},
        {6, {-0.5f, 100}, false},
        {0, {0, 0}, true},
        {0, {480, 320}, true},
        {0, {481, 100}, false},
        {0, {100, 321}, false},
        {0, {1280, 720}, false},
        {0, {0, -1}, false},
        {1, {568, 320}, true},
        {4, {1024, 768}, true},
        {4, {1024, 769}, false},
        // Fallback: an empty area, only its one corner.
        {3, {0, 0}, true},
        {3, {1, 0}, false},
        {3, {0, 1}, false},
    };
    for (const TouchCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "class " << c.resolutionClass << " (" << c.point.x
                                        << ", " << c.point.y << ")");
        PlatformInterface1::setResolution(c.resolutionClass);
        EXPECT_EQ(general::checkTouchPointValidity(c.point), c.valid);
    }
}

TEST_F(ScreenTest, DeviceFolderOfDownloads) {
    // The folder follows the device class, not the resolution class. Devices 1 and 2 share one,
    // and 6 and -1 give an empty name.
    const std::pair<int, std::string> cases[] = {
        {0, "320_480"},   {1, "640_1136"}, {2, "640_1136"}, {3, "768_1024"},
        {4, "1536_2048"}, {5, "720_1280"}, {6, ""},         {-1, ""},
    };
    for (const auto& [device, folder] : cases) {
        PlatformInterface1::setDevice(device);
        EXPECT_EQ(general::deviceAssetFolderName(), folder) << device;
    }
}

} // namespace
