#pragma once

#include <string>
#include <vector>

#include "AtlasGroups.h"

namespace atlas {

// Packs a folder of pictures into atlas sheets: the pictures each group names go onto the
// group's sheets, and the sheets (PNG) with their index (engine::TextureAtlasIndex) are
// written to the folder's atlas folder, which holds nothing else afterwards. The pictures
// themselves stay where they are: whatever uses a picture whole still finds it.
//
// A group's pictures that show words go onto a sheet per language (x.png is the kana picture
// when x_kn.png or x_en.png exists, x_kn.png the kanji one, x_en.png the English one), so
// that a screen holds only the language it shows. Left alone, though a group names them:
// - a picture larger than a quarter of the largest sheet (a full-screen background, a big
//   window), which would fill a sheet by itself;
// - a picture whose every pixel is opaque (a board, a photo): alone, a renderer can draw it
//   without blending and skip what it covers;
// - what is not a PNG (a JPEG page).
class AtlasBuilder {
public:
    struct Options {
        std::string picturesDir;
        int maxSide = 1024; // pixels; a power of two
        int border = 2;     // pixels of repeated edge around each picture
    };
    struct Report {
        int pictures = 0; // pictures the groups name
        int packed = 0;
        int sheets = 0;
        long long sheetBytes = 0;       // decoded: 4 bytes a pixel
        std::vector<std::string> notes; // the pictures left alone and why, unused patterns
    };

    // False, with *error saying what and where, when a picture cannot be read, two groups
    // name one picture, or the atlas folder cannot be written.
    static bool build(const AtlasGroups& groups, const Options& options, Report* report,
                      std::string* error);
};

} // namespace atlas
