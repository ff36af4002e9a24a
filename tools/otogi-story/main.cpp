// otogi-story: tools for story authors. `lint` reads a story's page files as the reader
// does and reports what the reader would miss; `commands` prints the script commands.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "AuthoringNames.h"
#include "SourceMap.h"
#include "StoryLint.h"

namespace {

// Goes to stdout when help is asked for and to stderr after a bad argument. The exit statuses it
// promises are the return values of main, so the two have to change together.
const char* const kUsage =
    "usage: otogi-story lint DIR PACK STORY [--source-map FILE]\n"
    "       otogi-story commands\n"
    "\n"
    "lint      checks the pages of story STORY of pack PACK whose files lie in DIR\n"
    "          (Story_PP_SSS_GG_Obj.dat, _Scr.dat, _Txt_VV.dat, _Page.jpg, the object\n"
    "          pictures and the story's sounds) and prints one finding per line as\n"
    "          FILE:LINE: message (line 0: the file as a whole), or one line saying what\n"
    "          it checked when there is nothing to report.\n"
    "          With the story builder's source map (found by itself for a folder of the\n"
    "          build's stories/, ROOT/catalogue/PP_SSS_source.json, or given with\n"
    "          --source-map) the findings name the source file and line (script.txt,\n"
    "          objects.txt, text_*.txt) and the events and objects by their names, then\n"
    "          the built file and line in brackets\n"
    "commands  prints the page script's commands: the number, the name and values as\n"
    "          written in script.txt, then the reader's name and what the values stand for\n"
    "\n"
    "exit status: 0 no findings, 1 findings, 2 bad arguments\n";

// Returns 2, the status for bad arguments, so that main can report and leave in one return
// statement. Message and detail are passed as values for %s, never as the format, so a percent
// sign in a path is printed as it stands.
int usageError(const char* message, const char* detail = nullptr) {
    if (detail) {
        std::fprintf(stderr, "otogi-story: %s: %s\n", message, detail);
    } else {
        std::fprintf(stderr, "otogi-story: %s\n", message);
    }
    std::fputs(kUsage, stderr);
    return 2;
}

// A whole decimal number, nothing before or after it.
bool parseNumber(const char* text, int& value) {
    const char* end = text + std::strlen(text);
    // from_chars skips no blanks and accepts no plus sign. It stops at the first character that is
    // not a digit, so for "12a" rest points at the a and differs from end.
    auto [rest, error] = std::from_chars(text, end, value);
    // Empty text and a number too large for int both come back as errors. A minus sign is read, so
    // the last test is what turns "-3" away; "007" passes as 7.
    return error == std::errc() && rest == end && text != end && value >= 0;
}

// Joins two tables by command number: the linter's table gives the kinds of the values and the
// waiting, the authoring names give what an author writes.
int printCommands() {
    for (const auto& info : story::commandTable()) {
        std::string values;
        for (auto kind : info.params) {
            values += values.empty() ? "" : ", ";
            values += story::paramKindName(kind);
        }
        // The kind that may repeat is shown once with dots after it. For a command without fixed
        // values it stands alone, with no comma before it.
        if (info.rest) {
            values += values.empty() ? "" : ", ";
            values += story::paramKindName(*info.rest);
            values += "...";
        }
        // This note and the next stay empty for Never, so a command that starts every event id and
        // never waits ends at the closing bracket.
        const char* none = info.noEvent == story::NoEvent::Negative   ? "; negative event: none"
                           : info.noEvent == story::NoEvent::MinusOne ? "; event -1: none"
                                                                      : "";
        const char* waits = info.waits == story::Waits::Always          ? "; waits"
                            : info.waits == story::Waits::IfNotPositive ? "; waits if <= 0"
                                                                        : "";
        // Null means that no authoring name has this number; the command is still listed, with a
        // dash in place of the name.
        const story::AuthoringName* author = story::findAuthoringName(info.number);
        std::string written = author ? author->name : "-";
        // An empty signature is skipped so that no blank is left before the colon.
        if (author && *author->signature) {
            written += std::string(" ") + author->signature;
        }
        std::printf("%d %s: %s (%s)%s%s\n", info.number, written.c_str(), info.name, values.c_str(),
                    none, waits);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return usageError("no command given");
    }
    std::string command = argv[1];
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (command == "commands") {
        return argc == 2 ? printCommands() : usageError("commands takes no arguments");
    }
    if (command != "lint") {
        return usageError("unknown command", argv[1]);
    }
    std::string mapPath;
    std::vector<std::string> positional;
    // The option may stand before, between or after the positional arguments, and the last one
    // given wins. Any other word counts as positional, so a mistyped option beside DIR PACK STORY
    // makes more than three and is refused below.
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--source-map") {
            if (i + 1 >= argc) {
                return usageError("--source-map needs a FILE");
            }
            mapPath = argv[++i];
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 3) {
        return usageError("lint takes DIR PACK STORY");
    }
    const std::string& dir = positional[0];
    int pack = 0;
    int story = 0;
    std::error_code error;
    // With an error_code this overload reports failure instead of throwing, so a path that is
    // missing or cannot be examined gives false and ends as a usage error.
    if (!std::filesystem::is_directory(dir, error)) {
        return usageError("not a directory", dir.c_str());
    }
    if (!parseNumber(positional[1].c_str(), pack)) {
        return usageError("PACK is not a number", positional[1].c_str());
    }
    if (!parseNumber(positional[2].c_str(), story)) {
        return usageError("STORY is not a number", positional[2].c_str());
    }

