#pragma once

// The bridge to the host program: the sleep flag and the connection check.
class PlatformInterface2 {
public:
    // true lets the screen sleep; false keeps it awake while a story is read.
    static void setAppSleep(bool sleep);
    // true when the content server can be reached (and when the host cannot tell).
    static bool checkCommValid();
};
