#include <gtest/gtest.h>

#include <SDL_image.h>

#include <cstdlib>
#include <filesystem>

#include "DemoScene.h"
#include "HeadlessFixture.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"

using namespace engine;

namespace {

// The demonstration scene as people see it, compared with a golden picture. Small
// differences (a font hinting change) pass; a missing picture, a moved button or wrong
// colours do not. On failure the frame and a diff image are written beside the test's
// temporary files, and OTOGI_UPDATE_GOLDEN=1 rewrites the golden picture.
class DemoSceneTest : public test::HeadlessFixture {
protected:
    void SetUp() override {
        HeadlessFixture::SetUp();
        FileUtils& f = FileUtils::instance();
        f.setResourceRoot(OTOGI_RESOURCE_DIR);
        f.setSearchPaths({"images"});
        f.setSearchResolutionsOrder({"android"});
        Director::instance().end();
    }
};

TEST_F(DemoSceneTest, LooksLikeItsGoldenPicture) {
    Director::instance().runWithScene(host::DemoScene::scene(false));
    Director::instance().step(10);
    const std::string golden = std::string(OTOGI_TEST_DATA_DIR) + "/golden/demo_en.png";
    if (const char* update = std::getenv("OTOGI_UPDATE_GOLDEN"); update && *update == '1') {
        ASSERT_TRUE(backend->saveScreenshot(golden));
        GTEST_SKIP() << "golden picture rewritten";
    }
    SDL_Surface* loaded = IMG_Load(golden.c_str());
    ASSERT_NE(loaded, nullptr) << golden;
    SDL_Surface* want = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    SDL_Surface* got = backend->frame();
    ASSERT_EQ(want->w, got->w);
    ASSERT_EQ(want->h, got->h);

    SDL_Surface* diff = SDL_CreateRGBSurfaceWithFormat(0, got->w, got->h, 32, SDL_PIXELFORMAT_RGBA32);
    constexpr int kTolerance = 24; // per channel
    long off = 0;
    for (int y = 0; y < got->h; ++y) {
        auto* a = static_cast<uint8_t*>(got->pixels) + y * got->pitch;
        auto* b = static_cast<uint8_t*>(want->pixels) + y * want->pitch;
        auto* d = static_cast<uint8_t*>(diff->pixels) + y * diff->pitch;
        for (int x = 0; x < got->w; ++x) {
            int worst = 0;
            for (int c = 0; c < 3; ++c) {
                worst = std::max(worst, std::abs(int(a[4 * x + c]) - int(b[4 * x + c])));
            }
            bool bad = worst > kTolerance;
            off += bad ? 1 : 0;
            d[4 * x + 0] = bad ? 255 : a[4 * x + 0] / 4;
            d[4 * x + 1] = bad ? 0 : a[4 * x + 1] / 4;
            d[4 * x + 2] = bad ? 0 : a[4 * x + 2] / 4;
            d[4 * x + 3] = 255;
        }
    }
    double share = double(off) / (double(got->w) * got->h);
    if (share > 0.002) {
        std::string dir = ::testing::TempDir();
        backend->saveScreenshot(dir + "demo_en-actual.png");
        IMG_SavePNG(diff, (dir + "demo_en-diff.png").c_str());
        ADD_FAILURE() << share * 100 << "% of the pixels differ; see " << dir << "demo_en-diff.png";
    }
    SDL_FreeSurface(diff);
    SDL_FreeSurface(want);
}

} // namespace
