// otogi-story: tools for story authors. `lint` reads a story's page files as the reader
// does and reports what the reader would miss; `commands` prints the script commands.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "AuthoringNames.h"
#include "StoryLint.h"

namespace {

const char* const kUsage =
    "usage: otogi-story lint DIR PACK STORY\n"
    "       otogi-story commands\n"
    "\n"
    "lint      checks the pages of story STORY of pack PACK whose files lie in DIR\n"
    "          (Story_PP_SSS_GG_Obj.dat, _Scr.dat, _Txt_VV.dat, _Page.jpg, the object\n"
    "          pictures and the story's sounds) and prints one finding per line as\n"
    "          FILE:LINE: message (line 0: the file as a whole)\n"
    "commands  prints the page script's commands: the number, the name and values as\n"
    "          written in script.txt, then the reader's name and what the values stand for\n"
    "\n"
    "exit status: 0 no findings, 1 findings, 2 bad arguments\n";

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
    auto [rest, error] = std::from_chars(text, end, value);
    return error == std::errc() && rest == end && text != end && value >= 0;
}

int printCommands() {
    for (const auto& info : story::commandTable()) {
        std::string values;
        for (auto kind : info.params) {
            values += values.empty() ? "" : ", ";
            values += story::paramKindName(kind);
        }
        if (info.rest) {
            values += values.empty() ? "" : ", ";
            values += story::paramKindName(*info.rest);
            values += "...";
        }
        const char* none = info.noEvent == story::NoEvent::Negative   ? "; negative event: none"
                           : info.noEvent == story::NoEvent::MinusOne ? "; event -1: none"
                                                                      : "";
        const char* waits = info.waits == story::Waits::Always          ? "; waits"
                            : info.waits == story::Waits::IfNotPositive ? "; waits if <= 0"
                                                                        : "";
        const story::AuthoringName* author = story::findAuthoringName(info.number);
        std::string written = author ? author->name : "-";
        if (author && *author->signature) {
            written += std::string(" ") + author->signature;
        }
        std::printf("%d %s: %s (%s)%s%s\n", info.number, written.c_str(), info.name,
                    values.c_str(), none, waits);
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
    if (argc != 5) {
        return usageError("lint takes DIR PACK STORY");
    }
    std::string dir = argv[2];
    int pack = 0;
    int story = 0;
    std::error_code error;
    if (!std::filesystem::is_directory(dir, error)) {
        return usageError("not a directory", argv[2]);
    }
    if (!parseNumber(argv[3], pack)) {
        return usageError("PACK is not a number", argv[3]);
    }
    if (!parseNumber(argv[4], story)) {
        return usageError("STORY is not a number", argv[4]);
    }

    auto findings = story::lint(dir, pack, story);
    for (const auto& finding : findings) {
        std::printf("%s\n", story::formatFinding(finding, dir).c_str());
    }
    if (!findings.empty()) {
        std::fprintf(stderr, "otogi-story: %zu finding%s\n", findings.size(),
                     findings.size() == 1 ? "" : "s");
        return 1;
    }
    return 0;
}
