#pragma once

#include <optional>
#include <string>
#include <vector>

// Small queries about the story catalogue and the news (tables s_story, s_story_contents,
// s_story_registered_tag, s_recommended_story, s_news, s_news_contents). Without rows, or
// without a database, they yield no text, false or an empty list.
namespace general {

// The story's title in the application language.
std::optional<std::string> storyTitle(int packId, int storyId);
// The tag ids registered for the story.
std::vector<int> sotryRegisterdTagList(int packId, int storyId);
bool isRegisteredTag(int packId, int storyId, int tagId);
// Story ids of the pack's open recommendations / open stories (a closed story is never
// listed, whatever has been downloaded for it).
std::vector<int> recommendedStoryList(int packId);
std::vector<int> allStoryList(int packId);

// One news item as the news window shows it.
struct NewsRecord {
    int newsId = 0;                  // s_news.news_id
    std::string startDate;           // s_news.start_date
    std::string contents;            // news_contents, lines separated by "<br>"
    std::optional<std::string> link; // news_link; none when empty
};

// The open news in the application language, newest start date first — but only when a
// day has passed since news was last shown (isPassedOneDayFromLastDisplayingNews);
// otherwise an empty list.
std::vector<NewsRecord> newsList();

} // namespace general