    // A map asked for must be read; one found beside the build's stories may be passed over.
    std::optional<story::SourceMap> map;
    std::string found = mapPath.empty() ? story::SourceMap::findFor(dir, pack, story) : mapPath;
    if (!found.empty()) {
        std::string why;
        // load works on an existing object, so the optional is filled first and reset when loading
        // fails. After this block a set map is a loaded one, which is what the later tests of map
        // rely on.
        map.emplace();
        if (!map->load(found, pack, story, &why)) {
            if (!mapPath.empty()) {
                return usageError(why.c_str());
            }
            std::fprintf(stderr, "otogi-story: %s: showing the built files' places\n", why.c_str());
            map.reset();
        }
    }
    // The check has to run before any finding is described: describe then keeps the built place
    // for the files named here. Both kinds of warning go to stderr and leave the exit status
    // alone.
    if (map) {
        for (const auto& name : map->checkAgainst(dir)) {
            std::fprintf(stderr,
                         "otogi-story: %s does not match the source map (built again since?): "
                         "its findings keep the built places\n",
                         name.c_str());
        }
        for (const auto& name : map->newerSources()) {
            std::fprintf(stderr,
                         "otogi-story: %s changed since the story was built: build it again "
                         "(ninja -C build otogi_content) for findings on what it says now\n",
                         name.c_str());
        }
    }

    story::LintSummary summary;
    auto findings = story::lint(dir, pack, story, &summary);
    if (map) {
        // In the order of the sources, as an author reads them.
        std::stable_sort(findings.begin(), findings.end(),
                         [&](const story::Finding& a, const story::Finding& b) {
                             // Findings with equal places keep the order lint gave them, because
                             // the sort is stable. Without a map lint's own order by built file
                             // and line stands.
                             return map->place(a, dir) < map->place(b, dir);
                         });
    }
    for (const auto& finding : findings) {
        // The strings returned by describe and formatFinding live until the end of the whole
        // printf statement, so their c_str() pointers are still valid while it prints.
        std::printf("%s\n", map ? map->describe(finding, dir).c_str()
                                : story::formatFinding(finding, dir).c_str());
    }
    if (!findings.empty()) {
        // The total goes to stderr, so stdout carries one finding per line and nothing else.
        std::fprintf(stderr, "otogi-story: %zu finding%s\n", findings.size(),
                     findings.size() == 1 ? "" : "s");
        return 1;
    }
    // Gives "1 page" but "0 pages" and "2 pages"; it adds only an s, so what must be a word with a
    // regular plural.
    auto count = [](int n, const char* what) {
        return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
    };
    std::printf("%s: pack %d story %d: %s, %s, %s, %s checked%s, no findings\n", dir.c_str(), pack,
                story, count(summary.pages, "page").c_str(), count(summary.events, "event").c_str(),
                count(summary.objects, "object").c_str(),
                count(summary.textVariants, "text variant").c_str(),
                map ? (" (sources: " + map->sourceDir() + ")").c_str() : "");
    return 0;
}
