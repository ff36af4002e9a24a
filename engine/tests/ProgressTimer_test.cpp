#include "engine/ProgressTimer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "HeadlessFixture.h"
#include "engine/Log.h"

namespace engine {
namespace {

constexpr Color4B kBlack{0, 0, 0, 255};
constexpr Color4B kRed{255, 0, 0, 255};      // top left of the picture
constexpr Color4B kGreen{0, 255, 0, 255};    // top right
constexpr Color4B kBlue{0, 0, 255, 255};     // bottom left
constexpr Color4B kYellow{255, 255, 0, 255}; // bottom right
constexpr Color4B kMagenta{255, 0, 255, 255};

// The picture is 200 × 100 and sits centred on (640, 360), so its node space spans
// design x 540..740 and y 310..410.
constexpr float kW = 200, kH = 100;
constexpr Vec2 kOrigin{540, 310};

bool near(Color4B a, Color4B b, int tolerance = 3) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance && std::abs(a.a - b.a) <= tolerance;
}

std::string str(Color4B c) {
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," +
           std::to_string(c.a) + ")";
}

// The quadrant colour of the picture at a point of node space (y up).
Color4B pictureAt(Vec2 local) {
    bool top = local.y >= kH / 2;
    bool right = local.x >= kW / 2;
    return top ? (right ? kGreen : kRed) : (right ? kYellow : kBlue);
}

class ProgressTimerTest : public test::HeadlessFixture {
protected:
    void SetUp() override {
        HeadlessFixture::SetUp();
        // A 400 × 100 sheet: the left half magenta (must never show), the right half the
        // four-colour picture the sprite's rectangle cuts out.
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 400, 100, 32, SDL_PIXELFORMAT_RGBA32);
        auto fill = [s](int x, int y, int w, int h, Color4B c) {
            SDL_Rect r{x, y, w, h};
            SDL_FillRect(s, &r, SDL_MapRGBA(s->format, c.r, c.g, c.b, c.a));
        };
        fill(0, 0, 200, 100, kMagenta);
        fill(200, 0, 100, 50, kRed);
        fill(300, 0, 100, 50, kGreen);
        fill(200, 50, 100, 50, kBlue);
        fill(300, 50, 100, 50, kYellow);
        sheet = Texture2D::createWithSurface(s);
        sprite = Sprite::createWithTexture(sheet, Rect(200, 0, 200, 100));
        timer = ProgressTimer::create(sprite);
        timer->setPosition(640, 360);
        scene->addChild(timer);
    }

    // The frame's pixel at a point of the timer's node space.
    Color4B at(Vec2 local) const {
        return pixel(int(kOrigin.x + local.x), int(720 - (kOrigin.y + local.y)));
    }

    // Every probe shows the picture when `shown` says so, else the black background.
    template <class Shown> void expectCoverage(const std::vector<Vec2>& probes, Shown shown) {
        Director::instance().step(1);
        for (Vec2 p : probes) {
            Color4B want = shown(p) ? pictureAt(p) : kBlack;
            Color4B got = at(p);
            EXPECT_TRUE(near(got, want))
                << "at (" << p.x << "," << p.y << ") got " << str(got) << " want " << str(want);
        }
    }

    Ptr<Texture2D> sheet;
    Ptr<Sprite> sprite;
    Ptr<ProgressTimer> timer;
};

// A grid of probes over the picture, kept clear of the quadrant borders.
std::vector<Vec2> grid() {
    std::vector<Vec2> out;
    for (float x = 5; x < kW; x += 10) {
        for (float y = 5; y < kH; y += 10) {
            if (std::fabs(x - kW / 2) > 3 && std::fabs(y - kH / 2) > 3) {
                out.push_back({x, y});
            }
        }
    }
    return out;
}

TEST_F(ProgressTimerTest, TakesTheSpritesSizeAndNeedsASprite) {
    EXPECT_EQ(timer->getContentSize(), Size(kW, kH));
    EXPECT_EQ(ProgressTimer::create(nullptr), nullptr);
    // A later change of the sprite's rectangle is followed when drawn.
    sprite->setTextureRect(Rect(200, 0, 100, 100));
    Director::instance().step(1);
    EXPECT_EQ(timer->getContentSize(), Size(100, 100));
}

TEST_F(ProgressTimerTest, PercentageIsClampedToTheRange) {
    struct Case {
        float in, out;
    } cases[] = {{-20, 0}, {0, 0}, {37.5f, 37.5f}, {100, 100}, {150, 100}, {NAN, 0}};
    for (const Case& c : cases) {
        timer->setPercentage(c.in);
        EXPECT_FLOAT_EQ(timer->getPercentage(), c.out) << "set " << c.in;
    }
}

