#pragma once

#include <string>

#include "engine/HttpClient.h"

namespace general {

// An encoded form posted to a path of the content server ("/server/….cgi"), as every
// registration, purchase and report sends one: the caller sets the callback and sends it.
engine::Ptr<engine::HttpRequest> serverFormRequest(const std::string& path,
                                                   const std::string& body);

// What every answer of the content server leaves in the log: that it came, its URL, its
// tag and its status.
void logServerAnswer(const engine::HttpResponse& response);

} // namespace general
