/*
 * Turns a folder of pictures into atlas sheets and an index, in one pass that stops at the first
 * error. File names are first sorted into groups; each group's PNGs are then decoded, filtered by
 * size and opacity, and divided by language. Each language's list goes through the packer, and the
 * resulting sheets are drawn, saved and entered in the index. The index is written once the sheets
 * are on disk, and only then are stale files swept from the atlas folder.
 */
#include "AtlasBuilder.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>

#include "AtlasPacker.h"
#include "engine/TextureAtlasIndex.h"

namespace atlas {

namespace fs = std::filesystem;

namespace {

struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// The picture as the engine holds it: decoded and converted to RGBA32 the same way.
Surface loadRgba(const fs::path& file, std::string* error) {
    SDL_Surface* loaded = IMG_Load(file.string().c_str());
    if (!loaded) {
        *error = "cannot read " + file.string() + ": " + IMG_GetError();
        return nullptr;
    }
    // RGBA32 puts the bytes in the order R, G, B, A on any machine; allOpaque and the copying
    // below count on four bytes a pixel with alpha last.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!rgba) {
        *error = "cannot convert " + file.string() + ": " + SDL_GetError();
    }
    // A failed conversion gives an empty Surface, which the caller tests for; *error is already
    // filled in by then.
    return Surface(rgba);
}

// Rows are stepped by pitch, not by 4 * w, because SDL may pad them. The scan ends at the first
// pixel whose alpha is below 255.
bool allOpaque(const SDL_Surface* s) {
    for (int y = 0; y < s->h; ++y) {
        const auto* p = static_cast<const Uint8*>(s->pixels) + size_t(y) * size_t(s->pitch);
        for (int x = 0; x < s->w; ++x) {
            if (p[4 * x + 3] != 255) {
                return false;
            }
        }
    }
    return true;
}

// Address of a pixel in a four-byte format. Nothing checks the range: x and y must lie on the
// surface.
Uint8* pixel(SDL_Surface* s, int x, int y) {
    return static_cast<Uint8*>(s->pixels) + size_t(y) * size_t(s->pitch) + size_t(x) * 4;
}

// Copies the picture to (x, y) of the sheet and repeats its edge pixels `border` times
// around it, the corners taking the corner pixels.
void blitWithBorder(const SDL_Surface* picture, SDL_Surface* sheet, int x, int y, int border) {
    const int w = picture->w, h = picture->h;
    for (int row = 0; row < h; ++row) {
        const auto* src =
            static_cast<const Uint8*>(picture->pixels) + size_t(row) * size_t(picture->pitch);
        Uint8* dst = pixel(sheet, x, y + row);
        std::memcpy(dst, src, size_t(w) * 4);
        // With w = 3 and border = 2, the first pixel is repeated at byte offsets -4 and -8 from
        // dst, and the third at 12 and 16.
        for (int k = 1; k <= border; ++k) {
            std::memcpy(dst - 4 * k, src, 4);
            std::memcpy(dst + 4 * (w - 1 + k), src + 4 * (w - 1), 4);
        }
    }
    // The rows above and below are copied from the sheet, not from the picture, after the side
    // borders are in place. That is how the corners get filled: for w = 3 and border = 2 a span is
    // 7 pixels, or 28 bytes.
    const size_t span = size_t(w + 2 * border) * 4;
    for (int k = 1; k <= border; ++k) {
        std::memcpy(pixel(sheet, x - border, y - k), pixel(sheet, x - border, y), span);
        std::memcpy(pixel(sheet, x - border, y + h - 1 + k), pixel(sheet, x - border, y + h - 1),
                    span);
    }
}

// "" for a picture without words, else the language of its sheet.
std::string languageOf(const std::string& name, const std::set<std::string>& all) {
    // The name must end in ".png"; build() checks this before calling, and a name under four
    // characters would make the subtraction wrap.
    const std::string stem = name.substr(0, name.size() - 4); // without ".png"
    auto endsWith = [&](const char* suffix) {
        const size_t n = std::strlen(suffix);
        return stem.size() > n && stem.compare(stem.size() - n, n, suffix) == 0;
    };
    if (endsWith("_kn")) {
        return "jakn";
    }
    if (endsWith("_en")) {
        return "en";
    }
    // A plain name counts as "ja" only through its siblings: menu.png does if menu_en.png is in
    // the folder, and gives "" otherwise. The set holds the whole folder, so the sibling need not
    // belong to the same group.
    if (all.count(stem + "_kn.png") || all.count(stem + "_en.png")) {
        return "ja";
    }
    return "";
}

bool writeFileAtomically(const fs::path& path, const std::string& bytes) {
    const fs::path tmp = path.string() + ".tmp";
    {
        // The inner block closes the stream before the rename, since some systems refuse to rename
        // an open file. The temporary file sits beside its target, which keeps the rename within
        // one file system.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << bytes;
        if (!out.flush()) {
            return false;
        }
    }
    std::error_code ec;
    fs::rename(tmp, path, ec);
    return !ec;
}

} // namespace

