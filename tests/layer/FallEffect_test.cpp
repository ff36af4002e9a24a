#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "AppFixture.h"
#include "engine/Director.h"
#include "layer/page/FallEffect.h"
#include "layer/page/FallObject.h"
#include "general/StoryDataFile.h"
#include "platform/PlatformInterface1.h"

namespace {

using engine::Ptr;
using layer::FallEffect;
using layer::FallObject;
using general::StoryDataFile;

constexpr long kSeed = 20240601;
constexpr float kFrame = float(1.0 / 30);
constexpr int kColumnWidth = 126; // (1280 − 20) / 10
constexpr float kTop = 730;       // 10 above the top edge of class 6

// Story 1 of pack 1, page 1, with three small object pictures; the effect on the running
// scene with the generator seeded by hand.
class FallEffectTest : public otogi::test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        savedResolution_ = PlatformInterface1::resolution();
        PlatformInterface1::setResolution(6);
        for (int n = 1; n <= 3; ++n) {
            writePicture(n);
        }
        effect = FallEffect::create();
        ASSERT_TRUE(effect);
        scene->addChild(effect, 2);
        srand48(kSeed);
    }
    void TearDown() override {
        effect.reset();
        PlatformInterface1::setResolution(savedResolution_);
        AppFixture::TearDown();
    }

    static void writePicture(int number) {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_RGBA32);
        SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 255, 255, 255, 255));
        IMG_SavePNG(s, StoryDataFile::pathForFileName(picture(number)).c_str());
        SDL_FreeSurface(s);
    }
    static std::string picture(int number) {
        return StoryDataFile::objectPictureFileName(1, 1, 1, number);
    }
    // What command 85 asks for: pictures first … first + count − 1.
    void start(int count, int first, int pictures, float fallTime, float swayWidth) {
        std::vector<std::string> names;
        for (int n = first; n < first + pictures; ++n) {
            names.push_back(picture(n));
        }
        effect->setTextureWithFileNames(names);
        effect->setObject(1, count, swayWidth, fallTime);
        effect->fallStart();
    }
    static void step(int frames = 1) { engine::Director::instance().step(frames); }
    size_t active() const { return effect->getActiveObjects().size(); }
    FallObject& object(size_t i) const { return *effect->getActiveObjects().at(i); }
    // Steps until an object appears (at most `frames` frames); the frames it took.
    int stepUntilSpawn(int frames) {
        const size_t before = active();
        for (int i = 1; i <= frames; ++i) {
            step();
            if (active() > before) {
                return i;
            }
        }
        return -1;
    }

    Ptr<FallEffect> effect;
    int savedResolution_ = 6;
};

TEST_F(FallEffectTest, StartsStoppedAndEmpty) {
    EXPECT_FALSE(effect->isFallRunning());
    EXPECT_TRUE(effect->getTextures().empty());
    EXPECT_EQ(active(), 0u);
    EXPECT_EQ(effect->getColumnCounts(), (std::array<int, 10>{}));
    step(30);
    EXPECT_EQ(effect->getChildrenCount(), 0u);
}

TEST_F(FallEffectTest, SetObjectStoresTheValuesAndTheSpawnInterval) {
    start(10, 1, 3, 5, 20);
    EXPECT_EQ(effect->getTextures().size(), 3u);
    EXPECT_EQ(effect->getEffectType(), 1);
    EXPECT_EQ(effect->getMaximumCount(), 10);
    EXPECT_FLOAT_EQ(effect->getSwayWidth(), 20);
    EXPECT_FLOAT_EQ(effect->getFallTime(), 5);
    EXPECT_FLOAT_EQ(effect->getSpawnInterval(), 0.5f);
    EXPECT_TRUE(effect->isFallRunning());
}

TEST_F(FallEffectTest, SpawnsEveryIntervalUntilFullThenOnlyAfterOneLeaves) {
    // One picture (speed factor 1): an object falls 4.8 points a frame and needs 155
    // frames to get from 730 to below −10, longer than the 150 frames ten spawns take.
    start(10, 1, 1, 5, 20);
    std::vector<int> spawns;
    std::vector<int> leaves;
    auto contains = [](const std::vector<Ptr<FallObject>>& list, const Ptr<FallObject>& o) {
        return std::find(list.begin(), list.end(), o) != list.end();
    };
    for (int frame = 1; frame <= 200; ++frame) {
        const std::vector<Ptr<FallObject>> previous = effect->getActiveObjects();
        step();
        const std::vector<Ptr<FallObject>>& now = effect->getActiveObjects();
        ASSERT_LE(now.size(), 10u);
        for (const Ptr<FallObject>& o : previous) {
            if (!contains(now, o)) {
                leaves.push_back(frame);
                EXPECT_EQ(o->getParent(), nullptr);
            }
        }
        for (const Ptr<FallObject>& o : now) {
            if (!contains(previous, o)) {
                spawns.push_back(frame);
                EXPECT_EQ(o->getParent(), effect.get());
            }
        }
    }
    // Every 15 frames (0.5 s) until ten fall; at frame 165 the effect is full, the first
    // object leaves at frame 169, and the next spawn comes on the 180th.
    EXPECT_EQ(spawns, (std::vector<int>{15, 30, 45, 60, 75, 90, 105, 120, 135, 150, 180, 195}));
    ASSERT_FALSE(leaves.empty());
    EXPECT_EQ(leaves.front(), 15 + 154);
}

