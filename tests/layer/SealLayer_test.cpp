// The sticker pasting layer: the virtual sticker space, picking, moving, turning, restacking
// and removing stickers in edit mode, and what complete writes and reports.

#include <gtest/gtest.h>

#include <SDL_image.h>

#include <cmath>
#include <string>
#include <vector>

#include "DatabaseFixture.h"
#include "DialogTestSupport.h"
#include "LogCapture.h"
#include "database/Database.h"
#include "database/DatabaseTables.h"
#include "database/Statement.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "general/Screen.h"
#include "layer/seal/SealLayer.h"
#include "layer/seal/SealReportOutbox.h"
#include "platform/ServerDomain.h"

namespace {

using layer::SealLayer;
using otogi::test::LogCapture;

class Recorder : public layer::SealLayerDelegate {
public:
    void sealLayerCallbackComplete(SealLayer*) override { calls.push_back("complete"); }
    void sealLayerCallbackSeal(SealLayer*) override { calls.push_back("seal"); }
    std::vector<std::string> calls;
};

class SealLayerTest : public otogi::test::DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        database::createDatabaseTables();
        host.uuidValue = "device-1";
        // Nothing listens here: the reports stay kept, nothing waits on a network.
        setServerBaseURL("http://127.0.0.1:1/");
    }
    void TearDown() override {
        engine::HttpClient::instance().shutdown();
        database::Database::closeSharedDatabase();
        DialogFixture::TearDown();
    }

    // A sticker picture of its own colour, 200 × 200 like the pack's, and copies of it owned
    // with the given having ids.
    void ownSeal(int sealID, std::initializer_list<int> havingIDs) {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 200, 200, 32, SDL_PIXELFORMAT_RGBA32);
        SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 40 * sealID, 200, 90, 255));
        const std::string path =
            engine::FileUtils::instance().writablePath() + "seal_" + std::to_string(sealID) + ".png";
        ASSERT_EQ(IMG_SavePNG(s, path.c_str()), 0);
        SDL_FreeSurface(s);
        run(database::formatSql("INSERT INTO s_seal (seal_id, point, width, height) VALUES (%d, "
                                "10, 200, 200)",
                                sealID));
        for (int h : havingIDs) {
            run(database::formatSql(
                "INSERT INTO d_seal_having (seal_having_id, seal_id) VALUES (%d, %d)", h, sealID));
        }
    }
    static void run(const std::string& sql) { ASSERT_TRUE(database::execute(sql)) << sql; }

    // A placement row (virtual position) at a place.
    static void paste(int having, float x, float y, float rotate, int priority, int scene = 1,
                      int pack = 0, int region = 0, int story = 0, int page = 0) {
        run(database::formatSql("INSERT INTO d_seal_pasting VALUES (%d, %d, %d, %d, %d, %d, %f, "
                                "%f, %f, %d)",
                                scene, pack, region, story, page, having, x, y, rotate, priority));
    }

    // "having|x|y|rotate|priority" of a place's rows, top first, x and y rounded.
    static std::vector<std::string> rows(const std::string& where = "scene=1") {
        database::Statement s("SELECT seal_having_id, x, y, rotate, priority FROM d_seal_pasting "
                              "WHERE " +
                              where + " ORDER BY priority");
        std::vector<std::string> out;
        while (s.step() == 100) {
            out.push_back(std::to_string(s.columnInt(0)) + "|" +
                          std::to_string(std::lround(s.columnDouble(1))) + "|" +
                          std::to_string(std::lround(s.columnDouble(2))) + "|" +
                          std::to_string(std::lround(s.columnDouble(3))) + "|" +
                          std::to_string(s.columnInt(4)));
        }
        return out;
    }

    engine::Ptr<SealLayer> titleLayer() {
        engine::Ptr<SealLayer> l = onStage(SealLayer::create(), &recorder, 1);
        if (l) {
            l->loadArrangement(SealLayer::kSceneTitle, 0, 0, 0, 0);
        }
        return l;
    }

    // Finger gestures in top-left screen coordinates, as screens are described.
    static engine::Vec2 at(float x, float y) { return general::inversedPoint({x, y}); }
    static void down(float x, float y) {
        engine::Director::instance().getTouchDispatcher().touchesBegan({{1, at(x, y)}});
    }
    static void move(float x, float y) {
        engine::Director::instance().getTouchDispatcher().touchesMoved({{1, at(x, y)}});
    }
    static void up(float x, float y) {
        engine::Director::instance().getTouchDispatcher().touchesEnded({{1, at(x, y)}});
    }
    static void drag(float x1, float y1, float x2, float y2) {
        down(x1, y1);
        for (int i = 1; i <= 10; ++i) {
            move(x1 + (x2 - x1) * i / 10, y1 + (y2 - y1) * i / 10);
        }
        up(x2, y2);
    }

    // The having ids of the list from the top, and their z-orders.
    static std::vector<int> havingIDs(const SealLayer& l) {
        std::vector<int> out;
        for (const auto& s : l.sealList()) {
            out.push_back(s->getHavingID());
        }
        return out;
    }
    static std::vector<int> zOrders(const SealLayer& l) {
        std::vector<int> out;
        for (const auto& s : l.sealList()) {
            out.push_back(s->getZOrder());
        }
        return out;
    }
    // A sticker's centre in top-left screen coordinates.
    static engine::Vec2 centreOf(const sprite::Seal* s) {
        return {s->getPositionX(), general::inverseY(s->getPositionY())};
    }

    Recorder recorder;
};

