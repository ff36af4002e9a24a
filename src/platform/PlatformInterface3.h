#pragma once

#include <string>

// The bridge to the host program: posting to SNS services.
class PlatformInterface3 {
public:
    // An empty message connects the account only.
    static void callTwitter(const std::string& message);
    static void openFacebookSessionWithMessage(const std::string& message);
    static void closeFacebookSession();
};