struct BarCase {
    const char* name;
    Vec2 midpoint;
    Vec2 rate;
    bool reverse;
    float percentage;
    // Whether a point of node space must show.
    bool (*shown)(Vec2);
};

void PrintTo(const BarCase& c, std::ostream* os) {
    *os << c.name;
}

class ProgressBarTest : public ProgressTimerTest, public ::testing::WithParamInterface<BarCase> {};

TEST_P(ProgressBarTest, ShowsTheRightPartOfThePicture) {
    const BarCase& c = GetParam();
    timer->setType(ProgressTimer::Type::Bar);
    timer->setMidpoint(c.midpoint);
    timer->setBarChangeRate(c.rate);
    timer->setReverseDirection(c.reverse);
    timer->setPercentage(c.percentage);
    // The grid's columns sit 5 points either side of every cut: the bar is exact to that.
    expectCoverage(grid(), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgressBarTest,
    ::testing::Values(
        BarCase{"FromLeftEmpty", {0, 0.5f}, {1, 0}, false, 0, [](Vec2) { return false; }},
        BarCase{"FromLeftHalf", {0, 0.5f}, {1, 0}, false, 50, [](Vec2 p) { return p.x < 100; }},
        BarCase{"FromLeftFull", {0, 0.5f}, {1, 0}, false, 100, [](Vec2) { return true; }},
        BarCase{"FromLeftQuarter", {0, 0.5f}, {1, 0}, false, 25, [](Vec2 p) { return p.x < 50; }},
        BarCase{"FromRightHalf", {1, 0.5f}, {1, 0}, false, 50, [](Vec2 p) { return p.x > 100; }},
        BarCase{"ReversedFromLeft", {0, 0.5f}, {1, 0}, true, 50, [](Vec2 p) { return p.x > 100; }},
        BarCase{"FromCentreHalf",
                {0.5f, 0.5f},
                {1, 0},
                false,
                50,
                [](Vec2 p) { return p.x > 50 && p.x < 150; }},
        BarCase{"UpwardsHalf", {0.5f, 0}, {0, 1}, false, 50, [](Vec2 p) { return p.y < 50; }},
        BarCase{"DownwardsQuarter", {0.5f, 1}, {0, 1}, false, 25, [](Vec2 p) { return p.y > 75; }},
        BarCase{"BothFromCorner",
                {0, 0},
                {1, 1},
                false,
                50,
                [](Vec2 p) { return p.x < 100 && p.y < 50; }},
        BarCase{"NoRateShowsAll", {0, 0.5f}, {0, 0}, false, 10, [](Vec2) { return true; }}),
    [](const auto& info) { return std::string(info.param.name); });

struct RadialCase {
    const char* name;
    float percentage;
    bool reverse;
    Vec2 midpoint;
    bool (*shown)(Vec2);
};

void PrintTo(const RadialCase& c, std::ostream* os) {
    *os << c.name;
}

class ProgressRadialTest : public ProgressTimerTest,
                           public ::testing::WithParamInterface<RadialCase> {};

// Clockwise angle from 12 o'clock of p around the picture's centre, in degrees.
float clockDegrees(Vec2 p) {
    float a = std::atan2(p.x - kW / 2, p.y - kH / 2) * 180 / float(M_PI);
    return a < 0 ? a + 360 : a;
}

// Distance from p to the ray from c at a clockwise angle (degrees); far when behind it.
float distanceToRay(Vec2 p, Vec2 c, float degrees) {
    float r = degrees * float(M_PI) / 180;
    Vec2 d{std::sin(r), std::cos(r)}, v = p - c;
    if (v.x * d.x + v.y * d.y < 0) {
        return INFINITY;
    }
    return std::fabs(v.x * d.y - v.y * d.x);
}

TEST_P(ProgressRadialTest, SweepsClockwiseFromTwelve) {
    const RadialCase& c = GetParam();
    timer->setType(ProgressTimer::Type::Radial);
    timer->setMidpoint(c.midpoint);
    timer->setReverseDirection(c.reverse);
    timer->setPercentage(c.percentage);
    // Probes right on an edge of the sweep could go either way.
    Vec2 centre{c.midpoint.x * kW, c.midpoint.y * kH};
    float edge = 360 * c.percentage / 100;
    std::vector<Vec2> probes;
    for (Vec2 p : grid()) {
        if (distanceToRay(p, centre, 0) > 3 && distanceToRay(p, centre, edge) > 3 &&
            distanceToRay(p, centre, 360 - edge) > 3) {
            probes.push_back(p);
        }
    }
    expectCoverage(probes, c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgressRadialTest,
    ::testing::Values(
        RadialCase{"Empty", 0, false, {0.5f, 0.5f}, [](Vec2) { return false; }},
        RadialCase{
            "Eighth", 12.5f, false, {0.5f, 0.5f}, [](Vec2 p) { return clockDegrees(p) < 45; }},
        RadialCase{"QuarterIsUpperRight",
                   25,
                   false,
                   {0.5f, 0.5f},
                   [](Vec2 p) { return p.x > 100 && p.y > 50; }},
        RadialCase{"HalfIsRight", 50, false, {0.5f, 0.5f}, [](Vec2 p) { return p.x > 100; }},
        RadialCase{"ThreeQuartersLeavesUpperLeft",
                   75,
                   false,
                   {0.5f, 0.5f},
                   [](Vec2 p) { return !(p.x < 100 && p.y > 50); }},
        RadialCase{"Full", 100, false, {0.5f, 0.5f}, [](Vec2) { return true; }},
        RadialCase{"ReversedQuarterIsUpperLeft",
                   25,
                   true,
                   {0.5f, 0.5f},
                   [](Vec2 p) { return p.x < 100 && p.y > 50; }},
        // Around the bottom-left corner a quarter turn is the whole picture.
        RadialCase{"QuarterAroundCorner", 25, false, {0, 0}, [](Vec2) { return true; }},
        RadialCase{"EighthAroundCorner", 12.5f, false, {0, 0}, [](Vec2 p) { return p.y > p.x; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProgressTimerTest, DrawsInTheSpritesAndItsOwnColourAndOpacity) {
    timer->setType(ProgressTimer::Type::Bar);
    timer->setMidpoint({0, 0});
    timer->setPercentage(100);
    Vec2 probe{150, 75}; // green
    sprite->setColor(Color3B(128, 128, 128));
    Director::instance().step(1);
    EXPECT_TRUE(near(at(probe), Color4B(0, 128, 0, 255))) << str(at(probe));

    sprite->setColor(Color3B::white());
    timer->setColor(Color3B(255, 0, 0)); // green through a red filter: nothing
    Director::instance().step(1);
    EXPECT_TRUE(near(at(probe), kBlack)) << str(at(probe));

    timer->setColor(Color3B::white());
    sprite->setOpacity(0);
    Director::instance().step(1);
    EXPECT_TRUE(near(at(probe), kBlack)) << str(at(probe));

    sprite->setOpacity(255);
    timer->setOpacity(0);
    Director::instance().step(1);
    EXPECT_TRUE(near(at(probe), kBlack)) << str(at(probe));

    timer->setOpacity(255);
    sprite->setFlipX(true); // the top right now shows the top left's red
    Director::instance().step(1);
    EXPECT_TRUE(near(at(probe), kRed)) << str(at(probe));
}

TEST_F(ProgressTimerTest, ProgressToMovesThePercentageOverItsDuration) {
    timer->setPercentage(20);
    timer->runAction(ProgressTo::create(1.0, 80)); // 30 frames
    Director::instance().step(15);
    EXPECT_NEAR(timer->getPercentage(), 50, 1e-3);
    Director::instance().step(15);
    EXPECT_FLOAT_EQ(timer->getPercentage(), 80);
    EXPECT_EQ(timer->getNumberOfRunningActions(), 0u);

    timer->runAction(ProgressFromTo::create(0.5, 100, 0)); // 15 frames, starting at 100
    Director::instance().step(1);
    EXPECT_NEAR(timer->getPercentage(), 100 - 100.0 / 15, 1e-3);
    Director::instance().step(14);
    EXPECT_FLOAT_EQ(timer->getPercentage(), 0);
}

TEST_F(ProgressTimerTest, ProgressToOnAnotherNodeOnlyLogs) {
    std::vector<std::string> lines;
    int id = addLogObserver([&](const std::string& l) { lines.push_back(l); });
    Ptr<Node> plain = Node::create();
    scene->addChild(plain);
    plain->runAction(ProgressTo::create(0.1, 50));
    Director::instance().step(5);
    removeLogObserver(id);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("not a ProgressTimer"), std::string::npos) << lines[0];
}

} // namespace
} // namespace engine
