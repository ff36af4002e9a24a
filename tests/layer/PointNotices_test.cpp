/*
 * Checks four small point and sticker notices: three one-message dialogs with a single button, and
 * a banner that any touch answers. One delegate implements all their callback interfaces and
 * records each call with the number of sounds asked for so far. The dialogs run through one table,
 * from hidden through start, fade-in, tap and finish to hidden again. The banner differs in that
 * start() leaves it without focus, so its owner has to grant that before a touch counts.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DialogTestSupport.h"
#include "engine/Label.h"
#include "general/General.h"
#include "layer/point/PointMismatchLayer.h"
#include "layer/point/PointPresentLayer.h"
#include "layer/point/PointShortageLayer.h"
#include "layer/point/SealPurchaseExpirationLayer.h"

namespace {

// One recorder for all four notices: a callback wired to the wrong notice shows up as a wrong word
// in the list, not as silence.
class RecordingDelegate : public layer::PointShortageLayerDelegate,
                          public layer::PointMismatchLayerDelegate,
                          public layer::SealPurchaseExpirationLayerDelegate,
                          public layer::PointPresentLayerDelegate,
                          public otogi::test::CallRecorder {
public:
    using CallRecorder::CallRecorder;
    void pointShortageCallbackNo() override { note("shortage"); }
    void pointMismatchLayerCallbackYes() override { note("mismatch"); }
    void sealPurchaseExpirationLayerCallbackClose() override { note("expiration"); }
    void pointPresentCallbackDone(int type) override { note("done " + std::to_string(type)); }
};

class PointNoticesTest : public otogi::test::DialogFixture {
protected:
    RecordingDelegate delegate{[this] { return effectsPlayed().size(); }};
};

TEST_F(PointNoticesTest, EachNoticeSaysItsMessageAndItsButtonSoundsThenAnswers) {
    struct Case {
        // Builds a notice with its delegate already set. That happens while the concrete type is
        // still known, since each notice has a delegate interface of its own and the table sees
        // only the common base.
        std::function<engine::Ptr<layer::OneMessageLayer>(RecordingDelegate*)> make;
        const char* key;
        const char* sound;
        const char* call;
    };
    const Case cases[] = {
        {[](RecordingDelegate* d) {
             auto l = layer::PointShortageLayer::create();
             l->setDelegate(d);
             return engine::Ptr<layer::OneMessageLayer>(l);
         },
         "POINT_SHORTAGE", "sound/sys_decide.mp3", "shortage"},
        {[](RecordingDelegate* d) {
             auto l = layer::PointMismatchLayer::create();
             l->setDelegate(d);
             return engine::Ptr<layer::OneMessageLayer>(l);
         },
         "POINT_MISMATCH", "sound/sys_decide.mp3", "mismatch"},
        {[](RecordingDelegate* d) {
             auto l = layer::SealPurchaseExpirationLayer::create();
             l->setDelegate(d);
             return engine::Ptr<layer::OneMessageLayer>(l);
         },
         "SEAL_PURCHASE_EXPIRATION", "sound/sys_cancel.mp3", "expiration"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        delegate.calls.clear();
        // Cleared along with the calls because entry 0 is read below and must belong to this
        // round.
        delegate.effectsAtCall.clear();
        engine::Ptr<layer::OneMessageLayer> notice = onStage(c.make(&delegate), 10);
        EXPECT_FALSE(notice->isVisible());
        notice->start();
        auto* label =
            dynamic_cast<engine::Label*>(notice->getChildByTag(layer::OneMessageLayer::kTagLabel));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->getString(), general::localizedString(c.key));
        // The midpoint of the window's box, (639, 338) counted from the top left.
        EXPECT_EQ(notice->getChildByTag(layer::OneMessageLayer::kTagWindow)->getPosition(),
                  general::center(414, 180, 864, 496));
        // The first pair is the window's corner and the button's box is relative to it: its middle
        // (224.5, 224.5) plus (414, 180) gives (638.5, 404.5) from the top left.
        EXPECT_EQ(notice->button()->getPosition(), general::center(414, 180, 132, 195, 317, 254));
        EXPECT_TRUE(showsButton(notice->button(), "bt_pre_yes", ""));
        expectFadeIn(notice.get(), {notice->getChildByTag(layer::OneMessageLayer::kTagWindow),
                                    label, notice->button()});
        tapOn(notice->button());
        ASSERT_EQ(delegate.calls, std::vector<std::string>{c.call});
        EXPECT_EQ(effectsPlayed().back(), c.sound);
        // The list of sounds grows over the rounds, so the count at the call is compared with the
        // whole list. A callback that ran before its sound would have recorded one less.
        EXPECT_EQ(delegate.effectsAtCall[0], effectsPlayed().size()) << "the sound comes first";
        notice->finish();
        // Tapped with no frame run since finish(), so it is the finished state that must refuse
        // the tap, not a button already hidden.
        tapOn(notice->button());
        EXPECT_EQ(delegate.calls.size(), 1u) << "a finished notice does not answer";
        step(10);
        EXPECT_FALSE(notice->isVisible());
        notice->removeFromParent();
    }
}

TEST_F(PointNoticesTest, TheEnglishNoticeIsInEnglish) {
    setLanguage(engine::LanguageType::English, false);
    // Drops the strings held from the earlier language, so the notice and the comparison both read
    // the English ones.
    general::clearLocalizedStrings();
    engine::Ptr<layer::PointShortageLayer> notice =
        onStage(layer::PointShortageLayer::create(), &delegate, 10);
    notice->start();
    auto* label =
        dynamic_cast<engine::Label*>(notice->getChildByTag(layer::OneMessageLayer::kTagLabel));
    EXPECT_EQ(label->getString(), general::localizedString("POINT_SHORTAGE"));
    // The check above would also hold if both sides came out in the wrong language, so a word from
    // the English text is looked for as well.
    EXPECT_NE(label->getString().find("points"), std::string::npos);
    EXPECT_TRUE(showsButton(notice->button(), "bt_pre_yes", "_en"));
    // Leaves no English strings behind for the next test.
    general::clearLocalizedStrings();
}

TEST_F(PointNoticesTest, TheBannerShowsItsKindAndReportsTheFirstTouchOnceItHasTheFocus) {
    const char* pictures[] = {"bonus_login.png", "bonus_invite.png", "bonus_read.png"};
    // The type picks the picture and comes back in the answer, so "done 2" must follow the third
    // one.
    for (int type = 0; type < 3; ++type) {
        SCOPED_TRACE(type);
        delegate.calls.clear();
        engine::Ptr<layer::PointPresentLayer> banner =
            onStage(layer::PointPresentLayer::create(type), &delegate, 10);
        EXPECT_TRUE(shows(banner->getChildByTag(layer::PointPresentLayer::kTagKindPicture),
                          pictures[type]));
        EXPECT_TRUE(shows(banner->getChildByTag(layer::PointPresentLayer::kTagMainPicture),
                          "bonus_main.png"));
        EXPECT_EQ(banner->getChildByTag(layer::PointPresentLayer::kTagKindPicture)->getPosition(),
                  general::center(293, 97, 987, 205));
        EXPECT_EQ(banner->getChildByTag(layer::PointPresentLayer::kTagMainPicture)->getPosition(),
                  general::center(293, 205, 987, 563));
        banner->start(false);
        tap({640, 360});
        EXPECT_TRUE(delegate.calls.empty()) << "no focus yet: the guide speaks first";
        banner->setFocus(true);
        // Both points lie left of the pictures, which begin at x 293, so a touch anywhere answers.
        // The second is swallowed: the owner hears "done" once.
        tap({100, 100});
        tap({200, 100});
        EXPECT_EQ(delegate.calls, std::vector<std::string>{"done " + std::to_string(type)});
        banner->finish();
        EXPECT_FALSE(banner->hasFocus());
        banner->removeFromParent();
    }
}

TEST_F(PointNoticesTest, AnImmediateBannerIsWholeInItsFirstFrameAnotherFadesIn) {
    engine::Ptr<layer::PointPresentLayer> now =
        onStage(layer::PointPresentLayer::create(0), &delegate, 10);
    now->start(true);
    step();
    // One frame is enough for the final values, the veil at 204 of 255 and the picture fully
    // opaque; a fade would still be on its way.
    EXPECT_EQ(now->getOpacity(), 204);
    EXPECT_EQ(now->getChildByTag(layer::PointPresentLayer::kTagMainPicture)->getOpacity(), 255);

    // The first banner is still on stage, so this one goes in at 11, above its 10.
    engine::Ptr<layer::PointPresentLayer> later =
        onStage(layer::PointPresentLayer::create(1), &delegate, 11);
    later->start(false);
    expectFadeIn(later.get(), {later->getChildByTag(layer::PointPresentLayer::kTagKindPicture),
                               later->getChildByTag(layer::PointPresentLayer::kTagMainPicture)});
    later->finish();
    step(10);
    EXPECT_FALSE(later->isVisible());
    EXPECT_FALSE(later->getChildByTag(layer::PointPresentLayer::kTagMainPicture)->isVisible());
}

} // namespace
