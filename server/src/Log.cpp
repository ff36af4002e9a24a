/*
 * Formats a message and passes it to the sink that was set, or to stderr if there is none, one
 * message at a time.
 */
#include "server/Log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace server {

namespace {
std::mutex& sinkMutex() {
    static std::mutex mutex;
    return mutex;
}
LogSink& sink() {
    static LogSink s;
    return s;
}
} // namespace

void log(const char* format, ...) {
    char buffer[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // The sink runs under this lock, so it must not call log or setLogSink itself.
    std::lock_guard lock(sinkMutex());
    if (sink()) {
        sink()(buffer);
        return;
    }
    std::fprintf(stderr, "otogi-server: %s\n", buffer);
}

void setLogSink(LogSink s) {
    std::lock_guard lock(sinkMutex());
    sink() = std::move(s);
}

} // namespace server
