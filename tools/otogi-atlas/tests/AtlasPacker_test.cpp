/*
 * Checks the atlas tool from the inside out: first the packer on bare sizes, then the parsing and
 * matching of groups, then the builder on real picture files. The packer tests check rules that
 * hold for any layout (inside the sheet, no overlap, each item accounted for once) and, where the
 * best size can be worked out by hand, the exact sheet sizes. The builder tests write generated
 * pictures into a temporary folder, run the build there, and read the result back through the
 * engine's own index parser. So they cover the format shared by the tool and the engine as well as
 * the pixels.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "AtlasBuilder.h"
#include "AtlasGroups.h"
#include "AtlasPacker.h"
#include "engine/TextureAtlasIndex.h"

namespace atlas {
namespace {

namespace fs = std::filesystem;

TEST(AtlasPackerTest, PacksEveryPictureOnceOnSheetsAsSmallAsTheyCanBeWithoutTouchingBorders) {
    // An empty sheets list turns off the checks of sheet count and size; the other checks still
    // run.
    struct Case {
        const char* what;
        int maxSide, border;
        std::vector<std::pair<int, int>> sizes;
        std::vector<std::pair<int, int>> sheets; // expected sheet sizes, in order; none: any
        size_t unplaced;
    };
    // With border 2 a 60 x 60 picture takes a 64 x 64 cell. Four of them cover 16384 pixels as 256
    // x 64 or as 128 x 128, and the shorter longer side wins the tie. One cell of 65 x 64 changes
    // that: the row is 257 x 64 = 16448, the square 129 x 128 = 16512. A width of 1020 + 4 just
    // fills 1024, while 1021 + 4 does not fit and the picture is unplaced. Cells of 1004 go two by
    // two on 2048, so the fifth gets a sheet of its own.
    const Case cases[] = {
        {"one picture: its cell", 2048, 2, {{100, 50}}, {{104, 54}}, 0},
        {"four cells: a square of them",
         2048,
         2,
         {{60, 60}, {60, 60}, {60, 60}, {60, 60}},
         {{128, 128}},
         0},
        {"one of them a pixel wider: a row of four is smaller than a square",
         2048,
         2,
         {{61, 60}, {60, 60}, {60, 60}, {60, 60}},
         {{257, 64}},
         0},
        {"no border: cells are the pictures; wide before tall",
         2048,
         0,
         {{64, 64}, {64, 64}},
         {{128, 64}},
         0},
        {"a picture as wide as a sheet with its border", 1024, 2, {{1020, 10}}, {{1024, 14}}, 0},
        {"a picture wider than a sheet with its border",
         1024,
         2,
         {{1021, 10}, {10, 10}},
         {{14, 14}},
         1},
        {"more than a sheet holds: a second, as small as it can be",
         2048,
         2,
         {{1000, 1000}, {1000, 1000}, {1000, 1000}, {1000, 1000}, {1000, 1000}},
         {{2008, 2008}, {1004, 1004}},
         0},
        {"many small ones",
         512,
         1,
         {{31, 17}, {8, 90}, {120, 33}, {64, 64}, {5, 5}, {200, 12}, {33, 33}, {70, 41}, {9, 130}},
         {},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<AtlasPacker::Item> items;
        for (size_t i = 0; i < c.sizes.size(); ++i) {
            // The names must differ: they break ties between cells of equal size, and without that
            // the reversed run below could put equal pictures in other places.
            items.push_back({"p" + std::to_string(i), c.sizes[i].first, c.sizes[i].second});
        }
        const AtlasPacker packer(c.maxSide, c.border);
        const AtlasPacker::Result r = packer.pack(items);
        // ASSERT rather than EXPECT, since c.sheets[s] is indexed by the sheets that came out.
        if (!c.sheets.empty()) {
            ASSERT_EQ(r.sheets.size(), c.sheets.size());
        }
        EXPECT_EQ(r.unplaced.size(), c.unplaced);
        // Counts each item over all placements and the unplaced list together. Exactly 1 at the
        // end means that none was lost, packed twice, or both packed and reported as unplaced.
        std::vector<int> seen(items.size(), 0);
        for (size_t s = 0; s < r.sheets.size(); ++s) {
            const AtlasPacker::Sheet& sheet = r.sheets[s];
            if (!c.sheets.empty()) {
                EXPECT_EQ(std::make_pair(sheet.width, sheet.height), c.sheets[s]) << "sheet " << s;
            }
            EXPECT_LE(std::max(sheet.width, sheet.height), c.maxSide);
            // The area of the cells, borders included, because the packer reserves that much for
            // each picture. It must fill at least 60 % of the sheet, which also bounds the case
            // that has no expected sizes.
            long cells = 0;
            for (const AtlasPacker::Placement& p : sheet.placements) {
                cells += long(items[p.item].width + 2 * c.border) *
                         (items[p.item].height + 2 * c.border);
            }
            EXPECT_GE(double(cells) / (double(sheet.width) * sheet.height), 0.6)
                << "sheet " << s << " is mostly empty";
            for (size_t i = 0; i < sheet.placements.size(); ++i) {
                const AtlasPacker::Placement& a = sheet.placements[i];
                ++seen[a.item];
                // A placement gives the picture's corner inside its border, so the border is taken
                // off again to get the whole cell. A first cell at 0, 0 with border 2 has its
                // placement at 2, 2.
                const int ax0 = a.x - c.border, ay0 = a.y - c.border;
                const int ax1 = a.x + items[a.item].width + c.border;
                const int ay1 = a.y + items[a.item].height + c.border;
                EXPECT_TRUE(ax0 >= 0 && ay0 >= 0 && ax1 <= sheet.width && ay1 <= sheet.height)
                    << items[a.item].name << " with its border leaves the sheet";
                for (size_t j = i + 1; j < sheet.placements.size(); ++j) {
                    const AtlasPacker::Placement& b = sheet.placements[j];
                    const int bx0 = b.x - c.border, by0 = b.y - c.border;
                    const int bx1 = b.x + items[b.item].width + c.border;
                    const int by1 = b.y + items[b.item].height + c.border;
                    // The end coordinates are exclusive, so cells may touch: one from 0 to 64 and
                    // one from 64 to 128 do not overlap, because 64 < 64 is false.
                    EXPECT_FALSE(ax0 < bx1 && bx0 < ax1 && ay0 < by1 && by0 < ay1)
                        << items[a.item].name << " and " << items[b.item].name << " overlap";
                }
            }
        }
        for (size_t u : r.unplaced) {
            ++seen[u];
        }
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(seen[i], 1) << items[i].name;
        }
        // The same items give the same sheets, whatever order they come in.
        std::vector<AtlasPacker::Item> reversed(items.rbegin(), items.rend());
        const AtlasPacker::Result again = packer.pack(reversed);
        ASSERT_EQ(again.sheets.size(), r.sheets.size());
        for (size_t s = 0; s < r.sheets.size(); ++s) {
            EXPECT_EQ(again.sheets[s].width, r.sheets[s].width);
            ASSERT_EQ(again.sheets[s].placements.size(), r.sheets[s].placements.size());
            for (size_t i = 0; i < r.sheets[s].placements.size(); ++i) {
                const auto& p = r.sheets[s].placements[i];
                const auto& q = again.sheets[s].placements[i];
                // Indices refer to the list that was packed, so they differ between the runs: of
                // four items, p0 is 0 in the first list and 3 in the reversed one. Names are what
                // can be compared.
                EXPECT_EQ(reversed[q.item].name, items[p.item].name);
                EXPECT_EQ(std::make_pair(q.x, q.y), std::make_pair(p.x, p.y));
            }
        }
    }
}

TEST(AtlasGroupsTest, ReadsGroupsAndSaysWhereALineIsWrong) {
    std::string error;
    // The two title lines add up to one group of three patterns, and the comment after the
    // patterns is not read as one. Groups keep the order in which they first appear, so title is
    // groups()[0].
    std::optional<AtlasGroups> g =
        AtlasGroups::parse("# the title\n"
                           "title  title_logo*.png bt_title_*.png  # its own\n"
                           "\n"
                           "menu   bt_menu_*.png\n"
                           "title  title_copyright.png\n",
                           &error);
    ASSERT_TRUE(g) << error;
    ASSERT_EQ(g->groups().size(), 2u);
    EXPECT_EQ(g->groups()[0].patterns.size(), 3u);
    EXPECT_EQ(g->groupOf("title_logo_en.png", &error), "title");
    EXPECT_EQ(g->groupOf("title_copyright.png", &error), "title");
    // A pattern without '*' has to equal the whole name, so title_copyright.png does not take in
    // the _en picture.
    EXPECT_EQ(g->groupOf("title_copyright_en.png", &error), std::nullopt);
    EXPECT_EQ(g->groupOf("bt_menu_up.png", &error), "menu");
    EXPECT_EQ(g->groupOf("bg_title.png", &error), std::nullopt);
    // No group and a clash both return none; only the error tells them apart, so it must still be
    // empty here.
    EXPECT_TRUE(error.empty());

    // Parsing accepts patterns that can overlap. The clash shows only when a picture such as
    // x_y.png matches both, and the message takes its line numbers from the patterns.
    std::optional<AtlasGroups> clash = AtlasGroups::parse("a x_*.png\nb *_y.png\n", &error);
    ASSERT_TRUE(clash);
    EXPECT_EQ(clash->groupOf("x_y.png", &error), std::nullopt);
    EXPECT_EQ(error, "x_y.png is named by group a (line 1) and by group b (line 2)");

    // Each message starts with the line number, counted from 1, and ends with the offending line
    // itself.
    const struct {
        const char* text;
        const char* error;
    } bad[] = {
        {"Title a.png\n",
         "line 1: a group's name is lower-case letters, digits and _: Title a.png"},
        {"ok a.png\nlonely\n", "line 2: a group without pictures: lonely"},
        {"g images/a.png\n", "line 1: a pattern names a file, not a path: g images/a.png"},
    };
    for (const auto& c : bad) {
        EXPECT_FALSE(AtlasGroups::parse(c.text, &error));
        EXPECT_EQ(error, c.error);
    }

    // The cases cover a '*' that stands for nothing (a.png), matches tied to both the start and
    // the end of the name (ba.png and x_kn.png.tmp fail), and several stars. With a*b*c the name
    // a__c__b fails because no c follows its b.
    const struct {
        const char* pattern;
        const char* name;
        bool match;
    } globs[] = {
        {"a*.png", "a.png", true},           {"a*.png", "ab_c.png", true},
        {"a*.png", "ba.png", false},         {"*_kn.png", "x_kn.png", true},
        {"*_kn.png", "x_kn.png.tmp", false}, {"a*b*c", "a__b__b__c", true},
        {"a*b*c", "a__c__b", false},         {"exact.png", "exact.png", true},
    };
    for (const auto& c : globs) {
        EXPECT_EQ(AtlasGroups::matches(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
    }
}

// Pictures written into a folder of their own, packed by the builder, and read back through
// the engine's index.
class AtlasBuilderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folders; whatever an earlier run left under the same name is removed first.
        dir = fs::path(::testing::TempDir()) / ("otogi-atlas-build-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Every pixel different from its neighbours; alpha soft, one corner fully transparent
    // unless the picture is to be opaque.
    void write(const std::string& name, int w, int h, int seed, bool opaque = false) {
        // RGBA32 means the bytes lie in memory as R, G, B, A on any byte order, so p[0] to p[3]
        // below can be written directly.
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                Uint8* p = static_cast<Uint8*>(s->pixels) + y * s->pitch + 4 * x;
                // One step right changes red by 7 and one step down changes green by 11, so a
                // shift by a single pixel shows up in a comparison. The sums wrap at 256. The seed
                // moves red by 40 per picture, which tells pictures of equal size apart.
                p[0] = Uint8(x * 7 + seed * 40);
                p[1] = Uint8(y * 11 + seed);
                p[2] = Uint8(x + y);
                // Soft alpha runs from 100 to 249 and never reaches 255, so a picture written
                // without the opaque flag has no fully opaque pixel.
                p[3] = opaque ? 255 : Uint8(x == w - 1 && y == h - 1 ? 0 : 100 + (x + 3 * y) % 150);
            }
        }
        // The length test comes first because size() - 4 is unsigned and would wrap for a shorter
        // name.
        if (name.size() > 4 && name.substr(name.size() - 4) == ".jpg") {
            IMG_SaveJPG(s, (dir / name).string().c_str(), 90);
        } else {
            IMG_SavePNG(s, (dir / name).string().c_str());
        }
        SDL_FreeSurface(s);
    }
    // Converts whatever format the file was decoded to into RGBA32, so that px() can compare two
    // surfaces as plain 32-bit values. The caller frees the result.
    static SDL_Surface* load(const fs::path& file) {
        SDL_Surface* loaded = IMG_Load(file.string().c_str());
        SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(loaded);
        return rgba;
    }
    static Uint32 px(const SDL_Surface* s, int x, int y) {
        // pitch is in bytes and may include padding at the end of a row, so it is divided by 4 to
        // step in pixels rather than using the width.
        return static_cast<const Uint32*>(s->pixels)[y * s->pitch / 4 + x];
    }
    // Returns false for malformed groups as well as for a failed build, with the reason in *error
    // in the first case. The border is fixed at 2, which the pixel loops in the tests rely on.
    bool build(const std::string& groups, AtlasBuilder::Report* report, std::string* error,
               int maxSide = 1024) {
        std::optional<AtlasGroups> g = AtlasGroups::parse(groups, error);
        if (!g) {
            return false;
        }
        AtlasBuilder::Options o;
        o.picturesDir = dir.string();
        o.maxSide = maxSide;
        o.border = 2;
        return AtlasBuilder::build(*g, o, report, error);
    }
    engine::TextureAtlasIndex readIndex() {
        std::ifstream in(dir / "atlas" / "index.json");
        std::stringstream text;
        text << in.rdbuf();
        std::string error;
        std::optional<engine::TextureAtlasIndex> index =
            engine::TextureAtlasIndex::parse(text.str(), &error);
        EXPECT_TRUE(index) << error;
        // A broken index is recorded as a failure and replaced by an empty one, so the calling
        // test goes on to its own checks instead of reading an empty optional.
        return index ? *index : engine::TextureAtlasIndex();
    }
    bool noted(const AtlasBuilder::Report& r, const std::string& text) {
        return std::any_of(r.notes.begin(), r.notes.end(),
                           [&](const std::string& n) { return n.find(text) != std::string::npos; });
    }

    fs::path dir;
};

TEST_F(AtlasBuilderTest, WritesSheetsWhosePicturesAndBordersAreThePicturesOwnPixels) {
    write("peach.png", 37, 23, 1);
    write("leaf.png", 16, 16, 2);
    write("sign.png", 50, 20, 3);
    write("sign_kn.png", 50, 20, 4);
    write("sign_en.png", 64, 20, 5);
    write("board.png", 40, 40, 6, /*opaque=*/true);
    write("page.jpg", 40, 40, 7);
    // 600 x 500 is 300000 pixels; a quarter of 1024 x 1024 is 262144.
    write("background.png", 600, 500, 8); // more than a quarter of a 1024 sheet
    write("banner.png", 1022, 8, 9);      // wider than a sheet with its border
    write("other.png", 10, 10, 10);       // in no group
    fs::create_directories(dir / "atlas");
    // A leftover sheet with no group behind it; the build is expected to delete it.
    std::ofstream(dir / "atlas" / "gone-0.png") << "a sheet of a group that is gone";

    AtlasBuilder::Report report;
    std::string error;
    ASSERT_TRUE(build("screen peach.png leaf.png sign*.png board.png page.jpg background.png\n"
                      "screen banner.png missing_*.png\n",
                      &report, &error))
        << error;
    // Nine pictures match a pattern, other.png being the tenth file. Four of the nine are left
    // alone, each for a different reason, which leaves five packed.
    EXPECT_EQ(report.pictures, 9);
    EXPECT_EQ(report.packed, 5);
    EXPECT_TRUE(noted(report, "left alone: board.png (40 x 40, opaque)"));
    EXPECT_TRUE(noted(report, "left alone: page.jpg (not a PNG)"));
    EXPECT_TRUE(
        noted(report, "left alone: background.png (600 x 500: larger than a quarter of a sheet)"));
    EXPECT_TRUE(noted(report, "left alone: banner.png (1022 x 8: wider or taller than a sheet)"));
    EXPECT_TRUE(noted(report, "missing_*.png names no picture here"));
    EXPECT_FALSE(fs::exists(dir / "atlas" / "gone-0.png"));
    EXPECT_TRUE(fs::exists(dir / "peach.png")) << "the pictures stay";

    const engine::TextureAtlasIndex index = readIndex();
    // A sheet per language: the kana sign where kanji and English ones exist.
    const struct {
        const char* picture;
        const char* sheet;
    } where[] = {{"peach.png", "screen-0.png"},
                 {"leaf.png", "screen-0.png"},
                 {"sign.png", "screen-ja-0.png"},
                 {"sign_kn.png", "screen-jakn-0.png"},
                 {"sign_en.png", "screen-en-0.png"}};
    for (const auto& w : where) {
        SCOPED_TRACE(w.picture);
        // The pointer belongs to index, and p->sheet is a position in index.sheets(), so index has
        // to outlive both uses.
        const engine::TextureAtlasIndex::Place* p = index.find(w.picture);
        ASSERT_TRUE(p);
        const engine::TextureAtlasIndex::Sheet& sheet = index.sheets()[p->sheet];
        EXPECT_EQ(sheet.file, w.sheet);
        SDL_Surface* picture = load(dir / w.picture);
        SDL_Surface* pixels = load(dir / "atlas" / sheet.file);
        ASSERT_TRUE(picture && pixels);
        EXPECT_EQ(pixels->w, sheet.width);
        EXPECT_EQ(std::make_pair(p->width, p->height), std::make_pair(picture->w, picture->h));
        long wrong = 0, wrongBorder = 0;
        // Starts 2 pixels outside the picture and ends 2 beyond it, the border that build() sets.
        // Clamping finds the edge pixel a border pixel must repeat: for the 37-wide peach.png, x =
        // -2 reads column 0 and x = 38 reads column 36. In the corners both coordinates are
        // clamped.
        for (int y = -2; y < picture->h + 2; ++y) {
            for (int x = -2; x < picture->w + 2; ++x) {
                const int sx = std::clamp(x, 0, picture->w - 1),
                          sy = std::clamp(y, 0, picture->h - 1);
                const bool inside = sx == x && sy == y;
                if (px(pixels, p->x + x, p->y + y) != px(picture, sx, sy)) {
                    // Counted apart, so a failure tells whether the picture itself or only its
                    // border is wrong.
                    ++(inside ? wrong : wrongBorder);
                }
            }
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(wrongBorder, 0) << "the border repeats the picture's edge";
        SDL_FreeSurface(picture);
        SDL_FreeSurface(pixels);
    }
    for (const char* alone :
         {"board.png", "page.jpg", "background.png", "banner.png", "other.png"}) {
        EXPECT_FALSE(index.find(alone)) << alone;
    }

    // Built again, the same index.
    const std::string first = index.format();
    // This time atlas/ already holds the sheets and index of the first build; they must not change
    // the outcome.
    ASSERT_TRUE(build("screen peach.png leaf.png sign*.png board.png page.jpg background.png\n"
                      "screen banner.png missing_*.png\n",
                      &report, &error));
    EXPECT_EQ(readIndex().format(), first);
}

