/*
 * Records which rectangle of which sheet holds each named picture, and converts that record to
 * JSON text and back. A picture refers to its sheet by position in the sheet list, so a sheet has
 * to be added before its pictures. Reading text goes through the same two adding methods as
 * building an index in code, so both meet the same rules on rectangles and repeated names. Reading
 * gives either a complete index or nothing at all, with the reason in words.
 */
#include "engine/TextureAtlasIndex.h"

#include <nlohmann/json.hpp>

namespace engine {

namespace {
using Json = nlohmann::json;

// The name is later joined to the atlas folder's path, where a separator or a dot name would lead
// to another folder: "a.png" passes, "../a.png" does not.
bool plainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string::npos && name.find('\0') == std::string::npos;
}

// On a sheet 100 wide, a picture 30 wide may start at 70 at most. One 120 wide gives a limit of
// -20, which no x from 0 up can meet.
bool fits(const TextureAtlasIndex::Sheet& s, const TextureAtlasIndex::Place& p) {
    // Compared as differences so that no sum can overflow.
    return p.width > 0 && p.height > 0 && p.x >= 0 && p.y >= 0 && p.x <= s.width - p.width &&
           p.y <= s.height - p.height;
}

// An int member of a JSON object, or none when it is missing or not a whole number in range.
std::optional<int> intMember(const Json& object, const char* key) {
    auto it = object.find(key);
    // A number written as 64.0 is a float to the JSON library and is refused too.
    if (it == object.end() || !it->is_number_integer()) {
        return std::nullopt;
    }
    const auto v = it->get<long long>();
    // The range is 0 to 1048576 inclusive. Zero has to pass because it is a valid x or y; sizes of
    // zero are refused by the callers' own checks.
    if (v < 0 || v > 1 << 20) {
        return std::nullopt;
    }
    return int(v);
}
} // namespace

size_t TextureAtlasIndex::addSheet(const Sheet& sheet) {
    sheets_.push_back(sheet);
    return sheets_.size() - 1;
}

// Names are unique across all sheets, not per sheet. The sheet number is tested before it is used
// as an index, and a refusal leaves the index unchanged.
bool TextureAtlasIndex::addPicture(const std::string& name, const Place& place) {
    if (name.empty() || place.sheet >= sheets_.size() || !fits(sheets_[place.sheet], place) ||
        places_.count(name) != 0) {
        return false;
    }
    places_.emplace(name, place);
    names_.push_back(name);
    return true;
}

const TextureAtlasIndex::Place* TextureAtlasIndex::find(const std::string& name) const {
    auto it = places_.find(name);
    return it == places_.end() ? nullptr : &it->second;
}

std::string TextureAtlasIndex::format() const {
    Json sheets = Json::array();
    for (const Sheet& s : sheets_) {
        sheets.push_back(Json{{"file", s.file},
                              {"width", s.width},
                              {"height", s.height},
                              {"pictures", Json::array()}});
    }
    // The JSON array was filled in the order of sheets_, so a place's sheet number selects the
    // right entry in it.
    for (const std::string& name : names_) {
        const Place& p = places_.at(name);
        sheets[p.sheet]["pictures"].push_back(
            Json{{"name", name}, {"x", p.x}, {"y", p.y}, {"width", p.width}, {"height", p.height}});
    }
    Json doc{{"version", kVersion}, {"sheets", sheets}};
    return doc.dump(1) + "\n";
}

std::optional<TextureAtlasIndex> TextureAtlasIndex::parse(const std::string& text,
                                                          std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<TextureAtlasIndex> {
        if (error) {
            *error = why;
        }
        return std::nullopt;
    };
    const Json doc = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded() || !doc.is_object()) {
        return fail("not a JSON object");
    }
    // An empty optional equals no number, so a missing version fails here as well.
    if (intMember(doc, "version") != kVersion) {
        return fail("not version " + std::to_string(kVersion));
    }
    auto sheets = doc.find("sheets");
    if (sheets == doc.end() || !sheets->is_array()) {
        return fail("no list of sheets");
    }
    TextureAtlasIndex index;
    for (const Json& s : *sheets) {
        if (!s.is_object() || !s.contains("file") || !s["file"].is_string()) {
            return fail("a sheet without a file name");
        }
        const std::string file = s["file"].get<std::string>();
        const std::optional<int> w = intMember(s, "width"), h = intMember(s, "height");
        if (!plainFileName(file)) {
            return fail("sheet \"" + file + "\": not a plain file name");
        }
        if (!w || !h || *w == 0 || *h == 0) {
            return fail("sheet " + file + ": no size");
        }
        const size_t sheet = index.addSheet(Sheet{file, *w, *h});
        auto pictures = s.find("pictures");
        if (pictures == s.end() || !pictures->is_array()) {
            return fail("sheet " + file + ": no list of pictures");
        }
        for (const Json& p : *pictures) {
            if (!p.is_object() || !p.contains("name") || !p["name"].is_string()) {
                return fail("sheet " + file + ": a picture without a name");
            }
            const std::string name = p["name"].get<std::string>();
            const std::optional<int> x = intMember(p, "x"), y = intMember(p, "y"),
                                     pw = intMember(p, "width"), ph = intMember(p, "height");
            if (!x || !y || !pw || !ph) {
                return fail("picture " + name + ": no rectangle");
            }
            // Looked up first to give a repeated name its own message, since addPicture answers
            // with a bare false.
            if (index.find(name)) {
                return fail("picture " + name + ": named twice");
            }
            // This also catches a width or height of zero. On a sheet 64 wide, x 40 with width 32
            // fails, as 40 is more than 64 - 32.
            if (!index.addPicture(name, Place{sheet, *x, *y, *pw, *ph})) {
                return fail("picture " + name + ": its rectangle is not within sheet " + file);
            }
        }
    }
    return index;
}

} // namespace engine
