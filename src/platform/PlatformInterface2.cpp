/*
 * Forwards to the installed host; without one, the sleep flag is dropped and the server counts as
 * reachable.
 */
#include "platform/PlatformInterface2.h"

#include "platform/Host.h"

void PlatformInterface2::setAppSleep(bool sleep) {
    if (platform::Host* host = platform::installedHost()) {
        host->setAppSleep(sleep);
    }
}

bool PlatformInterface2::checkCommValid() {
    platform::Host* host = platform::installedHost();
    return host ? host->isCommValid() : true;
}
