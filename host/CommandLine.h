#pragma once

#include <optional>
#include <string>
#include <vector>

namespace host {

// What the user asked for on the command line.
struct Options {
    std::string dataDir;       // empty: $XDG_DATA_HOME/otogi or ~/.local/share/otogi
    std::string serverUrl;     // empty: the build's default
    std::string lang;          // "ja", "en" or empty (from the locale)
    std::string logFile;
    bool headless = false;
    std::string scriptFile;
    std::string screenshotDir; // empty: <data dir>/screenshots
    // --story DIR PACK STORY [--page N]: a story straight from local files.
    std::string storyDir;
    int storyPack = 0;
    int storyId = 0;
    int storyPage = 1;
    // --watch: with --story, the page opened again when its files change.
    bool watch = false;
    // --demo: the host's demonstration scene instead of the logos.
    bool demo = false;
    // --fullscreen: open full screen (F11 toggles it in the window).
    bool fullscreen = false;
    // --verbose: the application's detailed lines on stderr too (the log file always has them).
    bool verbose = false;
    bool version = false;
    bool help = false;
};

struct ParseResult {
    std::optional<Options> options; // none when the command line is wrong
    std::string error;              // why, for the user
};

ParseResult parseCommandLine(const std::vector<std::string>& args);
std::string usageText();

// Where the application keeps its files when --data-dir is not given.
std::string defaultDataDir();
// "ja" when the desktop's locale is Japanese, else "en".
std::string languageFromLocale();

} // namespace host
