/*
 * Formats messages and passes each line to stderr, an optional file and registered observers. The
 * three public log functions differ only in level and share one writer. All settings live in one
 * state object behind a mutex, which is released before observers run. The level limits stderr
 * alone; the file and the observers receive every line.
 */
#include "engine/Log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

namespace engine {
namespace {

// Download workers may log from their threads, so the sinks are guarded.
struct LogState {
    std::mutex mutex;
    FILE* file = nullptr;
    bool toStderr = true;
    LogLevel stderrLevel = LogLevel::Detail;
    int nextId = 1;
    std::vector<std::pair<int, LogObserver>> observers;
};

LogState& state() {
    static LogState s;
    return s;
}

} // namespace

namespace {

void write(LogLevel level, const char* format, va_list args) {
    char stackBuffer[1024];
    va_list copy;
    // The first vsnprintf uses up args, so a long message needs its own copy for the second pass.
    va_copy(copy, args);
    int n = vsnprintf(stackBuffer, sizeof stackBuffer, format, args);
    std::string line;
    if (n < 0) {
        // Formatting failed, so the raw format string is logged rather than nothing.
        line = format;
    } else if (static_cast<size_t>(n) < sizeof stackBuffer) {
        line.assign(stackBuffer, static_cast<size_t>(n));
    } else {
        // For n = 2000 the string grows to 2001 to hold the terminator, then shrinks back to 2000.
        line.resize(static_cast<size_t>(n) + 1);
        vsnprintf(line.data(), line.size(), format, copy);
        line.resize(static_cast<size_t>(n));
    }
    va_end(copy);

    std::vector<LogObserver> observers;
    {
        LogState& s = state();
        std::lock_guard lock(s.mutex);
        if (s.toStderr && level <= s.stderrLevel) {
            std::fprintf(stderr, "%s\n", line.c_str());
            // Flushed line by line, so the last messages survive a crash.
            std::fflush(stderr);
        }
        if (s.file) {
            std::fprintf(s.file, "%s\n", line.c_str());
            std::fflush(s.file);
        }
        for (auto& [id, observer] : s.observers) {
            observers.push_back(observer);
        }
    }
    // Called outside the lock so that an observer may log or remove itself.
    for (auto& observer : observers) {
        observer(line);
    }
}

} // namespace

void log(const char* format, ...) {
    va_list args;
    va_start(args, format);
    write(LogLevel::Detail, format, args);
    va_end(args);
}

void logWarning(const char* format, ...) {
    va_list args;
    va_start(args, format);
    write(LogLevel::Warning, format, args);
    va_end(args);
}

void logError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    write(LogLevel::Error, format, args);
    va_end(args);
}

void setStderrLevel(LogLevel level) {
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    s.stderrLevel = level;
}

// Lines are appended to an existing file. The former file is closed first, so a failed open leaves
// file logging off; an empty path turns it off and counts as success.
bool setLogFile(const std::string& path) {
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    if (s.file) {
        std::fclose(s.file);
        s.file = nullptr;
    }
    if (path.empty()) {
        return true;
    }
    s.file = std::fopen(path.c_str(), "a");
    return s.file != nullptr;
}

int addLogObserver(LogObserver observer) {
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    // Ids start at 1 and are not used again after a removal.
    int id = s.nextId++;
    s.observers.emplace_back(id, std::move(observer));
    return id;
}

// A write that has already copied the list may still call the observer once after this returns.
void removeLogObserver(int id) {
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    std::erase_if(s.observers, [id](const auto& entry) { return entry.first == id; });
}

void setLogToStderr(bool enabled) {
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    s.toStderr = enabled;
}

} // namespace engine
