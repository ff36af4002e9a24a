#pragma once

#include <functional>
#include <string>

namespace engine {

// printf-style diagnostics: every line goes to stderr and, when a log file is set, to
// that file too, flushed line by line so a crash loses nothing already logged.
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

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
