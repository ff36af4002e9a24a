/*
 * Translates lint findings about a story's generated files back to the author's source files,
 * lines and names. findFor() locates the map, load() fills files_ by generated file name and
 * names_ by page, and checkAgainst() then marks as stale the files whose line count no longer
 * fits. describe() and place() both go through mapped(), which treats a stale file as unknown, so
 * checkAgainst() has to run before them to have an effect. describe() works on the text of the
 * message: it finds events, objects, commands and file names by their wording, so the linter's
 * phrases and the patterns here belong together.
 */
#include "SourceMap.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "AuthoringNames.h"

namespace story {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Lines of a data file as the builder writes them: a line feed after each.
int countLines(const fs::path& path) {
    // Gives -1 for a file that cannot be opened, which checkAgainst() tells apart from 0 for an
    // empty one. A last line without a line feed still counts: "a\nb" has one line feed but two
    // lines, "a\nb\n" has two of each.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return -1;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int lines = int(std::count(text.begin(), text.end(), '\n'));
    return !text.empty() && text.back() != '\n' ? lines + 1 : lines;
}

std::string folderName(int pack, int story) {
    char name[16];
    std::snprintf(name, sizeof name, "%02d_%03d", pack, story);
    return name;
}

} // namespace

std::string SourceMap::findFor(const std::string& dir, int pack, int story) {
    std::error_code error;
    fs::path folder = fs::weakly_canonical(fs::absolute(dir, error), error);
    // The path is made absolute and canonical first, so "." or a symbolic link is judged by the
    // real folder it leads to. A folder with another number, or one outside "stories", has no map.
    if (folder.filename() != folderName(pack, story) ||
        folder.parent_path().filename() != "stories") {
        return "";
    }
    fs::path map = folder.parent_path().parent_path() / "catalogue" /
                   (folderName(pack, story) + "_source.json");
    return fs::is_regular_file(map, error) ? map.string() : "";
}

// `error` must point to a string, as each failure writes to it. The pack and story are compared
// before anything is stored, so the map of another story leaves the object as it was.
bool SourceMap::load(const std::string& path, int pack, int story, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read the source map " + path;
        return false;
    }
    json j;
    try {
        j = json::parse(in);
        if (j.at("pack").get<int>() != pack || j.at("story").get<int>() != story) {
            *error = path + " is the source map of pack " +
                     std::to_string(j.at("pack").get<int>()) + " story " +
                     std::to_string(j.at("story").get<int>());
            return false;
        }
        path_ = path;
        sources_ = j.at("sources").get<std::string>();
        for (const auto& page : j.at("pages")) {
            int number = page.at("page").get<int>();
            // Stays valid while other pages are added, because a std::map does not move its
            // elements.
            Names& names = names_[number];
            for (const auto& [name, entry] : page.at("files").items()) {
                File file;
                file.source = entry.at("source").get<std::string>();
                file.page = number;
                file.picture = entry.value("picture", "");
                // An empty "lines" array still marks a data file, which checkAgainst() then
                // expects to have 0 lines. A file without the key is never counted.
                if (entry.contains("lines")) {
                    file.hasLines = true;
                    for (const auto& line : entry.at("lines")) {
                        Line l;
                        l.line = line.at("line").get<int>();
                        if (line.contains("commands")) {
                            l.commands = line.at("commands").get<std::vector<int>>();
                        }
                        if (line.contains("event")) {
                            // The number the page script uses is the line's "id", needed only
                            // where the line also has an "event" or "object" name.
                            names.events[line.at("id").get<int>()] =
                                line.at("event").get<std::string>();
                        }
                        if (line.contains("object")) {
                            names.objects[line.at("id").get<int>()] =
                                line.at("object").get<std::string>();
                        }
                        // The position in the vector is the generated line number less one, so the
                        // array has to keep the order of the generated file.
                        file.lines.push_back(std::move(l));
                    }
                }
                files_[name] = std::move(file);
            }
        }
    } catch (const json::exception& e) {
        *error = path + " is not a source map: " + e.what();
        files_.clear();
        names_.clear();
        return false;
    }
    return true;
}

std::vector<std::string> SourceMap::checkAgainst(const std::string& dir) {
    stale_.clear();
    for (const auto& [name, file] : files_) {
        if (!file.hasLines) {
            continue;
        }
        int lines = countLines(fs::path(dir) / name);
        // A file that cannot be read gives -1 and is not called stale. Only the count is compared:
        // an edit that keeps the number of lines goes unnoticed.
        if (lines >= 0 && lines != int(file.lines.size())) {
            stale_.push_back(name);
        }
    }
    return stale_;
}

