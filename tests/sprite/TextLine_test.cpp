/*
 * Checks how TextLine turns marked-up text into coloured label runs and ruby readings, and how
 * dispTextLine reveals them up to a given width. The usual path is to build a line with the
 * fixture's helper, read the parsed result from its labels with runsOf, then call dispTextLine and
 * look at the child sprites through drawn. Labels are there from creation, but sprites appear only
 * once dispTextLine has been called. The resolution class is static state that outlives a line and
 * decides how far the text drops in ruby mode, so the fixture sets it around each test.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "AppFixture.h"
#include "LogCapture.h"
#include "engine/Director.h"
#include "engine/Texture2D.h"
#include "platform/PlatformInterface1.h"
#include "sprite/TextLine.h"

using engine::Ptr;
using sprite::TextLine;

namespace {

// Position checks count a full-width character as exactly this wide, so the sixth character starts
// at 5 × 32 = 160.
constexpr float kFontSize = 32;
constexpr float kRubySize = 18;

struct TextRun {
    std::string text;
    uint32_t color;
    // Lets a whole vector of runs be compared in one EXPECT_EQ, text and colour together.
    bool operator==(const TextRun&) const = default;
};

// Makes a failed comparison readable: a red あか prints as ("あか", FF0000). A 32-bit value has at
// most eight hex digits, so the buffer has room to spare.
std::ostream& operator<<(std::ostream& os, const TextRun& r) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%06X", r.color);
    return os << "(\"" << r.text << "\", " << buf << ")";
}

// Packs the channels as 0xRRGGBB, the form used in the COLOR tags, so red 255 with no green or
// blue gives 0xff0000.
uint32_t colorOf(const engine::Node& n) {
    engine::Color3B c = n.getColor();
    return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
}

// Reads the labels, not the child sprites, so it works before anything has been revealed and is
// not affected by how much is shown.
std::vector<TextRun> runsOf(const TextLine& line) {
    std::vector<TextRun> runs;
    for (const auto& label : line.getTextLabels()) {
        runs.push_back({label->getString(), colorOf(*label)});
    }
    return runs;
}

class TextLineTest : public otogi::test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // Class 6 gives the drop of 20 that the position checks in ruby mode count on.
        PlatformInterface1::setResolution(6);
    }
    void TearDown() override {
        // MainTextDropFollowsTheResolutionClass leaves another class set, which would otherwise
        // carry over into later tests.
        PlatformInterface1::setResolution(6);
        AppFixture::TearDown();
    }

    // Fixes the font and both sizes so that cases differ only in text, ruby mode and colour.
    // Creation can give a null pointer, so callers assert the result before using it.
    static Ptr<TextLine> line(const std::string& text, bool ruby, int color = 0xffffff) {
        return TextLine::createWithText(text, color, "Arial-BoldMT", kFontSize, kRubySize, ruby);
    }

    // The children that show runs (centred) and readings (anchored top left).
    static std::vector<engine::Sprite*> drawn(const TextLine& l, bool rubies) {
        // The pointers are borrowed from the line's child list. Fetch them again after each
        // dispTextLine, since a narrower width removes sprites.
        std::vector<engine::Sprite*> found;
        for (const auto& c : l.getChildren()) {
            bool isRuby = c->getAnchorPoint() == engine::Vec2(0, 1);
            if (isRuby == rubies) {
                // The cast is unchecked and relies on the line having only sprites as children.
                found.push_back(static_cast<engine::Sprite*>(c.get()));
            }
        }
        return found;
    }
};

// A colon closes a field, and what follows the last colon counts only if it is not empty. So "a::"
// gives "a" and one empty field, while empty fields in the middle are kept.
TEST_F(TextLineTest, TagContentSplitsAtColonsWithoutATrailingEmptyField) {
    const struct {
        std::string content;
        std::vector<std::string> fields;
    } cases[] = {
        {"COLOR:0xFF0000", {"COLOR", "0xFF0000"}},
        {"RUBY:2:もも", {"RUBY", "2", "もも"}},
        {"RUBY:2:もも:", {"RUBY", "2", "もも"}},
        {"RUBY::x", {"RUBY", "", "x"}},
        {"a::", {"a", ""}},
        {":", {""}},
        {"", {}},
        {"br", {"br"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextLine::getTagCommandArray(c.content), c.fields) << c.content;
    }
}

TEST_F(TextLineTest, MarkupBecomesColouredRuns) {
    const uint32_t white = 0xffffff;
    // The COLOR values follow C number prefixes: 0377 is 3 × 64 + 7 × 8 + 7 = 255, 12abc stops
    // after 12, which is 0x0c, and 0x1FF0000 keeps its low 24 bits, 0xff0000.
    const struct {
        std::string text;
        int start;
        std::vector<TextRun> runs;
        // The colour in force at the end of the text, which need not be that of the last run: a
        // closing COLOR tag changes it without making a run.
        uint32_t last;
        // Set for unknown commands only. "<:>" yields one empty field and is reported, while "<>"
        // yields no field and passes silently.
        bool error;
    } cases[] = {
        {"むかし", 0xffffff, {{"むかし", white}}, white, false},
        {"<COLOR:0xFF0000>あか", 0xffffff, {{"あか", 0xff0000}}, 0xff0000, false},
        {"<COLOR:255>あお", 0xffffff, {{"あお", 0x0000ff}}, 0x0000ff, false},
        {"<COLOR:0377>x", 0xffffff, {{"x", 0x0000ff}}, 0x0000ff, false},      // octal
        {"<COLOR:12abc>x", 0xffffff, {{"x", 0x00000c}}, 0x00000c, false},     // digits that fit
        {"<COLOR:0x1FF0000>x", 0xffffff, {{"x", 0xff0000}}, 0xff0000, false}, // 24 bits
        {"しろ<COLOR:0x00FF00>みどり",
         0xffffff,
         {{"しろ", white}, {"みどり", 0x00ff00}},
         0x00ff00,
         false},
        {"あ<COLOR:0xFF0000>", 0xffffff, {{"あ", white}}, 0xff0000, false},
        {"<COLOR>あ", 0xffffff, {{"あ", white}}, white, false}, // no value: ignored
        {"あ<FOO:1>い", 0xffffff, {{"あい", white}}, white, true},
        {"あ<color:0xFF0000>い", 0xffffff, {{"あい", white}}, white, true},
        {"<:>あ", 0xffffff, {{"あ", white}}, white, true},
        {"<>あ", 0xffffff, {{"あ", white}}, white, false},
        // An unclosed tag swallows the rest; the text before it is still shown.
        {"あ<COLOR:0xFF0000>い<COLOR:0x00FF00",
         0xffffff,
         {{"あ", white}, {"い", 0xff0000}},
         0xff0000,
         false},
        // Without ruby mode a ruby tag neither splits the text nor makes a reading.
        {"あ<RUBY:2:もも>桃太", 0xffffff, {{"あ桃太", white}}, white, false},
        {"", 0xffffff, {}, white, false},
        {"くろ", 0, {{"くろ", 0}}, 0, false}, // the guide's black
    };
    for (const auto& c : cases) {
        // Made afresh for each case and before the line, because the messages come during creation
        // and must not count for the next case.
        otogi::test::LogCapture log;
        Ptr<TextLine> l = line(c.text, false, c.start);
        ASSERT_TRUE(l) << c.text;
        EXPECT_EQ(runsOf(*l), c.runs) << c.text;
        EXPECT_EQ(uint32_t(l->getLastTextHexColor()), c.last) << c.text;
        EXPECT_EQ(log.has("tagCommand Analyse is error!!"), c.error) << c.text;
        EXPECT_TRUE(l->getRubyLabels().empty()) << c.text;
        EXPECT_TRUE(log.startingWith("TextLabel Num is").empty()) << c.text;
    }
}

TEST_F(TextLineTest, RubyModeMakesARunOfEachCharacter) {
    const struct {
        std::string text;
        std::vector<TextRun> runs;
    } cases[] = {
        {"ももたろう",
         {{"も", 0xffffff},
          {"も", 0xffffff},
          {"た", 0xffffff},
          {"ろ", 0xffffff},
          {"う", 0xffffff}}},
        {"<COLOR:0xFF0000>あ<COLOR:0x0000FF>か", {{"あ", 0xff0000}, {"か", 0x0000ff}}},
        {"<RUBY:2:もも>桃太", {{"桃", 0xffffff}, {"太", 0xffffff}}},
        // A character of another length is still a character of its own, never cut.
        {"あa!", {{"あ", 0xffffff}, {"a", 0xffffff}, {"!", 0xffffff}}},
        // The bytes of an unfinished character at the end are not shown.
        {"あ\xe3\x81", {{"あ", 0xffffff}}},
    };
    for (const auto& c : cases) {
        otogi::test::LogCapture log;
        Ptr<TextLine> l = line(c.text, true);
        ASSERT_TRUE(l) << c.text;
        EXPECT_EQ(runsOf(*l), c.runs) << c.text;
        const std::string n = std::to_string(c.runs.size());
        EXPECT_TRUE(log.has("TextLabel Num is " + n)) << c.text;
        EXPECT_TRUE(log.has("TextLabelOffset Num is " + n)) << c.text;
        // Each run starts where the one before ends.
        const auto& offsets = l->getTextLabelOffsets();
        // Stops here on a mismatch, since the loop below indexes offsets and labels together.
        ASSERT_EQ(offsets.size(), c.runs.size());
        float x = 0;
        for (size_t k = 0; k < offsets.size(); ++k) {
            EXPECT_EQ(offsets[k], x) << c.text << " run " << k;
            x += l->getTextLabels()[k]->getContentSize().width;
        }
        // The sum of the runs is the whole width only because no reading here reaches past the
        // text; the overhanging reading has its own test.
        EXPECT_EQ(l->getDispLineAllWidth(), x) << c.text;
    }
}

TEST_F(TextLineTest, RubyAfterFiveCharactersIsCentredOverTheNextTwo) {
    // Tags before the ruby (a colour here) do not count as characters.
    Ptr<TextLine> l = line("<COLOR:0xFF0000>むかしむか<RUBY:2:やま>山里", true);
    ASSERT_TRUE(l);
    ASSERT_EQ(l->getRubyLabels().size(), 1u);
    const sprite::TextRubyLabel& ruby = *l->getRubyLabels()[0];
    EXPECT_EQ(ruby.getString(), "やま");
    EXPECT_EQ(ruby.getFontSize(), kRubySize);
    EXPECT_EQ(ruby.getFontName(), "Arial-BoldMT");
    EXPECT_EQ(colorOf(ruby), 0xff0000u);
    // Five characters of 32 put the base at 160, two more make it 64 wide, and the centre falls at
    // 160 + 32 = 192.
    EXPECT_EQ(ruby.getBaseStartPosX(), 5 * kFontSize);
    EXPECT_EQ(ruby.getBaseWidth(), 2 * kFontSize);
    EXPECT_EQ(ruby.getLabelCenterPosX(), 6 * kFontSize);
    const float rubyWidth = ruby.getContentSize().width;

    ASSERT_TRUE(l->dispTextLine(l->getDispLineAllWidth()));
    std::vector<engine::Sprite*> readings = drawn(*l, true);
    ASSERT_EQ(readings.size(), 1u);
    // Readings are anchored top left, so x is the centre less half the reading's width, and y = 0
    // puts the top edge at the line's top.
    EXPECT_EQ(readings[0]->getPosition(), engine::Vec2(6 * kFontSize - rubyWidth / 2, 0));
    // The sprite borrows the label's texture, so showing a reading renders no text.
    EXPECT_EQ(readings[0]->getTexture(), ruby.getTexture());
    EXPECT_EQ(colorOf(*readings[0]), 0xff0000u);
    // The base characters really are the sixth and seventh: 山 starts at 5 × the font size.
    EXPECT_EQ(runsOf(*l)[5].text, "山");
    EXPECT_EQ(l->getTextLabelOffsets()[5], 5 * kFontSize);
}

TEST_F(TextLineTest, RubyModeHangsTheTextBelowTheReadingsAndCountsThem) {
    // A reading much wider than its one base character, at the end of the line.
    const std::string text = "あ<RUBY:1:ながいよみがな>い";
    Ptr<TextLine> kanji = line(text, true);
    Ptr<TextLine> kana = line(text, false);
    ASSERT_TRUE(kanji && kana);
    const sprite::TextRubyLabel& ruby = *kanji->getRubyLabels().at(0);
    const float textWidth = 2 * kFontSize;
    // The base い covers 32 to 64 with its centre at 48, so the reading ends at 48 plus half its
    // own width.
    const float rubyEnd = ruby.getLabelDispOffsetPosX() + ruby.getContentSize().width;
    // Guards the test itself: without an overhang, the two reveals below could not give different
    // answers.
    ASSERT_GT(rubyEnd, textWidth);

    EXPECT_EQ(kanji->getMainTextLinePosY(), 20);
    EXPECT_EQ(kanji->getDispLineAllWidth(), rubyEnd);
    EXPECT_FALSE(kanji->dispTextLine(textWidth)); // the reading is not all out yet
    EXPECT_TRUE(kanji->dispTextLine(rubyEnd));
    for (engine::Sprite* s : drawn(*kanji, false)) {
        // Top edge 20 below the line's top.
        EXPECT_EQ(s->getPositionY() + s->getContentSize().height / 2, -20);
    }
    EXPECT_EQ(drawn(*kanji, true).size(), 1u);

    EXPECT_EQ(kana->getMainTextLinePosY(), 0);
    EXPECT_EQ(kana->getDispLineAllWidth(), textWidth);
    EXPECT_TRUE(kana->dispTextLine(textWidth));
    EXPECT_TRUE(drawn(*kana, true).empty());
    // With ruby off the tag does not split the text, so both characters form a single run.
    ASSERT_EQ(drawn(*kana, false).size(), 1u);
    engine::Sprite* run = drawn(*kana, false)[0];
    EXPECT_EQ(run->getPositionY() + run->getContentSize().height / 2, 0);
}

TEST_F(TextLineTest, MainTextDropFollowsTheResolutionClass) {
    const std::pair<int, float> cases[] = {{0, 9}, {1, 9}, {4, 18}, {6, 20}, {5, 20}};
    for (auto [resolution, drop] : cases) {
        PlatformInterface1::setResolution(resolution);
        // The line is created after the class is set, so this says nothing about lines that
        // already exist when it changes.
        EXPECT_EQ(line("あ", true)->getMainTextLinePosY(), drop) << resolution;
        EXPECT_EQ(line("あ", false)->getMainTextLinePosY(), 0) << resolution;
    }
}

TEST_F(TextLineTest, PartialRevealCutsTheRunAtTheWidth) {
    Ptr<TextLine> l = line("ももたろう", true);
    ASSERT_TRUE(l);
    const auto& offsets = l->getTextLabelOffsets();
    const float h = l->getTextLabels()[0]->getContentSize().height;
    // Into the third character.
    const float w = offsets[2] + 10;
    EXPECT_FALSE(l->dispTextLine(w));
    std::vector<engine::Sprite*> runs = drawn(*l, false);
    ASSERT_EQ(runs.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        const float part = k < 2 ? l->getTextLabels()[k]->getContentSize().width : 10;
        EXPECT_EQ(runs[k]->getTextureRect(), engine::Rect(0, 0, part, h)) << k;
        EXPECT_EQ(runs[k]->getTexture(), l->getTextLabels()[k]->getTexture()) << k;
        // Runs are anchored at their centre, so a cut run must move for its left edge to stay put:
        // the third sits at 64 + 10 / 2 = 69.
        EXPECT_EQ(runs[k]->getPosition(), engine::Vec2(offsets[k] + part / 2, -h / 2 - 20)) << k;
    }

    // Exactly at a run's left edge the run is there, with nothing of it shown.
    EXPECT_FALSE(l->dispTextLine(offsets[3]));
    runs = drawn(*l, false);
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[3]->getContentSize().width, 0);

    // Narrower again: the sprites beyond go away.
    EXPECT_FALSE(l->dispTextLine(offsets[1] - 1));
    EXPECT_EQ(drawn(*l, false).size(), 1u);
    // The first run starts at 0, so a negative width lies before even its left edge and leaves no
    // sprite.
    EXPECT_FALSE(l->dispTextLine(-1));
    EXPECT_EQ(l->getChildrenCount(), 0u);

    EXPECT_TRUE(l->dispTextLine(l->getDispLineAllWidth()));
    EXPECT_EQ(l->getChildrenCount(), 5u);
    EXPECT_TRUE(l->dispTextLine(1e6f));
    EXPECT_EQ(l->getChildrenCount(), 5u);
}

TEST_F(TextLineTest, EmptyLineIsShownWholeAtOnce) {
    for (bool ruby : {false, true}) {
        Ptr<TextLine> l = line("<COLOR:0xFF0000>", ruby);
        ASSERT_TRUE(l);
        EXPECT_EQ(l->getDispLineAllWidth(), 0);
        // With no runs and no readings, width 0 already covers the line, so a caller revealing
        // until it gets true is done at once.
        EXPECT_TRUE(l->dispTextLine(0));
        EXPECT_EQ(l->getChildrenCount(), 0u);
    }
}

TEST_F(TextLineTest, RedrawingReusesTheLabelTextures) {
    Ptr<TextLine> l = line("むかし<RUBY:1:やま>山に<COLOR:0xFF0000>おに", true);
    ASSERT_TRUE(l);
    scene->addChild(l);
    // Taken after creation, so the label textures are already in the count and any growth would
    // come from drawing.
    const size_t textures = engine::Texture2D::liveCount();
    l->dispTextLine(20);
    engine::Director::instance().step(1);
    const engine::Node* first = l->getChildren().at(0).get();
    // The step does not divide the character width, so the cuts fall at different places in the
    // characters. Seven characters of 32 make 224: 20 + 15 × 13.5 = 222.5 is still partial, and
    // the next width, 236, ends the loop.
    for (float w = 20; !l->dispTextLine(w); w += 13.5f) {
        engine::Director::instance().step(1);
        // The same pointer shows that the first sprite is kept and updated from one reveal to the
        // next, not replaced.
        EXPECT_EQ(l->getChildren().at(0).get(), first);
    }
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(l->dispTextLine(l->getDispLineAllWidth()));
        engine::Director::instance().step(1);
    }
    EXPECT_EQ(engine::Texture2D::liveCount(), textures); // no text rendered while drawing
}

TEST_F(TextLineTest, LinesOfOneBlockShareLabelsOfTheSameLook) {
    std::vector<Ptr<TextLine>> lines;
    size_t textures = engine::Texture2D::liveCount();
    {
        // Sharing lasts as long as this object lives, hence the inner block. The lines keep their
        // labels after it ends.
        TextLine::LabelSharing sharing;
        lines.push_back(line("もも<COLOR:0xFF0000>も", true));
        lines.push_back(line("もも", true));
        EXPECT_EQ(engine::Texture2D::liveCount(), textures + 2); // white も and red も
    }
    const auto& a = lines[0]->getTextLabels();
    const auto& b = lines[1]->getTextLabels();
    EXPECT_EQ(a[0], a[1]);
    EXPECT_EQ(a[0], b[0]);
    EXPECT_NE(a[1], a[2]); // another colour is another label
    EXPECT_EQ(runsOf(*lines[0]),
              (std::vector<TextRun>{{"も", 0xffffff}, {"も", 0xffffff}, {"も", 0xff0000}}));
    // Drawn all the same: a sprite per run.
    EXPECT_TRUE(lines[0]->dispTextLine(lines[0]->getDispLineAllWidth()));
    EXPECT_EQ(lines[0]->getChildrenCount(), 3u);

    // Outside a scope every run has its own label.
    Ptr<TextLine> alone = line("もも", true);
    EXPECT_NE(alone->getTextLabels()[0], alone->getTextLabels()[1]);
    EXPECT_NE(alone->getTextLabels()[0], a[0]);
}

TEST_F(TextLineTest, RevealedPartIsDrawnInTheRunColour) {
    Ptr<TextLine> l = line("<COLOR:0xFF0000>ももたろう", false);
    ASSERT_TRUE(l);
    l->setPosition(100, 600); // the line's top-left corner at (100, 120) from the top
    scene->addChild(l);
    // Two and a half characters of 32, so the cut goes through the middle of a glyph.
    const float w = 80;
    l->dispTextLine(w);
    engine::Director::instance().step(1);
    const int h = int(l->getTextLabels()[0]->getContentSize().height);
    int inside = 0, beyond = 0, otherColour = 0;
    for (int y = 120; y < 120 + h; ++y) {
        // Scans 200 across, past the 160 the five characters would fill, so anything drawn beyond
        // the cut is caught.
        for (int x = 100; x < 100 + 200; ++x) {
            engine::Color4B c = pixel(x, y);
            // The threshold leaves out the dark background and the faint edges of the glyphs.
            if (c.r > 128) {
                (x < 100 + int(w) ? inside : beyond)++;
                otherColour += c.g > 64 || c.b > 64 ? 1 : 0;
            }
        }
    }
    // Proves that glyphs were drawn at all; on a blank frame the two zero counts below would pass
    // as well.
    EXPECT_GT(inside, 100);
    EXPECT_EQ(beyond, 0);
    EXPECT_EQ(otherColour, 0);
}

TEST_F(TextLineTest, GuideLinesUseTheDefaultFontAndNoRuby) {
    // The guide character's way: black, no font name, no ruby size, ruby mode off.
    Ptr<TextLine> l =
        TextLine::createWithText("おはなしを<RUBY:2:よみ>読もう", 0, "", 32, 0, false);
    ASSERT_TRUE(l);
    EXPECT_EQ(runsOf(*l), (std::vector<TextRun>{{"おはなしを読もう", 0}}));
    EXPECT_GT(l->getDispLineAllWidth(), 0);
    EXPECT_TRUE(l->dispTextLine(l->getDispLineAllWidth()));

    // A main font size of zero or less gives no line, whatever the ruby size or mode.
    EXPECT_FALSE(TextLine::createWithText("あ", 0, "", 0, 0, false));
    EXPECT_FALSE(TextLine::createWithText("あ", 0, "Arial-BoldMT", -1, 18, true));
    // A ruby size that cannot be drawn loses the readings, not the line.
    Ptr<TextLine> noRuby = TextLine::createWithText("<RUBY:1:や>山", 0, "", 32, 0, true);
    ASSERT_TRUE(noRuby);
    EXPECT_TRUE(noRuby->getRubyLabels().empty());
    EXPECT_EQ(noRuby->getTextLabels().size(), 1u);
}

} // namespace
