#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace server {

// Builds an answer in the server's text framing: one record per line, each line ended by
// a line feed, fields separated by "|", and sections opened by a header line "id|KIND".
// Lines never hold a line feed: the writer replaces one by a space.
class FrameWriter {
public:
    // Opens a section of the kind; a section already open with the same kind goes on.
    void section(int kind);
    void line(const std::vector<std::string>& fields);
    // A line whose fields are already joined.
    void joinedLine(std::string_view line);

    const std::string& text() const { return text_; }

private:
    std::string text_;
    int kind_ = -1;
};

} // namespace server
