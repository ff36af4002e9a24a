#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/Types.h"

struct SDL_Surface;

namespace engine {

enum class TextHAlignment { Left, Center, Right };
enum class TextVAlignment { Top, Center, Bottom };

// What to draw. Sizes are in pixels of the surface that comes back.
struct TextStyle {
    std::string text;     // UTF-8; '\n' (or "\r\n") always starts a new line
    std::string fontName; // a logical name, see FontRenderer::resolve
    float fontSize = 12;  // pixels per em, rounded to a whole pixel
    // 0 on an axis means "as large as the text". A width wraps the text to it; a height
    // fixes the surface height and cuts what does not fit.
    Size dimensions;
    TextHAlignment hAlignment = TextHAlignment::Left;
    TextVAlignment vAlignment = TextVAlignment::Top;
};

// An installed face: the file and the face index inside it (.ttc collections hold several).
struct FontFace {
    std::string file;
    int index = 0;
    std::string family;
    std::string style;
    bool operator==(const FontFace& o) const { return file == o.file && index == o.index; }
};

// One laid-out line: its text (wrapping spaces dropped) and its width in pixels.
struct LayoutLine {
    std::string text;
    float width = 0;
};

// Turns text into pixels for the labels.
//
// Logical names map to installed faces through fontconfig. The names the application
// uses ("", "HiraKakuProN-W3", "Arial-BoldMT" and their Arial/Helvetica/Hiragino kin) all
// map to the Japanese face of Noto Sans CJK, bold when the name says so (Bold, W6-W8,
// Heavy, Black); any other name is asked of fontconfig by PostScript or family name and
// falls back to that default when nothing installed carries it. A character the face
// lacks is drawn with the first installed face that has it, so mixed text shows no boxes
// where any font could draw the glyph.
//
// Main thread only: the font caches are not locked, and SDL_ttf is not thread-safe.
// Fonts stay open between calls (a few dozen at most, least recently used closed first).
class FontRenderer {
public:
    static FontRenderer& instance();
    ~FontRenderer();
    FontRenderer(const FontRenderer&) = delete;
    FontRenderer& operator=(const FontRenderer&) = delete;

    // The face a logical name draws with; empty file when fontconfig knows no font at all.
    FontFace resolve(const std::string& fontName);

    // The distance between two lines' tops; 0 when the size is invalid or no font opens.
    float lineHeight(const std::string& fontName, float size);

    // The size render() gives the text with no dimensions: the widest line by the number
    // of lines times the line height. Empty text measures 0 wide and one line high.
    Size measure(const std::string& utf8, const std::string& fontName, float size);

    // The lines render() draws for the style, top to bottom.
    std::vector<LayoutLine> layout(const TextStyle& style);

    // A new surface the caller frees with SDL_FreeSurface: SDL_PIXELFORMAT_RGBA32, not
    // premultiplied, white everywhere with the glyph coverage in alpha (the label colour
    // is applied when drawing), alpha 0 where there is no ink. Never smaller than 1x1:
    // empty text gives one empty line (1 pixel wide, a line high) unless dimensions say
    // otherwise. Sides are capped at 8192 pixels. Null (and a log line) only for a size
    // that is not a positive number or when no font can be opened at all.
    SDL_Surface* render(const TextStyle& style);

    // Closes every open font (fonts reopen on the next call); resolved names stay known.
    void clearCache();

private:
    FontRenderer();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace engine
