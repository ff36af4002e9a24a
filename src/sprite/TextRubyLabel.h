#pragma once

#include <string>

#include "engine/Label.h"

namespace sprite {

// One ruby annotation: the reading of a stretch of base characters, drawn small above
// them. It is laid out once with its line and never added to the scene itself; the line
// draws it through its texture.
class TextRubyLabel : public engine::Label {
public:
    static engine::Ptr<TextRubyLabel> createWithString(const std::string& text,
                                                       const std::string& fontName, float size);
    bool initWithString(const std::string& text, const std::string& fontName, float size);
    ~TextRubyLabel() override;

    // The stretch of the line (x from the line's left edge, and its width) that the
    // reading belongs over.
    void setDispArea(float start, float width);
    float getBaseStartPosX() const { return baseStartX_; }
    float getBaseWidth() const { return baseWidth_; }
    // The middle of the base stretch.
    float getLabelCenterPosX() const;
    // Where the reading's left edge goes so that it is centred over its base.
    float getLabelDispOffsetPosX() const;

private:
    float baseStartX_ = 0; // left edge of the base characters in the line
    float baseWidth_ = 0;  // width of the base characters
};

} // namespace sprite
