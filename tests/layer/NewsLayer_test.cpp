/*
 * Follows the news window from its records to an opened link. Records are made by hand or read
 * through general::newsList(), the layer turns each into a cell inside a scroll view, and the
 * tests compare labels, positions and sizes with worked numbers. start() makes the window visible
 * and responsive; finish() stops input and hides the lines at once while the window fades. A
 * tapped link must pass the parental gate before the host is asked to open it. The clock is pinned
 * to a fixed noon during each test, because the list depends on the day.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DialogTestSupport.h"
#include "ParentalGateSupport.h"
#include "database/Database.h"
#include "database/DatabaseTables.h"
#include "database/Statement.h"
#include "engine/Label.h"
#include "general/Catalogue.h"
#include "general/DayChange.h"
#include "general/Screen.h"
#include "layer/news/NewsLayer.h"

namespace {

using engine::Vec2;
using layer::NewsCell;
using layer::NewsLayer;
using layer::NewsListData;

// The inherited constructor takes a function that counts the sound effects played. The recorder
// stores that count with each call, which lets a test prove that a sound came before the callback.
class RecordingDelegate : public layer::NewsLayerDelegate, public otogi::test::CallRecorder {
public:
    using CallRecorder::CallRecorder;
    void newsLayerCallbackClose() override { note("close"); }
};

// 2026-07-05, noon local time.
time_t noonOf(int day) {
    std::tm t{};
    // tm_year counts from 1900 and tm_mon from 0, so 6 means July.
    t.tm_year = 2026 - 1900;
    t.tm_mon = 6;
    t.tm_mday = day;
    t.tm_hour = 12;
    // A negative value makes mktime work out daylight saving for that date, so the result is noon
    // by the local clock.
    t.tm_isdst = -1;
    return std::mktime(&t);
}

class NewsLayerTest : public otogi::test::DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        database::createDatabaseTables();
        general::setNowForTesting(noonOf(5));
    }
    void TearDown() override {
        // An empty value removes the pinned time, which would otherwise stay in force for later
        // tests in the same process.
        general::setNowForTesting(std::nullopt);
        database::Database::closeSharedDatabase();
        DialogFixture::TearDown();
    }

    // On failure this prints the statement and returns from the helper only; the test itself
    // continues.
    static void run(const std::string& sql) { ASSERT_TRUE(database::execute(sql)) << sql; }
    static engine::Ptr<NewsListData> item(int id, const std::string& date,
                                          const std::string& contents,
                                          const std::string& link = "") {
        return NewsListData::create(id, date, contents, link);
    }
    // Puts the layer on the stage without starting it, so a test can look at the closed state
    // first and call start() when it needs to.
    engine::Ptr<NewsLayer> makeNews(const std::vector<engine::Ptr<NewsListData>>& list) {
        return onStage(NewsLayer::create(list), &delegate, 16);
    }
    // Keeps the order of labels(): the date first, then the text lines from top to bottom. The
    // link is not a label and does not appear here.
    static std::vector<std::string> texts(const NewsCell& cell) {
        std::vector<std::string> out;
        for (const auto& label : cell.labels()) {
            out.push_back(label->getString());
        }
        return out;
    }
    // Uses the same order as texts(), so the two results match index by index.
    static std::vector<Vec2> positions(const NewsCell& cell) {
        std::vector<Vec2> out;
        for (const auto& label : cell.labels()) {
            out.push_back(label->getPosition());
        }
        return out;
    }
    // Gives null for a cell without a link, and also when the first child is not a menu item, so
    // callers check before use. The pointer is borrowed from the cell's menu and must not outlive
    // it.
    static engine::MenuItem* webItem(const NewsCell& cell) {
        if (!cell.linkMenu() || cell.linkMenu()->getChildren().empty()) {
            return nullptr;
        }
        return dynamic_cast<engine::MenuItem*>(cell.linkMenu()->getChildren()[0].get());
    }

    // The function runs at each callback, not when the delegate is built, so it gives the count at
    // that moment.
    RecordingDelegate delegate{[this] { return effectsPlayed().size(); }};
};

TEST_F(NewsLayerTest, TheStartDateIsWrittenWithoutLeadingZerosInMonthAndDay) {
    // The stored text is cut by position: four digits of year, two of month, two of day.
    // "20240705" gives 2024, 07 and 05, shown as 2024/7/5. The year keeps its zeros, as in 0005,
    // and empty text yields zeros for all three parts.
    struct Case {
        const char* stored;
        const char* shown;
    };
    const Case cases[] = {
        {"20240705", "2024/7/5"},        {"20241123", "2024/11/23"},
        {"20260101T093000", "2026/1/1"}, // the server's form: the date is its leading digits
        {"00050101", "0005/1/1"},        {"", "0000/0/0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(item(1, c.stored, "x")->dateText(), c.shown) << c.stored;
    }
}

TEST_F(NewsLayerTest, TheRecordKeepsItsTextsAndAnEmptyLinkIsNone) {
    // The percent signs would be damaged if the text were ever used as a format string, and the
    // tag shows that the record keeps markup as it came.
    engine::Ptr<NewsListData> withLink = item(7, "20240705", "100% <b>", "https://a.example/?q=%s");
    EXPECT_EQ(withLink->newsId(), 7);
    EXPECT_EQ(withLink->contents(), "100% <b>");
    EXPECT_EQ(withLink->link(), std::optional<std::string>("https://a.example/?q=%s"));
    EXPECT_FALSE(item(8, "20240705", "x", "")->link().has_value());
}

TEST_F(NewsLayerTest, CellsStackTheirLinesFromTheTopAndAddALineForTheLink) {
    struct Case {
        const char* what;
        int resolution;
        std::string contents;
        std::string link;
        std::vector<std::string> labels; // the date, then the lines
        int height;
        std::vector<Vec2> at; // each label's centre in the cell
        bool hasLink;
        Vec2 linkAt;
    };
    const Case cases[] = {
        {"a word, the marker, a word, a final marker: three lines, the last empty",
         6,
         "いち<br>に<br>",
         "",
         {"2024/7/5", "いち", "に", ""},
         28 + 4 * 32,
         {{261, 62}, {527, 30}, {527, -2}, {527, -34}},
         false,
         {}},
        {"one line and a link",
         6,
         "Hello",
         "https://a.example/",
         {"2024/7/5", "Hello"},
         28 + 3 * 32,
         {{261, 46}, {527, 14}},
         true,
         {261, -18}},
        // (12 + 42) / 2 - 14 / 2 rounds down: 27 - 7 = 20.
        {"the small screen, with a link",
         0,
         "x",
         "https://a.example/",
         {"2024/7/5", "x"},
         12 + 3 * 14,
         {{116, 20}, {234, 6}},
         true,
         {116, -8}},
        {"empty contents are one empty line",
         6,
         "",
         "",
         {"2024/7/5", ""},
         28 + 2 * 32,
         {{261, 30}, {527, -2}},
         false,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The resolution must be set before the layer is made, because the positions are checked
        // straight after creation.
        PlatformInterface1::setResolution(c.resolution);
        engine::Ptr<NewsLayer> news = makeNews({item(1, "20240705", c.contents, c.link)});
        ASSERT_EQ(news->cells().size(), 1u);
        const NewsCell& cell = *news->cells()[0];
        EXPECT_EQ(texts(cell), c.labels);
        EXPECT_EQ(cell.height(), c.height);
        EXPECT_EQ(positions(cell), c.at);
        EXPECT_EQ(cell.labels()[0]->getColor(), engine::Color3B(0, 255, 222));
        // The last label is the final text line even when there is a link; only the date has its
        // own colour.
        EXPECT_EQ(cell.labels().back()->getColor(), engine::Color3B::white());
        EXPECT_EQ(cell.labels()[0]->getFontName(), "Arial-BoldMT");
        for (const auto& label : cell.labels()) {
            EXPECT_FALSE(label->isVisible()) << "shown only when the window opens";
        }
        // Without a link the cell has no menu at all, not an empty one.
        ASSERT_EQ(cell.linkMenu() != nullptr, c.hasLink);
        if (c.hasLink) {
            EXPECT_EQ(cell.linkMenu()->getPosition(), c.linkAt);
            ASSERT_NE(webItem(cell), nullptr);
            // The tag carries the cell's index on top of the base; this single cell has index 0.
            EXPECT_EQ(webItem(cell)->getTag(), 0 + NewsCell::kWebItemTagBase);
        }
        news->removeFromParent();
    }
}

TEST_F(NewsLayerTest, TheListStartsAtTheTopOfTheScrollAreaAndFillsAtLeastItsHeight) {
    struct Case {
        const char* what;
        std::vector<std::string> contents;
        // The greater of 439 and the sum of the cell heights. One short item needs only 28 + 2 *
        // 32 = 92, so the minimum holds; the last case needs 220 + 252 = 472.
        float contentHeight;
    };
    // Each cell: 28 + 32 per line (the date and its text lines).
    const Case cases[] = {
        {"no news: an empty area of the minimum height", {}, 439},
        {"one short item still fills the area", {"one"}, 439},
        {"items taller than the area",
         {"1<br>2<br>3<br>4<br>5", "1<br>2<br>3<br>4<br>5<br>6"},
         float(28 + 6 * 32 + 28 + 7 * 32)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<engine::Ptr<NewsListData>> list;
        for (size_t i = 0; i < c.contents.size(); ++i) {
            list.push_back(item(int(i) + 1, "20240705", c.contents[i]));
        }
        engine::Ptr<NewsLayer> news = makeNews(list);
        engine::ScrollView* view = news->scrollView();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(news->getChildByTag(NewsLayer::kTagScrollView), view);
        EXPECT_EQ(view->getViewSize(), engine::Size(523, 439));
        // Its top-left corner at (378, 148) from the screen's top left.
        EXPECT_EQ(view->getPosition(), Vec2(378, 720 - 148 - 439));
        EXPECT_EQ(view->getContentSize(), engine::Size(523, c.contentHeight));
        // Content of 472 in a view of 439 starts at -33, which brings its top edge level with the
        // top of the view. At the minimum height the offset is 0.
        EXPECT_EQ(view->getContentOffset(), Vec2(0, 439 - c.contentHeight));
        // Sums the heights of the cells already passed. A cell is placed by its centre, counted
        // down from the top of the content: in the last case the first is at 472 - 110 = 362 and
        // the second at 472 - 126 - 220 = 126, so its lower edge lands on 0.
        float above = 0;
        for (const auto& cell : news->cells()) {
            EXPECT_EQ(cell->getPosition(),
                      Vec2(0, c.contentHeight - float(cell->height()) / 2 - above));
            above += float(cell->height());
        }
        news->removeFromParent();
    }
}

TEST_F(NewsLayerTest, OpeningShowsEverythingFadesInAndRecordsTheDay) {
    run("INSERT INTO s_news VALUES (1, '20260701', '', 1)");
    run("INSERT INTO s_news_contents VALUES (1, 1, 'おしらせ', '')");
    // Reading the list does not use up the day: it is read again just below and must still hold
    // the item. Only opening the window empties it.
    ASSERT_EQ(general::newsList().size(), 1u) << "never shown: today's news";

    engine::Ptr<NewsLayer> news = makeNews(NewsListData::listFrom(general::newsList()));
    EXPECT_FALSE(news->isVisible());
    EXPECT_FALSE(news->hasFocus());
    EXPECT_FALSE(news->scrollView()->isTouchEnabled()) << "nothing answers before it opens";
    news->start();
    EXPECT_TRUE(news->hasFocus());
    EXPECT_TRUE(news->menu()->isEnabled());
    // Index 0 is the date, so index 1 is the first line of the text.
    EXPECT_TRUE(news->cells()[0]->labels()[1]->isVisible());
    EXPECT_TRUE(shows(news->getChildByTag(NewsLayer::kTagWindow), "frame_info.png"));
    EXPECT_TRUE(showsButton(news->okItem(), "bt_menu_ok", ""));
    EXPECT_EQ(news->okItem()->getPosition(),
              general::center(356 + 180, 32 + 564, 356 + 387, 32 + 623));
    expectFadeIn(news.get(), {news->getChildByTag(NewsLayer::kTagWindow), news->okItem()});

    // Shown once a day: the rest of today the list is empty, tomorrow it is back.
    EXPECT_TRUE(general::newsList().empty());
    // Only the day moves on; no row is changed, so the item returns because of the date alone.
    general::setNowForTesting(noonOf(6));
    EXPECT_EQ(general::newsList().size(), 1u);
}

TEST_F(NewsLayerTest, OKAsksTheOwnerToCloseAndFinishHidesTheLinesAtOnce) {
    engine::Ptr<NewsLayer> news = makeNews({item(1, "20240705", "a<br>b", "https://a.example/")});
    news->start();
    // Lets the window finish opening before the tap.
    step(10);
    tapOn(news->okItem());
    EXPECT_EQ(delegate.calls, std::vector<std::string>{"close"});
    // One effect had been played when "close" was noted, so the button sounds before it calls the
    // owner, and opening the window played none.
    EXPECT_EQ(delegate.effectsAtCall, std::vector<size_t>{1}) << "the sound first";
    EXPECT_EQ(effectsPlayed().back(), "sound/sys_decide.mp3");
    // The button only asks. The layer stays open until finish() is called, which the test does
    // next in the owner's place.
    EXPECT_TRUE(news->isShowing()) << "the owner finishes it";

    news->finish();
    EXPECT_FALSE(news->hasFocus());
    EXPECT_FALSE(news->menu()->isEnabled());
    // The link menus belong to the cells and are separate from the layer's own menu, so they have
    // to be switched off as well.
    EXPECT_FALSE(news->cells()[0]->linkMenu()->isEnabled());
    for (const auto& label : news->cells()[0]->labels()) {
        EXPECT_FALSE(label->isVisible());
    }
    EXPECT_TRUE(news->isVisible()) << "the window fades out";
    step(10);
    EXPECT_FALSE(news->isVisible());
}

TEST_F(NewsLayerTest, ALinkOpensOnlyThroughTheGateAndItIsTheChosenItemsLink) {
    // The middle item has no link, so the third item is the second link but has index 2. Counting
    // links instead of items would open the wrong address or none.
    engine::Ptr<NewsLayer> news = makeNews(
        {item(1, "20240705", "first", "https://one.example/"), item(2, "20240704", "no link"),
         item(3, "20240703", "third", "https://three.example/")});
    EXPECT_EQ(news->cells()[1]->linkMenu(), nullptr);
    news->start();
    step(10);
    layer::ParentalControlLayer* gate = news->parentalControlLayer();
    ASSERT_NE(gate, nullptr);
    EXPECT_EQ(news->getChildByTag(NewsLayer::kTagParentalControl), gate);

    engine::MenuItem* third = webItem(*news->cells()[2]);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->getTag(), 2 + NewsCell::kWebItemTagBase);
    tapOn(third);
    EXPECT_EQ(effectsPlayed().back(), "sound/sys_decide.mp3");
    // The layer remembers the chosen index while the gate is up, since the address is needed only
    // after the gate is passed.
    EXPECT_EQ(news->selectedIndex(), 2);
    ASSERT_TRUE(gate->isShowing());
    EXPECT_EQ(gate->kind(), 0);
    // The news gives up focus and its menu while the gate is in front, so taps cannot reach the
    // buttons behind it.
    EXPECT_FALSE(news->hasFocus());
    EXPECT_FALSE(news->menu()->isEnabled());
    step(10);

    // A wrong way, then back: the news stays open and answers again, nothing opened.
    otogi::test::failGate(*gate);
    // A wrong answer leaves the gate up; the back item is what closes it here.
    EXPECT_TRUE(gate->isShowing());
    EXPECT_FALSE(host.called("openUrl"));
    tapOn(gate->backItem());
    EXPECT_FALSE(gate->isShowing());
    EXPECT_TRUE(news->isShowing());
    EXPECT_TRUE(news->hasFocus());
    EXPECT_TRUE(news->menu()->isEnabled());
    // The first cell is checked although the third was tapped: coming back must also revive links
    // that were not chosen.
    EXPECT_TRUE(news->cells()[0]->linkMenu()->isEnabled());
    EXPECT_FALSE(host.called("openUrl"));
    step(10);

    // Passed: the third item's link, and only that.
    tapOn(third);
    step(10);
    otogi::test::passGate(*gate);
    EXPECT_FALSE(gate->isShowing());
    EXPECT_TRUE(news->hasFocus());
    // The calls cover the whole test, so a count of one also shows that the failed attempt and the
    // return never reached the host.
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].method, "openUrl");
    EXPECT_EQ(host.calls[0].text, "https://three.example/");
}

TEST_F(NewsLayerTest, TheWindowAndItsButtonsFollowTheLanguage) {
    // The second value is the kanji setting. For the images, Japanese with kanji takes "_kn" and
    // Japanese without it takes the plain name.
    const otogi::test::LanguageCase cases[] = {
        {engine::LanguageType::Japanese, false, ""},
        {engine::LanguageType::Japanese, true, "_kn"},
        {engine::LanguageType::English, false, "_en"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.suffix);
        // The language is set before the layer is made, and each round builds a new layer, so no
        // images are carried over from the previous language.
        setLanguage(c.language, c.kanji);
        engine::Ptr<NewsLayer> news = makeNews({item(1, "20240705", "x", "https://a.example/")});
        news->start();
        EXPECT_TRUE(shows(news->getChildByTag(NewsLayer::kTagWindow),
                          std::string("frame_info") + c.suffix + ".png"));
        EXPECT_TRUE(showsButton(news->okItem(), "bt_menu_ok", c.suffix));
        // webItem() returns the general item type, while the image check needs the image variant.
        auto* web = dynamic_cast<engine::MenuItemImage*>(webItem(*news->cells()[0]));
        EXPECT_TRUE(showsButton(web, "bt_info_web", c.suffix));
        news->removeFromParent();
    }
}

} // namespace