// ---- the virtual sticker space ------------------------------------------------------------------

TEST_F(SealLayerTest, VirtualSpaceMapsOntoEachClassMovableAreaAndBack) {
    struct Case {
        int resolutionClass;
        engine::Rect area;      // engine coordinates
        float ratio;            // virtual units per screen point
        engine::Vec2 topLeft;   // engine position of virtual (0, 0)
        engine::Vec2 centre;    // engine position of virtual (240, 160)
    } cases[] = {
        {0, {0, 0, 480, 320}, 1.0f, {0, 320}, {240, 160}},
        {1, {44, 0, 480, 320}, 1.0f, {44, 320}, {284, 160}},
        {4, {32, 64, 960, 640}, 0.5f, {32, 704}, {512, 384}},
        {6, {160, 40, 960, 640}, 0.5f, {160, 680}, {640, 360}},
    };
    const engine::Vec2 probes[] = {{0, 0}, {240, 160}, {480, 320}, {37.5f, 301.25f}, {455, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resolutionClass);
        PlatformInterface1::setResolution(c.resolutionClass);
        engine::Ptr<SealLayer> l = SealLayer::create();
        ASSERT_TRUE(l);
        EXPECT_EQ(l->movableArea(), c.area);
        EXPECT_FLOAT_EQ(l->ratioToMovableVirtualArea(), c.ratio);
        const engine::Vec2 origin = l->convertMovablePointVirtualToReal({0, 0});
        EXPECT_FLOAT_EQ(origin.x, c.topLeft.x);
        EXPECT_FLOAT_EQ(origin.y, c.topLeft.y);
        const engine::Vec2 middle = l->convertMovablePointVirtualToReal({240, 160});
        EXPECT_FLOAT_EQ(middle.x, c.centre.x);
        EXPECT_FLOAT_EQ(middle.y, c.centre.y);
        for (engine::Vec2 v : probes) {
            const engine::Vec2 real = l->convertMovablePointVirtualToReal(v);
            // The same relative place in the area on every class...
            EXPECT_NEAR((real.x - c.area.minX()) / c.area.size.width, v.x / 480, 1e-5);
            EXPECT_NEAR((c.area.maxY() - real.y) / c.area.size.height, v.y / 320, 1e-5);
            // ... and back to where it came from.
            const engine::Vec2 back = l->convertMovablePointRealToVirtual(real);
            EXPECT_NEAR(back.x, v.x, 1e-3);
            EXPECT_NEAR(back.y, v.y, 1e-3);
        }
        // Classes 0 and 1 map one to one; on 4 and 6 a virtual unit is two points.
        const engine::Vec2 a = l->convertMovablePointVirtualToReal({100, 100});
        const engine::Vec2 b = l->convertMovablePointVirtualToReal({110, 100});
        EXPECT_FLOAT_EQ(b.x - a.x, 10 / c.ratio);
    }
}

