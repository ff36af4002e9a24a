/*
 * Checks, encodes and takes apart URL text byte by byte, keeping no state between calls. One
 * scheme matcher serves both the web check and the server address parser, so they accept the same
 * prefixes. One escaping rule serves both encoders, which differ only in that file URLs keep "/".
 * Bad input is reported through the return value: false, an empty text or no address.
 */
#include "WebUrl.h"

#include <cctype>

namespace host {
namespace {

bool isUnreserved(unsigned char c) {
    return std::isalnum(c) != 0 || c == '-' || c == '.' || c == '_' || c == '~';
}

void appendEscaped(std::string& out, unsigned char c) {
    static const char hex[] = "0123456789ABCDEF";
    out += '%';
    // High half first: a space (0x20) gives "%20". The unsigned parameter keeps both indexes
    // within 0 to 15.
    out += hex[c >> 4];
    out += hex[c & 0x0F];
}

// The scheme's length including "://" when url begins with one of the web schemes (any
// case), else 0.
size_t webSchemeLength(const std::string& url, bool* https) {
    // Only url is lowered before comparing, so the prefix must be given in lower case.
    auto startsWith = [&](const char* prefix) {
        size_t i = 0;
        for (; prefix[i] != '\0'; ++i) {
            if (i >= url.size() || std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) {
                return size_t{0};
            }
        }
        return i;
    };
    if (size_t n = startsWith("http://")) {
        *https = false;
        return n;
    }
    if (size_t n = startsWith("https://")) {
        *https = true;
        return n;
    }
    return 0;
}

bool isHostNameChar(unsigned char c) {
    return std::isalnum(c) != 0 || c == '-' || c == '.' || c == '_';
}

} // namespace

std::string percentEncode(const std::string& text) {
    std::string out;
    // Room for the worst case, each byte becoming three characters.
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        if (isUnreserved(c)) {
            out += static_cast<char>(c);
        } else {
            appendEscaped(out, c);
        }
    }
    return out;
}

bool isWebUrl(const std::string& url) {
    bool https = false;
    size_t scheme = webSchemeLength(url, &https);
    if (scheme == 0 || url.size() == scheme) {
        return false;
    }
    for (unsigned char c : url) {
        if (c <= 0x20 || c == 0x7F) {
            return false;
        }
    }
    return true;
}

std::string fileUrl(const std::string& absolutePath) {
    if (absolutePath.empty() || absolutePath[0] != '/') {
        return {};
    }
    std::string out = "file://";
    for (unsigned char c : absolutePath) {
        if (isUnreserved(c) || c == '/') {
            out += static_cast<char>(c);
        } else {
            appendEscaped(out, c);
        }
    }
    return out;
}

std::optional<ServerAddress> parseServerAddress(const std::string& url) {
    bool https = false;
    size_t begin = webSchemeLength(url, &https);
    if (begin == 0) {
        return std::nullopt;
    }
    // Searching from begin skips the scheme's own slashes.
    size_t end = url.find_first_of("/?#", begin);
    std::string authority =
        url.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    // Dropped before the port is looked for, since a user part may hold a colon: "u:p@host:81"
    // leaves "host:81".
    if (size_t at = authority.rfind('@'); at != std::string::npos) {
        authority.erase(0, at + 1);
    }

    ServerAddress address;
    std::string portText;
    // Brackets are handled apart because an IPv6 literal's own colons would be taken for the
    // port's: "[::1]:81" gives host "::1" and port text "81".
    if (!authority.empty() && authority[0] == '[') {
        size_t close = authority.find(']');
        if (close == std::string::npos || close == 1) {
            return std::nullopt;
        }
        address.host = authority.substr(1, close - 1);
        for (unsigned char c : address.host) {
            if (std::isxdigit(c) == 0 && c != ':' && c != '.') {
                return std::nullopt;
            }
        }
        std::string rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest[0] != ':') {
                return std::nullopt;
            }
            portText = rest.substr(1);
        }
    } else {
        // The first colon splits, so a bare "::1" leaves an empty host and is refused below.
        size_t colon = authority.find(':');
        address.host = authority.substr(0, colon);
        if (colon != std::string::npos) {
            portText = authority.substr(colon + 1);
        }
        for (unsigned char c : address.host) {
            if (!isHostNameChar(c)) {
                return std::nullopt;
            }
        }
    }
    if (address.host.empty()) {
        return std::nullopt;
    }

    // An empty port after the colon means the scheme's own, as for browsers.
    address.port = https ? 443 : 80;
    if (!portText.empty()) {
        // Five digits reach at most 99999, so the sum below cannot overflow an int; "000080" is
        // refused too.
        if (portText.size() > 5) {
            return std::nullopt;
        }
        int port = 0;
        for (unsigned char c : portText) {
            if (std::isdigit(c) == 0) {
                return std::nullopt;
            }
            port = port * 10 + (c - '0');
        }
        if (port < 1 || port > 65535) {
            return std::nullopt;
        }
        address.port = port;
    }
    return address;
}

} // namespace host
