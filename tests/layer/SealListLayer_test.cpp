/*
 * Drives a seal list layer through a fixture that writes seals and owned copies to a database,
 * puts the layer on a stage and steps time and touches by hand. A test fills the tables first and
 * then calls start(), because that call reads them and builds one cell per listed seal. Results
 * are read from three places: the cells and their labels, the calls noted by a recording delegate,
 * and the list of sound effects played. Cells and buttons are addressed by row index, while the
 * delegate is told seal ids.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StickerTestSupport.h"
#include "general/General.h"
#include "layer/seal/SealListLayer.h"

namespace {

using layer::SealListLayer;

// Turns each callback into a short text such as "paste 2", so a test can compare kind, id and
// order of calls in one vector comparison.
class RecordingDelegate : public layer::SealListLayerDelegate, public otogi::test::CallRecorder {
public:
    using CallRecorder::CallRecorder;
    void sealListLayerCallbackClose() override { note("close"); }
    void sealListLayerCallbackPaste(int id) override { note("paste " + std::to_string(id)); }
    void sealListLayerCallbackPurchase(int id) override { note("purchase " + std::to_string(id)); }
    void sealListLayerCallbackPurchaseExpiration(int id) override {
        note("expired " + std::to_string(id));
    }
};

class SealListLayerTest : public otogi::test::StickerFixture {
protected:
    // Gives a list that is on the stage but still has no cells from the database; the caller adds
    // its rows and then calls start(). The delegate goes in by address, so callbacks land in the
    // fixture's own recorder.
    engine::Ptr<SealListLayer> makeList() {
        return onStage(SealListLayer::create(), &delegate, 10);
    }
    // Keeps the order of the cells, so comparing the result checks sorting as well as selection.
    static std::vector<int> listedIds(const SealListLayer& list) {
        std::vector<int> ids;
        for (const auto& cell : list.cells()) {
            ids.push_back(cell->sealId());
        }
        return ids;
    }
    // The lambda is evaluated when the recorder calls it, and then yields the number of effects
    // played so far, not the number at construction.
    RecordingDelegate delegate{[this] { return effectsPlayed().size(); }};
};

TEST_F(SealListLayerTest, ListsWhatIsOnSaleOrOwnedInOrderOfId) {
    addSeal(5, 40, false); // off sale, not owned: not listed
    addSeal(3, 30, true);  // on sale, not owned
    addSeal(9, 50, false); // off sale but owned (one pasted, one free)
    addSeal(1, 20, true);  // on sale, owned and all pasted
    // Two copies with one pasted leave 2 - 1 = 1 free, the count expected from cells[2]; the next
    // row has 1 - 1 = 0.
    own(9, 100, 2, 1);
    own(1, 200, 1, 1);
    engine::Ptr<SealListLayer> list = makeList();
    list->start();
    ASSERT_EQ(listedIds(*list), (std::vector<int>{1, 3, 9}));
    const auto& cells = list->cells();
    EXPECT_EQ(cells[0]->pastableCount(), 0);
    EXPECT_TRUE(cells[0]->isBuyingOpen());
    EXPECT_EQ(cells[1]->pastableCount(), 0);
    EXPECT_EQ(cells[2]->pastableCount(), 1);
    EXPECT_FALSE(cells[2]->isBuyingOpen());
    // A seal off sale still shows its price.
    EXPECT_EQ(cells[2]->priceLabel()->getString(), "50pt");
    EXPECT_EQ(cells[2]->priceLabel()->getColor(), engine::Color3B(0, 255, 52));
    EXPECT_EQ(cells[2]->pastableLabel()->getString(), "あと 1 まい");
    // Cell i sits at i × 268 in the row.
    EXPECT_EQ(cells[2]->getPosition(), engine::Vec2(2 * 268, 0));
    EXPECT_EQ(cells[2]->getParent(), list->scrollView()->getContainer());

    // The buy button of the kind off sale explains instead of selling.
    list->menuCallbackBuy(2);
    list->menuCallbackBuy(1);
    // The arguments were row indexes: 2 is the cell of seal 9 and 1 that of seal 3. Both presses
    // play the same decide sound, though only one leads to a purchase.
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"expired 9", "purchase 3"}));
    EXPECT_EQ(effectsPlayed(),
              (std::vector<std::string>{"sound/sys_decide.mp3", "sound/sys_decide.mp3"}));
}

TEST_F(SealListLayerTest, PasteNeedsAFreeCopyAndSoundsOnlyWhenItPastes) {
    addSeal(1, 20, true);
    addSeal(2, 20, true);
    own(2, 10, 1);
    engine::Ptr<SealListLayer> list = makeList();
    list->start();
    // Paste buttons are tagged with a base plus the row index. The cast gives null for a missing
    // child or another type, so the assertions below stop the test before a null is used.
    auto* paste0 = dynamic_cast<engine::MenuItemImage*>(
        list->menu()->getChildByTag(SealListLayer::kTagPasteButton + 0));
    auto* paste1 = dynamic_cast<engine::MenuItemImage*>(
        list->menu()->getChildByTag(SealListLayer::kTagPasteButton + 1));
    ASSERT_NE(paste0, nullptr);
    ASSERT_NE(paste1, nullptr);
    EXPECT_TRUE(showsNormal(paste0, "bt_seal_stick_2.png")); // nothing free
    EXPECT_TRUE(showsNormal(paste1, "bt_seal_stick_0.png"));
    EXPECT_TRUE(showsSelected(paste1, "bt_seal_stick_1.png"));
    // Row 0 is seal 1, of which no copy is owned, so the press must reach neither the delegate nor
    // the sound player.
    list->menuCallbackPaste(0);
    EXPECT_TRUE(delegate.calls.empty());
    EXPECT_TRUE(effectsPlayed().empty());
    list->menuCallbackPaste(1);
    EXPECT_EQ(delegate.calls, std::vector<std::string>{"paste 2"});
    EXPECT_EQ(effectsPlayed(), std::vector<std::string>{"sound/sys_sticker_affix.mp3"});
    list->menuCallbackClose();
    EXPECT_EQ(delegate.calls.back(), "close");
    EXPECT_EQ(effectsPlayed().back(), "sound/sys_cancel.mp3");
}

TEST_F(SealListLayerTest, TheRowIsAtLeastTheScreenWide) {
    struct Case {
        int resolution;
        int kinds;
        float width, height;
    };
    // The width is the larger of the screen width and kinds × cell width. At resolution 6, 5 × 268
    // = 1340 exceeds 1280, but 2 × 268 = 536 does not; the cells are 105 wide in the 480 case (5 ×
    // 105 = 525) and 220 in the 1024 case (5 × 220 = 1100).
    const Case cases[] = {
        {6, 0, 1280, 328}, {6, 2, 1280, 328}, {6, 5, 1340, 328}, {0, 2, 480, 146},
        {0, 5, 525, 146},  {1, 3, 568, 146},  {4, 3, 1024, 296}, {4, 5, 1100, 296},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.resolution) + " / " + std::to_string(c.kinds));
        // Set before the list is created, so that its layout is worked out for this resolution.
        PlatformInterface1::setResolution(c.resolution);
        // Ids restart at 1 in each case, so the rows of the previous case have to go first.
        run("DELETE FROM s_seal");
        for (int id = 1; id <= c.kinds; ++id) {
            addSeal(id, 10, true, false);
        }
        engine::Ptr<SealListLayer> list = makeList();
        list->start();
        EXPECT_EQ(list->cells().size(), static_cast<size_t>(c.kinds));
        EXPECT_EQ(list->scrollView()->getContentSize(), engine::Size(c.width, c.height));
        // Takes the list off the stage before the next case puts up its own.
        list->removeFromParent();
    }
}

TEST_F(SealListLayerTest, ThePanelSlidesUpAndTheButtonsFollowTheScrolledCells) {
    // Eight cells are 8 × 268 = 2144 wide on a 1280 screen, which leaves 864 points to scroll,
    // enough for the offset of -400 and a further drag.
    for (int id = 1; id <= 8; ++id) {
        addSeal(id, 10, true, false);
    }
    engine::Ptr<SealListLayer> list = makeList();
    list->start();
    // Closed at first: everything 311 points down (class 6), then up over 0.3 s.
    EXPECT_EQ(list->scrollView()->getPosition(), engine::Vec2(0, -311));
    step(3); // 0.1 s: b = int(0.2 × 311 / 0.3) = 207
    EXPECT_EQ(list->scrollView()->getPosition(), engine::Vec2(0, -207));
    // The edges given to center() count downwards while node positions count upwards, so a panel
    // at -207 has 207 added to its edges here.
    EXPECT_EQ(list->closeButton()->getPosition(), general::center(25, 322 + 207, 232, 381 + 207));
    EXPECT_EQ(list->pointButton()->getPosition(),
              general::center(1048, 322 + 207, 1255, 381 + 207));
    // Six more steps bring the total to nine, or 0.3 s, exactly the length of the slide.
    step(6);
    EXPECT_EQ(list->scrollView()->getPosition(), engine::Vec2(0, 0));
    EXPECT_EQ(list->getOpacity(), 204);
    EXPECT_EQ(list->getChildByTag(SealListLayer::kTagMenuBar)->getPosition(),
              general::center(0, 311, 1280, 392));

    // The buttons hang in a menu outside the scrolled container, so the offset has to be added to
    // their positions: with ox = -400 the paste button of cell 1 is at 97 + 268 - 400 = -35.
    const auto buttonsAt = [&](float ox) {
        for (size_t i = 0; i < list->cells().size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(list->cells()[i]->pasteButton()->getPosition(),
                      engine::Vec2(97 + i * 268.0f + ox, 30));
            EXPECT_EQ(list->cells()[i]->buyButton()->getPosition(),
                      engine::Vec2(97 + 94 + i * 268.0f + ox, 30));
        }
    };
    buttonsAt(0);
    list->scrollView()->setContentOffset({-400, 0});
    buttonsAt(-400);
    // A finger dragging the row moves the buttons with it.
    engine::TouchDispatcher& touches = engine::Director::instance().getTouchDispatcher();
    touches.touchesBegan({{1, {900, 200}}});
    touches.touchesMoved({{1, {800, 200}}});
    touches.touchesMoved({{1, {700, 200}}});
    // Read back instead of assumed, since how far the row follows the finger is up to the scroll
    // view.
    const float ox = list->scrollView()->getContentOffset().x;
    EXPECT_LT(ox, -400);
    buttonsAt(ox);
    touches.touchesEnded({{1, {700, 200}}});

    // Closing: the panel slides down again and is hidden at the end.
    list->finish();
    // Focus is gone at once, before the slide down has run a single step.
    EXPECT_FALSE(list->hasFocus());
    step(10);
    EXPECT_EQ(list->scrollView()->getPosition(), engine::Vec2(0, -311));
    EXPECT_FALSE(list->isVisible());
}

TEST_F(SealListLayerTest, AReleaseAfterDraggingTheRowPressesNoButton) {
    for (int id = 1; id <= 8; ++id) {
        addSeal(id, 10, true, false);
    }
    // One free copy makes the button able to paste, so the empty call list after the drag is due
    // to the drag and not to a lack of copies.
    own(1, 10, 1);
    engine::Ptr<SealListLayer> list = makeList();
    list->start();
    // Ten steps outlast the 0.3 s opening, so the position read next is the resting one.
    step(10);
    const engine::Vec2 paste = list->cells()[0]->pasteButton()->getPosition();
    engine::TouchDispatcher& touches = engine::Director::instance().getTouchDispatcher();
    // The finger starts on the paste button and drags the row: the button travels under it.
    touches.touchesBegan({{1, paste}});
    touches.touchesMoved({{1, {paste.x + 30, paste.y}}});
    touches.touchesMoved({{1, {paste.x + 60, paste.y}}});
    touches.touchesEnded({{1, {paste.x + 60, paste.y}}});
    EXPECT_TRUE(delegate.calls.empty());
    // A plain tap still pastes.
    step(30);
    // Read again after the pause, because the drag may have left the button somewhere else.
    const engine::Vec2 now = list->cells()[0]->pasteButton()->getPosition();
    tap(now);
    EXPECT_EQ(delegate.calls, std::vector<std::string>{"paste 1"});
}

TEST_F(SealListLayerTest, AfterAPurchaseTheCountsButtonsAndPricesAreReadAgain) {
    addSeal(1, 20, true);
    engine::Ptr<SealListLayer> list = makeList();
    list->start();
    EXPECT_EQ(list->cells()[0]->pastableCount(), 0);
    own(1, 10, 2);
    run("UPDATE s_seal SET point = 35");
    // The new rows show up in the existing cells through these three calls: counts first, then the
    // button pictures that depend on them, then prices.
    list->reloadSealPastableNumber();
    list->updatePasteButton();
    list->reloadSealPoint();
    EXPECT_EQ(list->cells()[0]->pastableCount(), 2);
    EXPECT_EQ(list->cells()[0]->pastableLabel()->getString(), "あと 2 まい");
    EXPECT_EQ(list->cells()[0]->priceLabel()->getString(), "35pt");
    auto* paste = dynamic_cast<engine::MenuItemImage*>(
        list->menu()->getChildByTag(SealListLayer::kTagPasteButton));
    // The menu and the cell must refer to the same button object after the update, or one of them
    // would be showing or moving a stale one.
    ASSERT_EQ(paste, list->cells()[0]->pasteButton());
    EXPECT_TRUE(showsNormal(paste, "bt_seal_stick_0.png"));
    // A new opening builds the row from the database again.
    addSeal(2, 10, true);
    list->start();
    // Two and not three: the second start() replaces the old cell instead of adding to it.
    EXPECT_EQ(list->cells().size(), 2u);
}

} // namespace
