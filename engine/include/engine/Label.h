#pragma once

#include <string>

#include "engine/FontRenderer.h"
#include "engine/Sprite.h"

namespace engine {

// A line or block of text drawn as a sprite. The text is rendered once per change into
// a white texture and tinted by the node's colour when drawn, so another sprite may show
// any part of the same texture in any colour.
class Label : public Sprite {
public:
    static Ptr<Label> create(const std::string& text, const std::string& fontName, float fontSize);
    static Ptr<Label> create(const std::string& text, const std::string& fontName, float fontSize,
                             Size dimensions, TextHAlignment h = TextHAlignment::Left,
                             TextVAlignment v = TextVAlignment::Top);
    bool initWithString(const std::string& text, const std::string& fontName, float fontSize,
                        Size dimensions = Size(), TextHAlignment h = TextHAlignment::Left,
                        TextVAlignment v = TextVAlignment::Top);

    void setString(const std::string& text);
    const std::string& getString() const { return style_.text; }
    void setFontName(const std::string& name);
    const std::string& getFontName() const { return style_.fontName; }
    void setFontSize(float size);
    float getFontSize() const { return style_.fontSize; }
    void setDimensions(Size d);
    Size getDimensions() const { return style_.dimensions; }
    void setHorizontalAlignment(TextHAlignment a);
    void setVerticalAlignment(TextVAlignment a);

    // Drawn again first when the output's scale has changed since the text was rendered.
    void draw(Renderer& renderer, const VisitState& self) override;
    // Pixels per design point the text is rendered at: the output's, so that text is
    // rasterised for the screen it is on rather than stretched (1 to 4).
    static float renderScale();

private:
    void render();
    TextStyle style_;
    float renderedScale_ = 0;
};

} // namespace engine
