#pragma once

#include <string>

// The bridge to the host program: device and screen classes, links, the device id, help.
class PlatformInterface1 {
public:
    // The device class (5: the desktop plays the Android device).
    static int device();
    static void setDevice(int device);
    // The resolution class (6: 1280 × 720).
    static int resolution();
    static void setResolution(int resolution);

    static void openUrl(const std::string& url);
    // Empty when the host cannot tell.
    static std::string uuid();
    static void displayHelpView();
};