TEST_F(FallEffectTest, DrawsTextureColumnAndPlaceFromTheGeneratorInOrder) {
    // Three pictures; an object spawns on every frame.
    start(30, 1, 3, 1, 20);
    srand48(kSeed);
    // A second generator in the state srand48(kSeed) gives, to replay the effect's draws.
    unsigned short replay[3] = {0x330E, (unsigned short)(kSeed & 0xFFFF),
                                (unsigned short)((kSeed >> 16) & 0xFFFF)};
    for (int spawn = 0; spawn < 3; ++spawn) {
        // The draws the effect makes: texture, column among the least used, place in it.
        std::vector<int> fewest;
        const auto& counts = effect->getColumnCounts();
        const int least = *std::min_element(counts.begin(), counts.end());
        for (int c = 0; c < 10; ++c) {
            if (counts[size_t(c)] == least) {
                fewest.push_back(c);
            }
        }
        const long k = nrand48(replay) % 3;
        const int column = fewest[size_t(nrand48(replay) % long(fewest.size()))];
        const long x = kColumnWidth * column + nrand48(replay) % kColumnWidth + 10;

        ASSERT_EQ(stepUntilSpawn(1), 1);
        FallObject& o = object(active() - 1);
        EXPECT_EQ(o.getTexture(), effect->getTextures()[size_t(k)].get());
        // Earlier pictures fall faster: 1.2, 1.1, 1.0.
        EXPECT_NEAR(o.getSpeedFactor(), 1.2f - 0.1f * float(k), 1e-5);
        EXPECT_EQ(o.getBasePoint(), engine::Vec2(float(x), kTop));
        EXPECT_EQ(effect->getColumnCounts()[size_t(column)], least + 1);
        // It already moved once on the frame it appeared.
        EXPECT_NEAR(o.getPositionY(), kTop - kFrame / 1 * 720 * o.getSpeedFactor(), 1e-3);
    }
}

TEST_F(FallEffectTest, SwaySlowsNearItsTurnAndFallFollowsTheFrameTime) {
    // One picture, sway width 20: amplitude 10; steps of 0.5 far from the turn, then
    // 0.4, 0.3, 0.2 and 0.05 beyond 9.5.
    start(1, 1, 1, 5, 20);
    ASSERT_GT(stepUntilSpawn(200), 0);
    FallObject& o = object(0);
    const float baseX = o.getBasePoint().x;
    const std::vector<float> offsets{0.5f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 3.5f,  4.0f,  4.5f,
                                     5.0f, 5.5f, 6.0f, 6.5f, 7.0f, 7.4f, 7.8f,  8.2f,  8.5f,
                                     8.8f, 9.1f, 9.3f, 9.5f, 9.7f, 9.9f, 10.1f, 10.05f};
    for (size_t n = 0; n < offsets.size(); ++n) {
        if (n > 0) {
            step();
        }
        SCOPED_TRACE(n);
        EXPECT_NEAR(o.getSwayOffset(), offsets[n], 1e-4);
        EXPECT_NEAR(o.getPositionX(), baseX + offsets[n], 1e-3);
        EXPECT_NEAR(o.getPositionY(), kTop - 4.8f * float(n + 1), 1e-3);
        // Turned once the offset reached the amplitude.
        EXPECT_EQ(o.getSwayDirection(), offsets[n] < 10);
    }
}

TEST_F(FallEffectTest, ZeroSwayWidthJittersByOneStep) {
    start(1, 1, 1, 5, 0);
    ASSERT_GT(stepUntilSpawn(200), 0);
    FallObject& o = object(0);
    bool direction = o.getSwayDirection();
    for (int n = 0; n < 10; ++n) {
        EXPECT_LE(std::fabs(o.getSwayOffset()), 0.05f + 1e-6f);
        EXPECT_NEAR(o.getPositionX(), o.getBasePoint().x + o.getSwayOffset(), 1e-3);
        step();
        EXPECT_NE(o.getSwayDirection(), direction);
        direction = o.getSwayDirection();
    }
}