bool AtlasBuilder::build(const AtlasGroups& groups, const Options& o, Report* report,
                         std::string* error) {
    const fs::path dir(o.picturesDir);
    const fs::path out = dir / engine::TextureAtlasIndex::kFolder;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        *error = o.picturesDir + ": not a folder";
        return false;
    }
    IMG_Init(IMG_INIT_PNG);

    // Every file of the folder the groups name, by group.
    std::set<std::string> files;
    // The set sorts the names, so later steps do not depend on the order in which the system lists
    // the folder. If the folder cannot be opened the loop body never runs, and ec is checked after
    // it.
    for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
        if (e.is_regular_file()) {
            files.insert(e.path().filename().string());
        }
    }
    if (ec) {
        *error = "cannot list " + o.picturesDir + ": " + ec.message();
        return false;
    }
    std::map<std::string, std::vector<std::string>> byGroup;
    std::set<std::string> usedPatterns;
    for (const std::string& f : files) {
        // groupOf() returns nullopt both for a picture in no group and for one claimed by two;
        // only the text in clash tells them apart.
        std::string clash;
        std::optional<std::string> g = groups.groupOf(f, &clash);
        if (!clash.empty()) {
            *error = clash;
            return false;
        }
        if (g) {
            byGroup[*g].push_back(f);
            // Every matching pattern is marked, not just the first, so overlapping patterns of a
            // group all count as used. The newline in the key cannot occur in a parsed name or
            // pattern.
            for (const AtlasGroups::Group& group : groups.groups()) {
                for (const AtlasGroups::Pattern& p : group.patterns) {
                    if (AtlasGroups::matches(p.text, f)) {
                        usedPatterns.insert(group.name + "\n" + p.text);
                    }
                }
            }
        }
    }
    for (const AtlasGroups::Group& group : groups.groups()) {
        for (const AtlasGroups::Pattern& p : group.patterns) {
            if (!usedPatterns.count(group.name + "\n" + p.text)) {
                report->notes.push_back("group " + group.name + " (line " + std::to_string(p.line) +
                                        "): " + p.text + " names no picture here");
            }
        }
    }

    const AtlasPacker packer(o.maxSide, o.border);
    // For maxSide = 1024 this is 262144 pixels: a 512 x 512 picture is still packed, one of 513 x
    // 512 is left alone.
    const long quarter = long(o.maxSide) * o.maxSide / 4;
    engine::TextureAtlasIndex index;
    std::set<std::string> written;
    fs::create_directories(out, ec);
    if (ec) {
        *error = "cannot make " + out.string() + ": " + ec.message();
        return false;
    }
    // Must list every value languageOf() can return; pictures filed under a language absent here
    // would reach no sheet and get no note.
    static const char* kLanguages[] = {"", "ja", "jakn", "en"};
    for (const AtlasGroups::Group& group : groups.groups()) {
        // The group's pictures that go onto sheets, by language.
        std::map<std::string, std::vector<std::pair<std::string, Surface>>> byLanguage;
        for (const std::string& name : byGroup[group.name]) {
            ++report->pictures;
            // The comparison is case-sensitive, so a file ending in ".PNG" is left alone.
            const bool png = name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0;
            if (!png) {
                report->notes.push_back("left alone: " + name + " (not a PNG)");
                continue;
            }
            std::string why;
            Surface s = loadRgba(dir / name, &why);
            if (!s) {
                *error = why;
                return false;
            }
            const std::string size = std::to_string(s->w) + " x " + std::to_string(s->h);
            // The area test below cannot replace this one: a 2000 x 10 strip has few pixels but is
            // too wide for a 1024 sheet.
            if (!packer.fits(s->w, s->h)) {
                report->notes.push_back("left alone: " + name + " (" + size +
                                        ": wider or taller than a sheet)");
                continue;
            }
            if (long(s->w) * s->h > quarter) {
                report->notes.push_back("left alone: " + name + " (" + size +
                                        ": larger than a quarter of a sheet)");
                continue;
            }
            if (allOpaque(s.get())) {
                report->notes.push_back("left alone: " + name + " (" + size + ", opaque)");
                continue;
            }
            byLanguage[languageOf(name, files)].emplace_back(name, std::move(s));
        }
        for (const char* language : kLanguages) {
            auto& pictures = byLanguage[language];
            if (pictures.empty()) {
                continue;
            }
            std::vector<AtlasPacker::Item> items;
            for (const auto& [name, s] : pictures) {
                // Items are in the same order as pictures, which lets a placement's item number
                // index pictures below.
                items.push_back(AtlasPacker::Item{name, s->w, s->h});
            }
            const AtlasPacker::Result packed = packer.pack(items);
            for (size_t n = 0; n < packed.sheets.size(); ++n) {
                const AtlasPacker::Sheet& sheet = packed.sheets[n];
                // Gives "ui-0.png" for pictures without words and "ui-ja-0.png" for a language.
                // Parsed group names cannot contain '-', so two groups cannot produce the same
                // file name.
                const std::string file = group.name + (*language ? "-" : "") + language + "-" +
                                         std::to_string(n) + ".png";
                Surface canvas(SDL_CreateRGBSurfaceWithFormat(0, sheet.width, sheet.height, 32,
                                                              SDL_PIXELFORMAT_RGBA32));
                if (!canvas) {
                    *error = std::string("cannot make a sheet: ") + SDL_GetError();
                    return false;
                }
                // All bytes zero is transparent black, which remains wherever no picture or border
                // is drawn.
                std::memset(canvas->pixels, 0, size_t(canvas->pitch) * size_t(canvas->h));
                const size_t sheetIndex = index.addSheet(
                    engine::TextureAtlasIndex::Sheet{file, sheet.width, sheet.height});
                // Pictures in the index by name, so that the index reads the same every build.
                std::vector<AtlasPacker::Placement> placements = sheet.placements;
                std::sort(placements.begin(), placements.end(), [&](const auto& a, const auto& b) {
                    return pictures[a.item].first < pictures[b.item].first;
                });
                for (const AtlasPacker::Placement& p : placements) {
                    const SDL_Surface* picture = pictures[p.item].second.get();
                    // p.x and p.y are the corner of the picture itself. The border is drawn
                    // outside it, so the packer has to leave that room, and the index records the
                    // place without the border.
                    blitWithBorder(picture, canvas.get(), p.x, p.y, o.border);
                    index.addPicture(pictures[p.item].first,
                                     engine::TextureAtlasIndex::Place{sheetIndex, p.x, p.y,
                                                                      picture->w, picture->h});
                    ++report->packed;
                }
                const fs::path target = out / file;
                const std::string tmp = target.string() + ".tmp";
                if (IMG_SavePNG(canvas.get(), tmp.c_str()) != 0) {
                    *error = "cannot write " + target.string() + ": " + IMG_GetError();
                    return false;
                }
                // Until this rename an older sheet of the same name stays intact, so a failed save
                // does not leave a half-written PNG under the final name.
                fs::rename(tmp, target, ec);
                if (ec) {
                    *error = "cannot write " + target.string() + ": " + ec.message();
                    return false;
                }
                written.insert(file);
                ++report->sheets;
                // 4LL makes the product long long from the start. A 1024 x 1024 sheet adds 4194304
                // bytes.
                report->sheetBytes += 4LL * sheet.width * sheet.height;
            }
        }
    }
    const fs::path indexFile = out / engine::TextureAtlasIndex::kFileName;
    if (!writeFileAtomically(indexFile, index.format())) {
        *error = "cannot write " + indexFile.string();
        return false;
    }
    written.insert(engine::TextureAtlasIndex::kFileName);
    // Sheets of groups or sizes that are gone must not linger.
    for (const fs::directory_entry& e : fs::directory_iterator(out, ec)) {
        // Anything not written in this run goes, including leftover .tmp files, so nothing kept by
        // hand can live in this folder. Subfolders are not touched.
        if (e.is_regular_file() && !written.count(e.path().filename().string())) {
            fs::remove(e.path(), ec);
        }
    }
    return true;
}

} // namespace atlas
