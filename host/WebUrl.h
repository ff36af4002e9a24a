#pragma once

#include <optional>
#include <string>

namespace host {

// Small pieces of URL handling the desktop host needs: what may be handed to the browser,
// how a text travels inside a query, and where a server lives.

// Percent-encodes every byte of text except the unreserved characters of RFC 3986
// (A-Z a-z 0-9 - . _ ~): UTF-8 text becomes %XX of its bytes, upper-case hex.
std::string percentEncode(const std::string& text);

// Whether url may be handed to the browser: it begins with http:// or https:// (scheme in
// any case), has something after the "//", and holds no space and no control character
// (bytes below 0x20 and 0x7F), so it stays one argument and one address.
bool isWebUrl(const std::string& url);

// "file://" and the absolute path, every byte but the unreserved ones and "/" encoded.
// An empty or relative path gives the empty text.
std::string fileUrl(const std::string& absolutePath);

// Where a server listens, taken from its base URL.
struct ServerAddress {
    std::string host; // a name or a literal address, IPv6 without its brackets
    int port = 0;     // the one given, or 80 for http and 443 for https
};

// Reads scheme (http or https, any case), an optional user part (dropped), the host (a
// name, an IPv4 literal or a bracketed IPv6 literal) and an optional port (1-65535) from
// url. Anything else, or no host, gives no address.
std::optional<ServerAddress> parseServerAddress(const std::string& url);

} // namespace host