TEST_F(FallEffectTest, TheFirstTenSpawnsFillTenColumnsAndTheEleventhAnyColumn) {
    // An interval of one second and 20 s to fall: nothing leaves meanwhile.
    start(20, 1, 3, 20, 20);
    std::set<int> columns;
    for (int spawn = 1; spawn <= 10; ++spawn) {
        ASSERT_GT(stepUntilSpawn(40), 0);
        const float x = object(active() - 1).getBasePoint().x;
        const int column = (int(x) - 10) / kColumnWidth;
        EXPECT_GE(x, float(kColumnWidth * column + 10));
        EXPECT_LT(x, float(kColumnWidth * (column + 1) + 10));
        columns.insert(column);
    }
    EXPECT_EQ(columns.size(), 10u);
    EXPECT_EQ(effect->getColumnCounts(), (std::array<int, 10>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
    ASSERT_GT(stepUntilSpawn(40), 0);
    const auto& counts = effect->getColumnCounts();
    EXPECT_EQ(std::count(counts.begin(), counts.end(), 2), 1);
    EXPECT_EQ(std::count(counts.begin(), counts.end(), 1), 9);
}

TEST_F(FallEffectTest, ObjectsLeaveBelowTheBottomAndMakeRoom) {
    // Fall time 1 s with one picture: 24 points a frame; one object at a time.
    start(1, 1, 1, 1, 20);
    ASSERT_EQ(stepUntilSpawn(30), 30);
    Ptr<FallObject> first = effect->getActiveObjects().front();
    step(29);
    ASSERT_EQ(active(), 1u);
    EXPECT_NEAR(first->getPositionY(), 10, 1e-3);
    step(); // 30 moves more would put it at −14
    EXPECT_EQ(active(), 0u);
    EXPECT_EQ(effect->getChildrenCount(), 0u);
    EXPECT_EQ(first->getParent(), nullptr);
    // The place is taken again at the next interval.
    EXPECT_EQ(stepUntilSpawn(30), 30);
    EXPECT_NE(effect->getActiveObjects().front(), first);
}

TEST_F(FallEffectTest, RemovingOneObjectDoesNotSkipTheNext) {
    // Two objects half a screen apart; the first leaves while the second still falls.
    start(2, 1, 1, 1, 0);
    ASSERT_GT(stepUntilSpawn(30), 0);
    ASSERT_GT(stepUntilSpawn(30), 0);
    Ptr<FallObject> second = effect->getActiveObjects().back();
    float y = second->getPositionY();
    while (active() == 2) {
        step();
        EXPECT_NEAR(second->getPositionY(), y - 24, 1e-3);
        y = second->getPositionY();
    }
    ASSERT_EQ(effect->getActiveObjects().front(), second);
}

TEST_F(FallEffectTest, ResetRemovesEverythingAtOnceAndStopLetsObjectsFallOut) {
    start(10, 1, 3, 1, 20);
    step(20);
    ASSERT_GT(active(), 2u);
    effect->fallStop();
    const size_t falling = active();
    step(2);
    EXPECT_LE(active(), falling);
    EXPECT_GT(active(), 0u);
    step(40);
    EXPECT_EQ(active(), 0u);

    start(10, 1, 3, 1, 20);
    step(20);
    ASSERT_GT(active(), 0u);
    effect->resetData();
    EXPECT_FALSE(effect->isFallRunning());
    EXPECT_EQ(active(), 0u);
    EXPECT_EQ(effect->getChildrenCount(), 0u);
    EXPECT_TRUE(effect->getTextures().empty());
    EXPECT_EQ(effect->getColumnCounts(), (std::array<int, 10>{}));
    step(30);
    EXPECT_EQ(effect->getChildrenCount(), 0u);
}

TEST_F(FallEffectTest, NoPicturesMeansNothingHappens) {
    start(10, 1, 0, 1, 20);
    step(60);
    EXPECT_EQ(effect->getChildrenCount(), 0u);
    EXPECT_FLOAT_EQ(effect->getSpawnTimer(), 0);

    // Pictures that cannot be read are left out; the others fall.
    effect->setTextureWithFileNames({"Story_01_001_01_09_Obj.png", picture(2)});
    effect->setObject(1, 10, 20, 1);
    effect->fallStart();
    EXPECT_EQ(effect->getTextures().size(), 1u);
    EXPECT_GT(stepUntilSpawn(10), 0);
}

TEST_F(FallEffectTest, WithoutFallTimeNothingStaysOnStage) {
    start(5, 1, 1, 0, 20);
    for (int frame = 0; frame < 30; ++frame) {
        step();
        EXPECT_EQ(active(), 0u);
        EXPECT_EQ(effect->getChildrenCount(), 0u);
    }
}

TEST_F(FallEffectTest, FallObjectsStartAfresh) {
    Ptr<FallObject> o = FallObject::createWithFile(StoryDataFile::pathForFileName(picture(1)));
    ASSERT_TRUE(o);
    EXPECT_EQ(o->getContentSize(), engine::Size(8, 8));
    EXPECT_EQ(o->getBasePoint(), engine::Vec2());
    EXPECT_FLOAT_EQ(o->getSwayOffset(), 0);
    EXPECT_TRUE(o->getSwayDirection());
    EXPECT_FLOAT_EQ(o->getSpeedFactor(), 1);
    EXPECT_FALSE(FallObject::createWithFile(StoryDataFile::pathForFileName("none.png")));
    EXPECT_FALSE(FallObject::createWithTexture(nullptr));
}

} // namespace
