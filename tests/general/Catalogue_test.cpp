/*
 * Checks the catalogue queries for stories, tags, recommendations and news against rows each test
 * inserts itself. Results depend on two pieces of global state besides the database, the
 * application language and the current time, so the fixture pins both before each test and puts
 * them back afterwards. Tests that need another language or day change that state midway and query
 * again.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "DatabaseFixture.h"
#include "engine/Application.h"
#include "general/Catalogue.h"
#include "general/DayChange.h"

namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// Starts each test in Japanese at noon on 5 July 2024; the helpers insert rows with fixed filler,
// so a test names only the values it is about.
class CatalogueTest : public otogi::test::DatabaseFixture {
protected:
    void SetUp() override {
        DatabaseFixture::SetUp();
        // Saved before it is overwritten, since TearDown needs the old language to restore it for
        // later tests in the same process.
        saved_ = engine::Application::getCurrentLanguage();
        engine::Application::setCurrentLanguage(engine::LanguageType::Japanese);
        general::setNowForTesting(noon(2024, 7, 5));
    }
    void TearDown() override {
        general::setNowForTesting(std::nullopt);
        engine::Application::setCurrentLanguage(saved_);
        DatabaseFixture::TearDown();
    }
    // struct tm counts years from 1900 and months from 0, so noon(2024, 7, 5) sets tm_year to 124
    // and tm_mon to 6. With tm_isdst at -1, mktime works out daylight saving itself.
    static time_t noon(int year, int month, int day) {
        struct tm t {};
        t.tm_year = year - 1900;
        t.tm_mon = month - 1;
        t.tm_mday = day;
        t.tm_hour = 12;
        t.tm_isdst = -1;
        return mktime(&t);
    }

    // The bound dates run from 2024 to 2030 and enclose the pinned day, so a story is not left out
    // for its dates.
    void insertStory(int pack, int story, int open, int dataDownloaded = 0) {
        run(database::formatSql("INSERT INTO s_story VALUES (%d, %d, 1, 1, 1, 10, 2, ?1, ?2, 0, "
                                "0, 1, 100, 200, ?3, ?4, %d, 1, %d, 0, 0)",
                                pack, story, open, dataDownloaded),
            {"ios", "android", "2024-01-01 00:00:00", "2030-01-01 00:00:00"});
    }
    void insertTitle(int pack, int story, int language, const std::string& title) {
        run(database::formatSql("INSERT INTO s_story_contents VALUES (%d, %d, %d, ?1, ?2, ?3, ?4)",
                                pack, story, language),
            {title, "start", "end", "preset"});
    }
    // Dates are YYYYMMDD text, which sorts as text in the same order as by calendar.
    void insertNews(int id, const std::string& start, int open) {
        run(database::formatSql("INSERT INTO s_news VALUES (%d, ?1, ?2, %d)", id, open),
            {start, "20991231"});
    }
    // Language 1 is the Japanese text and 2 the one used for the other languages; an empty link is
    // stored as an empty string, not NULL.
    void insertNewsText(int id, int language, const std::string& text, const std::string& link) {
        run(database::formatSql("INSERT INTO s_news_contents VALUES (%d, %d, ?1, ?2)", id,
                                language),
            {text, link});
    }

private:
    engine::LanguageType saved_ = engine::LanguageType::English;
};

TEST_F(CatalogueTest, StoryTitleInTheApplicationLanguage) {
    insertTitle(1, 2, 1, "ももたろう");
    insertTitle(1, 2, 2, "Momotaro's Peach");
    EXPECT_EQ(general::storyTitle(1, 2), "ももたろう");
    // French has no row of its own and gets the text stored under language 2.
    engine::Application::setCurrentLanguage(engine::LanguageType::French);
    EXPECT_EQ(general::storyTitle(1, 2), "Momotaro's Peach");
    EXPECT_EQ(general::storyTitle(1, 3), std::nullopt);
    EXPECT_EQ(general::storyTitle(2, 2), std::nullopt);
}

TEST_F(CatalogueTest, RegisteredTagsOfAStory) {
    run("INSERT INTO s_story_registered_tag VALUES (1, 2, 7)");
    run("INSERT INTO s_story_registered_tag VALUES (1, 2, 3)");
    run("INSERT INTO s_story_registered_tag VALUES (1, 4, 9)");
    run("INSERT INTO s_story_registered_tag VALUES (2, 2, 5)");
    // Pack and story must both match: tag 9 belongs to story 4 and tag 5 to pack 2, so neither
    // appears.
    EXPECT_THAT(general::sotryRegisterdTagList(1, 2), UnorderedElementsAre(3, 7));
    EXPECT_TRUE(general::sotryRegisterdTagList(1, 3).empty());
    EXPECT_TRUE(general::isRegisteredTag(1, 2, 7));
    EXPECT_FALSE(general::isRegisteredTag(1, 2, 9));
    // Tag 9 is registered for story 4, but in pack 1, so asking with pack 2 must fail.
    EXPECT_FALSE(general::isRegisteredTag(2, 4, 9));
}

TEST_F(CatalogueTest, OnlyOpenStoriesOfThePackAreListed) {
    insertStory(1, 1, 1);
    insertStory(1, 2, 0, /*dataDownloaded=*/1); // closed, though its data is here
    insertStory(1, 3, 1);
    insertStory(2, 1, 1);
    EXPECT_THAT(general::allStoryList(1), UnorderedElementsAre(1, 3));
    EXPECT_THAT(general::allStoryList(2), UnorderedElementsAre(1));
    EXPECT_TRUE(general::allStoryList(3).empty());
}

