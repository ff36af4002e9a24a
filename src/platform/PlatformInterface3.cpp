/*
 * Passes SNS requests to the host installed at the moment of the call. Without one a request is
 * dropped silently, and the void return gives the caller no sign of it.
 */
#include "platform/PlatformInterface3.h"

#include "platform/Host.h"

void PlatformInterface3::callTwitter(const std::string& message) {
    if (platform::Host* host = platform::installedHost()) {
        host->callTwitter(message);
    }
}

void PlatformInterface3::openFacebookSessionWithMessage(const std::string& message) {
    if (platform::Host* host = platform::installedHost()) {
        host->openFacebookSessionWithMessage(message);
    }
}

void PlatformInterface3::closeFacebookSession() {
    if (platform::Host* host = platform::installedHost()) {
        host->closeFacebookSession();
    }
}
