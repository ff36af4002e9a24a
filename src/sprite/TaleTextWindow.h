#pragma once

#include <string>
#include <vector>

#include "engine/Actions.h"
#include "engine/Animation.h"
#include "engine/Node.h"
#include "engine/Sprite.h"
#include "sprite/TextLine.h"

namespace sprite {

// The story text window of a page: a framed band (or the full page) that reveals a text
// block line by line from left to right, then shows a blinking tap icon.
//
// Children: the background picture (tag 1, z 0, centred on the window's origin), the tap
// icon (tag 2, z 2, anchored at its top-left corner) and line i of the current block
// (tag i + 3, z 1), placed in window coordinates (origin at the window centre, y up).
//
// Display modes: 0 empty, 1 text set (lines built, not yet placed), 2 revealing, 3 all
// shown. setTextData 0 → 1, dispTextStart 1 → 2, the reveal's end or dispTextAll → 3,
// clearTextData (also on hiding the window) → 0.
class TaleTextWindow : public engine::Node {
public:
    enum DispTextMode { kModeEmpty = 0, kModeTextSet = 1, kModeRevealing = 2, kModeAllShown = 3 };
    static constexpr int kBackgroundTag = 1;
    static constexpr int kTapIconTag = 2;
    static constexpr int kFirstLineTag = 3;
    static constexpr const char* kFontName = "Arial-BoldMT";

    static engine::Ptr<TaleTextWindow> create();
    // Starts hidden, empty, with window type 0 not yet laid out (setWindowType does that).
    bool init() override;
    ~TaleTextWindow() override;

    // 0 bottom band, 1 middle band, 2 top band, 3 full page; any other value is laid out
    // like 0 (but kept as given).
    void setWindowType(int type);
    int getNowSettingWindowType() const { return windowType_; }
    // Showing a hidden window brings the tap icon back if all text is shown; hiding a
    // visible one clears its text.
    void setDispWindow(bool show);

    // Replaces the text block: lines split at "<br>" (Japanese) or word-wrapped (English).
    void setTextData(const std::string& text);
    // Places the lines and starts the reveal; only when text is set (mode 1).
    void dispTextStart();
    // Shows every line (up to the capacity) whole at once.
    void dispTextAll();
    int getDispTextMode() const { return dispTextMode_; }
    void setDispTapIcon(bool on);
    void clearTextData();

    // One TextLine per string, each starting in the colour the one before ended with
    // (the first in white).
    std::vector<engine::Ptr<TextLine>> makeTextLine(const std::vector<std::string>& strings) const;
    // Window coordinates of line index's top-left corner (x is the same for every line).
    float getTextLinePosY(int index) const;
    float getTextLineOffsetPosX() const;
    // Where the tap icon's top-left corner goes for a window type, in window coordinates.
    engine::Vec2 getTapWaitIconOffsetPos(int type) const;

    // English word wrapping: paragraphs at "<br>", each cut into lines no wider than the
    // class's limit (tags do not count); a word wider than the limit gets a line alone.
    static std::vector<std::string> makeTextDataArrayForEnglish(const std::string& text);
    // The text without its first byte when that is a space, ",", "." or "_".
    static std::string removeIllegalCharactersFromWordHead(const std::string& text);
    // The pieces between occurrences of separator, each with the separator put in front.
    static std::vector<std::string> getWordArrayWithSeparateString(const std::string& text,
                                                                   const std::string& separator);
    // The text with every "<…>" stretch taken out (an unclosed "<" takes the rest).
    static std::string removeTagStringFromText(const std::string& text);
    // The width a label of the text would have.
    static float stringWidthOnLabel(const std::string& text, const std::string& font, float size);

    // In auto-play the tap icon is never shown.
    void setAutoPlayFlg(bool on) { autoPlay_ = on; }
    bool getAutoPlayFlg() const { return autoPlay_; }

    bool isKanjiMode() const { return kanjiMode_; }
    int getLineCapacity() const { return lineCapacity_; }
    engine::Size getTextAreaSize() const { return areaSize_; }
    const std::vector<engine::Ptr<TextLine>>& getTextLines() const { return lines_; }
    const std::vector<std::string>& getLineStrings() const { return lineStrings_; }
    int getCompletedLineCount() const { return completedLines_; }
    float getRevealWidth() const { return revealWidth_; }
    engine::Sprite* getTapIcon() const { return tapIcon_.get(); }

    // The text sizes of the resolution class.
    static float storyFontSize();
    static float rubyFontSize();
    static float englishLineWidthLimit();

private:
    void dispTextControl(float dt);
    void stopReveal();
    // Adds lines [0, capacity) as hidden children at their places, unless already there.
    void placeLines();
    size_t shownLineCount() const;

    int windowType_ = 0;
    int lineCapacity_ = 4;                     // most lines shown at once
    bool kanjiMode_ = false;                   // Japanese with kanji: ruby layout
    std::vector<engine::Ptr<TextLine>> lines_; // the laid-out lines of the block
    std::vector<std::string> lineStrings_;     // their raw strings
    float revealWidth_ = 0;                    // revealed so far on the line in progress
    int completedLines_ = 0;                   // lines fully revealed
    int dispTextMode_ = kModeEmpty;
    engine::Size areaSize_; // the text area, set by setWindowType
    engine::Ptr<engine::Sprite> tapIcon_;
    engine::Ptr<engine::Animation> tapFrames_;        // the two tap icon pictures
    engine::Ptr<engine::RepeatForever> tapAnimation_; // retained, run on demand
    bool autoPlay_ = false;
};

} // namespace sprite
