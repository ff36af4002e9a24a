#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Label.h"
#include "engine/Node.h"
#include "engine/Sprite.h"
#include "sprite/TextRubyLabel.h"

namespace sprite {

// One line of story text with inline markup, laid out once into coloured runs (and, in
// ruby mode, ruby readings) and drawn revealed up to a width.
//
// Markup: "<" opens a tag that ends at the next ">"; its content is split at ":" into
// fields. "<COLOR:value>" draws the text after it in the 24-bit RGB value (read with
// automatic base: 0x… hexadecimal, 0… octal, else decimal), also on the block's later
// lines. "<RUBY:count:reading>" puts the reading over the next count characters. Tags
// are never shown; any other tag is logged and skipped; an unclosed "<" swallows the rest
// of the line.
//
// Geometry: y = 0 is the top of the ruby row and x = 0 the line's left edge. In ruby mode
// every character is a run of its own, so ruby can be placed by character count (each
// character is assumed to advance by the font size), and the main text hangs below the
// ruby row by getMainTextLinePosY(); otherwise runs are the stretches between colour
// changes and the text starts at y = 0.
//
// Invariants: runLabels_ and runOffsets_ are parallel, offsets ascending, each the sum of
// the widths before it. The labels are never added to the scene: the line's children are
// exactly the sprites that show the revealed part of their textures (runSprites_ and
// rubySprites_ up to drawnRuns_ / drawnRubies_).
class TextLine : public engine::Node {
public:
    // The line laid out in ruby mode (initWithTextForRuby) or not (initWithText), starting
    // in the given colour. None when the font size cannot be drawn at all.
    static engine::Ptr<TextLine> createWithText(const std::string& text, int color,
                                                const std::string& fontName, float fontSize,
                                                float rubyFontSize, bool rubyMode);
    bool initWithText(const std::string& text, int color);
    bool initWithTextForRuby(const std::string& text, int color);
    ~TextLine() override;

    // The fields of a tag's content, split at ":"; an empty last field is dropped, empty
    // fields elsewhere are kept ("RUBY::x:" gives "RUBY", "", "x"; "" gives none).
    static std::vector<std::string> getTagCommandArray(const std::string& content);

    // While one lives, the lines laid out share run labels of equal text, font, size and
    // colour. A block of story text repeats its characters often (ruby mode makes a label
    // per character), and a run label is only ever drawn through its texture, never
    // changed or added to the scene, so one label may stand for many runs. Scopes nest;
    // main thread only.
    class LabelSharing {
    public:
        LabelSharing();
        ~LabelSharing();
        LabelSharing(const LabelSharing&) = delete;
        LabelSharing& operator=(const LabelSharing&) = delete;
    };

    // Shows the line revealed up to width (from its left edge); true once the whole line
    // (runs and, in ruby mode, readings) is shown.
    bool dispTextLine(float width);
    // The width the line needs to be shown whole.
    float getDispLineAllWidth() const;
    // The colour in force at the end of the line (0xRRGGBB), to start the next line with.
    int getLastTextHexColor() const { return static_cast<int>(currentColor_); }
    // How far the main text hangs below the line's top (the ruby row); 0 without ruby.
    float getMainTextLinePosY() const;

    const std::string& getText() const { return text_; }
    bool isRubyMode() const { return rubyMode_; }
    float getFontSize() const { return fontSize_; }
    float getRubyFontSize() const { return rubyFontSize_; }
    const std::string& getFontName() const { return fontName_; }
    const std::vector<engine::Ptr<engine::Label>>& getTextLabels() const { return runLabels_; }
    const std::vector<float>& getTextLabelOffsets() const { return runOffsets_; }
    const std::vector<engine::Ptr<TextRubyLabel>>& getRubyLabels() const { return rubyLabels_; }

private:
    bool layout(const std::string& text, int color, bool ruby);
    void applyTag(const std::string& content, std::string& run, float& x, size_t plainBytes);
    void flushRun(std::string& run, float& x);
    // Attaches the first `count` sprites of the pool (creating missing ones from the
    // labels' textures) and detaches the rest.
    void attachSprites(std::vector<engine::Ptr<engine::Sprite>>& pool, size_t& attached,
                       size_t count);

    std::string text_;                                   // the raw line, tags included
    std::vector<engine::Ptr<engine::Label>> runLabels_;  // one label per run
    std::vector<float> runOffsets_;                      // x of each run's left edge
    std::vector<engine::Ptr<TextRubyLabel>> rubyLabels_; // readings, in text order
    uint32_t currentColor_ = 0xffffff;                   // 0xRRGGBB, changed by colour tags
    float fontSize_ = 0;
    std::string fontName_;
    bool rubyMode_ = false;
    float rubyFontSize_ = 0;

    // Drawing state: sprites are made once per label and only re-cut as the reveal grows.
    std::vector<engine::Ptr<engine::Sprite>> runSprites_;
    std::vector<engine::Ptr<engine::Sprite>> rubySprites_;
    size_t drawnRuns_ = 0;       // runSprites_[0, drawnRuns_) are children
    size_t drawnRubies_ = 0;     // rubySprites_[0, drawnRubies_) are children
    bool drawn_ = false;         // a width has been drawn since layout
    float drawnWidth_ = 0;       // the width last drawn
    bool drawnComplete_ = false; // what dispTextLine returned for it
    float saturationWidth_ = 0;  // from this width on everything is shown whole
};

} // namespace sprite
