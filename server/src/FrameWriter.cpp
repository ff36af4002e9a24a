/*
 * Collects records as lines of one text, with an "id" line only where the kind changes.
 */
#include "server/FrameWriter.h"

#include "server/CatalogueRecords.h"

namespace server {

void FrameWriter::section(int kind) {
    if (kind == kind_) {
        return;
    }
    kind_ = kind;
    text_ += "id|" + std::to_string(kind) + "\n";
}

void FrameWriter::line(const std::vector<std::string>& fields) {
    joinedLine(joinFields(fields));
}

void FrameWriter::joinedLine(std::string_view line) {
    for (char c : line) {
        // A newline inside a field would split the record in two.
        text_ += c == '\n' ? ' ' : c;
    }
    text_ += '\n';
}

} // namespace server
