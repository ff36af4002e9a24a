/*
 * Holds one news item's texts and turns them into what the window prints: a date and a list of
 * lines. Both are worked out afresh on each call; nothing is cached.
 */
#include "layer/news/NewsListData.h"

#include <cstdio>

#include "general/ServerText.h"
#include "general/StringSplit.h"

namespace layer {

engine::Ptr<NewsListData> NewsListData::create(int newsId, const std::string& startDate,
                                               const std::string& contents,
                                               const std::optional<std::string>& link) {
    return engine::makeInitialized<NewsListData>(newsId, startDate, contents, link);
}

bool NewsListData::init(int newsId, const std::string& startDate, const std::string& contents,
                        const std::optional<std::string>& link) {
    newsId_ = newsId;
    startDate_ = startDate;
    contents_ = contents;
    if (link && !link->empty()) {
        link_ = link;
    }
    return true;
}

std::vector<engine::Ptr<NewsListData>>
NewsListData::listFrom(const std::vector<general::NewsRecord>& records) {
    std::vector<engine::Ptr<NewsListData>> list;
    list.reserve(records.size());
    for (const general::NewsRecord& record : records) {
        // An item that can't be made is left out, so the result may be shorter than the records.
        if (engine::Ptr<NewsListData> data =
                create(record.newsId, record.startDate, record.contents, record.link)) {
            list.push_back(std::move(data));
        }
    }
    return list;
}

std::string NewsListData::dateText() const {
    // For 20231215 the parts are 20231215 / 10000 = 2023, 202312 % 100 = 12 and 20231215 % 100 =
    // 15. Only the year is padded, so a date of 0 prints as 0000/0/0.
    const long long date = general::serverInt(startDate_);
    char text[64];
    std::snprintf(text, sizeof text, "%04lld/%lld/%lld", date / 10000, (date / 100) % 100,
                  date % 100);
    return text;
}

std::vector<std::string> NewsListData::lines() const {
    return general::componentsSeparatedByString(contents_, "<br>");
}

} // namespace layer