TEST_F(CatalogueTest, OnlyOpenRecommendationsOfThePackAreListed) {
    // The numbers are the row id, the pack, the story and the open flag, so the first row offers
    // story 4 in pack 1.
    const char* insert = "INSERT INTO s_recommended_story VALUES (%d, %d, %d, ?1, ?2, %d)";
    run(database::formatSql(insert, 1, 1, 4, 1), {"a", "b"});
    run(database::formatSql(insert, 2, 1, 5, 0), {"a", "b"});
    run(database::formatSql(insert, 3, 2, 6, 1), {"a", "b"});
    EXPECT_THAT(general::recommendedStoryList(1), ElementsAre(4));
    EXPECT_THAT(general::recommendedStoryList(2), ElementsAre(6));
    EXPECT_TRUE(general::recommendedStoryList(9).empty());
}

TEST_F(CatalogueTest, NewsAreOpenOnesInTheLanguageNewestFirst) {
    insertNews(1, "20240601", 1);
    insertNews(2, "20240703", 1);
    insertNews(3, "20240615", 1);
    insertNews(4, "20240704", 0); // closed
    insertNewsText(1, 1, "おしらせ<br>いち", "");
    insertNewsText(2, 1, "あたらしい 'おはなし'", "https://otogi.example/news/2");
    insertNewsText(2, 2, "A new tale", "https://otogi.example/en/2");
    insertNewsText(3, 2, "English only", "");
    insertNewsText(4, 1, "closed", "");

    std::vector<general::NewsRecord> news = general::newsList();
    // News 3 has no Japanese text and news 4 is closed, which leaves 2 and 1.
    ASSERT_EQ(news.size(), 2u);
    EXPECT_EQ(news[0].newsId, 2);
    EXPECT_EQ(news[0].startDate, "20240703");
    EXPECT_EQ(news[0].contents, "あたらしい 'おはなし'");
    EXPECT_EQ(news[0].link, "https://otogi.example/news/2");
    EXPECT_EQ(news[1].newsId, 1);
    EXPECT_EQ(news[1].contents, "おしらせ<br>いち");
    EXPECT_EQ(news[1].link, std::nullopt); // an empty link is none

    // The same rows now give 2 and 3. News 2 of 3 July comes before news 3 of 15 June, which shows
    // the order follows the date and not a falling id.
    engine::Application::setCurrentLanguage(engine::LanguageType::English);
    news = general::newsList();
    ASSERT_EQ(news.size(), 2u);
    EXPECT_EQ(news[0].newsId, 2);
    EXPECT_EQ(news[1].newsId, 3);
}

TEST_F(CatalogueTest, NewsAreOfferedOncePerCalendarDay) {
    insertNews(1, "20240601", 1);
    insertNewsText(1, 1, "おしらせ", "");
    // The list must hold something before the date is saved, or the empty results below would
    // prove nothing.
    ASSERT_EQ(general::newsList().size(), 1u);
    general::saveLastDisplayingNewsDate();
    EXPECT_TRUE(general::newsList().empty());
    EXPECT_TRUE(general::newsList().empty());

    general::setNowForTesting(noon(2024, 7, 6));
    EXPECT_EQ(general::newsList().size(), 1u);
}

} // namespace
