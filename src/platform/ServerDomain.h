#pragma once

#include <string>

// The content server's base URL (the build's setting, or what the command line gave):
// every server path is appended to it.
std::string serverBaseURL();
void setServerBaseURL(const std::string& url);
// The web address appended to SNS messages.
std::string snsLinkURL();
void setSnsLinkURL(const std::string& url);

// Handed to the host on request: a new copy of the server base URL.
std::string nativeGetServerDomain();
