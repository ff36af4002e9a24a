/*
 * Makes a reading's label and works out where its left edge goes from the base stretch given to
 * setDispArea, which has to be called before the positions mean anything.
 */
#include "sprite/TextRubyLabel.h"

namespace sprite {

engine::Ptr<TextRubyLabel>
TextRubyLabel::createWithString(const std::string& text, const std::string& fontName, float size) {
    engine::Ptr<TextRubyLabel> label = adopt(new TextRubyLabel());
    if (!label->initWithString(text, fontName, size)) {
        return nullptr;
    }
    return label;
}

bool TextRubyLabel::initWithString(const std::string& text, const std::string& fontName,
                                   float size) {
    return engine::Label::initWithString(text, fontName, size);
}

TextRubyLabel::~TextRubyLabel() = default;

void TextRubyLabel::setDispArea(float start, float width) {
    baseStartX_ = start;
    baseWidth_ = width;
}

float TextRubyLabel::getLabelCenterPosX() const {
    return baseStartX_ + baseWidth_ / 2;
}

// Can be negative: a reading 30 wide over a base from 0 to 20 gives 10 - 15 = -5.
float TextRubyLabel::getLabelDispOffsetPosX() const {
    return getLabelCenterPosX() - getContentSize().width / 2;
}

} // namespace sprite
