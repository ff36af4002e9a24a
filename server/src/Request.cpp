#include "server/Request.h"

#include <set>

namespace server {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::optional<std::string> decode(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            if (i + 2 >= text.size()) {
                return std::nullopt;
            }
            int high = hexValue(text[i + 1]);
            int low = hexValue(text[i + 2]);
            if (high < 0 || low < 0) {
                return std::nullopt;
            }
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

bool parseCount(std::string_view text, size_t& out) {
    if (text.empty() || text.size() > 18) {
        return false;
    }
    size_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        n = n * 10 + static_cast<size_t>(c - '0');
    }
    out = n;
    return true;
}

std::string percentDecoded(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (plusIsSpace && text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
                   hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

Params Params::fromQuery(std::string_view query) {
    std::multimap<std::string, std::string> values;
    std::set<std::string_view> seen;
    size_t start = 0;
    while (start < query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string_view::npos) {
            end = query.size();
        }
        const std::string_view pair = query.substr(start, end - start);
        start = end + 1;
        if (pair.empty() || !seen.insert(pair).second) {
            continue;
        }
        const size_t eq = pair.find('=');
        std::string name = percentDecoded(pair.substr(0, eq), true);
        if (name.empty()) {
            continue;
        }
        values.emplace(std::move(name),
                       percentDecoded(eq == std::string_view::npos ? std::string_view()
                                                                    : pair.substr(eq + 1),
                                      true));
    }
    return Params(std::move(values));
}

Reply Reply::ok(std::string body) {
    Reply r;
    r.body = std::move(body);
    return r;
}

Reply Reply::error(int status, const std::string& reason) {
    Reply r;
    r.status = status;
    r.body = reason + "\n";
    return r;
}

std::optional<Params> Params::fromForm(std::string_view body) {
    std::multimap<std::string, std::string> values;
    size_t start = 0;
    while (start <= body.size()) {
        size_t end = body.find('&', start);
        if (end == std::string_view::npos) {
            end = body.size();
        }
        std::string_view pair = body.substr(start, end - start);
        if (!pair.empty()) {
            size_t eq = pair.find('=');
            auto name = decode(pair.substr(0, eq));
            auto value =
                decode(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
            if (!name || !value) {
                return std::nullopt;
            }
            values.emplace(std::move(*name), std::move(*value));
        }
        start = end + 1;
    }
    return Params(std::move(values));
}

bool Params::single(const char* name, std::string& value, std::string& reason) const {
    auto [first, last] = values_.equal_range(name);
    if (first == last) {
        reason = std::string("parameter \"") + name + "\" is missing";
        return false;
    }
    if (std::next(first) != last) {
        reason = std::string("parameter \"") + name + "\" is given more than once";
        return false;
    }
    value = first->second;
    return true;
}

bool parseNumber(std::string_view text, int max, int& out) {
    if (text.empty() || text.size() > 9) {
        return false;
    }
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > max) {
        return false;
    }
    out = static_cast<int>(value);
    return true;
}

bool isValidDeviceId(std::string_view id) {
    if (id.empty() || id.size() > kMaxDeviceIdLength) {
        return false;
    }
    for (unsigned char c : id) {
        if (c < 0x20 || c == 0x7f) {
            return false;
        }
    }
    return true;
}

std::optional<Reply> readDeviceId(const Params& params, std::string& id) {
    std::string reason;
    if (!params.single("id", id, reason)) {
        return Reply::error(400, reason);
    }
    if (!isValidDeviceId(id)) {
        return Reply::error(400, "parameter \"id\" must be a device id of 1 to " +
                                     std::to_string(kMaxDeviceIdLength) +
                                     " characters without control characters");
    }
    return std::nullopt;
}

std::optional<Reply> readStoryRef(const Params& params, const char* packName, const char* storyName,
                                  StoryRef& ref) {
    std::string pack;
    std::string story;
    std::string reason;
    if (!params.single(packName, pack, reason) || !params.single(storyName, story, reason)) {
        return Reply::error(400, reason);
    }
    if (!parseNumber(pack, 99, ref.pack)) {
        return Reply::error(400, std::string("parameter \"") + packName +
                                     "\" must be a pack number (1 to 99)");
    }
    if (!parseNumber(story, 999, ref.story)) {
        return Reply::error(400, std::string("parameter \"") + storyName +
                                     "\" must be a story number (1 to 999)");
    }
    return std::nullopt;
}

Reply storeUnavailable() {
    return Reply::error(503, "the store is not available");
}

Reply storeFailure(const Store::Transaction& tx) {
    return tx.lost() ? storeUnavailable()
                     : Reply::error(500, "the store failed; nothing was changed");
}

} // namespace server
