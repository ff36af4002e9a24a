/*
 * Turns the program's arguments into an Options value or an error message, and works out defaults
 * from the environment. Parsing makes one pass over the arguments, then checks the rules that tie
 * options to each other, so options may come in any order. The first problem found ends the parse.
 * The default data directory and language come from separate functions that parseCommandLine does
 * not call: an option that was not given keeps its initial value in Options.
 */
#include "CommandLine.h"

#include <cstdlib>
#include <map>
#include <optional>

namespace host {
namespace {
// A whole positive decimal number that fits an int.
std::optional<int> positiveNumber(const std::string& s) {
    // Nine digits at most keeps the value to 999999999, which fits a 32-bit int, so stoi cannot
    // throw. Signs, spaces and decimal points are refused too; leading zeros pass while the length
    // allows, so "007" gives 7.
    if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    int v = std::stoi(s);
    return v > 0 ? std::optional<int>(v) : std::nullopt;
}
} // namespace

// Returns the options with an empty error, or no options with a message. When an option is
// repeated, the later value replaces the earlier one.
ParseResult parseCommandLine(const std::vector<std::string>& args) {
    Options o;
    // Options that take a value, and where it goes.
    const std::map<std::string, std::string Options::*> valued = {
        {"--data-dir", &Options::dataDir},  {"--server", &Options::serverUrl},
        {"--lang", &Options::lang},         {"--log", &Options::logFile},
        {"--script", &Options::scriptFile}, {"--screenshot-dir", &Options::screenshotDir},
    };
    const std::map<std::string, bool Options::*> flags = {
        {"--watch", &Options::watch},
        {"--headless", &Options::headless},
        {"--version", &Options::version},
        {"--demo", &Options::demo},
        {"--fullscreen", &Options::fullscreen},
        {"--verbose", &Options::verbose},
        {"-v", &Options::verbose},
        {"--help", &Options::help},
        {"-h", &Options::help},
    };
    // Kept apart from the page number so that the check after the loop can tell a --page that was
    // given from one that was not.
    bool pageGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string name = a, value;
        bool inlineValue = false;
        // Splits at the first "=", so "--log=a=b" gives the name "--log" and the value "a=b". An
        // argument with a single dash is never split: "-v=1" stays whole and ends as an unknown
        // option.
        if (auto eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = a.substr(0, eq);
            value = a.substr(eq + 1);
            inlineValue = true;
        }
        // Handled before the tables because it takes three arguments. "--story=DIR" does not enter
        // here; it matches neither table and is reported as unknown.
        if (name == "--story" && !inlineValue) {
            if (i + 3 >= args.size()) {
                return {std::nullopt, "--story needs DIR PACK STORY"};
            }
            o.storyDir = args[i + 1];
            auto pack = positiveNumber(args[i + 2]);
            auto story = positiveNumber(args[i + 3]);
            if (!pack || !story) {
                return {std::nullopt, "--story takes a pack and a story number after DIR"};
            }
            o.storyPack = *pack;
            o.storyId = *story;
            // Steps over the three values; the loop's own increment then moves to the argument
            // after STORY.
            i += 3;
            continue;
        }
        if (name == "--page") {
            if (!inlineValue) {
                if (i + 1 >= args.size()) {
                    return {std::nullopt, "missing value for --page"};
                }
                value = args[++i];
            }
            // Also catches a forgotten value: in "--page --demo" the text "--demo" is no number,
            // and "--page=" leaves an empty string, which is refused as well.
            auto page = positiveNumber(value);
            if (!page) {
                return {std::nullopt, "--page takes a page number from 1, not " + value};
            }
            o.storyPage = *page;
            pageGiven = true;
            continue;
        }
        // A flag written with a value, such as "--watch=1", is not accepted here and falls through
        // to the unknown option error.
        if (auto f = flags.find(name); f != flags.end() && !inlineValue) {
            o.*(f->second) = true;
            continue;
        }
        auto v = valued.find(name);
        if (v == valued.end()) {
            return {std::nullopt, "unknown option: " + a};
        }
        if (!inlineValue) {
            // A following argument that starts with "--" is taken as the next option, so "--log
            // --demo" reports a missing value instead of logging to a file named "--demo". The
            // form with "=" can still pass such a value.
            if (i + 1 >= args.size() || args[i + 1].rfind("--", 0) == 0) {
                return {std::nullopt, "missing value for " + name};
            }
            value = args[++i];
        }
        // Covers both "--log=" and a separate empty argument. The checks after the loop read an
        // empty field as an option not given, so an empty value must not get that far.
        if (value.empty()) {
            return {std::nullopt, "empty value for " + name};
        }
        o.*(v->second) = value;
    }
    if (!o.lang.empty() && o.lang != "ja" && o.lang != "en") {
        return {std::nullopt, "--lang takes ja or en, not " + o.lang};
    }
    if (!o.serverUrl.empty() && o.serverUrl.rfind("http://", 0) != 0 &&
        o.serverUrl.rfind("https://", 0) != 0) {
        return {std::nullopt, "--server takes an http:// or https:// address, not " + o.serverUrl};
    }
    // Tested after the loop, so "--page 2 --story DIR 1 1" is as good as the reverse order.
    if (pageGiven && o.storyDir.empty()) {
        return {std::nullopt, "--page needs --story"};
    }
    if (o.watch && o.storyDir.empty()) {
        return {std::nullopt, "--watch needs --story"};
    }
    if (o.demo && !o.storyDir.empty()) {
        return {std::nullopt, "--demo and --story each open a scene of their own; give one"};
    }
    if (!o.scriptFile.empty() && !o.headless) {
        return {std::nullopt, "--script needs --headless"};
    }
    return {o, ""};
}

