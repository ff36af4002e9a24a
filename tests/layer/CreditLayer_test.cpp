/*
 * Opens the credits window in three language settings and checks its picture, its close button,
 * its fade-in and how it closes. A tap on the button plays the cancel sound and tells the
 * delegate; the test then acts as the owner and calls finish().
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DialogTestSupport.h"
#include "general/Screen.h"
#include "layer/credit/CreditLayer.h"
#include "layer/parental/ParentalControlLayer.h"

namespace {

using layer::CreditLayer;

class RecordingDelegate : public layer::CreditLayerDelegate, public otogi::test::CallRecorder {
public:
    void creditCallbackClose() override { note("credits closed"); }
};

class CreditLayerTest : public otogi::test::DialogFixture {
protected:
    RecordingDelegate delegate;
};

TEST_F(CreditLayerTest, TheCreditsOpenWithoutAGateAndCloseThroughTheOwner) {
    const otogi::test::LanguageCase cases[] = {
        {engine::LanguageType::Japanese, false, ""},
        {engine::LanguageType::Japanese, true, "_kn"},
        {engine::LanguageType::English, false, "_en"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.suffix);
        setLanguage(c.language, c.kanji);
        // The delegate is shared by the three rounds, so entries from an earlier one would break
        // the comparison below.
        delegate.calls.clear();
        engine::Ptr<CreditLayer> credits = onStage(CreditLayer::create(), &delegate, 30);
        EXPECT_FALSE(credits->isVisible());
        credits->start();
        EXPECT_TRUE(credits->menu()->isEnabled());
        engine::Node* picture = credits->getChildByTag(CreditLayer::kTagPicture);
        EXPECT_TRUE(shows(picture, std::string("frame_credit") + c.suffix + ".png"));
        EXPECT_EQ(picture->getPosition(), general::center(190, 22, 1090, 697));
        EXPECT_TRUE(showsButton(credits->closeItem(), "bt_pre_close", c.suffix));
        EXPECT_EQ(credits->closeItem()->getPosition(),
                  general::center(190, 22, 357, 598, 543, 657));
        // This also runs the nine frames of the fade, so the window is fully shown when its button
        // is tapped.
        expectFadeIn(credits.get(), {picture, credits->closeItem()});
        // Nothing in it leaves the book: no gate anywhere in the window.
        for (const auto& child : credits->getChildren()) {
            // The cast gives null for a child of another type, so a gate among the window's direct
            // children would fail here.
            EXPECT_EQ(dynamic_cast<layer::ParentalControlLayer*>(child.get()), nullptr);
        }

        tapOn(credits->closeItem());
        EXPECT_EQ(delegate.calls, std::vector<std::string>{"credits closed"});
        EXPECT_EQ(effectsPlayed().back(), "sound/sys_cancel.mp3");
        credits->finish();
        EXPECT_FALSE(credits->menu()->isEnabled());
        // The button is still on screen while the window fades, but its menu is off, so this tap
        // must add no second entry.
        tapOn(credits->closeItem());
        EXPECT_EQ(delegate.calls.size(), 1u) << "not twice during the fade-out";
        step(10);
        EXPECT_FALSE(credits->isVisible());
        credits->removeFromParent();
    }
}

} // namespace
