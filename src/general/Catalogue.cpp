/*
 * Answers questions about stories and news by building SQL from integer ids and passing it to the
 * query helpers, which supply the default when no row comes back. The news list steps its own
 * statement instead, because it reads four columns per row. Titles and news follow the language id
 * at the time of the call, and no result is kept between calls.
 */
#include "general/Catalogue.h"

#include <sqlite3.h>

#include "database/Statement.h"
#include "general/DayChange.h"
#include "general/Language.h"

namespace general {

std::optional<std::string> storyTitle(int packId, int storyId) {
    return database::queryText(database::formatSql(
        "SELECT title FROM s_story_contents WHERE pack_id=%d AND story_id=%d AND "
        "language_id=%d ",
        packId, storyId, getLocalizedAppLanguageID()));
}

std::vector<int> sotryRegisterdTagList(int packId, int storyId) {
    return database::queryIntList(database::formatSql(
        "SELECT tag_id FROM s_story_registered_tag WHERE pack_id=%d AND story_id=%d ", packId,
        storyId));
}

bool isRegisteredTag(int packId, int storyId, int tagId) {
    // Only the presence of a row counts; the selected column is never read.
    return database::exists(database::formatSql("SELECT story_id FROM s_story_registered_tag "
                                                "WHERE pack_id=%d AND story_id=%d AND tag_id=%d",
                                                packId, storyId, tagId));
}

std::vector<int> recommendedStoryList(int packId) {
    return database::queryIntList(database::formatSql(
        "SELECT story_id FROM s_recommended_story WHERE pack_id=%d AND open=1 ", packId));
}

std::vector<int> allStoryList(int packId) {
    return database::queryIntList(
        database::formatSql("SELECT story_id FROM s_story WHERE pack_id=%d AND open=1 ", packId));
}

std::vector<NewsRecord> newsList() {
    std::vector<NewsRecord> list;
    // This check only reads the stored date, so repeated calls keep listing news until
    // saveLastDisplayingNewsDate() records today.
    if (!isPassedOneDayFromLastDisplayingNews()) {
        return list;
    }
    // The inner join leaves out news that has no contents row in the current language.
    database::Statement statement(database::formatSql(
        "SELECT s_news.news_id, s_news.start_date, s_news_contents.news_contents, "
        "s_news_contents.news_link FROM s_news INNER JOIN s_news_contents ON "
        "s_news.news_id = s_news_contents.news_id WHERE s_news.open=1 AND "
        "s_news_contents.language_id=%d ORDER BY s_news.start_date DESC ",
        getLocalizedAppLanguageID()));
    while (statement.step() == SQLITE_ROW) {
        NewsRecord record;
        record.newsId = statement.columnInt(0);
        record.startDate = statement.columnText(1).value_or("");
        record.contents = statement.columnText(2).value_or("");
        std::optional<std::string> link = statement.columnText(3);
        // NULL and empty text both leave link unset, so a link that is present is never empty.
        if (link && !link->empty()) {
            record.link = std::move(link);
        }
        list.push_back(std::move(record));
    }
    return list;
}

} // namespace general
