#include "engine/PngReader.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "SdlImagePixels.h"

namespace {

namespace fs = std::filesystem;
using engine::PngReader;

using enginetest::decodeWithSdlImage;

// Empty when equal, else where the first difference is.
std::string difference(const SDL_Surface* a, const SDL_Surface* b) {
    if (a->w != b->w || a->h != b->h) {
        return "size " + std::to_string(a->w) + "x" + std::to_string(a->h) + " against " +
               std::to_string(b->w) + "x" + std::to_string(b->h);
    }
    for (int y = 0; y < a->h; ++y) {
        const auto* ra = static_cast<const uint8_t*>(a->pixels) + size_t(y) * size_t(a->pitch);
        const auto* rb = static_cast<const uint8_t*>(b->pixels) + size_t(y) * size_t(b->pitch);
        if (std::memcmp(ra, rb, size_t(a->w) * 4) != 0) {
            return "row " + std::to_string(y);
        }
    }
    return "";
}

class PngReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("otogi-png-" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // Checks the quick path against SDL_image on one file it must take.
    void expectSamePixels(const std::string& path, bool opaque) {
        SCOPED_TRACE(path);
        bool saidOpaque = !opaque;
        SDL_Surface* quick = PngReader::read(path, &saidOpaque);
        SDL_Surface* sdl = decodeWithSdlImage(path);
        ASSERT_NE(quick, nullptr);
        ASSERT_NE(sdl, nullptr);
        EXPECT_EQ(quick->format->format, Uint32(SDL_PIXELFORMAT_RGBA32));
        EXPECT_EQ(difference(quick, sdl), "");
        EXPECT_EQ(saidOpaque, opaque);
        SDL_FreeSurface(quick);
        SDL_FreeSurface(sdl);
    }
    fs::path dir_;
};

// The application's own pictures (RGB and RGBA, whatever filters their encoder chose): the
// same pixels as SDL_image gives. Every third one, and the first logo, to keep the run short.
TEST_F(PngReaderTest, TheApplicationsPicturesDecodeToTheSamePixels) {
    std::vector<std::string> files;
    for (const auto& entry :
         fs::directory_iterator(std::string(OTOGI_RESOURCE_DIR) + "/images/android")) {
        if (entry.path().extension() == ".png") {
            files.push_back(entry.path().string());
        }
    }
    std::sort(files.begin(), files.end());
    ASSERT_GT(files.size(), 30u);
    int checked = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        if (i % 3 != 0 && files[i].find("/loading01.png") == std::string::npos) {
            continue;
        }
        std::ifstream in(files[i], std::ios::binary);
        std::string head(26, '\0');
        in.read(head.data(), 26);
        expectSamePixels(files[i], head[25] == 2); // colour type 2: RGB, no alpha
        ++checked;
    }
    EXPECT_GT(checked, 10);
}

// Pictures with every row filter: noise, gradients and flat areas, saved by SDL_image's
// encoder (libpng, adaptive filters), in RGB and in RGBA, at odd sizes.
TEST_F(PngReaderTest, EveryFilterAndBothLayoutsDecodeToTheSamePixels) {
    std::mt19937 random(7);
    for (const bool alpha : {false, true}) {
        for (const auto& [w, h] :
             std::vector<std::pair<int, int>>{{1, 1}, {3, 5}, {67, 41}, {300, 7}}) {
            SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + (alpha ? " RGBA" : " RGB"));
            SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(
                0, w, h, alpha ? 32 : 24, alpha ? SDL_PIXELFORMAT_RGBA32 : SDL_PIXELFORMAT_RGB24);
            ASSERT_NE(s, nullptr);
            const int bpp = alpha ? 4 : 3;
            for (int y = 0; y < h; ++y) {
                auto* row = static_cast<uint8_t*>(s->pixels) + size_t(y) * size_t(s->pitch);
                for (int x = 0; x < w * bpp; ++x) {
                    // A third noise, a third gradient, a third flat.
                    const int band = (y * 3) / std::max(h, 1);
                    row[x] = band == 0   ? uint8_t(random())
                             : band == 1 ? uint8_t(x * 7 + y * 13)
                                         : 200;
                }
            }
            const std::string path = (dir_ / "made.png").string();
            ASSERT_EQ(IMG_SavePNG(s, path.c_str()), 0) << IMG_GetError();
            SDL_FreeSurface(s);
            expectSamePixels(path, !alpha);
        }
    }
}