TEST_F(AtlasBuilderTest, FailsOnAPictureTwoGroupsNameOrOneItCannotRead) {
    write("a_b.png", 8, 8, 1);
    AtlasBuilder::Report report;
    std::string error;
    // a_b.png matches a_* of group one and *_b of group two, and that fails the whole build rather
    // than picking one of them.
    EXPECT_FALSE(build("one a_*.png\ntwo *_b.png\n", &report, &error));
    EXPECT_EQ(error, "a_b.png is named by group one (line 1) and by group two (line 2)");

    std::ofstream(dir / "broken.png") << "not a picture";
    // a_b.png is in no group now, so the unreadable picture is the only possible cause of failure.
    EXPECT_FALSE(build("one broken.png\n", &report, &error));
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
    EXPECT_NE(error.find("broken.png"), std::string::npos) << error;
}

TEST_F(AtlasBuilderTest, AGroupTooLargeForOneSheetTakesSeveral) {
    for (int i = 0; i < 6; ++i) {
        // 120 + 2 * 2 gives cells of 124. Two fit side by side in 256 (248), three would need 372.
        // A picture also stays below a quarter of the sheet (14400 of 16384 pixels), so none is
        // left alone for its size.
        write("tile_" + std::to_string(i) + ".png", 120, 120, i);
    }
    AtlasBuilder::Report report;
    std::string error;
    ASSERT_TRUE(build("tiles tile_*.png\n", &report, &error, /*maxSide=*/256)) << error;
    EXPECT_EQ(report.packed, 6);
    const engine::TextureAtlasIndex index = readIndex();
    ASSERT_EQ(index.sheets().size(), 2u); // four 124-pixel cells to a 256 sheet
    EXPECT_EQ(index.sheets()[0].file, "tiles-0.png");
    EXPECT_EQ(index.sheets()[0].width, 248);
    EXPECT_EQ(index.sheets()[0].height, 248);
    EXPECT_EQ(index.sheets()[1].file, "tiles-1.png");
    // The two cells left over could also stand as 124 x 248, with the same area and longer side;
    // the packer prefers the wider sheet.
    EXPECT_EQ(index.sheets()[1].width, 248);
    EXPECT_EQ(index.sheets()[1].height, 124);
}

} // namespace
} // namespace atlas
