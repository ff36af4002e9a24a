/*
 * Drives the sticker purchase window in three ways: by calling its menu callbacks, by handing it
 * ready-made HTTP answers, and by letting it post a real request to a loopback server. The outcome
 * is read back from its labels, from the tables s_user, s_seal and d_seal_having, and from a
 * delegate that notes each callback as text. The fixture seeds 500 points and sticker 7 at 30
 * points before each test, and most expected numbers derive from these. A window has to be started
 * with a sticker id before its buttons or answers mean anything.
 */
#include <gtest/gtest.h>

#include <httplib.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackFileServer.h"
#include "StickerTestSupport.h"
#include "engine/Label.h"
#include "general/General.h"
#include "layer/point/SealPurchaseLayer.h"
#include "platform/ServerDomain.h"
#include "sprite/PointButton.h"

namespace {

using layer::SealPurchaseLayer;
using layer::SealPurchaseLayerDelegate;

// Turns each callback into a line of text, so that one vector comparison checks the order, the
// number and the result code of the calls together.
class RecordingDelegate : public SealPurchaseLayerDelegate, public otogi::test::CallRecorder {
public:
    using CallRecorder::CallRecorder;
    void sealPurchaseLayerCallbackClose() override { note("close"); }
    void sealPurchaseLayerCallbackStartConnection() override { note("start"); }
    void sealPurchaseLayerCallbackFinishConnection(int result) override {
        note("finish " + std::to_string(result));
    }
};

class SealPurchaseLayerTest : public otogi::test::StickerFixture {
protected:
    void SetUp() override {
        StickerFixture::SetUp();
        user(500);
        addSeal(7, 30, true);
    }
    // The returned pointer holds a reference of its own beside the stage's, so a test can still
    // look at the window after taking it off the stage.
    engine::Ptr<SealPurchaseLayer> makeWindow() {
        return onStage(SealPurchaseLayer::create(), &delegate, 10);
    }
    // Derives succeeded from the status, so a 500 counts as failed even with a well-formed body,
    // and so does status 0, which stands for no answer at all. The body is copied without a
    // terminating zero.
    static engine::HttpResponse answer(long status, const std::string& body) {
        engine::HttpResponse r;
        r.statusCode = status;
        r.succeeded = status >= 200 && status < 300;
        r.data.assign(body.begin(), body.end());
        return r;
    }
    // Sorted by the copy's id, so the comparison does not depend on the order of insertion. Copy
    // 501 of sticker 7 reads "501|7".
    static std::vector<std::string> havingRows() {
        std::vector<std::string> rows;
        database::Statement s("SELECT seal_having_id, seal_id FROM d_seal_having ORDER BY 1");
        // Any result other than 100 ends the loop, so a failing query shows up as missing rows and
        // not as an error of its own.
        while (s.step() == 100) {
            rows.push_back(std::to_string(s.columnInt(0)) + "|" + std::to_string(s.columnInt(1)));
        }
        return rows;
    }
    // The callable lets the recorder ask for the number of sounds at the moment of a callback,
    // which is how a test can tell whether a sound came before it.
    RecordingDelegate delegate{[this] { return effectsPlayed().size(); }};
};

TEST_F(SealPurchaseLayerTest, StartShowsTheStickerItsTitleAndThePriceOfOne) {
    engine::Ptr<SealPurchaseLayer> window = makeWindow();
    EXPECT_FALSE(window->isVisible());
    window->start(7);
    EXPECT_TRUE(window->isShowing());
    EXPECT_TRUE(window->hasFocus());
    EXPECT_EQ(window->quantity(), 1);
    EXPECT_EQ(window->unitPrice(), 30);
    EXPECT_EQ(window->labelText(SealPurchaseLayer::kTagTitle), "シール7");
    EXPECT_EQ(window->labelText(SealPurchaseLayer::kTagQuantity), "1");
    EXPECT_EQ(window->labelText(SealPurchaseLayer::kTagPrice), "ぜんぶで 30 ポイント");
    EXPECT_EQ(window->labelText(SealPurchaseLayer::kTagQuestion),
              general::localizedString("SEAL_PURCHASE_ASK"));
    engine::Node* seal = window->getChildByTag(SealPurchaseLayer::kTagSeal);
    // Fatal on purpose: the lines below dereference the node.
    ASSERT_NE(seal, nullptr);
    EXPECT_FLOAT_EQ(seal->getScaleX(), 0.66f);
    EXPECT_EQ(seal->getPosition(), general::center(415, 112, 135, 74, 315, 254));
    // The window and its buttons where the layout puts them (class 6).
    EXPECT_EQ(window->getChildByTag(SealPurchaseLayer::kTagWindow)->getPosition(),
              general::center(415, 112, 865, 607));
    EXPECT_EQ(window->item(SealPurchaseLayer::kTagPlus)->getPosition(),
              general::center(415, 112, 97, 306, 135, 344));
    EXPECT_EQ(window->item(SealPurchaseLayer::kTagPurchase)->getPosition(),
              general::center(415, 112, 243, 405, 428, 464));
    EXPECT_TRUE(showsButton(window->item(SealPurchaseLayer::kTagPurchase), "bt_pre_point", ""));
    EXPECT_TRUE(showsButton(window->item(SealPurchaseLayer::kTagCancel), "bt_pre_cancel", ""));
}

TEST_F(SealPurchaseLayerTest, PlusAddsThePriceEachTimeAndMinusStopsAtOne) {
    // At 400 points the totals pass 1,000 from the third sticker on (3 x 400 = 1,200), so the
    // thousands separator is checked too.
    run("UPDATE s_seal SET point = 400 WHERE seal_id = 7");
    engine::Ptr<SealPurchaseLayer> window = makeWindow();
    window->start(7);
    effectsPlayed(); // nothing yet
    // Counted after start, so that only the sound of the minus press makes the difference.
    const size_t before = effectsPlayed().size();
    window->menuCallbackMinus();
    EXPECT_EQ(window->quantity(), 1);
    EXPECT_EQ(effectsPlayed().size(), before + 1) << "minus at one still sounds";
    const char* totals[] = {"800", "1,200", "1,600", "2,000"};
    for (const char* total : totals) {
        window->menuCallbackPlus();
        EXPECT_EQ(window->labelText(SealPurchaseLayer::kTagPrice),
                  std::string("ぜんぶで ") + total + " ポイント");
    }
    EXPECT_EQ(window->quantity(), 5);
    EXPECT_EQ(window->labelText(SealPurchaseLayer::kTagQuantity), "5");
    window->menuCallbackMinus();
    EXPECT_EQ(window->quantity(), 4);
    // A new start begins at one again.
    window->start(7);
    EXPECT_EQ(window->quantity(), 1);
}

TEST_F(SealPurchaseLayerTest, AStickerWithoutATitleInThisLanguageStillHasItsPrice) {
    addSeal(8, 45, true, false);
    engine::Ptr<SealPurchaseLayer> window = makeWindow();
    window->start(8);
    EXPECT_EQ(window->labelText(SealPurchaseLayer::kTagTitle), "");
    // Not 0: the server would answer with the price again and again.
    EXPECT_EQ(window->unitPrice(), 45);
}

TEST_F(SealPurchaseLayerTest, CancelSoundsThenCloses) {
    engine::Ptr<SealPurchaseLayer> window = makeWindow();
    window->start(7);
    window->menuCallbackCancel();
    ASSERT_EQ(delegate.calls, std::vector<std::string>{"close"});
    EXPECT_EQ(effectsPlayed().back(), "sound/sys_cancel.mp3");
    // Both counts agree only if the cancel sound was already played when the delegate was called.
    // Had the window closed first, the recorded count would be one lower.
    EXPECT_EQ(delegate.effectsAtCall[0], effectsPlayed().size());
}

// The answers of the server and what each leaves stored.
TEST_F(SealPurchaseLayerTest, EachAnswerStoresWhatItSaysAndReportsItsResult) {
    struct Case {
        const char* what;
        long status;
        const char* body;
        int result;
        int balance;                    // s_user.point afterwards (500 before)
        int price;                      // s_seal.point of sticker 7 afterwards (30 before)
        std::vector<std::string> owned; // d_seal_having afterwards
    };
    // The first line of a body is the result code. The second is the new balance for codes 1 and
    // 2, but the new unit price for code 3: "3\n60\n" keeps the 500 points and turns the price of
    // 30 into 60. After code 1, each further line is a copy id and its sticker id; malformed lines
    // are skipped one by one without spoiling the purchase. A bad status, code or value reports 0
    // and changes nothing stored.
    const Case cases[] = {
        {"bought two", 200, "1\n120\n501|7\n502|7\n", 1, 120, 30, {"501|7", "502|7"}},
        {"bought, no final line feed", 200, "1\n120\n501|7", 1, 120, 30, {"501|7"}},
        {"bought, odd lines left out",
         200,
         "1\n90\n\n501|7\n5x\n1|2|3\n|7\n0|7\n502|7\n",
         1,
         90,
         30,
         {"501|7", "502|7"}},
        {"not enough points", 200, "2\n40\n", 2, 40, 30, {}},
        {"the price changed", 200, "3\n60\n", 3, 500, 60, {}},
        {"server error", 500, "1\n120\n501|7\n", 0, 500, 30, {}},
        {"no answer", 0, "", 0, 500, 30, {}},
        {"empty", 200, "", 0, 500, 30, {}},
        {"no value line", 200, "1\n", 0, 500, 30, {}},
        {"unknown code", 200, "4\n120\n", 0, 500, 30, {}},
        {"code zero", 200, "0\n120\n", 0, 500, 30, {}},
        {"words", 200, "<html>busy</html>\n", 0, 500, 30, {}},
        {"a negative balance", 200, "2\n-5\n", 0, 500, 30, {}},
        {"fields on the code line", 200, "1|2\n120\n", 0, 500, 30, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one database, so balance, price and copies are put back before each;
        // otherwise a row would be judged by what the one before it stored.
        user(500);
        run("UPDATE s_seal SET point = 30 WHERE seal_id = 7");
        run("DELETE FROM d_seal_having");
        engine::Ptr<sprite::PointButton> counter = sprite::PointButton::create();
        sprite::PointButton::addObjectToUpdateManager(counter.get());
        delegate.calls.clear();
        engine::Ptr<SealPurchaseLayer> window = makeWindow();
        window->start(7);
        // The answer goes straight to the handler with no request sent, which lets the table cover
        // statuses and bodies without a server.
        window->onHttpRequestCompleted(answer(c.status, c.body));
        EXPECT_EQ(delegate.calls, std::vector<std::string>{"finish " + std::to_string(c.result)});
        EXPECT_EQ(count("SELECT point FROM s_user"), c.balance);
        EXPECT_EQ(count("SELECT point FROM s_seal WHERE seal_id = 7"), c.price);
        EXPECT_EQ(havingRows(), c.owned);
        // Every point button shows the stored balance.
        EXPECT_EQ(counter->text(), sprite::PointButton::formatPoint(c.balance));
        // Undone in each pass, so that counters of earlier cases do not stay registered.
        sprite::PointButton::removeObjectFromUpdateManager(counter.get());
        window->removeFromParent();
    }
}

// The request itself, against a loopback server.
class PurchaseServer {
public:
    // The handler is installed and the port bound before the thread starts, so port_ is known
    // without waiting for it. The loop then holds the constructor until the server runs, so a test
    // cannot send too early.
    PurchaseServer() {
        server_.Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
            // The handler runs on a server thread while the test reads from its own, hence the
            // lock here and in the getters.
            std::lock_guard<std::mutex> lock(mutex_);
            paths_.push_back(req.path);
            bodies_.push_back(req.body);
            res.status = 200;
            // Fits the one purchase tested: two stickers at 30 take 60 from 500 and leave 440, and
            // two copies come back.
            res.set_content("1\n440\n77|7\n78|7\n", "text/plain");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~PurchaseServer() {
        // Has to come before the join, which would otherwise wait forever on a listening thread.
        server_.stop();
        thread_.join();
    }
    std::string baseURL() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<std::string> paths() {
        // The copy is made while the lock is held, so the caller can use it freely afterwards.
        std::lock_guard<std::mutex> lock(mutex_);
        return paths_;
    }
    std::vector<std::string> bodies() {
        std::lock_guard<std::mutex> lock(mutex_);
        return bodies_;
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> paths_, bodies_;
};

TEST_F(SealPurchaseLayerTest, PurchaseSendsTheDeviceTheStickerItsPriceAndTheQuantity) {
    PurchaseServer server;
    const std::string savedURL = serverBaseURL();
    setServerBaseURL(server.baseURL());
    // Sent unencoded, this id would end the id field at the ampersand and add a second n field of
    // 99 to the form.
    host.uuidValue = "dev ice&n=99";
    engine::Ptr<SealPurchaseLayer> window = makeWindow();
    window->start(7);
    window->menuCallbackPlus();
    window->menuCallbackPurchase();
    EXPECT_TRUE(window->isWaiting());
    // A second press before the answer sends nothing more.
    window->menuCallbackPurchase();
    ASSERT_TRUE(otogi::test::stepUntil([&] { return !window->isWaiting(); }));
    setServerBaseURL(savedURL);
    // One body, although purchase was pressed twice.
    ASSERT_EQ(server.bodies().size(), 1u);
    EXPECT_EQ(server.paths()[0], "/server/purchaseSeal.cgi");
    // The device id is encoded: it cannot add a quantity of its own.
    EXPECT_EQ(server.bodies()[0], "id=dev%20ice%26n%3D99&sid=7&p=30&n=2");
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"start", "finish 1"}));
    EXPECT_EQ(count("SELECT point FROM s_user"), 440);
    EXPECT_EQ(havingRows(), (std::vector<std::string>{"77|7", "78|7"}));
    // One reference is the stage's and one is this test's pointer; a request still holding the
    // window would make it three.
    EXPECT_EQ(window->referenceCount(), 2) << "the request let go of the window";
}

TEST_F(SealPurchaseLayerTest, AnAnswerAfterTheOwnerLeftIsStoredAndTellsNobody) {
    engine::Ptr<SealPurchaseLayer> window = makeWindow();
    window->start(7);
    window->setDelegate(nullptr);
    // Storing does not depend on a listener: the balance still goes from 500 to 470 and copy 9 is
    // added.
    window->onHttpRequestCompleted(answer(200, "1\n470\n9|7\n"));
    EXPECT_TRUE(delegate.calls.empty());
    EXPECT_EQ(count("SELECT point FROM s_user"), 470);
    EXPECT_EQ(havingRows(), std::vector<std::string>{"9|7"});
}

} // namespace