TEST_F(SealLayerTest, AnArrangementCompletedOnOneClassKeepsItsPlaceOnAnother) {
    ownSeal(1, {11, 12});
    paste(11, 60, 300, 0, 2);
    paste(12, 470, 10, 30, 1);
    engine::Ptr<SealLayer> wide = titleLayer();
    ASSERT_EQ(wide->sealList().size(), 2u);
    wide->startEditMode(true, 0);
    wide->menuCallbackComplete();
    EXPECT_EQ(rows(), (std::vector<std::string>{"12|470|10|30|1", "11|60|300|0|2"}));

    // The same rows on the small screen: each sticker sits at the same fraction of the area.
    PlatformInterface1::setResolution(0);
    engine::Ptr<SealLayer> small = SealLayer::create();
    small->loadArrangement(SealLayer::kSceneTitle, 0, 0, 0, 0);
    ASSERT_EQ(small->sealList().size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const sprite::Seal& s = *small->sealList()[i];
        const sprite::Seal& w = *wide->sealList()[i];
        EXPECT_EQ(s.getHavingID(), w.getHavingID());
        EXPECT_NEAR(s.getPositionX() / 480, (w.getPositionX() - 160) / 960, 1e-4);
        EXPECT_NEAR(s.getPositionY() / 320, (w.getPositionY() - 40) / 640, 1e-4);
        EXPECT_FLOAT_EQ(s.getRotation(), w.getRotation());
        EXPECT_FLOAT_EQ(s.getScale(), 1.0f);
    }
}

// ---- loading a place ------------------------------------------------------------------------------

TEST_F(SealLayerTest, EachPlaceShowsItsOwnRowsBottomFirst) {
    ownSeal(1, {1, 2, 3, 4, 5});
    paste(1, 10, 10, 0, 2);                        // title, under
    paste(2, 20, 20, 0, 1);                        // title, on top
    paste(3, 30, 30, 0, 1, 3, 1, 2);               // map region 2
    paste(4, 40, 40, 0, 1, 3, 1, 3);               // map region 3
    paste(5, 50, 50, 0, 1, 4, 1, 0, 2, 5);         // story 2, page 5
    struct Case {
        int scene, pack, region, story, page;
        std::vector<int> top;
    } cases[] = {
        {1, 0, 0, 0, 0, {2, 1}},
        {3, 1, 2, 0, 0, {3}},
        {3, 1, 4, 0, 0, {}},
        {4, 1, 0, 2, 5, {5}},
        {4, 1, 0, 2, 4, {}},
    };
    engine::Ptr<SealLayer> l = onStage(SealLayer::create(), &recorder, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.scene) + "/" + std::to_string(c.region) + "/" +
                     std::to_string(c.page));
        l->loadArrangement(c.scene, c.pack, c.region, c.story, c.page);
        EXPECT_EQ(havingIDs(*l), c.top);
        // Tags 100 + creation index, z-orders n-1 … 0 from the top, all children of the layer.
        for (size_t i = 0; i < l->sealList().size(); ++i) {
            const sprite::Seal* s = l->sealList()[i].get();
            const int index = static_cast<int>(l->sealList().size() - 1 - i);
            EXPECT_EQ(s->getZOrder(), index);
            EXPECT_EQ(s->getTag(), 100 + index);
            EXPECT_EQ(l->getChildByTag(100 + index), s);
        }
        EXPECT_GT(l->targetFrame()->getZOrder(), static_cast<int>(l->sealList().size()) - 1);
        EXPECT_GT(l->menu()->getZOrder(), l->targetFrame()->getZOrder());
    }
}

