/*
 * Builds the form POST shared by callers and logs the answers that come back.
 */
#include "general/ServerRequest.h"

#include "engine/Log.h"
#include "platform/ServerDomain.h"

namespace general {

engine::Ptr<engine::HttpRequest> serverFormRequest(const std::string& path,
                                                   const std::string& body) {
    engine::Ptr<engine::HttpRequest> request = engine::adopt(new engine::HttpRequest());
    request->type = engine::HttpRequest::Type::Post;
    // Joined without a separator, so the path has to bring its own leading slash.
    request->url = serverBaseURL() + path;
    // The body is copied byte for byte; values must already be percent-encoded.
    request->body.assign(body.begin(), body.end());
    request->headers.push_back("Content-Type: application/x-www-form-urlencoded");
    request->tag = "";
    return request;
}

void logServerAnswer(const engine::HttpResponse& response) {
    engine::log("http request completed");
    // An answer may carry no request; an empty text then stands in for the URL.
    engine::log("url         :%s", response.request ? response.request->url.c_str() : "");
    engine::log("tag         :%s", response.request ? response.request->tag.c_str() : "");
    engine::log("status code :%d", static_cast<int>(response.statusCode));
}

} // namespace general
