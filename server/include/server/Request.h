#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "server/Store.h"

namespace server {

// Percent escapes decoded (and "+" read as a space where asked); a broken escape stays as
// it is, so it names nothing rather than something else.
std::string percentDecoded(std::string_view text, bool plusIsSpace);

// A count written in decimal digits only (no sign, no spaces), at most 18 of them so that it
// cannot overflow: a length or a byte position of a request.
bool parseCount(std::string_view text, size_t& out);

// What an endpoint answers. The transport (ContentServer) turns it into the HTTP response.
struct Reply {
    int status = 200;
    std::string contentType = kText;
    std::string body;
    std::filesystem::path file; // when set, the body is this file, streamed

    static constexpr const char* kText = "text/plain; charset=utf-8";

    static Reply ok(std::string body);
    // A refusal: the status and a one-line reason for whoever reads the body.
    static Reply error(int status, const std::string& reason);
};

// The parameters of one request (the query of a GET, the form body of a POST), already
// decoded. Every value is data: endpoints read numbers from it with the checks below and
// never use a value as a path or in statement text.
class Params {
public:
    Params() = default;
    explicit Params(std::multimap<std::string, std::string> values) : values_(std::move(values)) {}

    // Decodes an application/x-www-form-urlencoded body ("a=1&b=x%20y"); no value when a
    // percent escape is broken.
    static std::optional<Params> fromForm(std::string_view body);
    // Decodes a GET's query ("a=1&b=x+y"), leniently: a broken percent escape stays as it
    // is (an endpoint then refuses the value, not the request), the same pair given twice
    // counts once, and a pair without a name is skipped.
    static Params fromQuery(std::string_view query);

    // The one value of a parameter; false with a reason when it is missing or repeated.
    bool single(const char* name, std::string& value, std::string& reason) const;
    bool has(const char* name) const { return values_.count(name) > 0; }

private:
    std::multimap<std::string, std::string> values_;
};

// A positive decimal number without sign or spaces, at most max; false otherwise.
bool parseNumber(std::string_view text, int max, int& out);

// Device ids are stored and compared verbatim; they only have to be non-empty, at most
// kMaxDeviceIdLength bytes and free of control characters.
inline constexpr size_t kMaxDeviceIdLength = 128;
bool isValidDeviceId(std::string_view id);

// Reads the three parameters most endpoints share, with 400 replies for bad ones.
struct StoryRef {
    int pack = 0;
    int story = 0;
};
std::optional<Reply> readDeviceId(const Params& params, std::string& id);
std::optional<Reply> readStoryRef(const Params& params, const char* packName, const char* storyName,
                                  StoryRef& ref);

// A transaction that did not begin: the store is not reachable now (503; the client tries
// again later).
Reply storeUnavailable();
// A transaction that failed: 503 when the store's connection was lost meanwhile, else 500.
// Either way nothing of it was kept.
Reply storeFailure(const Store::Transaction& tx);

} // namespace server