TEST_F(SealLayerTest, AStickerWithoutItsPictureIsLeftOut) {
    ownSeal(1, {1});
    run("INSERT INTO d_seal_having VALUES (2, 9)"); // kind 9 has no picture
    paste(1, 10, 10, 0, 1);
    paste(2, 20, 20, 0, 2);
    LogCapture log;
    engine::Ptr<SealLayer> l = titleLayer();
    EXPECT_EQ(havingIDs(*l), std::vector<int>{1});
    step(3);
}

// ---- edit mode ------------------------------------------------------------------------------------

TEST_F(SealLayerTest, AnEmptyPlaceInEditModeShowsTheButtonsAndAClearFrame) {
    engine::Ptr<SealLayer> l = titleLayer();
    EXPECT_FALSE(l->isEditMode());
    EXPECT_FALSE(l->completeItem()->isVisible());
    l->startEditMode(true, 0);
    for (engine::MenuItemImage* item : {l->completeItem(), l->sealItem(), l->deleteItem()}) {
        EXPECT_TRUE(item->isVisible());
    }
    EXPECT_TRUE(showsButton(l->completeItem(), "bt_menu_comp", ""));
    EXPECT_TRUE(showsButton(l->sealItem(), "bt_menu_seal", ""));
    EXPECT_TRUE(showsButton(l->deleteItem(), "bt_menu_del", ""));
    // The veil reaches 101, the buttons 255, in 0.3 s.
    step(9);
    EXPECT_EQ(l->getOpacity(), 101);
    EXPECT_EQ(l->completeItem()->getOpacity(), 255);
    // A touch on nothing shows the frame, which stays transparent.
    drag(400, 400, 500, 500);
    EXPECT_EQ(l->selectedSeal(), nullptr);
    step(9);
    EXPECT_EQ(l->targetFrame()->getOpacity(), 0);

    // Leaving: the buttons go at once, the veil fades out.
    l->finishEditMode();
    EXPECT_FALSE(l->completeItem()->isVisible());
    step(4);
    EXPECT_GT(l->getOpacity(), 0);
    step(5);
    EXPECT_EQ(l->getOpacity(), 0);
    // Outside edit mode touches are not the layer's.
    EXPECT_FALSE(engine::Director::instance().getTouchDispatcher().isRegistered(
        static_cast<engine::TargetedTouchDelegate*>(l.get())));
}

