#include "engine/Texture2D.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "HeadlessFixture.h"
#include "SdlImagePixels.h"
#include "engine/PngReader.h"
#include "engine/Sprite.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

using enginetest::decodeWithSdlImage;

// Empty when the rows are equal, else the first row that differs.
std::string difference(const Uint8* a, int pitchA, const SDL_Surface* b) {
    for (int y = 0; y < b->h; ++y) {
        if (std::memcmp(a + size_t(y) * size_t(pitchA),
                        static_cast<const Uint8*>(b->pixels) + size_t(y) * size_t(b->pitch),
                        size_t(b->w) * 4) != 0) {
            return "row " + std::to_string(y);
        }
    }
    return "";
}

class Texture2DTest : public test::HeadlessFixture {
protected:
    void SetUp() override {
        HeadlessFixture::SetUp();
        dir_ = fs::temp_directory_path() / ("otogi-texture-" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
        HeadlessFixture::TearDown();
    }
    // A picture of noise, a gradient and flat rows saved by SDL_image (libpng): RGB, or
    // RGBA whose alpha is all opaque or has transparent pixels.
    std::string picture(const std::string& name, int w, int h, int bytesPerPixel,
                        bool transparent) {
        std::mt19937 random(uint32_t(w * 31 + h));
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(
            0, w, h, bytesPerPixel * 8,
            bytesPerPixel == 4 ? SDL_PIXELFORMAT_RGBA32 : SDL_PIXELFORMAT_RGB24);
        for (int y = 0; y < h; ++y) {
            auto* row = static_cast<Uint8*>(s->pixels) + size_t(y) * size_t(s->pitch);
            for (int x = 0; x < w * bytesPerPixel; ++x) {
                row[x] = y % 3 == 0 ? Uint8(random()) : y % 3 == 1 ? Uint8(x * 5 + y) : 90;
                if (bytesPerPixel == 4 && x % 4 == 3) {
                    row[x] = transparent && (x / 4 + y) % 5 == 0 ? Uint8(x % 256) : 255;
                }
            }
        }
        const std::string path = (dir_ / name).string();
        EXPECT_EQ(IMG_SavePNG(s, path.c_str()), 0) << IMG_GetError();
        SDL_FreeSurface(s);
        return path;
    }
    // The frame with only the texture drawn, at the top left.
    SDL_Surface* drawn(const Ptr<Texture2D>& t) {
        scene->removeAllChildren();
        Ptr<Sprite> s = Sprite::createWithTexture(t);
        s->setAnchorPoint(Vec2(0, 0));
        s->setPosition(Vec2(0, 0));
        scene->addChild(s);
        Director::instance().drawFrame();
        return SDL_DuplicateSurface(backend->frame());
    }
    fs::path dir_;
};

// The picture decoded ahead goes straight into the texture it is drawn from: the texture's
// pixels are SDL_image's for the file, its opacity and size as found the usual way, and it
// draws the frame a texture made from the same file without the prefetch draws. A file
// the quick reader does not take (a palette) is still made into a texture by SDL_image.
TEST_F(Texture2DTest, APrefetchedPictureIsDecodedIntoTheTextureWithTheSamePixels) {
    struct Case {
        const char* name;
        std::string path;
        bool opaque;
    };
    const std::string palette = (dir_ / "palette.png").string();
    {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 9, 6, 8, SDL_PIXELFORMAT_INDEX8);
        SDL_Color colours[2] = {{200, 10, 10, 255}, {10, 10, 200, 255}};
        SDL_SetPaletteColors(s->format->palette, colours, 0, 2);
        static_cast<Uint8*>(s->pixels)[3] = 1;
        ASSERT_EQ(IMG_SavePNG(s, palette.c_str()), 0);
        SDL_FreeSurface(s);
    }
    const std::vector<Case> cases = {
        {"the first logo", std::string(OTOGI_RESOURCE_DIR) + "/images/android/loading01.png", true},
        {"RGB, odd width", picture("rgb.png", 301, 77, 3, false), true},
        {"RGBA, see-through pixels", picture("rgba.png", 64, 33, 4, true), false},
        {"RGBA, every pixel opaque", picture("full.png", 5, 3, 4, false), true},
        {"a palette", palette, true},
    };
    SDL_Renderer* renderer = backend->renderer().sdl();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ptr<Texture2D> usual = Texture2D::createWithFile(c.path);
        ASSERT_NE(usual, nullptr);
        PngReader::prefetch(c.path);
        Ptr<Texture2D> ahead = Texture2D::createWithFile(c.path);
        ASSERT_NE(ahead, nullptr);
        EXPECT_FALSE(PngReader::isPrefetched(c.path)) << "taken once";
        EXPECT_EQ(ahead->getPixelsWide(), usual->getPixelsWide());
        EXPECT_EQ(ahead->getPixelsHigh(), usual->getPixelsHigh());
        EXPECT_EQ(ahead->getContentSize().width, usual->getContentSize().width);
        EXPECT_EQ(ahead->getPath(), usual->getPath());
        EXPECT_EQ(ahead->isOpaque(), c.opaque);
        EXPECT_EQ(usual->isOpaque(), c.opaque);

        SDL_Surface* expected = decodeWithSdlImage(c.path);
        ASSERT_NE(expected, nullptr);
        SDL_Texture* sdl = ahead->sdlTexture(renderer);
        ASSERT_NE(sdl, nullptr);
        int access = 0;
        SDL_QueryTexture(sdl, nullptr, &access, nullptr, nullptr);
        if (access == SDL_TEXTUREACCESS_STREAMING) {
            void* pixels = nullptr;
            int pitch = 0;
            ASSERT_EQ(SDL_LockTexture(sdl, nullptr, &pixels, &pitch), 0);
            EXPECT_EQ(difference(static_cast<const Uint8*>(pixels), pitch, expected), "");
            SDL_UnlockTexture(sdl);
        } else {
            EXPECT_STREQ(c.name, "a palette") << "only SDL_image's files take the usual way";
        }

        SDL_Surface* fromUsual = drawn(usual);
        SDL_Surface* fromAhead = drawn(ahead);
        EXPECT_EQ(difference(static_cast<const Uint8*>(fromAhead->pixels), fromAhead->pitch,
                             fromUsual),
                  "");
        for (SDL_Surface* s : {expected, fromUsual, fromAhead}) {
            SDL_FreeSurface(s);
        }
    }
}

// Without a renderer to decode into (a window not open yet, a tool), the picture decoded
// ahead is handed over as pixels, uploaded on first use as any other texture.
TEST_F(Texture2DTest, APrefetchedPictureWithoutARendererKeepsItsPixelsForTheUpload) {
    const std::string path = picture("rgb.png", 40, 20, 3, false);
    backend.reset();
    PngReader::prefetch(path);
    Ptr<Texture2D> t = Texture2D::createWithFile(path);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->pixels(), nullptr);
    EXPECT_TRUE(t->isOpaque());
    SDL_Surface* expected = decodeWithSdlImage(path);
    EXPECT_EQ(difference(static_cast<const Uint8*>(t->pixels()->pixels), t->pixels()->pitch,
                         expected),
              "");
    SDL_FreeSurface(expected);
    backend = std::make_unique<HeadlessBackend>(Size(1280, 720));
    EXPECT_NE(t->sdlTexture(backend->renderer().sdl()), nullptr);
}

} // namespace
} // namespace engine
