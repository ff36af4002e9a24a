#pragma once

#include <optional>
#include <string>
#include <vector>

namespace atlas {

// Which pictures share sheets: the grouping file, a group a line.
//
//   # comment
//   GROUP  PATTERN [PATTERN...]
//
// A group is named by lower-case letters, digits and '_'; a pattern is a picture's file
// name in which '*' stands for any run of characters ("bt_title_start_*.png"). A group may
// take several lines; its patterns add up. A picture that no pattern names is not packed.
class AtlasGroups {
public:
    struct Pattern {
        std::string text;
        int line = 0;
    };
    struct Group {
        std::string name;
        std::vector<Pattern> patterns;
    };

    // None, with *error naming the line and what is wrong, when the text is malformed.
    static std::optional<AtlasGroups> parse(const std::string& text, std::string* error);

    // The group whose patterns name the picture: none when no group names it; *error set
    // (and none) when patterns of two groups both name it.
    std::optional<std::string> groupOf(const std::string& picture, std::string* error) const;

    const std::vector<Group>& groups() const { return groups_; }

    // Whether the file name matches the pattern ('*': any run of characters, even none).
    static bool matches(const std::string& pattern, const std::string& name);

private:
    std::vector<Group> groups_;
};

} // namespace atlas
