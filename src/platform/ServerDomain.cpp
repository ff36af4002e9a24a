/*
 * Keeps two process-wide addresses that start from build macros and can be replaced at run time;
 * the getters return copies.
 */
#include "platform/ServerDomain.h"

#ifndef OTOGI_SERVER_BASE_URL
#define OTOGI_SERVER_BASE_URL "http://127.0.0.1:8080/"
#endif
#ifndef OTOGI_SNS_LINK_URL
#define OTOGI_SNS_LINK_URL "https://otogi.example/"
#endif

namespace {
// A function-local static is built on first use, so static initialisers elsewhere can call this
// too.
std::string& baseUrl() {
    static std::string url = OTOGI_SERVER_BASE_URL;
    return url;
}
std::string& snsUrl() {
    static std::string url = OTOGI_SNS_LINK_URL;
    return url;
}
} // namespace

std::string serverBaseURL() { return baseUrl(); }
void setServerBaseURL(const std::string& url) { baseUrl() = url; }
std::string snsLinkURL() { return snsUrl(); }
void setSnsLinkURL(const std::string& url) { snsUrl() = url; }
std::string nativeGetServerDomain() { return baseUrl(); }
