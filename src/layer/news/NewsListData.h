#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/Ref.h"
#include "general/Catalogue.h"

namespace layer {

// One news item as the news window shows it. The texts are kept as they came.
class NewsListData : public engine::Ref {
public:
    // An empty link is no link.
    static engine::Ptr<NewsListData> create(int newsId, const std::string& startDate,
                                            const std::string& contents,
                                            const std::optional<std::string>& link);
    bool init(int newsId, const std::string& startDate, const std::string& contents,
              const std::optional<std::string>& link);

    // The items of the catalogue's news list, in its order.
    static std::vector<engine::Ptr<NewsListData>>
    listFrom(const std::vector<general::NewsRecord>& records);

    int newsId() const { return newsId_; }
    const std::string& startDate() const { return startDate_; }
    const std::string& contents() const { return contents_; }
    const std::optional<std::string>& link() const { return link_; }

    // The start date as the window writes it: "%04d/%d/%d" from its leading digits read as
    // YYYYMMDD ("20240705T100000" gives "2024/7/5").
    std::string dateText() const;
    // The contents cut at every "<br>", empty pieces kept ("a<br>b<br>" gives "a", "b", "").
    std::vector<std::string> lines() const;

public:
    NewsListData() = default;

private:
    int newsId_ = 0;                  // s_news.news_id
    std::string startDate_;           // s_news.start_date
    std::string contents_;            // lines separated by "<br>"
    std::optional<std::string> link_; // none when the item has no link
};

} // namespace layer
