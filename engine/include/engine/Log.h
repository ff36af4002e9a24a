#pragma once

#include <functional>
#include <string>

namespace engine {

// How much a line matters. Errors and warnings always reach stderr; detail (everything
// log() writes) only when the host asks for it (--verbose). The log file and the
// observers get every line whatever its level.
enum class LogLevel { Error = 0, Warning = 1, Detail = 2 };

// printf-style diagnostics, flushed line by line so a crash loses nothing already logged.
// log() is detail: the application's running account of what it does.
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Something went wrong that the run survives (a file missing, a device gone).
void logWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Something went wrong that loses what the user wanted.
void logError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The least important level that still goes to stderr (Detail by default, so tests see
// everything; the desktop host lowers it to Warning unless --verbose).
void setStderrLevel(LogLevel level);

// Opens (appending) the file that receives a copy of every line; an empty path stops it.
// Returns false when the file cannot be opened.
bool setLogFile(const std::string& path);

// Observers see each line as written, without its newline (the scenario driver waits
// for log lines; tests assert on them). Returns an id for removeLogObserver.
using LogObserver = std::function<void(const std::string& line)>;
int addLogObserver(LogObserver observer);
void removeLogObserver(int id);

// Whether lines also go to stderr (on by default; tests may quiet it).
void setLogToStderr(bool enabled);

} // namespace engine
