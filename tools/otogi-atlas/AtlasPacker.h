#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace atlas {

// Places pictures on as few sheets as it can, each sheet as small as it can be (no side
// larger than the largest allowed; the sheet cut to what its pictures use). Every picture
// keeps a border of its own around it (where the builder repeats the picture's edge pixels,
// so that filtering at its edge reads what it would read at the edge of a texture of its
// own); borders do not overlap. Pictures are not turned.
class AtlasPacker {
public:
    struct Item {
        std::string name;
        int width = 0;
        int height = 0;
    };
    struct Placement {
        size_t item = 0; // index into the items packed
        int x = 0;       // the picture's top left on the sheet, inside its border
        int y = 0;
    };
    struct Sheet {
        int width = 0;
        int height = 0;
        std::vector<Placement> placements;
    };
    struct Result {
        std::vector<Sheet> sheets;
        std::vector<size_t> unplaced; // items that fit no sheet, even alone
    };

    AtlasPacker(int maxSide, int border) : maxSide_(maxSide), border_(border) {}

    // Deterministic: the same items in the same order give the same sheets.
    Result pack(const std::vector<Item>& items) const;
    // Whether a picture of this size fits a sheet at all (with its border).
    bool fits(int width, int height) const;

    int maxSide() const { return maxSide_; }
    int border() const { return border_; }

private:
    int maxSide_;
    int border_;
};

} // namespace atlas
