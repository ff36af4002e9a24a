/*
 * Registers a log observer for the lifetime of an object and appends the lines it is handed to a
 * public vector, which tests search by whole line or by prefix.
 */
#pragma once

#include <string>
#include <vector>

#include "engine/Log.h"

namespace otogi::test {

// Collects the log lines written while it lives.
class LogCapture {
public:
    LogCapture() {
        id_ = engine::addLogObserver([this](const std::string& line) { lines.push_back(line); });
    }
    ~LogCapture() { engine::removeLogObserver(id_); }
    // The observer holds this object's address and the destructor removes it by id, so a copy
    // would remove the same id twice.
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    bool has(const std::string& line) const {
        for (const auto& l : lines) {
            if (l == line) {
                return true;
            }
        }
        return false;
    }
    // The lines that begin with prefix, in order.
    std::vector<std::string> startingWith(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const auto& l : lines) {
            if (l.rfind(prefix, 0) == 0) {
                found.push_back(l);
            }
        }
        return found;
    }

    std::vector<std::string> lines;

private:
    int id_ = 0;
};

} // namespace otogi::test
