/*
 * Draws text as a sprite whose texture is rendered from a stored style. Each setter that changes
 * the style renders again at once, and drawing renders again when the view scale has moved. The
 * style keeps sizes in layout units; only the copy handed to the font renderer is enlarged, so the
 * label keeps its layout size while gaining pixels.
 */
#include "engine/Label.h"

#include <algorithm>

#include "engine/Director.h"
#include "engine/Log.h"

namespace engine {

Ptr<Label> Label::create(const std::string& text, const std::string& fontName, float fontSize) {
    return create(text, fontName, fontSize, Size());
}

Ptr<Label> Label::create(const std::string& text, const std::string& fontName, float fontSize,
                         Size dimensions, TextHAlignment h, TextVAlignment v) {
    Ptr<Label> l = adopt(new Label());
    if (!l->initWithString(text, fontName, fontSize, dimensions, h, v)) {
        return nullptr;
    }
    return l;
}

bool Label::initWithString(const std::string& text, const std::string& fontName, float fontSize,
                           Size dimensions, TextHAlignment h, TextVAlignment v) {
    style_.text = text;
    style_.fontName = fontName;
    style_.fontSize = fontSize;
    style_.dimensions = dimensions;
    style_.hAlignment = h;
    style_.vAlignment = v;
    render();
    // Success means a texture exists, so create() returns null when the first rendering fails.
    return texture_ != nullptr;
}

float Label::renderScale() {
    // A view scale of 0.5 gives 1 and a scale of 6 gives 4, which bounds the size of the texture.
    return std::clamp(Director::instance().getViewScale(), 1.0f, 4.0f);
}

void Label::render() {
    const float scale = renderScale();
    // Noted before rendering, so a failure is not tried again on each frame, only when the scale
    // or the style changes.
    renderedScale_ = scale;
    TextStyle style = style_;
    style.fontSize = style_.fontSize * scale;
    style.dimensions = Size(style_.dimensions.width * scale, style_.dimensions.height * scale);
    SDL_Surface* surface = FontRenderer::instance().render(style);
    if (!surface) {
        logWarning("Label: cannot render \"%s\"", style_.text.c_str());
        // The texture from the last successful rendering stays in place.
        return;
    }
    Ptr<Texture2D> texture = Texture2D::createWithSurface(surface);
    if (texture) {
        // At scale 2 a font size of 20 is rendered at 40, and this tells the texture that two of
        // its pixels make one unit.
        texture->setScale(scale);
    }
    setTexture(texture);
}

void Label::draw(Renderer& renderer, const VisitState& self) {
    if (renderedScale_ != renderScale() && !style_.text.empty()) {
        render();
    }
    Sprite::draw(renderer, self);
}

void Label::setString(const std::string& text) {
    if (text != style_.text) {
        style_.text = text;
        render();
    }
}

void Label::setFontName(const std::string& name) {
    if (name != style_.fontName) {
        style_.fontName = name;
        render();
    }
}

void Label::setFontSize(float size) {
    if (size != style_.fontSize) {
        style_.fontSize = size;
        render();
    }
}

void Label::setDimensions(Size d) {
    if (!(d == style_.dimensions)) {
        style_.dimensions = d;
        render();
    }
}

void Label::setHorizontalAlignment(TextHAlignment a) {
    if (a != style_.hAlignment) {
        style_.hAlignment = a;
        render();
    }
}

void Label::setVerticalAlignment(TextVAlignment a) {
    if (a != style_.vAlignment) {
        style_.vAlignment = a;
        render();
    }
}

} // namespace engine
