/*
 * Draws the application's packed pictures twice, once from their own files and once from the atlas
 * sheets, and requires the two frames to be equal pixel for pixel. The names come from each
 * folder's index.json, so the sheets must have been built into the resource folder before the test
 * runs. Pictures go through in batches of twelve, each batch laid out the same way for both
 * frames, so that only the source of the pixels differs.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "HeadlessFixture.h"
#include "engine/FileUtils.h"
#include "engine/Sprite.h"
#include "engine/TextureAtlasIndex.h"
#include "engine/TextureCache.h"

namespace {

using namespace engine;

// The application's own sheets, as the build packed them: every picture in them draws the
// very same pixels from its sheet as from its own file, in both picture folders, turned,
// scaled, tinted and between pixels.
class BuiltAtlasesTest : public test::HeadlessFixture {
protected:
    void SetUp() override {
        HeadlessFixture::SetUp();
        FileUtils& f = FileUtils::instance();
        f.setResourceRoot(OTOGI_RESOURCE_DIR);
        f.setSearchPaths({"images"});
        f.setSearchResolutionsOrder({"android"});
    }
    // FileUtils and Director are shared instances, so the scale and the atlas switch are put back
    // for the tests that follow, before the base fixture is torn down.
    void TearDown() override {
        FileUtils::instance().setOutputScale(1);
        Director::instance().getTextureCache().setAtlasesEnabled(true);
        HeadlessFixture::TearDown();
    }

    static std::vector<std::string> packedPictures(const std::string& folder) {
        std::ifstream in(std::string(OTOGI_RESOURCE_DIR) + "/images/" + folder +
                         "/atlas/index.json");
        std::stringstream text;
        text << in.rdbuf();
        std::string error;
        std::optional<TextureAtlasIndex> index = TextureAtlasIndex::parse(text.str(), &error);
        EXPECT_TRUE(index) << folder << ": " << error;
        return index ? index->pictures() : std::vector<std::string>();
    }

    // The frame with these pictures on it, from their sheets or each alone.
    SDL_Surface* frameOf(const std::vector<std::string>& names, bool atlases) {
        TextureCache& cache = Director::instance().getTextureCache();
        // Emptied before the switch is set, so textures loaded for the previous frame cannot stand
        // in for the ones under test.
        cache.removeAllTextures();
        cache.setAtlasesEnabled(atlases);
        scene->removeAllChildren();
        for (size_t i = 0; i < names.size(); ++i) {
            Ptr<Sprite> s = Sprite::create(names[i]);
            EXPECT_TRUE(s) << names[i];
            if (!s) {
                continue;
            }
            const float k = float(i);
            // Four columns, 320 apart, and rows 230 apart. For i = 5 this gives x = 150.25 + 320 +
            // 1.85 = 472.1 and y = 360.5, between pixels on purpose; its rotation is 5 * 37 - 180
            // = 5 degrees.
            s->setPosition({150.25f + float(i % 4) * 320 + k * 0.37f, 130.5f + float(i / 4) * 230});
            s->setRotation(i % 3 == 0 ? 0 : k * 37 - 180);
            s->setScale(0.55f + float(i % 5) * 0.3f);
            if (i % 2 == 1) {
                s->setColor(Color3B(255, 200, 120));
                s->setOpacity(180);
            }
            scene->addChild(s);
        }
        Director::instance().drawFrame();
        // A copy, because the next call draws into the backend's frame again; the caller frees it.
        return SDL_DuplicateSurface(backend->frame());
    }
};

TEST_F(BuiltAtlasesTest, EveryPackedPictureDrawsAsItDrawsAlone) {
    for (const auto& [folder, scale] :
         {std::pair{"android", 1.0f}, std::pair{"android-2x", 2.0f}}) {
        SCOPED_TRACE(folder);
        FileUtils::instance().setOutputScale(scale);
        const std::vector<std::string> pictures = packedPictures(folder);
        // Without this an empty index would pass, as the loop below would compare nothing.
        EXPECT_GT(pictures.size(), 100u);
        for (size_t first = 0; first < pictures.size(); first += 12) {
            // Twelve fill three rows of four; min() shortens the last batch.
            const std::vector<std::string> some(pictures.begin() + long(first),
                                                pictures.begin() +
                                                    long(std::min(first + 12, pictures.size())));
            SDL_Surface* alone = frameOf(some, false);
            SDL_Surface* packed = frameOf(some, true);
            long differing = 0;
            for (int y = 0; y < alone->h; ++y) {
                const auto* a = static_cast<const Uint32*>(alone->pixels) + y * alone->pitch / 4;
                const auto* b = static_cast<const Uint32*>(packed->pixels) + y * packed->pitch / 4;
                for (int x = 0; x < alone->w; ++x) {
                    differing += a[x] != b[x];
                }
            }
            EXPECT_EQ(differing, 0) << "pictures " << some.front() << " to " << some.back();
            SDL_FreeSurface(alone);
            SDL_FreeSurface(packed);
        }
    }
}

} // namespace
