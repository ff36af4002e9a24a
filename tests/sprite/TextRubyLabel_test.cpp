#include <gtest/gtest.h>

#include "AppFixture.h"
#include "sprite/TextRubyLabel.h"

using engine::Ptr;
using sprite::TextRubyLabel;

namespace {

class TextRubyLabelTest : public otogi::test::AppFixture {};

TEST_F(TextRubyLabelTest, ReadingIsCentredOverItsBaseStretch) {
    Ptr<TextRubyLabel> ruby = TextRubyLabel::createWithString("ももたろう", "Arial-BoldMT", 18);
    ASSERT_TRUE(ruby);
    EXPECT_EQ(ruby->getString(), "ももたろう");
    const float w = ruby->getContentSize().width;
    ASSERT_GT(w, 0);

    // Before an area is given the base is an empty stretch at 0.
    EXPECT_EQ(ruby->getLabelCenterPosX(), 0);
    EXPECT_EQ(ruby->getLabelDispOffsetPosX(), -w / 2);

    ruby->setDispArea(160, 96);
    EXPECT_EQ(ruby->getBaseStartPosX(), 160);
    EXPECT_EQ(ruby->getBaseWidth(), 96);
    EXPECT_EQ(ruby->getLabelCenterPosX(), 208);
    EXPECT_EQ(ruby->getLabelDispOffsetPosX(), 208 - w / 2);
    // A reading wider than its base reaches out on both sides alike.
    EXPECT_FLOAT_EQ(ruby->getLabelDispOffsetPosX() + w - 256, 160 - ruby->getLabelDispOffsetPosX());
}

TEST_F(TextRubyLabelTest, SizeThatCannotBeDrawnGivesNone) {
    EXPECT_FALSE(TextRubyLabel::createWithString("よみ", "Arial-BoldMT", 0));
    EXPECT_FALSE(TextRubyLabel::createWithString("よみ", "Arial-BoldMT", -3));
}

} // namespace