TEST_F(SealLayerTest, ANewStickerGoesToTheCentreOnTopWithPriorityOne) {
    ownSeal(1, {1, 2});
    ownSeal(2, {7});
    paste(1, 10, 10, 15, 1);
    paste(2, 30, 30, 0, 2);
    engine::Ptr<SealLayer> l = titleLayer();
    l->startEditMode(true, 2);
    ASSERT_EQ(havingIDs(*l), (std::vector<int>{7, 1, 2}));
    const sprite::Seal* fresh = l->sealList().front().get();
    EXPECT_EQ(l->selectedSeal(), fresh);
    EXPECT_EQ(fresh->getPosition(), engine::Vec2(640, 360));
    EXPECT_FLOAT_EQ(fresh->getRotation(), 0);
    EXPECT_EQ(zOrders(*l), (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(l->targetFrame()->getPosition(), fresh->getPosition());
    EXPECT_TRUE(l->targetFrame()->isVisible());
    // Its row is there at once; the others moved down one.
    EXPECT_EQ(rows(), (std::vector<std::string>{"7|240|160|0|1", "1|10|10|15|2", "2|30|30|0|3"}));
    // The only copy of kind 2 is pasted now: a second one cannot be.
    EXPECT_EQ(SealLayer::sealHavingIDWithoutPasting(2), 0);
    l->startEditMode(true, 2);
    EXPECT_EQ(l->sealList().size(), 3u);
    // The frame fades in with the selection.
    step(9);
    EXPECT_EQ(l->targetFrame()->getOpacity(), 255);
}

TEST_F(SealLayerTest, DraggingStopsTheCentreAtTheMovableArea) {
    ownSeal(1, {1});
    engine::Ptr<SealLayer> l = titleLayer();
    l->startEditMode(true, 1);
    const sprite::Seal* s = l->selectedSeal();
    ASSERT_NE(s, nullptr);
    // Grab it off its centre: the offset is kept while it moves.
    drag(660, 370, 760, 300);
    EXPECT_EQ(centreOf(s), engine::Vec2(740, 290));
    EXPECT_EQ(l->touchMode(), SealLayer::kTouchModeMove);
    // Past each edge (the clamped corners lie under the buttons, which take their touches).
    struct Case {
        float toX, toY;
        engine::Vec2 centre; // top-left coordinates
    } cases[] = {
        {1279, 360, {1120, 360}}, {640, 0, {640, 40}}, {0, 500, {160, 500}}, {700, 719, {700, 680}}};
    for (const Case& c : cases) {
        const engine::Vec2 from = centreOf(s);
        drag(from.x, from.y, c.toX, c.toY);
        EXPECT_EQ(centreOf(s), c.centre);
        EXPECT_EQ(l->targetFrame()->getPosition(), s->getPosition());
    }
    // Back in the middle again after the clamp, the stored row follows on complete.
    drag(700, 680, 640, 360);
    l->menuCallbackComplete();
    EXPECT_EQ(rows(), std::vector<std::string>{"1|240|160|0|1"});
}

TEST_F(SealLayerTest, ACornerSquareTurnsBeforeTheBoxMovesAndTheUpperStickerIsPicked) {
    ownSeal(1, {1, 2});
    // Two stickers overlapping: 2 on top at the centre, 1 below and 60 points to the right.
    paste(1, 270, 160, 0, 2);
    paste(2, 240, 160, 0, 1);
    engine::Ptr<SealLayer> l = titleLayer();
    l->startEditMode(true, 0);
    const engine::Size frame = l->targetFrame()->getContentSize();
    ASSERT_EQ(frame, engine::Size(240, 240));
    const float half = frame.width / 2;
    struct Case {
        const char* what;
        float x, y;
        int having; // picked, 0: none
        int mode;
    } cases[] = {
        {"the overlap", 660, 360, 2, SealLayer::kTouchModeMove},
        {"the upper's top-left corner square, outside every box", 640 - half - 40, 360 - half - 40,
         2, SealLayer::kTouchModeRotate},
        {"the upper's bottom-right corner, inside the lower's box", 640 + half - 10,
         360 + half - 10, 2, SealLayer::kTouchModeRotate},
        {"only the lower's box", 700 + half - 50, 360, 1, SealLayer::kTouchModeMove},
        {"the lower's top-right corner square", 700 + half + 40, 360 - half - 40, 1,
         SealLayer::kTouchModeRotate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the same stack, with nothing selected: the stickers the
        // old selection pointed at are gone.
        l->loadArrangement(SealLayer::kSceneTitle, 0, 0, 0, 0);
        EXPECT_EQ(l->selectedSeal(), nullptr);
        l->menuCallbackPeel();
        EXPECT_EQ(l->sealList().size(), 2u);
        down(c.x, c.y);
        up(c.x, c.y);
        ASSERT_NE(l->selectedSeal(), nullptr);
        EXPECT_EQ(l->selectedSeal()->getHavingID(), c.having);
        EXPECT_EQ(l->touchMode(), c.mode);
    }
    // An empty spot keeps the selection and neither moves nor turns it.
    const engine::Vec2 before = l->selectedSeal()->getPosition();
    drag(200, 650, 300, 600);
    ASSERT_NE(l->selectedSeal(), nullptr);
    EXPECT_EQ(l->selectedSeal()->getHavingID(), 1);
    EXPECT_EQ(l->touchMode(), SealLayer::kTouchModeNone);
    EXPECT_EQ(l->selectedSeal()->getPosition(), before);
    EXPECT_FLOAT_EQ(l->selectedSeal()->getRotation(), 0);
}

TEST_F(SealLayerTest, SelectingALowerStickerBringsItToTheTopAndTheOthersAboveGoDownOne) {
    ownSeal(1, {1, 2, 3, 4});
    // Four stickers side by side, 1 at the bottom, 4 on top.
    paste(1, 60, 160, 0, 4);
    paste(2, 180, 160, 0, 3);
    paste(3, 300, 160, 0, 2);
    paste(4, 420, 160, 0, 1);
    engine::Ptr<SealLayer> l = titleLayer();
    l->startEditMode(true, 0);
    ASSERT_EQ(havingIDs(*l), (std::vector<int>{4, 3, 2, 1}));
    const auto z = [&](int having) {
        for (const auto& s : l->sealList()) {
            if (s->getHavingID() == having) {
                return s->getZOrder();
            }
        }
        return -1;
    };
    down(160 + 180 * 2, 360); // sticker 2
    up(160 + 180 * 2, 360);
    EXPECT_EQ(havingIDs(*l), (std::vector<int>{2, 4, 3, 1}));
    EXPECT_EQ(z(2), 3);
    EXPECT_EQ(z(4), 2);
    EXPECT_EQ(z(3), 1);
    EXPECT_EQ(z(1), 0); // below it: untouched
    EXPECT_EQ(l->selectedSeal()->getHavingID(), 2);
    EXPECT_GT(l->targetFrame()->getZOrder(), 3);
    EXPECT_GT(l->menu()->getZOrder(), l->targetFrame()->getZOrder());
    // Complete writes the new stack.
    l->menuCallbackComplete();
    EXPECT_EQ(rows(), (std::vector<std::string>{"2|180|160|0|1", "4|420|160|0|2",
                                                "3|300|160|0|3", "1|60|160|0|4"}));
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"complete"});
}

TEST_F(SealLayerTest, TurningRoundTheCentreAccumulatesPast360) {
    ownSeal(1, {1});
    engine::Ptr<SealLayer> l = titleLayer();
    l->startEditMode(true, 1);
    const sprite::Seal* s = l->selectedSeal();
    // A finger on the bottom-right corner handle, circling the centre clockwise on screen.
    const float radius = std::hypot(110.0f, 110.0f);
    const auto around = [&](float degrees) {
        const float r = degrees * 3.14159265f / 180;
        return engine::Vec2(640 + radius * std::cos(r), 360 + radius * std::sin(r));
    };
    down(around(45).x, around(45).y);
    EXPECT_EQ(l->touchMode(), SealLayer::kTouchModeRotate);
    for (int step = 1; step <= 144; ++step) { // two full turns in 5 degree steps
        const engine::Vec2 p = around(45 + 5 * step);
        move(p.x, p.y);
        if (step == 18) {
            EXPECT_NEAR(s->getRotation(), 90, 0.01);
        }
        if (step == 72) {
            EXPECT_NEAR(s->getRotation(), 360, 0.01);
        }
    }
    up(around(45).x, around(45).y);
    EXPECT_NEAR(s->getRotation(), 720, 0.05);
    // The frame is not turned, and the centre has not moved.
    EXPECT_FLOAT_EQ(l->targetFrame()->getRotation(), 0);
    EXPECT_EQ(s->getPosition(), engine::Vec2(640, 360));
    // Back the other way.
    down(around(45).x, around(45).y);
    for (int step = 1; step <= 36; ++step) {
        const engine::Vec2 p = around(45 - 5 * step);
        move(p.x, p.y);
    }
    EXPECT_NEAR(s->getRotation(), 540, 0.05);
    l->menuCallbackComplete();
    EXPECT_EQ(rows(), std::vector<std::string>{"1|240|160|540|1"});
}

TEST_F(SealLayerTest, DeleteRemovesOnlyTheSelectedSticker) {
    ownSeal(1, {1, 2});
    paste(1, 100, 100, 0, 2);
    paste(2, 400, 250, 0, 1);
    engine::Ptr<SealLayer> l = titleLayer();
    l->startEditMode(true, 0);
    const size_t effects = effectsPlayed().size();

    // No selection: nothing happens, not even a sound.
    l->menuCallbackPeel();
    EXPECT_EQ(l->sealList().size(), 2u);
    EXPECT_EQ(rows(), (std::vector<std::string>{"2|400|250|0|1", "1|100|100|0|2"}));
    EXPECT_EQ(effectsPlayed().size(), effects);

    // Select the lower one and peel it off.
    down(160 + 200, 40 + 200);
    up(160 + 200, 40 + 200);
    ASSERT_EQ(l->selectedSeal()->getHavingID(), 1);
    engine::Ptr<engine::Node> sprite(l->selectedSeal());
    l->menuCallbackPeel();
    EXPECT_EQ(havingIDs(*l), std::vector<int>{2});
    EXPECT_EQ(sprite->getParent(), nullptr);
    EXPECT_EQ(l->selectedSeal(), nullptr);
    EXPECT_FALSE(l->targetFrame()->isVisible());
    EXPECT_EQ(rows(), std::vector<std::string>{"2|400|250|0|1"});
    ASSERT_EQ(effectsPlayed().size(), effects + 1);
    EXPECT_EQ(effectsPlayed().back(), "sound/sys_sticker_remove.mp3");
    // Its copy is free for the next paste.
    EXPECT_EQ(SealLayer::sealHavingIDWithoutPasting(1), 1);
    // A second press, with nothing selected, does nothing.
    l->menuCallbackPeel();
    EXPECT_EQ(havingIDs(*l), std::vector<int>{2});
}

TEST_F(SealLayerTest, CompleteRewritesThePlaceAndReportsIt) {
    ownSeal(1, {1, 2, 3});
    paste(1, 100, 100, 0, 1);
    paste(2, 200, 200, 0, 2);
    paste(3, 300, 300, 0, 3, 4, 1, 0, 2, 5); // another place: untouched
    engine::Ptr<SealLayer> l = titleLayer();
    l->startEditMode(true, 0);
    // Move the top one: nothing is written until complete.
    drag(360, 240, 460, 240);
    EXPECT_EQ(rows(), (std::vector<std::string>{"1|100|100|0|1", "2|200|200|0|2"}));
    const size_t effects = effectsPlayed().size();
    l->menuCallbackComplete();
    EXPECT_EQ(effectsPlayed().size(), effects + 1);
    EXPECT_EQ(rows(), (std::vector<std::string>{"1|150|100|0|1", "2|200|200|0|2"}));
    EXPECT_EQ(rows("scene=4"), std::vector<std::string>{"3|300|300|0|3"});
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"complete"});

    // The report: the place and one line a sticker from the top, kept until acknowledged.
    const std::vector<layer::PendingSealReport> kept = layer::SealReportOutbox::pending();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].place.scene, 1);
    EXPECT_EQ(kept[0].sealData,
              "1|150.000000|100.000000|0.000000|1\n2|200.000000|200.000000|0.000000|2\n");
    EXPECT_EQ(layer::SealReportOutbox::requestBody("dev ice", kept[0].place, "1|2|3|4|5\n"),
              "id=dev%20ice&mode=1%7C0%7C0%7C0%7C0&sealData=1%7C2%7C3%7C4%7C5%0A");

    // The list button hands over to the owner without writing anything.
    l->menuCallbackSeal();
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"complete", "seal"}));
}

