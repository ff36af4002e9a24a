#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

// Where the pictures of one folder sit in its atlas sheets: large textures into which the
// build packs a screen's pictures, so that the screen draws in a few calls. The index lives
// beside the sheets in the folder's atlas folder (images/android/atlas/index.json) and names
// each sheet (a PNG file there) with its size in pixels, and each picture it holds by the
// picture's own file name with its rectangle in the sheet: pixels from the top left, the
// picture's own size, no turning.
//
// The index is what the atlas tool writes and what the texture cache reads, so both sides
// use this one class for the format.
class TextureAtlasIndex {
public:
    static constexpr const char* kFolder = "atlas";
    static constexpr const char* kFileName = "index.json";
    static constexpr int kVersion = 1;

    struct Sheet {
        std::string file; // a plain file name within the atlas folder
        int width = 0;
        int height = 0;
    };
    struct Place {
        size_t sheet = 0; // index into sheets()
        int x = 0, y = 0, width = 0, height = 0;
    };

    // Reads an index; none, with *error saying why, when the text is not one: not JSON,
    // another version, a sheet file name with a path in it, a rectangle empty or outside its
    // sheet, a picture named twice.
    static std::optional<TextureAtlasIndex> parse(const std::string& text, std::string* error);
    std::string format() const;

    // Sheets and pictures are added in the order they are to be written.
    size_t addSheet(const Sheet& sheet);
    // False (and nothing added) when the name is there already, the sheet unknown, or the
    // rectangle empty or outside the sheet.
    bool addPicture(const std::string& name, const Place& place);

    // The place of a picture by its file name ("title_logo.png"); null when not packed.
    const Place* find(const std::string& name) const;
    const std::vector<Sheet>& sheets() const { return sheets_; }
    // Picture names in the order they were added.
    const std::vector<std::string>& pictures() const { return names_; }
    bool empty() const { return names_.empty(); }

private:
    std::vector<Sheet> sheets_;
    std::vector<std::string> names_;
    std::unordered_map<std::string, Place> places_;
};

} // namespace engine
