#pragma once

#include <vector>

#include "engine/Label.h"
#include "engine/Menu.h"
#include "engine/MenuItem.h"
#include "engine/Node.h"
#include "layer/news/NewsListData.h"

namespace layer {

// How the cells of one resolution class are set (design points).
struct NewsCellLayout {
    float fontSize;  // every label's
    int lineHeight;  // one label's height, and the step between labels
    float dateWidth; // the date label's box width
    float dateX;     // the date label's centre across the cell
    float textWidth; // a text label's box width
    float textLeft;  // where the text labels begin across the cell
    int cellMargin;  // the space a cell adds under its lines
};

// One news item in the news window: its date, one label per line of its contents and,
// when it has a link, a menu with the web button. The cell's origin is on its centre line
// (y grows upwards); across, the origin is the scroll area's left edge.
//
// Every label and the link menu start hidden: the window shows them when it opens.
class NewsCell : public engine::Node {
public:
    // Tags of the labels: the date, then the lines in order.
    static constexpr int kTagDate = 1;
    static constexpr int kTagFirstLine = 2;
    // The link menu's; its one item has the tag index + kWebItemTagBase.
    static constexpr int kTagLinkMenu = 100;
    static constexpr int kWebItemTagBase = 4;

    // The cell of the item at index; webButton (a null one: none) becomes the link's button
    // when the item has a link.
    static engine::Ptr<NewsCell> create(int index, const NewsListData& data,
                                        const NewsCellLayout& layout,
                                        const engine::Ptr<engine::MenuItemImage>& webButton);
    bool init(int index, const NewsListData& data, const NewsCellLayout& layout,
              const engine::Ptr<engine::MenuItemImage>& webButton);

    // The cell margin plus one line height for the date, each text line and the link.
    int height() const { return height_; }
    // The date first, then the text lines.
    const std::vector<engine::Ptr<engine::Label>>& labels() const { return labels_; }
    // None for an item without a link.
    engine::Menu* linkMenu() const { return linkMenu_.get(); }

    void setLabelsVisible(bool visible);

public:
    NewsCell() = default;

private:
    std::vector<engine::Ptr<engine::Label>> labels_;
    engine::Ptr<engine::Menu> linkMenu_;
    int height_ = 0;
};

} // namespace layer
