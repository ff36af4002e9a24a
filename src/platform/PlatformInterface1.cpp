#include "platform/PlatformInterface1.h"

#include "platform/Host.h"

namespace {
// The Android host has no such methods and reports fixed classes; the values are kept
// here so that start-up can set them and tests can try the other classes.
int g_device = 5;
int g_resolution = 6;
} // namespace

int PlatformInterface1::device() { return g_device; }
void PlatformInterface1::setDevice(int device) { g_device = device; }
int PlatformInterface1::resolution() { return g_resolution; }
void PlatformInterface1::setResolution(int resolution) { g_resolution = resolution; }

void PlatformInterface1::openUrl(const std::string& url) {
    if (platform::Host* host = platform::installedHost()) {
        host->openUrl(url);
    }
}

std::string PlatformInterface1::uuid() {
    platform::Host* host = platform::installedHost();
    return host ? host->uuid() : std::string();
}

void PlatformInterface1::displayHelpView() {
    if (platform::Host* host = platform::installedHost()) {
        host->startHelpView();
    }
}
