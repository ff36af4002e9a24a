/*
 * Checks the button that shows the player's point balance: how the number is formatted, which
 * plate picture it stands on, and how a changed balance reaches the buttons on show. A button
 * takes its number from the user table when it is created. After that, general::updateDBUserPoint
 * reaches only buttons entered through addObjectToUpdateManager. That registry is static and
 * shared by the tests, so the fixture notes what it registers and takes it out again at the end.
 */
#include <gtest/gtest.h>

#include <string>

#include "../layer/StickerTestSupport.h"
#include "engine/Label.h"
#include "general/General.h"
#include "sprite/PointButton.h"

namespace {

using sprite::PointButton;

class PointButtonTest : public otogi::test::StickerFixture {
protected:
    void TearDown() override {
        // Entries left in the static registry would still be counted by registeredCount in a later
        // test of the same process.
        for (PointButton* b : registered) {
            PointButton::removeObjectFromUpdateManager(b);
        }
        StickerFixture::TearDown();
    }
    engine::Ptr<PointButton> registeredButton() {
        engine::Ptr<PointButton> b = PointButton::create();
        EXPECT_TRUE(b);
        PointButton::addObjectToUpdateManager(b.get());
        registered.push_back(b.get());
        return b;
    }
    static std::string shown(const PointButton& b) {
        // A missing or wrongly typed label comes back as text, so the comparison fails with a
        // readable message instead of a null dereference.
        auto* label = dynamic_cast<engine::Label*>(b.getChildByTag(PointButton::kTagLabel));
        return label ? label->getString() : "(no label)";
    }
    // Raw pointers that own nothing. A test that unregisters a button itself also drops it from
    // here, so TearDown does not handle it again.
    std::vector<PointButton*> registered;
};

TEST_F(PointButtonTest, ThousandsAreGroupedInThrees) {
    const struct {
        long long points;
        const char* text;
    } cases[] = {
        {0, "0"},
        {7, "7"},
        {999, "999"},
        {1000, "1,000"},
        {1001, "1,001"},
        {12345, "12,345"},
        {999999, "999,999"},
        {1000000, "1,000,000"},
        {1002003, "1,002,003"},
        {999999999, "999,999,999"},
        {1000000000, "1,000,000,000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PointButton::formatPoint(c.points), c.text) << c.points;
    }
}

TEST_F(PointButtonTest, ShowsTheStoredBalanceOnItsPlate) {
    user(1000);
    engine::Ptr<PointButton> b = PointButton::create();
    ASSERT_TRUE(b);
    EXPECT_EQ(shown(*b), "1,000");
    EXPECT_TRUE(shows(b->getChildByTag(PointButton::kTagPicture), "bt_point_2.png"));
    auto* label = dynamic_cast<engine::Label*>(b->getChildByTag(PointButton::kTagLabel));
    EXPECT_EQ(label->getFontName(), "Arial-BoldMT");
    EXPECT_EQ(label->getColor(), engine::Color3B(166, 166, 166));
    EXPECT_EQ(label->getPosition(), engine::Vec2(-11, 0));
    EXPECT_EQ(label->getZOrder(), 2);
    // Opacity set on the button must reach both children, the label and the plate.
    b->setOpacity(100);
    EXPECT_EQ(label->getOpacity(), 100);
    EXPECT_EQ(b->getChildByTag(PointButton::kTagPicture)->getOpacity(), 100);
    // In English the plate is the English picture.
    setLanguage(engine::LanguageType::English, false);
    b->loadPoint();
    EXPECT_TRUE(shows(b->getChildByTag(PointButton::kTagPicture), "bt_point_2_en.png"));
}

TEST_F(PointButtonTest, WithoutAUserRowTheBalanceIsZero) {
    EXPECT_EQ(PointButton::currentPoint(), 0);
    // The fifth value is the balance: 5 in the first row, 9 in the second.
    run("INSERT INTO s_user VALUES (1, '', 'A', 0, 5, 0, 0)");
    run("INSERT INTO s_user VALUES (2, '', 'B', 0, 9, 0, 0)");
    EXPECT_EQ(PointButton::currentPoint(), 9); // the last row read
}

TEST_F(PointButtonTest, ANewBalanceReachesEveryRegisteredButtonAndOnlyThose) {
    user(10);
    engine::Ptr<PointButton> map = registeredButton();
    engine::Ptr<PointButton> list = registeredButton();
    engine::Ptr<PointButton> loose = PointButton::create(); // never registered
    EXPECT_EQ(PointButton::registeredCount(), 2u);
    general::updateDBUserPoint(120);
    EXPECT_EQ(shown(*map), "120");
    EXPECT_EQ(shown(*list), "120");
    // Still the 10 read at creation, because this button was never registered.
    EXPECT_EQ(shown(*loose), "10");

    // A button taken out is left alone; with the last one out the registry is gone and a
    // balance change touches nothing.
    PointButton::removeObjectFromUpdateManager(list.get());
    // The list button was pushed last, so pop_back drops exactly that one.
    registered.pop_back();
    general::updateDBUserPoint(2500);
    EXPECT_EQ(shown(*map), "2,500");
    EXPECT_EQ(shown(*list), "120");
    PointButton::removeObjectFromUpdateManager(map.get());
    registered.clear();
    EXPECT_EQ(PointButton::registeredCount(), 0u);
    general::updateDBUserPoint(7);
    EXPECT_EQ(shown(*map), "2,500");
    // Removing what is not there is nothing.
    PointButton::removeObjectFromUpdateManager(loose.get());
    EXPECT_EQ(PointButton::registeredCount(), 0u);
}

} // namespace
