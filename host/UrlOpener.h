#pragma once

#include <string>

namespace host {

// Hands an address to the desktop's opener program (xdg-open by default) as its single
// argument. The program is started directly, never through a shell, and detached: it
// runs on in its own session after we return, and it leaves no zombie behind.
class UrlOpener {
public:
    // program: a name looked up on PATH, or a path containing a "/" used as it is. An
    // empty program turns opening off: every request is only logged.
    explicit UrlOpener(std::string program = "xdg-open");

    // Opens a web address (see isWebUrl); anything else is refused with a log line.
    // True when the opener was started.
    bool openWebUrl(const std::string& url);
    // Opens a local file as a file:// URL; false when it is not an existing regular file.
    bool openLocalFile(const std::string& path);

    const std::string& program() const { return program_; }

private:
    bool launch(const std::string& url);

    std::string program_;
};

// The executable that name stands for: name itself when it contains a "/", else the
// first executable regular file of that name on PATH. Empty when there is none.
std::string findProgram(const std::string& name);

} // namespace host