std::vector<std::string> SourceMap::newerSources() const {
    std::vector<std::string> newer;
    std::error_code error;
    auto written = fs::last_write_time(path_, error);
    // Without the map's own time there is nothing to compare with, so no source is reported.
    if (error) {
        return newer;
    }
    std::vector<std::string> seen;
    for (const auto& [name, file] : files_) {
        // Several generated files can come from one source, which is checked and reported once.
        if (std::find(seen.begin(), seen.end(), file.source) != seen.end()) {
            continue;
        }
        seen.push_back(file.source);
        auto changed = fs::last_write_time(fs::path(sources_) / file.source, error);
        // A source whose time cannot be read is passed over.
        if (!error && changed > written) {
            newer.push_back(shown((fs::path(sources_) / file.source).string()));
        }
    }
    return newer;
}

std::string SourceMap::shown(const std::string& path) const {
    std::error_code error;
    // Only paths below the working directory are shortened. From /w, /w/s/a.txt becomes s/a.txt,
    // while /x/a.txt would become ../x/a.txt and is therefore left as it is.
    fs::path relative = fs::relative(path, fs::current_path(error), error);
    if (!error && !relative.empty() && *relative.begin() != "..") {
        return relative.string();
    }
    return path;
}

std::string SourceMap::sourceDir() const {
    return shown(sources_);
}

// Numbers the author never wrote, told by the names the author did write.
std::string SourceMap::rename(const std::string& message, int page) const {
    // Group 1 is the kind, group 2 the number and group 3 a bracketed word of letters only. In
    // "event 5: command 35 (runCommandDispText) takes", 5 becomes the page's name for that event,
    // and "35 (runCommandDispText)" becomes the authoring name.
    static const std::regex pattern(R"(\b(event|object|command) (-?[0-9]+)( \([A-Za-z]+\))?)");
    auto names = names_.find(page);
    std::string out;
    size_t last = 0;
    for (auto it = std::sregex_iterator(message.begin(), message.end(), pattern);
         it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        // Copies the text between the previous match and this one; the rest after the last match
        // is added at the return. A number without a known name keeps its original wording.
        out += message.substr(last, size_t(m.position()) - last);
        last = size_t(m.position() + m.length());
        std::string replaced = m.str();
        std::string what = m.str(1);
        int number = std::stoi(m.str(2));
        if (what == "command") {
            // The reader's name in brackets goes: the author knows the command by this one.
            if (const AuthoringName* name = findAuthoringName(number)) {
                replaced = std::string("command ") + name->name;
            }
        } else if (names != names_.end()) {
            const auto& table = what == "event" ? names->second.events : names->second.objects;
            if (auto found = table.find(number); found != table.end()) {
                replaced = what + " " + found->second + m.str(3);
            }
        }
        out += replaced;
    }
    return out + message.substr(last);
}

// The pointer leads into files_, so it holds only until the map is loaded again.
const SourceMap::File* SourceMap::mapped(const Finding& finding) const {
    auto file = files_.find(finding.file);
    if (file == files_.end() ||
        std::find(stale_.begin(), stale_.end(), finding.file) != stale_.end()) {
        return nullptr;
    }
    return &file->second;
}

std::pair<std::string, int> SourceMap::place(const Finding& finding, const std::string& dir) const {
    const File* f = mapped(finding);
    if (!f) {
        return {formatFinding({finding.file, 0, ""}, dir), finding.line};
    }
    // Stays 0 for a finding about the whole file or about a line the map does not have.
    int line = 0;
    if (finding.line > 0 && size_t(finding.line) <= f->lines.size()) {
        const Line& l = f->lines[size_t(finding.line - 1)];
        line = l.line;
        if (finding.command > 0 && size_t(finding.command) <= l.commands.size()) {
            line = l.commands[size_t(finding.command - 1)];
        }
    }
    return {shown((fs::path(sources_) / f->source).string()), line};
}

std::string SourceMap::describe(const Finding& finding, const std::string& dir) const {
    const File* mappedFile = mapped(finding);
    if (!mappedFile) {
        return formatFinding(finding, dir);
    }
    const File& f = *mappedFile;
    auto [shownFile, line] = place(finding, dir);
    std::string message = rename(finding.message, f.page);
    // "first on line N" of a generated file: the event or object's own source line.
    static const std::regex firstOn(R"(first on line ([0-9]+))");
    std::smatch m;
    if (std::regex_search(message, m, firstOn)) {
        size_t n = size_t(std::stoi(m.str(1)));
        if (n >= 1 && n <= f.lines.size()) {
            message = m.prefix().str() + "first on line " + std::to_string(f.lines[n - 1].line) +
                      m.suffix().str();
        }
    }
    // The page's other built files it names, by their sources ("outside text_en.txt").
    for (const auto& [name, other] : files_) {
        if (other.page != f.page) {
            continue;
        }
        // The search goes on behind the inserted source name, so a source name that contains the
        // generated one is not replaced again without end.
        for (size_t at = message.find(name); at != std::string::npos;
             at = message.find(name, at + other.source.size())) {
            message.replace(at, name.size(), other.source);
        }
    }
    if (!f.picture.empty()) {
        message = "picture " + f.picture + ": " + message;
    }
    std::ostringstream out;
    out << shownFile << ':' << line << ": " << message << " [" << finding.file << ':'
        << finding.line << ']';
    return out.str();
}

} // namespace story
