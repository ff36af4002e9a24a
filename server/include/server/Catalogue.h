#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "server/StoryFiles.h"
#include "server/TimeText.h"

namespace server {

// What the publisher offers, as read from the content directory and checked: every id is
// unique in its list, every reference resolves, every text is safe to frame (no "|", no
// line break), every date is in the time-stamp form, and every story and sticker has its
// files. Texts by language are keyed by the client's language ids.

inline constexpr int kJapanese = 1;
inline constexpr int kEnglish = 2;

// A publication window in time-stamp form, both ends inclusive.
struct Window {
    std::string start;
    std::string end;
};

struct StoryText {
    std::string title;
    std::string startComment;   // the guide's words before the story ("<p>" pages, "<br>" lines)
    std::string endComment;     // the guide's words after it
    std::string facebookPreset; // preset message for posting about the story
};

struct Story {
    int pack = 0;
    int story = 0;
    int region = 0; // map region of the pack where its icon stands
    int iconX = 0;  // icon position on the region map (420 x 248 map space)
    int iconY = 0;
    int guideFace = 1; // the guide character who introduces it
    int guideCloth = 1;
    int guideAccessory = 0; // 0 = none
    int trialPages = 0;     // catalogue values the client only stores
    int point = 0;
    int bonusPoint = 0;
    std::string iosProductId;
    std::string androidProductId;
    bool open = true; // false: published with a window no time lies in
    Window window;
    std::vector<int> tags; // tag ids, ascending, no duplicates
    std::map<int, StoryText> texts;
    StoryFiles files; // what the story folder holds
};

struct Tag {
    int id = 0;
    std::string name;
};

struct Recommendation {
    int id = 0;
    int pack = 0;
    int story = 0;
    Window window;
};

// Login and invitation campaigns: points granted while the window lasts.
struct PointCampaign {
    int id = 0;
    int points = 0;
    Window window;
};

// How often reading a story to its end earns the campaign's points.
enum class ReadingRule {
    PerStoryPerDay = 0,      // each story once per user and calendar day
    PerStoryPerCampaign = 1, // each story once per user while the campaign lasts
};

struct ReadingCampaign {
    int id = 0;
    int points = 0;
    ReadingRule rule = ReadingRule::PerStoryPerDay;
    int dailyLimit = 0; // at most this many granted readings per user and day; 0 = no limit
    Window window;
};

struct NewsText {
    std::string text; // "<br>" separates lines
    std::string link; // http:// or https:// address, or empty
};

struct News {
    int id = 0;
    Window window;
    std::map<int, NewsText> texts;
};

struct Sticker {
    int id = 0;
    int price = 0; // points per copy
    int width = 0; // sticker size, from the picture unless the catalogue says otherwise
    int height = 0;
    Window window; // sale window
    std::map<int, std::string> titles;
    std::filesystem::path picture; // the device-class-5 picture
    uint64_t fingerprint = 0;      // of the picture's bytes
};

struct SnsPreset {
    int id = 0;
    Window window;
    std::map<int, std::string> words;
};

struct Catalogue {
    std::vector<Story> stories; // ascending by (pack, story)
    std::vector<Tag> tags;      // every list ascending by id
    std::vector<Recommendation> recommendations;
    std::vector<PointCampaign> loginPoints;
    std::vector<PointCampaign> invitationPoints;
    std::vector<ReadingCampaign> readingPoints;
    std::vector<News> news;
    std::vector<Sticker> stickers;
    std::vector<SnsPreset> snsPresets;

    const Story* findStory(int pack, int story) const;
    const Sticker* findSticker(int id) const;
};

// The campaign in force at a time stamp: among those whose window holds it, the one that
// started last (a special campaign overrides a standing one); the higher id on a tie.
// None when no window holds it.
const PointCampaign* campaignInForce(const std::vector<PointCampaign>& campaigns,
                                     const std::string& now);
const ReadingCampaign* campaignInForce(const std::vector<ReadingCampaign>& campaigns,
                                       const std::string& now);

} // namespace server
