/*
 * Checks that pictures packed into one sheet look and behave like the same pictures loaded from
 * files of their own. The fixture writes a small resource tree at two densities, with the lone
 * pictures, a sheet and its index, and points the shared FileUtils at it until TearDown puts the
 * old settings back. Most drawing tests hand a node-building function to differingBothWays, which
 * renders it once with atlases off and once with them on and counts the pixels that differ; zero
 * is the pass. Others look at frames, cache counts and bytes, at spoiled atlases, or at the index
 * format alone, which needs no renderer.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "HeadlessFixture.h"
#include "engine/FileUtils.h"
#include "engine/PngReader.h"
#include "engine/Scale9Sprite.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrame.h"
#include "engine/TextureAtlasIndex.h"
#include "engine/TextureCache.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// A picture whose every pixel differs from its neighbours (so that a sample taken one pixel
// off shows), with soft alpha and a fully transparent corner.
SDL_Surface* makePicture(int w, int h, int seed) {
    // The caller owns the surface and frees it. Values wrap at 256, yet red moves by 37 per column
    // and green by 53 per row, so adjacent pixels cannot match. Alpha runs from 128 to 255 except
    // at (0, 0): with seed 1, pixel (1, 0) is red 87, green 20, blue 1, alpha 141.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    for (int y = 0; y < h; ++y) {
        auto* row = static_cast<Uint8*>(s->pixels) + y * s->pitch;
        for (int x = 0; x < w; ++x) {
            Uint8* p = row + 4 * x;
            p[0] = Uint8(x * 37 + seed * 50);
            p[1] = Uint8(y * 53 + seed * 20);
            p[2] = Uint8((x * y * 7 + seed) % 256);
            p[3] = Uint8(x == 0 && y == 0 ? 0 : 128 + (x * 13 + y * 29) % 128);
        }
    }
    return s;
}

// Works for surfaces of 4 bytes per pixel. The pitch is in bytes, and there is no bounds check, so
// x and y must lie on the surface.
Uint8* at(SDL_Surface* s, int x, int y) {
    return static_cast<Uint8*>(s->pixels) + y * s->pitch + 4 * x;
}

// Copies a picture onto a sheet at (x, y), its edge pixels repeated `border` times around it.
void place(SDL_Surface* sheet, SDL_Surface* picture, int x, int y, int border) {
    // The loops run past the picture on all four sides, so x and y must be at least `border` and
    // the sheet must have that much room beyond the far edges too; the writes are not clipped.
    for (int py = -border; py < picture->h + border; ++py) {
        for (int px = -border; px < picture->w + border; ++px) {
            // Clamping is what repeats the edge: in a picture 37 wide with a border of 2, px = -2
            // reads column 0 and px = 38 reads column 36. A corner of the border gets the corner
            // pixel.
            const int sx = std::clamp(px, 0, picture->w - 1),
                      sy = std::clamp(py, 0, picture->h - 1);
            std::memcpy(at(sheet, x + px, y + py), at(picture, sx, sy), 4);
        }
    }
}

// Sizes and places are for density 1; writeFolder multiplies them. The place has no meaning when
// `packed` is false.
struct Picture {
    std::string name;
    int w, h, seed;
    bool packed;
    int x = 0, y = 0; // on the sheet
};

// A sheet of sizes that are not powers of two, so that texture coordinates are not exact.
constexpr int kSheetW = 131;
constexpr int kSheetH = 67;

// A resource root of its own: images/android (and images/android-2x at twice the size)
// with four pictures, three of them packed in one 131 × 67 sheet with a border of 2.
class TextureAtlasTest : public test::HeadlessFixture {
protected:
    // The process id keeps test processes running at the same time out of each other's folders,
    // and remove_all clears what an earlier process with the same id may have left. The old
    // FileUtils settings must be read before the new ones are set, or TearDown would restore the
    // test's own.
    void SetUp() override {
        HeadlessFixture::SetUp();
        root = fs::path(::testing::TempDir()) / ("otogi-atlas-" + std::to_string(getpid()));
        fs::remove_all(root);
        writeFolder("android", 1);
        writeFolder("android-2x", 2);
        FileUtils& f = FileUtils::instance();
        savedRoot = f.resourceRoot();
        savedPaths = f.searchPaths();
        savedResolutions = f.searchResolutionsOrder();
        f.setResourceRoot(root.string());
        f.setSearchPaths({"images"});
        f.setSearchResolutionsOrder({"android"});
        f.setOutputScale(1);
    }
    // FileUtils is shared by the tests of the process, so a root left pointing at the deleted
    // folder would break later ones. Output scale and the atlas switch are not saved; they go back
    // to fixed values, 1 and on.
    void TearDown() override {
        FileUtils& f = FileUtils::instance();
        f.setResourceRoot(savedRoot);
        f.setSearchPaths(savedPaths);
        f.setSearchResolutionsOrder(savedResolutions);
        f.setOutputScale(1);
        cache().setAtlasesEnabled(true);
        HeadlessFixture::TearDown();
        fs::remove_all(root);
    }

    static TextureCache& cache() { return Director::instance().getTextureCache(); }

    // Writes one complete folder and overwrites what is there, which also lets a test repair a
    // folder it has spoiled. Everything scales with `density`: at 2 the peach is 74 × 46 pixels at
    // (10, 64) on a 262 × 134 sheet, with a border of 4.
    void writeFolder(const std::string& resolution, int density) {
        const fs::path dir = root / "images" / resolution;
        fs::create_directories(dir / TextureAtlasIndex::kFolder);
        const int b = 2 * density;
        SDL_Surface* sheet = SDL_CreateRGBSurfaceWithFormat(0, kSheetW * density, kSheetH * density,
                                                            32, SDL_PIXELFORMAT_RGBA32);
        SDL_FillRect(sheet, nullptr, 0);
        TextureAtlasIndex index;
        // The number returned here ties each picture to its sheet; addPicture refuses a sheet
        // number the index does not have, so the sheet goes in first.
        const size_t s = index.addSheet({"screen-0.png", sheet->w, sheet->h});
        for (Picture& p : pictures) {
            SDL_Surface* picture = makePicture(p.w * density, p.h * density, p.seed);
            // Packed pictures are saved as files too: they are what the atlas-free pass draws, and
            // what a broken atlas falls back to.
            IMG_SavePNG(picture, (dir / p.name).string().c_str());
            if (p.packed) {
                place(sheet, picture, p.x * density, p.y * density, b);
                // The index records the picture without its border, so the repeated pixels lie
                // outside the rectangle and are there for samples that fall just past its edge.
                index.addPicture(p.name, {s, p.x * density, p.y * density, picture->w, picture->h});
            }
            SDL_FreeSurface(picture);
        }
        IMG_SavePNG(sheet, (dir / TextureAtlasIndex::kFolder / "screen-0.png").string().c_str());
        SDL_FreeSurface(sheet);
        // The stream is a temporary, closed at the end of this statement, so the index is
        // completely written before a test can read it.
        std::ofstream(dir / TextureAtlasIndex::kFolder / TextureAtlasIndex::kFileName)
            << index.format();
    }

    // Pixels in which two frames differ.
    static long differing(const SDL_Surface* a, const SDL_Surface* b) {
        // The size of `a` sets the range, so `b` must be at least as large. Whole 32-bit pixels
        // are compared: a pixel counts once however many of its channels differ, and a difference
        // of 1 in one channel is enough.
        long n = 0;
        for (int y = 0; y < a->h; ++y) {
            for (int x = 0; x < a->w; ++x) {
                const auto* pa = static_cast<const Uint32*>(a->pixels) + y * a->pitch / 4 + x;
                const auto* pb = static_cast<const Uint32*>(b->pixels) + y * b->pitch / 4 + x;
                n += *pa != *pb;
            }
        }
        return n;
    }

    // The frame with `make`'s nodes drawn, their pictures from the sheet or each alone.
    SDL_Surface* frameOf(bool atlases, const std::function<void()>& make) {
        // The cache is emptied and the switch set before `make` runs, because that is when
        // pictures are looked up; a texture left from the other mode could otherwise be drawn in
        // both passes and hide a difference. The result is a copy, so it outlasts the next
        // drawFrame, and the caller frees it.
        cache().removeAllTextures();
        cache().setAtlasesEnabled(atlases);
        scene->removeAllChildren();
        make();
        Director::instance().drawFrame();
        return SDL_DuplicateSurface(backend->frame());
    }
    // Runs `make` twice, so it must build the same nodes each time and add them to the scene
    // itself. Atlases are left on afterwards.
    long differingBothWays(const std::function<void()>& make) {
        SDL_Surface* alone = frameOf(false, make);
        SDL_Surface* packed = frameOf(true, make);
        const long n = differing(alone, packed);
        SDL_FreeSurface(alone);
        SDL_FreeSurface(packed);
        return n;
    }

    fs::path root;
    std::string savedRoot;
    std::vector<std::string> savedPaths, savedResolutions;
    // The places keep the borders from overlapping: with them the peach takes columns 3 to 43, the
    // leaf 45 to 64 and the cloud 67 to 130, the last column of the sheet.
    std::vector<Picture> pictures = {
        {"peach.png", 37, 23, 1, true, 5, 32},  // its right and bottom edges land where
        {"leaf.png", 16, 16, 2, true, 47, 2},   // x / 131 * 131 < x: 42 and 55 (67 high)
        {"cloud.png", 60, 30, 3, true, 69, 35}, // its border reaches the sheet's edges
        {"alone.png", 20, 30, 4, false},
    };
};

TEST_F(TextureAtlasTest, APackedPictureIsItsRectangleOfTheSheetAndOneNotPackedIsItsOwnTexture) {
    Ptr<SpriteFrame> peach = cache().spriteFrameForFile("peach.png");
    Ptr<SpriteFrame> leaf = cache().spriteFrameForFile("leaf.png");
    Ptr<SpriteFrame> alone = cache().spriteFrameForFile("alone.png");
    ASSERT_TRUE(peach && leaf && alone);
    EXPECT_EQ(peach->getTexture(), leaf->getTexture()); // one sheet
    EXPECT_EQ(peach->getTexture()->getPixelsWide(), kSheetW);
    EXPECT_EQ(peach->getRect(), Rect(5, 32, 37, 23));
    EXPECT_EQ(leaf->getRect(), Rect(47, 2, 16, 16));
    EXPECT_EQ(alone->getTexture()->getPixelsWide(), 20);
    EXPECT_EQ(alone->getRect(), Rect(0, 0, 20, 30));
    EXPECT_EQ(cache().count(), 2u); // the sheet and the lone picture

    Ptr<Sprite> s = Sprite::create("peach.png");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->getContentSize(), Size(37, 23));
    // A rectangle of the picture moves with it onto the sheet.
    Ptr<Sprite> part = Sprite::create("peach.png", Rect(5, 4, 10, 8));
    // The peach sits at (5, 32), so the offset (5, 4) becomes (10, 36) while the size stays 10 ×
    // 8.
    EXPECT_EQ(part->getTextureRect(), Rect(10, 36, 10, 8));
    // Whatever uses a texture whole still gets the picture alone.
    EXPECT_EQ(cache().addImage("peach.png")->getPixelsWide(), 37);

    // The switch acts on the next lookup without the cache being emptied: the sheet is still
    // loaded, yet the leaf now comes 16 pixels wide from its own file.
    cache().setAtlasesEnabled(false);
    EXPECT_EQ(cache().spriteFrameForFile("leaf.png")->getTexture()->getPixelsWide(), 16);
}

// The picture decoded ahead for the first frame is drawn alone, without the folder's index
// or a sheet; the next picture of the folder finds its sheet as before.
TEST_F(TextureAtlasTest, ThePictureDecodedAheadIsItsOwnTextureAndLoadsNoSheet) {
    // The prefetch goes by full path, so the name is resolved first, to the path the cache will
    // arrive at for the same picture.
    const std::string peach = FileUtils::instance().fullPathForFilename("peach.png");
    PngReader::prefetch(peach);
    Ptr<SpriteFrame> ahead = cache().spriteFrameForFile("peach.png");
    ASSERT_TRUE(ahead);
    // Making the frame uses up the prefetched picture. That is why the later request for the same
    // name goes to the sheet.
    EXPECT_FALSE(PngReader::isPrefetched(peach));
    EXPECT_EQ(ahead->getTexture()->getPixelsWide(), 37);
    EXPECT_EQ(ahead->getRect(), Rect(0, 0, 37, 23));
    EXPECT_EQ(cache().count(), 1u) << "no sheet loaded";
    Ptr<SpriteFrame> leaf = cache().spriteFrameForFile("leaf.png");
    ASSERT_TRUE(leaf);
    EXPECT_EQ(leaf->getTexture()->getPixelsWide(), kSheetW);
    // Asked for again once taken, the picture is the sheet's like any other.
    EXPECT_EQ(cache().spriteFrameForFile("peach.png")->getTexture(), leaf->getTexture());
    // The prefetch is inside the function, so it is repeated for each of the two passes; done once
    // outside, the first pass would use it up and the second would draw from the sheet.
    EXPECT_EQ(differingBothWays([] {
                  PngReader::prefetch(FileUtils::instance().fullPathForFilename("peach.png"));
                  Ptr<Sprite> s = Sprite::create("peach.png");
                  s->setPosition(Vec2(300, 200));
                  Director::instance().getRunningScene()->addChild(s);
              }),
              0);
}

// Every way a sprite may be drawn gives the very same pixels from the sheet as from the
// picture alone: the sheet's borders and exact texture coordinates leave nothing to sampling.
TEST_F(TextureAtlasTest, SpritesDrawTheSamePixelsFromTheSheetAsAlone) {
    struct Case {
        const char* what;
        float scale, rotation;
        Vec2 position;
        bool flipX, flipY;
        Color4B color;
    };
    // Positions off whole pixels, scales and turns make the renderer sample between pixels or at
    // the picture's rim, where a missing border or an inexact coordinate would bring in a
    // neighbour's colour.
    const Case cases[] = {
        {"as it is, on whole pixels", 1, 0, {300, 300}, false, false, {255, 255, 255, 255}},
        {"between pixels", 1, 0, {300.37f, 299.61f}, false, false, {255, 255, 255, 255}},
        {"enlarged", 3.7f, 0, {640.25f, 360.5f}, false, false, {255, 255, 255, 255}},
        {"shrunk", 0.45f, 0, {200.3f, 500.8f}, false, false, {255, 255, 255, 255}},
        {"turned", 1.6f, 33, {640, 360}, false, false, {255, 255, 255, 255}},
        {"turned upside down", 2.2f, 180, {611.5f, 377.25f}, false, false, {255, 255, 255, 255}},
        {"flipped", 2.5f, 0, {500.5f, 400.5f}, true, true, {255, 255, 255, 255}},
        {"tinted, translucent", 2, 0, {420.5f, 260}, false, false, {200, 120, 255, 150}},
        {"tinted and turned", 1.3f, -71, {700, 200}, true, false, {90, 255, 180, 200}},
    };
    for (const Case& c : cases) {
        for (const char* name : {"peach.png", "leaf.png", "cloud.png"}) {
            SCOPED_TRACE(std::string(c.what) + ", " + name);
            const long n = differingBothWays([&] {
                Ptr<Sprite> s = Sprite::create(name);
                // A failed ASSERT leaves only this lambda, not the test: the frame is then drawn
                // without the sprite, but the failure is already recorded.
                ASSERT_TRUE(s);
                s->setScale(c.scale);
                s->setRotation(c.rotation);
                s->setPosition(c.position);
                s->setFlipX(c.flipX);
                s->setFlipY(c.flipY);
                // The tint and its alpha go in separately, as the colour takes three channels and
                // the opacity is a setting of its own.
                s->setColor(Color3B(c.color.r, c.color.g, c.color.b));
                s->setOpacity(c.color.a);
                scene->addChild(s);
            });
            EXPECT_EQ(n, 0);
        }
    }
}

TEST_F(TextureAtlasTest, NineSlicesAndDoubleDensityPicturesDrawTheSameFromTheSheet) {
    // The inner rectangle leaves 10 pixels of the 60 × 30 cloud at the left and right and 8 at the
    // top and bottom. Cuts between slices run through the picture, where no repeated border lies
    // beside them, so they test the coordinates themselves.
    EXPECT_EQ(differingBothWays([&] {
                  Ptr<Scale9Sprite> s = Scale9Sprite::create("cloud.png", Rect(10, 8, 40, 14));
                  ASSERT_TRUE(s);
                  s->setContentSize({400, 130});
                  s->setPosition({640.5f, 360.25f});
                  scene->addChild(s);
              }),
              0);

    // Scale 2 makes the lookup choose android-2x. In pixels the peach is at (10, 64) and measures
    // 74 × 46; divided by the texture's scale of 2, that gives the same rectangle in points as at
    // density 1.
    FileUtils::instance().setOutputScale(2);
    Ptr<SpriteFrame> peach = cache().spriteFrameForFile("peach.png");
    ASSERT_TRUE(peach);
    EXPECT_EQ(peach->getTexture()->getPixelsWide(), 2 * kSheetW);
    EXPECT_EQ(peach->getTexture()->getScale(), 2); // the folder's density, not the atlas folder's
    EXPECT_EQ(peach->getRect(), Rect(5, 32, 37, 23)); // in points
    for (const char* name : {"peach.png", "leaf.png", "cloud.png"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(differingBothWays([&] {
                      Ptr<Sprite> s = Sprite::create(name);
                      ASSERT_TRUE(s);
                      // Content size is in points, so the doubled peach still reports 37 and not
                      // 74.
                      EXPECT_EQ(s->getContentSize().width,
                                float(std::string(name) == "leaf.png" ? 16
                                      : name[0] == 'p'                ? 37
                                                                      : 60));
                      s->setScale(1.35f);
                      s->setRotation(12);
                      s->setPosition({333.3f, 444.4f});
                      scene->addChild(s);
                  }),
                  0);
    }
}

TEST_F(TextureAtlasTest, ASheetStaysWhileAnyOfItsPicturesIsHeldAndGoesWithTheLast) {
    cache().removeAllTextures();
    // Taken after the cache is emptied, so the last comparison shows whether the sheet's memory
    // was really given back and not merely forgotten by the cache.
    const size_t before = Texture2D::liveBytes();
    Ptr<Sprite> peach = Sprite::create("peach.png");
    Ptr<Sprite> leaf = Sprite::create("leaf.png");
    ASSERT_TRUE(peach && leaf);
    EXPECT_EQ(cache().count(), 1u);
    // Two sprites cost one sheet: 131 × 67 × 4 = 35108 bytes.
    EXPECT_EQ(cache().bytes(), size_t(kSheetW) * kSheetH * 4);

    peach.reset();
    cache().removeUnusedTextures();
    EXPECT_EQ(cache().count(), 1u) << "the leaf still shows from the sheet";
    leaf.reset();
    cache().removeUnusedTextures();
    EXPECT_EQ(cache().count(), 0u);
    EXPECT_EQ(Texture2D::liveBytes(), before);

    // Loaded again when next asked for.
    EXPECT_TRUE(Sprite::create("cloud.png"));
    // The sprite was not kept, but the cache holds the sheet until unused textures are removed.
    EXPECT_EQ(cache().count(), 1u);
}

TEST_F(TextureAtlasTest, ABrokenOrStaleAtlasLeavesEveryPictureToItself) {
    const fs::path folder = root / "images" / "android" / TextureAtlasIndex::kFolder;
    struct Case {
        const char* what;
        std::function<void()> spoil;
    };
    const Case cases[] = {
        {"index not JSON", [&] { std::ofstream(folder / "index.json") << "{ not json"; }},
        {"sheet missing", [&] { fs::remove(folder / "screen-0.png"); }},
        {"sheet of another size",
         [&] {
             // The index still says 131 × 67, so its rectangles cannot be trusted on a 64 × 64
             // sheet.
             SDL_Surface* small = makePicture(64, 64, 9);
             IMG_SavePNG(small, (folder / "screen-0.png").string().c_str());
             SDL_FreeSurface(small);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The folder is written afresh for each case, so a case meets only its own damage. The
        // cache is emptied before the lookup, or a sheet loaded earlier could answer in place of
        // the spoiled files.
        writeFolder("android", 1);
        cache().removeAllTextures();
        c.spoil();
        Ptr<SpriteFrame> peach = cache().spriteFrameForFile("peach.png");
        ASSERT_TRUE(peach);
        EXPECT_EQ(peach->getTexture()->getPixelsWide(), 37);
        EXPECT_EQ(peach->getRect(), Rect(0, 0, 37, 23));
        EXPECT_EQ(cache().spriteFrameForFile("leaf.png")->getTexture()->getPixelsWide(), 16);
    }
}

// x / 131 * 131 comes out below x for x = 21, 42, 84 in single precision: a rectangle of a
// texture 131 pixels wide starting there once drew the column before it in the software
// renderer (and so would a sheet's picture, or a nine-slice piece).
TEST_F(TextureAtlasTest, ARectangleOfATextureDrawsItsOwnColumnsWhateverTheTexturesWidth) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 131, 4, 32, SDL_PIXELFORMAT_RGBA32);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 131; ++x) {
            Uint8* p = at(s, x, y);
            // Red holds the column number, which fits a byte up to 130, so a drawn pixel tells
            // which column it was taken from.
            p[0] = Uint8(x), p[1] = Uint8(255 - x), p[2] = 7, p[3] = 255;
        }
    }
    Ptr<Texture2D> t = Texture2D::createWithSurface(s);
    for (int first : {21, 42, 84}) {
        SCOPED_TRACE(first);
        scene->removeAllChildren();
        Ptr<Sprite> part = Sprite::createWithTexture(t, Rect(float(first), 0, 10, 4));
        part->setAnchorPoint({0, 0});
        part->setPosition({100, 100});
        scene->addChild(part);
        Director::instance().drawFrame();
        for (int x = 0; x < 10; ++x) {
            // The part covers heights 100 to 104 from the bottom of a frame 720 high, which are
            // rows 616 to 619 from the top; row 618 is inside it. For first = 42, column 3 must
            // show red 45, and a shift by one column would show 44.
            EXPECT_EQ(pixel(100 + x, 720 - 102).r, first + x) << "column " << x;
        }
    }
}

TEST(TextureAtlasIndexTest, ReadsWhatItWritesAndRefusesWhatIsNotAnIndex) {
    TextureAtlasIndex index;
    const size_t a = index.addSheet({"title-0.png", 1024, 512});
    const size_t b = index.addSheet({"title-en-0.png", 256, 256});
    EXPECT_TRUE(index.addPicture("title_logo.png", {a, 2, 2, 765, 405}));
    EXPECT_TRUE(index.addPicture("title_copyright_en.png", {b, 2, 2, 200, 27}));
    // This rectangle would fit on its sheet and overlaps nothing there, so the repeated name is
    // the only ground for refusal.
    EXPECT_FALSE(index.addPicture("title_logo.png", {b, 2, 40, 10, 10})) << "named twice";
    // 100 + 157 = 257, one pixel more than the sheet's width of 256.
    EXPECT_FALSE(index.addPicture("wide.png", {b, 100, 2, 157, 10})) << "past the sheet's edge";
    EXPECT_FALSE(index.addPicture("none.png", {7, 0, 0, 1, 1})) << "no such sheet";

    std::string error;
    std::optional<TextureAtlasIndex> back = TextureAtlasIndex::parse(index.format(), &error);
    ASSERT_TRUE(back) << error;
    // Comparing the formatted text covers all that the format writes, sheets and pictures alike.
    EXPECT_EQ(back->format(), index.format());
    ASSERT_EQ(back->sheets().size(), 2u);
    EXPECT_EQ(back->sheets()[1].file, "title-en-0.png");
    const TextureAtlasIndex::Place* p = back->find("title_copyright_en.png");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->sheet, 1u);
    EXPECT_EQ(p->width, 200);
    // Names must match whole: this one differs from a listed name only by the missing "_en".
    EXPECT_FALSE(back->find("title_copyright.png"));

    // `why` is a piece of the expected message, not all of it. Each text is meant to fail for one
    // reason: in the "not within sheet" case, x 2 + width 3 = 5 passes a width of 4, and in the
    // last case the two rectangles do not overlap.
    const struct {
        const char* text;
        const char* why;
    } bad[] = {
        {"[]", "not a JSON object"},
        {R"({"version":2,"sheets":[]})", "not version 1"},
        {R"({"version":1})", "no list of sheets"},
        {R"({"version":1,"sheets":[{"file":"../x.png","width":4,"height":4,"pictures":[]}]})",
         "not a plain file name"},
        {R"({"version":1,"sheets":[{"file":"a.png","width":0,"height":4,"pictures":[]}]})",
         "no size"},
        {R"({"version":1,"sheets":[{"file":"a.png","width":4,"height":4,"pictures":[
            {"name":"p.png","x":2,"y":0,"width":3,"height":1}]}]})",
         "not within sheet"},
        {R"({"version":1,"sheets":[{"file":"a.png","width":4,"height":4,"pictures":[
            {"name":"p.png","x":-1,"y":0,"width":3,"height":1}]}]})",
         "no rectangle"},
        {R"({"version":1,"sheets":[{"file":"a.png","width":4,"height":4,"pictures":[
            {"name":"p.png","x":0,"y":0,"width":1,"height":1},
            {"name":"p.png","x":1,"y":0,"width":1,"height":1}]}]})",
         "named twice"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.text);
        // Cleared so that a message from the case before cannot satisfy the search below.
        error.clear();
        EXPECT_FALSE(TextureAtlasIndex::parse(c.text, &error));
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
    }
}

} // namespace
} // namespace engine
