// The content server's reading of a request: the query string and the form body (decoded
// into parameters), the parameters every endpoint shares (device id, pack and story), and
// the path of a published file, which only ever selects among the files found at start-up.
//
// Input: the bytes before the first line feed are a request path with its query; the rest
// is a form body.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "server/HttpRequest.h"
#include "server/Request.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\n');
    const std::string target = input.substr(0, split);
    const std::string body = split == std::string::npos ? "" : input.substr(split + 1);

    // The path and query as the server's front splits and decodes them.
    server::RequestReader reader(8 * 1024);
    server::HttpRequest request;
    const std::string line = "GET " + target + " HTTP/1.1\r\n\r\n";
    const server::RequestReader::Result read = reader.read(line, request);
    if (read.state == server::RequestReader::State::Complete && read.consumed != line.size()) {
        std::abort();
    }
    const std::string& path = request.path;
    const server::Params params = server::Params::fromQuery(request.query);
    std::string id;
    server::readDeviceId(params, id);
    server::StoryRef ref;
    // Taken only within the ranges the endpoints rely on.
    if (!server::readStoryRef(params, "pid", "tid", ref) &&
        (ref.pack < 1 || ref.pack > 99 || ref.story < 1 || ref.story > 999)) {
        std::abort();
    }
    if (std::optional<server::Params> form = server::Params::fromForm(body)) {
        std::string id;
        server::readDeviceId(*form, id);
        server::StoryRef ref;
        server::readStoryRef(*form, "pid", "tid", ref);
    }
    int number = 0;
    if (server::parseNumber(path, 1000000, number) && (number < 1 || number > 1000000)) {
        std::abort();
    }
    server::isValidDeviceId(path);
    return 0;
}