TEST_F(SealLayerTest, EditModeBuildsTheButtonsForTheLanguageAtTheirPlaces) {
    engine::Ptr<SealLayer> l = titleLayer();
    const otogi::test::LanguageCase cases[] = {
        {engine::LanguageType::Japanese, false, ""},
        {engine::LanguageType::Japanese, true, "_kn"},
        {engine::LanguageType::English, false, "_en"},
    };
    for (const otogi::test::LanguageCase& c : cases) {
        SCOPED_TRACE(c.suffix);
        setLanguage(c.language, c.kanji);
        l->startEditMode(true, 0);
        EXPECT_TRUE(showsButton(l->completeItem(), "bt_menu_comp", c.suffix));
        EXPECT_TRUE(showsButton(l->sealItem(), "bt_menu_seal", c.suffix));
        EXPECT_TRUE(showsButton(l->deleteItem(), "bt_menu_del", c.suffix));
        // Centred on (25, 11)-(166, 70), (1048, 651)-(1255, 710), (1115, 11)-(1255, 70).
        EXPECT_EQ(l->completeItem()->getPosition(), engine::Vec2(95.5f, 679.5f));
        EXPECT_EQ(l->sealItem()->getPosition(), engine::Vec2(1151.5f, 39.5f));
        EXPECT_EQ(l->deleteItem()->getPosition(), engine::Vec2(1185, 679.5f));
        EXPECT_EQ(l->menu()->getParent(), l.get());
        l->finishEditMode();
    }
}

