#include "layer/news/NewsCell.h"

#include "layer/dialog/DialogLayout.h"

namespace layer {

namespace {

// The date in a sea-green that stands out from the white text on the dark board.
const engine::Color3B kDateColor{0, 255, 222};

engine::Ptr<engine::Label> makeLabel(const std::string& text, const NewsCellLayout& layout,
                                     float width, engine::Color3B color) {
    engine::Ptr<engine::Label> label = engine::Label::create(
        text, dialog::kFontName, layout.fontSize, engine::Size(width, float(layout.lineHeight)),
        engine::TextHAlignment::Left, engine::TextVAlignment::Center);
    if (label) {
        label->setColor(color);
        label->setVisible(false);
    }
    return label;
}

} // namespace

engine::Ptr<NewsCell> NewsCell::create(int index, const NewsListData& data,
                                       const NewsCellLayout& layout,
                                       const engine::Ptr<engine::MenuItemImage>& webButton) {
    return engine::makeInitialized<NewsCell>(index, data, layout, webButton);
}

bool NewsCell::init(int index, const NewsListData& data, const NewsCellLayout& layout,
                    const engine::Ptr<engine::MenuItemImage>& webButton) {
    const int lineHeight = layout.lineHeight;
    engine::Ptr<engine::Label> date =
        makeLabel(data.dateText(), layout, layout.dateWidth, kDateColor);
    if (!date) {
        return false;
    }
    labels_.push_back(date);
    const float textX = layout.textLeft + layout.textWidth / 2;
    for (const std::string& line : data.lines()) {
        engine::Ptr<engine::Label> label =
            makeLabel(line, layout, layout.textWidth, engine::Color3B::white());
        if (!label) {
            return false;
        }
        labels_.push_back(label);
    }

    // Running height: a line for the date and each text line, one more for the link.
    int lines = lineHeight * int(labels_.size());
    const bool hasLink = data.link().has_value() && webButton;
    if (hasLink) {
        lines += lineHeight;
    }
    // The first line's centre, so that the date's top is the cell's top and the margin
    // falls under the last line.
    const int top = (layout.cellMargin + lines) / 2 - lineHeight / 2;
    for (size_t j = 0; j < labels_.size(); ++j) {
        const float x = j == 0 ? layout.dateX : textX;
        labels_[j]->setPosition(x, float(top - int(j) * lineHeight));
        addChild(labels_[j], 0, j == 0 ? kTagDate : kTagFirstLine + int(j) - 1);
    }
    if (hasLink) {
        webButton->setTag(index + kWebItemTagBase);
        linkMenu_ = engine::Menu::create({webButton});
        if (!linkMenu_) {
            return false;
        }
        linkMenu_->setPosition(layout.dateX, float(top - lineHeight * int(labels_.size())));
        linkMenu_->setVisible(false);
        addChild(linkMenu_, 1, kTagLinkMenu);
    }
    height_ = layout.cellMargin + lines;
    return true;
}

void NewsCell::setLabelsVisible(bool visible) {
    for (const engine::Ptr<engine::Label>& label : labels_) {
        label->setVisible(visible);
    }
}

} // namespace layer
