#pragma once

#include <functional>
#include <string>

namespace server {

// printf-style diagnostics of the server: each line goes to stderr with the prefix
// "otogi-server: ", unless a sink has been installed (tests collect the lines instead).
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Replaces where log lines go; an empty function restores stderr.
using LogSink = std::function<void(const std::string& line)>;
void setLogSink(LogSink sink);

} // namespace server