// Written by hand and not derived from the tables in parseCommandLine, so an option added or
// changed there needs its line changed here too.
std::string usageText() {
    return "usage: otogi [options]\n"
           "\n"
           "Reads Japanese folk tales aloud, page by page.\n"
           "\n"
           "  --data-dir DIR        where the library, settings and downloads are kept\n"
           "                        (default: $XDG_DATA_HOME/otogi or ~/.local/share/otogi)\n"
           "  --server URL          the content server (default: the build's server)\n"
           "  --lang ja|en          the language of the screens (default: from the locale)\n"
           "  --log FILE            also write the whole log to FILE\n"
           "  --verbose, -v         print the detailed log lines too, not only warnings and\n"
           "                        errors\n"
           "  --fullscreen          open full screen (F11 switches in the window)\n"
           "  --headless            run without a window, on the fixed-step clock\n"
           "  --script FILE         with --headless: run the scenario in FILE\n"
           "  --story DIR PACK STORY  open a story straight from the files in DIR (for authors:\n"
           "                        no server, no catalogue)\n"
           "  --page N              with --story: start on page N\n"
           "  --watch               with --story: open the page again when one of its files\n"
           "                        in DIR changes (after a rebuild), on the same page\n"
           "  --demo                open the host's demonstration scene (pictures, text, sound\n"
           "                        and every dialog) instead of the logos\n"
           "  --screenshot-dir DIR  where screenshots of a scenario go\n"
           "                        (default: <data dir>/screenshots)\n"
           "  --version             print the version and exit\n"
           "  --help                print this text and exit\n"
           "\n"
           "Keys in the window:\n"
           "  Escape                closes the open dialog or panel, answers no or cancel;\n"
           "                        on a screen without one goes back (a story asks whether\n"
           "                        to leave it, a region returns to the whole map)\n"
           "  Enter, Space          presses the default button; in a story, goes on like a\n"
           "                        tap on the text\n"
           "  Left, Right           the previous or next page, where their buttons show\n"
           "  F11                   full screen on or off\n"
           "The parental gate answers a swipe only, never a key.\n";
}

// Tries XDG_DATA_HOME, then HOME, and only builds the path; it creates no directory.
std::string defaultDataDir() {
    // A relative XDG_DATA_HOME is invalid by the base directory rules and is ignored.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
        return std::string(xdg) + "/otogi";
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        return std::string(home) + "/.local/share/otogi";
    }
    // With neither variable usable, the path is relative, so it depends on the directory the
    // program is started from.
    return "otogi-data";
}

std::string languageFromLocale() {
    // The first of these that is set decides, as for every other program.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        // A variable set to an empty string counts as unset and the next one is tried.
        if (const char* v = std::getenv(var); v && *v) {
            // Only the prefix counts, so "ja_JP.UTF-8" gives "ja". A set variable ends the search
            // even when it is not Japanese: LC_ALL=C with LANG=ja_JP.UTF-8 gives "en".
            return std::string(v).rfind("ja", 0) == 0 ? "ja" : "en";
        }
    }
    return "en";
}

} // namespace host