TEST_F(SealLayerTest, TheButtonsAnswerTapsOnlyInEditMode) {
    ownSeal(1, {1});
    paste(1, 240, 160, 0, 1);
    engine::Ptr<SealLayer> l = titleLayer();
    tap(l->completeItem()->getPosition());
    EXPECT_TRUE(recorder.calls.empty());

    l->startEditMode(true, 0);
    step(9);
    // Picked, then peeled off by its button; the list button and done reach the owner.
    down(640, 360);
    up(640, 360);
    tap(l->deleteItem()->getPosition());
    EXPECT_TRUE(l->sealList().empty());
    EXPECT_TRUE(rows().empty());
    tap(l->sealItem()->getPosition());
    tap(l->completeItem()->getPosition());
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"seal", "complete"}));
}

TEST_F(SealLayerTest, ARewriteThatFailsHalfwayLeavesThePlaceAsItWas) {
    ownSeal(1, {1, 2});
    paste(1, 100, 100, 0, 1);
    paste(2, 200, 200, 0, 2);
    engine::Ptr<SealLayer> l = titleLayer();
    l->startEditMode(true, 0);
    drag(360, 240, 460, 240);
    // The second sticker's row cannot be written (a full disk, say).
    run("CREATE TRIGGER refuse BEFORE INSERT ON d_seal_pasting WHEN NEW.seal_having_id = 2 "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    l->menuCallbackComplete();
    EXPECT_EQ(rows(), (std::vector<std::string>{"1|100|100|0|1", "2|200|200|0|2"}));
    run("DROP TRIGGER refuse");
    l->menuCallbackComplete();
    EXPECT_EQ(rows(), (std::vector<std::string>{"1|150|100|0|1", "2|200|200|0|2"}));
}

TEST_F(SealLayerTest, TouchesOffTheScreenAreNotClaimedAndTheirMovesIgnored) {
    ownSeal(1, {1});
    engine::Ptr<SealLayer> l = titleLayer();
    l->startEditMode(true, 1);
    engine::TouchDispatcher& touches = engine::Director::instance().getTouchDispatcher();
    touches.touchesBegan({{1, {-20, 360}}});
    touches.touchesMoved({{1, {700, 300}}});
    touches.touchesEnded({{1, {700, 300}}});
    EXPECT_EQ(l->selectedSeal()->getPosition(), engine::Vec2(640, 360));
}

} // namespace
