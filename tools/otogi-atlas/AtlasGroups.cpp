/*
 * Reads a text of picture groups, one group name and its file patterns per line, and tells which
 * group a picture belongs to. parse() merges lines with the same group name and keeps each
 * pattern's line number. groupOf() tries the patterns with matches() and uses those numbers to
 * report a picture claimed by two groups.
 */
#include "AtlasGroups.h"

#include <sstream>

namespace atlas {

namespace {
bool validGroupName(const std::string& s) {
    if (s.empty()) {
        return false;
    }
    for (char c : s) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) {
            return false;
        }
    }
    return true;
}
} // namespace

// The pattern has to cover the whole name; '*' stands for any run of characters, even none.
bool AtlasGroups::matches(const std::string& pattern, const std::string& name) {
    // Greedy match with backtracking to the last '*': linear enough for file names.
    size_t p = 0, n = 0, star = std::string::npos, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = n;
        } else if (p < pattern.size() && pattern[p] == name[n]) {
            ++p;
            ++n;
        } else if (star != std::string::npos) {
            // On a mismatch the last '*' swallows one more character and matching resumes after
            // it. For "a*b" against "aXbYb", the first b matches but Y is left over, so the star
            // grows to "XbY" and the final b fits.
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

std::optional<AtlasGroups> AtlasGroups::parse(const std::string& text, std::string* error) {
    AtlasGroups result;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    auto fail = [&](const std::string& why) -> std::optional<AtlasGroups> {
        if (error) {
            *error = "line " + std::to_string(number) + ": " + why + ": " + line;
        }
        return std::nullopt;
    };
    while (std::getline(in, line)) {
        ++number;
        // getline strips only the '\n', so a file with CRLF line ends would otherwise leave '\r'
        // in the error text.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // Without a '#', find() gives npos and the whole line is kept. A line with only blanks or
        // a comment is skipped below.
        const std::string content = line.substr(0, line.find('#'));
        std::istringstream words(content);
        std::string name;
        if (!(words >> name)) {
            continue;
        }
        if (!validGroupName(name)) {
            return fail("a group's name is lower-case letters, digits and _");
        }
        std::vector<Pattern> patterns;
        std::string pattern;
        while (words >> pattern) {
            if (pattern.find('/') != std::string::npos) {
                return fail("a pattern names a file, not a path");
            }
            patterns.push_back(Pattern{pattern, number});
        }
        if (patterns.empty()) {
            return fail("a group without pictures");
        }
        // A group may be spread over several lines. Keeping one Group per name matters to
        // groupOf(), which compares groups by address.
        Group* group = nullptr;
        for (Group& g : result.groups_) {
            if (g.name == name) {
                group = &g;
            }
        }
        if (!group) {
            result.groups_.push_back(Group{name, {}});
            group = &result.groups_.back();
        }
        group->patterns.insert(group->patterns.end(), patterns.begin(), patterns.end());
    }
    return result;
}

std::optional<std::string> AtlasGroups::groupOf(const std::string& picture,
                                                std::string* error) const {
    const Group* found = nullptr;
    int foundLine = 0;
    for (const Group& g : groups_) {
        for (const Pattern& p : g.patterns) {
            if (!matches(p.text, picture)) {
                continue;
            }
            // Several patterns of one group may match the same picture; only a match from a
            // different group is a clash.
            if (found && found != &g) {
                if (error) {
                    *error = picture + " is named by group " + found->name + " (line " +
                             std::to_string(foundLine) + ") and by group " + g.name + " (line " +
                             std::to_string(p.line) + ")";
                }
                return std::nullopt;
            }
            if (!found) {
                found = &g;
                foundLine = p.line;
            }
        }
    }
    if (error) {
        // An empty *error with nullopt means that no group names the picture, so callers can tell
        // this from a clash.
        error->clear();
    }
    return found ? std::optional(found->name) : std::nullopt;
}

} // namespace atlas