// A picture decoded ahead is the one read() hands out, once; another file is decoded as
// usual meanwhile, and the next read of the first decodes it afresh.
TEST_F(PngReaderTest, APrefetchedPictureIsHandedOutOnceWithTheSamePixels) {
    const std::string logo = std::string(OTOGI_RESOURCE_DIR) + "/images/android/loading01.png";
    SDL_Surface* direct = PngReader::read(logo);
    ASSERT_NE(direct, nullptr);
    PngReader::prefetch(logo);
    PngReader::prefetch(logo); // already on its way: nothing more
    SDL_Surface* other = decodeWithSdlImage(logo);
    const std::string small = (dir_ / "small.png").string();
    ASSERT_EQ(IMG_SavePNG(other, small.c_str()), 0);
    SDL_Surface* smallRead = PngReader::read(small);
    EXPECT_NE(smallRead, nullptr);
    bool opaque = false;
    SDL_Surface* ahead = PngReader::read(logo, &opaque);
    ASSERT_NE(ahead, nullptr);
    EXPECT_TRUE(opaque);
    EXPECT_EQ(difference(ahead, direct), "");
    SDL_Surface* again = PngReader::read(logo);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, ahead);
    EXPECT_EQ(difference(again, direct), "");
    for (SDL_Surface* s : {direct, other, smallRead, ahead, again}) {
        SDL_FreeSurface(s);
    }
}

// The bytes of a file in memory decode to what the file does (the path is read through it).
TEST_F(PngReaderTest, BytesInMemoryDecodeAsTheFileDoes) {
    const std::string logo = std::string(OTOGI_RESOURCE_DIR) + "/images/android/loading01.png";
    std::string bytes;
    {
        std::ifstream in(logo, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    SDL_Surface* fromFile = PngReader::read(logo);
    bool opaque = false;
    SDL_Surface* fromBytes =
        PngReader::decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &opaque);
    ASSERT_NE(fromFile, nullptr);
    ASSERT_NE(fromBytes, nullptr);
    EXPECT_TRUE(opaque);
    EXPECT_EQ(difference(fromBytes, fromFile), "");
    EXPECT_EQ(PngReader::decode(nullptr, 0), nullptr);
    SDL_FreeSurface(fromFile);
    SDL_FreeSurface(fromBytes);
}

// Anything the quick path does not take, or cannot read whole, is left to SDL_image.
TEST_F(PngReaderTest, OtherKindsAndDamagedFilesAreLeftToSdlImage) {
    const std::string logo = std::string(OTOGI_RESOURCE_DIR) + "/images/android/loading01.png";
    std::string bytes;
    {
        std::ifstream in(logo, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(bytes.size(), 1000u);
    auto write = [&](const std::string& name, const std::string& content) {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << content;
        return path;
    };
    // A paletted picture, as SDL_image saves an 8-bit surface.
    SDL_Surface* paletted = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 8, SDL_PIXELFORMAT_INDEX8);
    ASSERT_NE(paletted, nullptr);
    const std::string palettePath = (dir_ / "palette.png").string();
    ASSERT_EQ(IMG_SavePNG(paletted, palettePath.c_str()), 0);
    SDL_FreeSurface(paletted);
    // A header that promises far more pixels than its data could hold (a small picture
    // claimed as 16000 x 16000): refused before any memory is given to it.
    SDL_Surface* small = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 24, SDL_PIXELFORMAT_RGB24);
    ASSERT_NE(small, nullptr);
    const std::string smallPath = (dir_ / "small.png").string();
    ASSERT_EQ(IMG_SavePNG(small, smallPath.c_str()), 0);
    SDL_FreeSurface(small);
    std::string inflated;
    {
        std::ifstream in(smallPath, std::ios::binary);
        inflated.assign(std::istreambuf_iterator<char>(in), {});
    }
    for (int i : {16, 20}) {
        inflated[i] = 0;
        inflated[i + 1] = 0;
        inflated[i + 2] = char(16000 >> 8);
        inflated[i + 3] = char(16000 & 0xff);
    }
    std::string corrupted = bytes;
    corrupted[bytes.size() / 2] = char(corrupted[bytes.size() / 2] ^ 0x5a);

    const std::vector<std::pair<const char*, std::string>> cases = {
        {"a palette", palettePath},
        {"cut short", write("short.png", bytes.substr(0, bytes.size() / 2))},
        {"image data damaged", write("damaged.png", corrupted)},
        {"no end chunk", write("noend.png", bytes.substr(0, bytes.size() - 12))},
        {"more pixels than data", write("huge.png", inflated)},
        {"not a picture", write("text.png", "this is not a picture at all, only a few words")},
        {"empty", write("empty.png", "")},
        {"missing", (dir_ / "nothing-here.png").string()},
    };
    for (const auto& [name, path] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(PngReader::read(path), nullptr);
    }
}

} // namespace
