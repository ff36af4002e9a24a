/*
 * Plays scripted events into the sticker sequence, the layer that leads from the list through
 * gate, purchase and messages to pasting, and checks which of its children take touches and which
 * are shown. Most events are small functions that call the sequence's delegate methods just as a
 * child would, so no touch or connection is needed. The sequence must be on the stage with its
 * arrangement loaded before the first event, and a script begins with open. Later tests hand HTTP
 * answers to the purchase window and follow them into the list and the tables, and one swipes the
 * gate with real touches.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "StickerTestSupport.h"
#include "layer/seal/SealSequenceLayer.h"

namespace {

using layer::SealSequenceLayer;

// Counts instead of setting a flag, so that a second report of the same completion would be
// noticed.
class Host : public layer::SealSequenceLayerDelegate {
public:
    void sealSequenceLayerCallbackComplete() override { ++completed; }
    int completed = 0;
};

class SealSequenceLayerTest : public otogi::test::StickerFixture {
protected:
    // Sticker 7 can be bought for 30 of the 100 points; sticker 9 is the one used for the off-sale
    // path. One copy of each is owned, that of sticker 7 with id 70, and the later counts and
    // balances start from here.
    void SetUp() override {
        StickerFixture::SetUp();
        user(100);
        addSeal(7, 30, true);
        addSeal(9, 50, false);
        own(7, 70, 1);
        own(9, 90, 1);
        seq = onStage(SealSequenceLayer::create(), &host, 5);
        // A fatal failure in SetUp keeps the test body from running, so the tests can use seq
        // without checking it.
        ASSERT_TRUE(seq);
        seq->loadArrangementOnTitleScene();
    }

    // The layers of the sequence that take touches now, by name ("pasting" is the pasting
    // layer's edit mode).
    std::set<std::string> focused() const {
        // A set of names lets a test compare the whole state at once: a layer that wrongly kept
        // the focus fails the comparison just as a missing one does.
        std::set<std::string> names;
        const auto add = [&](bool on, const char* name) {
            if (on) {
                names.insert(name);
            }
        };
        add(seq->listLayer()->hasFocus(), "list");
        add(seq->gateLayer()->hasFocus(), "gate");
        add(seq->purchaseLayer()->hasFocus(), "purchase");
        add(seq->expirationLayer()->hasFocus(), "expiration");
        add(seq->shortageLayer()->hasFocus(), "shortage");
        add(seq->mismatchLayer()->hasFocus(), "mismatch");
        // The error layer is asked whether its touches are enabled, where the windows above have
        // hasFocus. The connecting layer is not asked at all, so the set is empty while a request
        // is out.
        add(seq->errorLayer()->isTouchEnabled(), "error");
        add(seq->sealLayer()->isEditMode(), "pasting");
        return names;
    }
    // Pasting has no entry here, so a script that ends in edit mode expects an empty set although
    // the pasting layer is at work.
    std::set<std::string> showing() const {
        std::set<std::string> names;
        const auto add = [&](bool on, const char* name) {
            if (on) {
                names.insert(name);
            }
        };
        add(seq->listLayer()->isShowing(), "list");
        add(seq->gateLayer()->isShowing(), "gate");
        add(seq->purchaseLayer()->isShowing(), "purchase");
        add(seq->expirationLayer()->isShowing(), "expiration");
        add(seq->shortageLayer()->isShowing(), "shortage");
        add(seq->mismatchLayer()->isShowing(), "mismatch");
        add(seq->errorLayer()->isShowing(), "error");
        add(seq->connectingLayer()->isStarted(), "connecting");
        return names;
    }

    // Held beside the stage's reference. Tests replace it to start afresh or reset it to let the
    // sequence go.
    engine::Ptr<SealSequenceLayer> seq;
    Host host;
};

using Step = std::function<void(SealSequenceLayer&)>;

// The events, as the children report them.
const Step open = [](SealSequenceLayer& s) { s.startEditMode(0, true); };
const Step closeList = [](SealSequenceLayer& s) { s.sealListLayerCallbackClose(); };
const Step paste7 = [](SealSequenceLayer& s) { s.sealListLayerCallbackPaste(7); };
const Step buy7 = [](SealSequenceLayer& s) { s.sealListLayerCallbackPurchase(7); };
// The list reports a sticker that is off sale through a callback of its own, so the sequence does
// not have to work out which case it is.
const Step buy9 = [](SealSequenceLayer& s) { s.sealListLayerCallbackPurchaseExpiration(9); };
const Step gateOK = [](SealSequenceLayer& s) { s.parentalControlCallbackOK(0); };
const Step gateCancel = [](SealSequenceLayer& s) { s.parentalControlCallbackCancel(0); };
const Step expiredOK = [](SealSequenceLayer& s) { s.sealPurchaseExpirationLayerCallbackClose(); };
const Step cancelPurchase = [](SealSequenceLayer& s) { s.sealPurchaseLayerCallbackClose(); };
// Only the report that a request went out. The window's own purchase callback is not used, so
// nothing is sent and each test supplies the answer itself.
const Step send = [](SealSequenceLayer& s) { s.sealPurchaseLayerCallbackStartConnection(); };
// Builds a step for a given result code. The code is captured by value because the step runs after
// this call has returned.
const auto answered = [](int result) {
    return Step(
        [result](SealSequenceLayer& s) { s.sealPurchaseLayerCallbackFinishConnection(result); });
};
const Step errorOK = [](SealSequenceLayer& s) { s.errorMessageLayerCallbackOk(0); };
const Step errorNo = [](SealSequenceLayer& s) { s.errorMessageLayerCallbackNo(0); };
const Step shortageOK = [](SealSequenceLayer& s) { s.pointShortageCallbackNo(); };
const Step mismatchOK = [](SealSequenceLayer& s) { s.pointMismatchLayerCallbackYes(); };
const Step listButton = [](SealSequenceLayer& s) { s.sealLayerCallbackSeal(s.sealLayer()); };
const Step complete = [](SealSequenceLayer& s) { s.sealLayerCallbackComplete(s.sealLayer()); };

TEST_F(SealSequenceLayerTest, EveryEventHandsTheFocusToExactlyTheLayerItNames) {
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::set<std::string> focus;   // at most one, none while the request is out
        std::set<std::string> showing; // what is shown (or fading in)
    };
    // The list stays shown under every window opened from it. Results 0 and 2 also keep the
    // purchase window under their message, so OK leads back to it; result 3 takes it away, so OK
    // leads to the list, where the new price can be seen. An unknown code such as 7 is treated
    // like 0. Answering no to the error changes nothing: the message keeps both the focus and its
    // place.
    const Case cases[] = {
        {"opened", {open}, {"list"}, {"list"}},
        {"list closed", {open, closeList}, {"pasting"}, {}},
        {"sticker chosen", {open, paste7}, {"pasting"}, {}},
        {"buy", {open, buy7}, {"gate"}, {"list", "gate"}},
        {"gate cancelled", {open, buy7, gateCancel}, {"list"}, {"list"}},
        {"gate passed", {open, buy7, gateOK}, {"purchase"}, {"list", "purchase"}},
        {"off sale", {open, buy9}, {"expiration"}, {"list", "expiration"}},
        {"off sale, understood", {open, buy9, expiredOK}, {"list"}, {"list"}},
        {"purchase cancelled", {open, buy7, gateOK, cancelPurchase}, {"list"}, {"list"}},
        {"sent", {open, buy7, gateOK, send}, {}, {"list", "purchase", "connecting"}},
        {"failed",
         {open, buy7, gateOK, send, answered(0)},
         {"error"},
         {"list", "purchase", "error"}},
        {"failed, OK",
         {open, buy7, gateOK, send, answered(0), errorOK},
         {"purchase"},
         {"list", "purchase"}},
        {"failed, no",
         {open, buy7, gateOK, send, answered(0), errorNo},
         {"error"},
         {"list", "purchase", "error"}},
        {"bought", {open, buy7, gateOK, send, answered(1)}, {"list"}, {"list"}},
        {"short",
         {open, buy7, gateOK, send, answered(2)},
         {"shortage"},
         {"list", "purchase", "shortage"}},
        {"short, OK",
         {open, buy7, gateOK, send, answered(2), shortageOK},
         {"purchase"},
         {"list", "purchase"}},
        {"price changed",
         {open, buy7, gateOK, send, answered(3)},
         {"mismatch"},
         {"list", "mismatch"}},
        {"price changed, OK",
         {open, buy7, gateOK, send, answered(3), mismatchOK},
         {"list"},
         {"list"}},
        {"an answer of no known kind",
         {open, buy7, gateOK, send, answered(7)},
         {"error"},
         {"list", "purchase", "error"}},
        {"back to the list from pasting", {open, closeList, listButton}, {"list"}, {"list"}},
        {"complete", {open, paste7, complete}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each script gets a new sequence, since focus, open windows and edit mode would otherwise
        // carry over from the one before.
        seq->removeFromParent();
        seq = onStage(SealSequenceLayer::create(), &host, 5);
        seq->loadArrangementOnTitleScene();
        for (const Step& s : c.steps) {
            s(*seq);
        }
        EXPECT_EQ(focused(), c.focus);
        EXPECT_EQ(showing(), c.showing);
    }
}

TEST_F(SealSequenceLayerTest, TheChosenStickerIsPastedAndCompleteTellsTheHostOnce) {
    open(*seq);
    EXPECT_TRUE(seq->isDimBackground());
    closeList(*seq);
    EXPECT_TRUE(seq->sealLayer()->sealList().empty()) << "closing pastes nothing";
    // Closing the list has moved the focus to pasting, so the list has to be opened again before a
    // sticker can be chosen from it.
    listButton(*seq);
    paste7(*seq);
    ASSERT_EQ(seq->sealLayer()->sealList().size(), 1u);
    // The list names sticker 7 only; the sequence has to find the owned copy, id 70, that gets
    // pasted.
    EXPECT_EQ(seq->sealLayer()->sealList().front()->getHavingID(), 70);
    EXPECT_EQ(host.completed, 0);
    complete(*seq);
    EXPECT_EQ(host.completed, 1);
    EXPECT_FALSE(seq->sealLayer()->isEditMode());
}

TEST_F(SealSequenceLayerTest, TheGateOpensForSpendingAndThePurchaseShowsTheStickerAskedFor) {
    open(*seq);
    buy7(*seq);
    EXPECT_EQ(seq->gateLayer()->kind(), 0);
    // The gate's OK does not say which sticker was meant, so the sequence has to remember the id
    // while the gate is up. If it were lost, the purchase window below would open for the wrong
    // sticker.
    EXPECT_EQ(seq->pendingSealId(), 7);
    gateOK(*seq);
    EXPECT_EQ(seq->purchaseLayer()->sealId(), 7);
    EXPECT_EQ(seq->purchaseLayer()->unitPrice(), 30);
}

TEST_F(SealSequenceLayerTest, AfterABuyTheListShowsTheNewCopiesAndAfterAPriceChangeTheNewPrice) {
    open(*seq);
    ASSERT_EQ(seq->listLayer()->cells().size(), 2u);
    EXPECT_EQ(seq->listLayer()->cells()[0]->pastableCount(), 1);
    buy7(*seq);
    gateOK(*seq);
    // Makes it two stickers: 2 x 30 = 60 points leave 40 of the 100, and copies 71 and 72 join
    // copy 70, which gives the 3 pastable ones expected below.
    seq->purchaseLayer()->menuCallbackPlus();
    send(*seq);
    engine::HttpResponse r;
    r.statusCode = 200;
    const std::string body = "1\n40\n71|7\n72|7\n";
    r.data.assign(body.begin(), body.end());
    seq->purchaseLayer()->onHttpRequestCompleted(r);
    EXPECT_EQ(focused(), std::set<std::string>{"list"});
    EXPECT_EQ(seq->listLayer()->cells()[0]->pastableCount(), 3);
    EXPECT_EQ(seq->listLayer()->pointButton()->text(), "40");

    buy7(*seq);
    gateOK(*seq);
    send(*seq);
    const std::string changed = "3\n45\n";
    // The response object is used again; assign replaces the earlier body entirely.
    r.data.assign(changed.begin(), changed.end());
    seq->purchaseLayer()->onHttpRequestCompleted(r);
    EXPECT_EQ(focused(), std::set<std::string>{"mismatch"});
    // The new price is already in the answer, but the list keeps showing the old one until the
    // message is acknowledged.
    EXPECT_EQ(seq->listLayer()->cells()[0]->priceLabel()->getString(), "30pt");
    mismatchOK(*seq);
    EXPECT_EQ(seq->listLayer()->cells()[0]->priceLabel()->getString(), "45pt");
}

TEST_F(SealSequenceLayerTest, AMalformedAnswerLeavesTheWindowFocusedAfterTheMessage) {
    // In turn: nothing at all, a word, a code without its value, an unknown code, and a code line
    // with two fields. All have status 200, so only the reading of the body can turn them down.
    for (const char* body : {"", "oops", "1\n", "9\n9\n", "1|2\n5\n"}) {
        SCOPED_TRACE(body);
        open(*seq);
        buy7(*seq);
        gateOK(*seq);
        seq->purchaseLayer()->menuCallbackPlus();
        send(*seq);
        engine::HttpResponse r;
        r.statusCode = 200;
        // The length comes from the string, so the terminating zero is not part of the body.
        r.data.assign(body, body + std::string(body).size());
        seq->purchaseLayer()->onHttpRequestCompleted(r);
        EXPECT_EQ(focused(), std::set<std::string>{"error"});
        EXPECT_EQ(count("SELECT point FROM s_user"), 100);
        errorOK(*seq);
        EXPECT_EQ(focused(), std::set<std::string>{"purchase"});
        EXPECT_EQ(seq->purchaseLayer()->quantity(), 2) << "the quantity is kept for a retry";
        // Walks the same sequence back through list and pasting to the end of edit mode, so the
        // next body starts from a closed state.
        cancelPurchase(*seq);
        closeList(*seq);
        complete(*seq);
    }
}

TEST_F(SealSequenceLayerTest, AnAnswerArrivingAfterTheSequenceIsGoneCallsNobody) {
    open(*seq);
    buy7(*seq);
    gateOK(*seq);
    send(*seq);
    // Keeps the window alive on its own once the sequence lets go of it, as a request still under
    // way would.
    engine::Ptr<layer::SealPurchaseLayer> window(seq->purchaseLayer());
    seq->removeFromParent();
    seq.reset(); // the screen went away while the request was out
    engine::HttpResponse r;
    r.statusCode = 200;
    const std::string body = "1\n70\n71|7\n";
    r.data.assign(body.begin(), body.end());
    window->onHttpRequestCompleted(r); // stored, and told to no one
    // One sticker at 30 leaves 70 of 100. Had the window kept the sequence as its delegate, the
    // answer above would have called into an object already released.
    EXPECT_EQ(count("SELECT point FROM s_user"), 70);
    EXPECT_EQ(count("SELECT COUNT(*) FROM d_seal_having WHERE seal_having_id = 71"), 1);
}

// A screen that claims every touch at priority 0, as the story scene does.
class GreedyScreen : public engine::Layer {
public:
    // Sets the screen up as a rival for touches: it takes them one at a time and claims whatever
    // reaches it.
    bool init() override {
        if (!engine::Layer::init()) {
            return false;
        }
        setTouchMode(TouchMode::OneByOne);
        setTouchPriority(0);
        setTouchEnabled(true);
        return true;
    }
    bool onTouchBegan(engine::Touch*) override {
        ++claimed;
        return true;
    }
    int claimed = 0;
};

TEST_F(SealSequenceLayerTest, TheGateIsSwipedEvenOverAScreenThatTakesEveryTouch) {
    engine::Ptr<GreedyScreen> screen = engine::makeInitialized<GreedyScreen>();
    scene->addChild(screen, 0);
    open(*seq);
    buy7(*seq);
    // Fixes the direction the gate asks for, so that the swipe below is the right one on each run.
    seq->gateLayer()->setRequiredDirection(layer::ParentalControlLayer::Down);
    engine::TouchDispatcher& touches = engine::Director::instance().getTouchDispatcher();
    // One finger goes from y 500 to 380 in three moves of 40, with a step between them. Falling y
    // is what the gate takes as Down.
    touches.touchesBegan({{1, {200, 500}}});
    for (float y : {460.0f, 420.0f, 380.0f}) {
        step();
        touches.touchesMoved({{1, {200, y}}});
    }
    touches.touchesEnded({{1, {200, 380}}});
    step();
    // Zero shows that the gate got the touch first; had the screen been asked before it, it would
    // have claimed the touch and the swipe would never have counted.
    EXPECT_EQ(screen->claimed, 0);
    EXPECT_TRUE(seq->purchaseLayer()->isShowing());
    EXPECT_EQ(focused(), std::set<std::string>{"purchase"});
}

TEST_F(SealSequenceLayerTest, ChildrenSitAtTheirTagsAndDepths) {
    // In each pair the depth is the tag plus one, and tag 6 is not in the table. A child added at
    // another depth would change what covers what, for example a message and the window beneath
    // it.
    const struct {
        int tag, z;
    } children[] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {7, 8}, {8, 9}, {9, 10}};
    for (const auto& c : children) {
        engine::Node* node = seq->getChildByTag(c.tag);
        ASSERT_NE(node, nullptr) << c.tag;
        EXPECT_EQ(node->getZOrder(), c.z) << c.tag;
    }
    // Ties the named tags to the layers the accessors return, so that the plain numbers above and
    // the constants cannot drift apart unnoticed for these two.
    EXPECT_EQ(seq->getChildByTag(SealSequenceLayer::kTagSealLayer), seq->sealLayer());
    EXPECT_EQ(seq->getChildByTag(SealSequenceLayer::kTagGate), seq->gateLayer());
}

} // namespace
