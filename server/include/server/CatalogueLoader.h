#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "server/Catalogue.h"

namespace server {

// What loading the content directory found wrong (the catalogue is refused) or worth
// saying (it is used anyway). Every message names the file or the JSON path it is about.
struct Diagnostics {
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
};

// The content directory's catalogue file, its story folders and its sticker pictures:
//   catalogue.json                 the catalogue (server/README.md describes it)
//   stories/PP_SSS/                one flat folder per story (PP pack, SSS story, zero-padded)
//   seals/seal_N.png               the picture of sticker N
inline constexpr const char* kCatalogueFileName = "catalogue.json";

// Reads and checks everything; no value when anything is wrong (see diagnostics.errors).
std::optional<Catalogue> loadCatalogue(const std::filesystem::path& contentDir,
                                       Diagnostics& diagnostics);

// Width and height from a PNG file's header; false when it is not a PNG.
bool pngSize(const std::string& bytes, int& width, int& height);

} // namespace server
