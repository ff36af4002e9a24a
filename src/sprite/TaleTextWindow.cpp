/*
 * Shows story text in a window, growing it line by line and then putting up a tap icon. Text is
 * cut into strings, turned into line objects and held in mode kModeTextSet; dispTextStart() then
 * reveals it step by step through kModeRevealing to kModeAllShown, and dispTextAll() jumps
 * straight to the end. clearTextData() leads back to kModeEmpty. The window type has to be set
 * before the reveal starts, because the lines are placed once, from the area size and line
 * capacity of that moment.
 */
#include "sprite/TaleTextWindow.h"

#include <algorithm>

#include "engine/Animation.h"
#include "engine/FontRenderer.h"
#include "engine/Log.h"
#include "general/Language.h"
#include "general/Screen.h"
#include "general/StringSplit.h"
#include "platform/PlatformInterface1.h"

namespace sprite {

namespace {

// Scheduling and unscheduling must use this same key, or the reveal could not be stopped.
const char* const kRevealKey = "dispTextControl";

// The text metrics of a group of resolution classes.
struct TextMetrics {
    float fontSize; // story text, every language
    float rubyFontSize;
    // Left inset plus this limit reaches the tap icon's left edge, so a wrapped line ends about
    // where the icon begins: 27 + 422 = 449, 54 + 844 = 898, and 60 + 952 = 1012 against 1011.
    float englishWidthLimit;
    float leftInsetKanji, leftInset; // line left edge from the area's left edge
    float pitchKanjiBand, pitchKanjiFull;
    float pitchBand, pitchFull;
    float topInsetKanji, topInset; // first line's top from the area's top edge
    engine::Vec2 tapBand, tapFull; // tap icon corner from the area's top-left, top-down
};

// clang-format off
// font, ruby, English limit, left insets, kanji pitches, pitches, top insets, tap icons
const TextMetrics kSmall  = {14,  8, 422, 37, 27, 24, 27, 18, 21, 4,  6, {449, 53},   {449, 273}};
const TextMetrics kTablet = {28, 16, 844, 74, 54, 48, 70, 36, 50, 8, 12, {898, 106},  {898, 654}};
const TextMetrics kWide   = {32, 18, 952, 84, 60, 54, 60, 41, 47, 9, 13, {1011, 119}, {1011, 615}};
// clang-format on

const TextMetrics& metrics() {
    // These groups differ from those of windowLayout(): classes 0 and 1 share their metrics but
    // have separate rectangles.
    switch (PlatformInterface1::resolution()) {
    case 0:
    case 1:
        return kSmall;
    case 4:
        return kTablet;
    default:
        return kWide;
    }
}

// A window rectangle in top-down screen coordinates.
struct Box {
    float x1, y1, x2, y2;
};

// Per class: the rectangles of types 0 (bottom), 1 (middle), 2 (top), 3 (full page) and
// the text area of the bands and of the full page.
struct WindowLayout {
    Box boxes[4];
    engine::Size bandArea;
    engine::Size fullArea;
};

// Each area equals the size of its boxes, as in 478 - 2 = 476 by 315 - 235 = 80. setWindowType()
// takes the centre from the box and the size from the area, so the two have to be changed
// together.
const WindowLayout kLayouts[] = {
    // class 0
    {{{2, 235, 478, 315}, {2, 111, 478, 191}, {2, 5, 478, 85}, {2, 10, 478, 310}},
     {476, 80},
     {476, 300}},
    // class 1
    {{{46, 225, 522, 305}, {46, 111, 522, 191}, {46, 5, 522, 85}, {46, 5, 522, 305}},
     {476, 80},
     {476, 300}},
    // class 4
    {{{34, 598, 986, 758}, {34, 294, 986, 454}, {34, 20, 986, 180}, {34, 30, 986, 738}},
     {952, 160},
     {952, 708}},
    // class 6 and every other
    {{{104, 527, 1176, 707}, {104, 259, 1176, 439}, {104, 11, 1176, 191}, {104, 22, 1176, 698}},
     {1072, 180},
     {1072, 676}},
};

// Rows are picked by position, not by class number: class 4 is row 2. A new row needs its own case
// here.
const WindowLayout& windowLayout() {
    switch (PlatformInterface1::resolution()) {
    case 0:
        return kLayouts[0];
    case 1:
        return kLayouts[1];
    case 4:
        return kLayouts[2];
    default:
        return kLayouts[3];
    }
}

// Types other than 1, 2 and 3 are laid out as the bottom band.
int layoutType(int type) {
    // Keeps the result within 0-3, the range of WindowLayout::boxes, whatever number a caller
    // passes.
    return type >= 1 && type <= 3 ? type : 0;
}

} // namespace

float TaleTextWindow::storyFontSize() {
    return metrics().fontSize;
}
float TaleTextWindow::rubyFontSize() {
    return metrics().rubyFontSize;
}
float TaleTextWindow::englishLineWidthLimit() {
    return metrics().englishWidthLimit;
}

engine::Ptr<TaleTextWindow> TaleTextWindow::create() {
    return engine::makeInitialized<TaleTextWindow>();
}

bool TaleTextWindow::init() {
    if (!Node::init()) {
        return false;
    }
    lines_.clear();
    lineStrings_.clear();
    areaSize_ = engine::Size();
    windowType_ = 0;
    // Read once, when the window is made: a later change of the setting does not reach an existing
    // window. It stays off for every language ID but 1.
    kanjiMode_ = general::getLocalizedAppLanguageID() == 1 && general::kanjiMode();
    lineCapacity_ = kanjiMode_ ? 3 : 4;
    dispTextMode_ = kModeEmpty;

    tapIcon_ = engine::Sprite::create();
    // Anchored at its top-left corner, because the metrics give the icon's position as that
    // corner.
    tapIcon_->setAnchorPoint({0, 1});
    tapIcon_->setVisible(false);
    addChild(tapIcon_, 2, kTapIconTag);
    tapFrames_ =
        engine::Animation::createWithFiles({"icon_page_tap1.png", "icon_page_tap2.png"}, 0.5f);
    tapFrames_->setRestoreOriginalFrame(true);
    tapAnimation_ = engine::RepeatForever::create(engine::Animate::create(tapFrames_));

    autoPlay_ = false;
    // The page keeps its window hidden until a script command shows it.
    setVisible(false);
    return true;
}

TaleTextWindow::~TaleTextWindow() {
    // Stop the animation while the icon is still a whole sprite: stopping an animation
    // sets its target's picture, which a sprite half-way through destruction cannot take.
    if (tapIcon_ && tapAnimation_ && tapAnimation_->getTarget()) {
        tapIcon_->stopAction(tapAnimation_.get());
    }
}

void TaleTextWindow::setWindowType(int type) {
    windowType_ = type;
    const int t = layoutType(type);
    // The old background goes first; otherwise each change of type would leave one more child
    // under the same tag.
    removeChildByTag(kBackgroundTag, true);
    if (engine::Ptr<engine::Sprite> background =
            engine::Sprite::create(t == 3 ? "story_base_8.png" : "story_base_3.png")) {
        addChild(background, 0, kBackgroundTag);
    }
    if (t == 3) {
        // Kanji lines are set further apart, so fewer fit. On class 0 the full page takes 10 lines
        // at a pitch of 27 or 14 at 21, within a height of 300.
        lineCapacity_ = kanjiMode_ ? 10 : 14;
    } else {
        lineCapacity_ = kanjiMode_ ? 3 : 4;
    }
    const WindowLayout& layout = windowLayout();
    const Box& box = layout.boxes[t];
    setPosition(general::center(box.x1, box.y1, box.x2, box.y2));
    // Has to be set before the icon is placed below, since getTapWaitIconOffsetPos() measures from
    // areaSize_.
    areaSize_ = t == 3 ? layout.fullArea : layout.bandArea;
    tapIcon_->setPosition(getTapWaitIconOffsetPos(type));
}

void TaleTextWindow::setDispWindow(bool show) {
    if (show) {
        if (isVisible()) {
            return;
        }
        setVisible(true);
        // Text may have been completed while the window was hidden; the icon is put up now, unless
        // auto play makes a tap needless.
        if (dispTextMode_ == kModeAllShown && !autoPlay_) {
            setDispTapIcon(true);
        }
        return;
    }
    if (!isVisible()) {
        return;
    }
    setVisible(false);
    // Checked before clearTextData(), which resets the mode. Hiding also drops the text, so a
    // window shown again stays empty until setTextData() is called.
    if (dispTextMode_ == kModeAllShown) {
        setDispTapIcon(false);
    }
    clearTextData();
}

void TaleTextWindow::setTextData(const std::string& text) {
    // Must run while lines_ still holds the old lines, because their number tells which children
    // to remove.
    clearTextData();
    // Language ID 1 breaks only at "<br>"; the others are also wrapped at spaces to the width
    // limit.
    if (general::getLocalizedAppLanguageID() == 1) {
        lineStrings_ = general::splitString(text, "<br>");
    } else {
        lineStrings_ = makeTextDataArrayForEnglish(text);
    }
    lines_ = makeTextLine(lineStrings_);
    // The lines are not children of the window yet, so nothing new appears until dispTextStart()
    // or dispTextAll() places them.
    dispTextMode_ = kModeTextSet;
}

void TaleTextWindow::placeLines() {
    const float x = getTextLineOffsetPosX();
    for (size_t i = 0; i < lines_.size(); ++i) {
        // Lines past the capacity are never added as children and so never drawn.
        if (int(i) >= lineCapacity_) {
            break;
        }
        TextLine* line = lines_[i].get();
        if (line->getParent() != this) {
            // The tag follows the index, which lets clearTextData() find the lines again.
            addChild(lines_[i], 1, int(i) + kFirstLineTag);
        }
        line->setVisible(false);
        line->setPosition(x, getTextLinePosY(int(i)));
    }
}

size_t TaleTextWindow::shownLineCount() const {
    // The capacity is raised to at least 0 before the cast, as a negative int would become a huge
    // size_t.
    return std::min(lines_.size(), size_t(std::max(lineCapacity_, 0)));
}

void TaleTextWindow::dispTextStart() {
    // A second call during the reveal, or one without text, changes nothing.
    if (dispTextMode_ != kModeTextSet) {
        return;
    }
    placeLines();
    dispTextMode_ = kModeRevealing;
    revealWidth_ = 0;
    completedLines_ = 0;
    setDispTapIcon(false);
    schedule([this](float dt) { dispTextControl(dt); }, kRevealKey);
}

void TaleTextWindow::stopReveal() {
    unschedule(kRevealKey);
}

void TaleTextWindow::dispTextControl(float /*dt*/) {
    if (dispTextMode_ != kModeRevealing) {
        stopReveal();
        dispTextMode_ = kModeAllShown;
        return;
    }
    const size_t count = shownLineCount();
    for (size_t i = 0; i < count; ++i) {
        TextLine& line = *lines_[i];
        line.setVisible(true);
        if (int(i) < completedLines_) {
            line.dispTextLine(line.getDispLineAllWidth());
            continue;
        }
        // The first line not yet complete grows by a constant step; later ones wait.
        revealWidth_ += general::convertPointForPlatform(6);
        if (line.dispTextLine(revealWidth_)) {
            ++completedLines_;
            // The next line starts from zero width, on the next call.
            revealWidth_ = 0;
        }
        break;
    }
    // Ends when the text runs out or the window is full: six lines in a window of four stop after
    // the fourth. Text without lines ends on the first call.
    if (size_t(completedLines_) >= lines_.size() || completedLines_ >= lineCapacity_) {
        stopReveal();
        dispTextMode_ = kModeAllShown;
        if (!autoPlay_) {
            setDispTapIcon(true);
        }
    }
}

void TaleTextWindow::dispTextAll() {
    stopReveal();
    if (dispTextMode_ == kModeTextSet) {
        placeLines(); // shown before the reveal began: the lines are not in place yet
    }
    const size_t count = shownLineCount();
    // Comes after placeLines(), which hides every line it places.
    for (size_t i = 0; i < count; ++i) {
        TextLine& line = *lines_[i];
        line.setVisible(true);
        line.dispTextLine(line.getDispLineAllWidth());
    }
    completedLines_ = int(count);
    revealWidth_ = 0;
    dispTextMode_ = kModeAllShown;
    if (!autoPlay_) {
        setDispTapIcon(true);
    }
}

// Does nothing when the icon is already in the wanted state, so callers need not check and a
// running animation is not restarted.
void TaleTextWindow::setDispTapIcon(bool on) {
    if (on) {
        if (tapIcon_->isVisible()) {
            return;
        }
        tapIcon_->setVisible(true);
        if (tapAnimation_->getTarget()) {
            tapIcon_->stopAction(tapAnimation_.get()); // never run the same action twice
        }
        tapIcon_->runAction(tapAnimation_);
        // The animation's first step comes with the next frame; the icon should not
        // appear empty until then.
        const auto& frames = tapFrames_->getFrames();
        if (!frames.empty()) {
            tapIcon_->setSpriteFrame(frames.front());
        }
        return;
    }
    if (!tapIcon_->isVisible()) {
        return;
    }
    tapIcon_->setVisible(false);
    tapIcon_->stopAction(tapAnimation_.get());
    // Back to the icon's first, empty picture (an empty sprite has no frame the animation
    // could restore by itself).
    tapIcon_->setTexture(nullptr);
}

void TaleTextWindow::clearTextData() {
    stopReveal();
    // Three lines use the tags kFirstLineTag to kFirstLineTag + 2. With no lines, last falls below
    // the first tag and the loop is skipped.
    const int last = int(lines_.size()) + kFirstLineTag - 1;
    for (int tag = kFirstLineTag; tag <= last; ++tag) {
        removeChildByTag(tag, true);
    }
    lines_.clear();
    lineStrings_.clear();
    revealWidth_ = 0;
    completedLines_ = 0;
    dispTextMode_ = kModeEmpty;
}

std::vector<engine::Ptr<TextLine>>
TaleTextWindow::makeTextLine(const std::vector<std::string>& strings) const {
    std::vector<engine::Ptr<TextLine>> lines;
    lines.reserve(strings.size());
    TextLine::LabelSharing sharing; // a block repeats its characters: draw each once
    int color = 0xffffff;           // every block starts white
    for (const std::string& s : strings) {
        engine::Ptr<TextLine> line = TextLine::createWithText(s, color, kFontName, storyFontSize(),
                                                              rubyFontSize(), kanjiMode_);
        // A line that cannot be made is dropped and later ones move up, so indexes in lines_ and
        // lineStrings_ may differ. The colour carries on from the last line made.
        if (!line) {
            continue;
        }
        // A colour still in force at the end of one line continues on the next, so a coloured
        // passage survives a line break.
        color = line->getLastTextHexColor();
        lines.push_back(line);
    }
    return lines;
}

float TaleTextWindow::getTextLinePosY(int index) const {
    const TextMetrics& m = metrics();
    const bool full = layoutType(windowType_) == 3;
    float pitch, top;
    if (kanjiMode_) {
        pitch = full ? m.pitchKanjiFull : m.pitchKanjiBand;
        top = m.topInsetKanji;
    } else {
        pitch = full ? m.pitchFull : m.pitchBand;
        top = m.topInset;
    }
    return areaSize_.height / 2 - (float(index) * pitch + top);
}

float TaleTextWindow::getTextLineOffsetPosX() const {
    const TextMetrics& m = metrics();
    return -areaSize_.width / 2 + (kanjiMode_ ? m.leftInsetKanji : m.leftInset);
}

engine::Vec2 TaleTextWindow::getTapWaitIconOffsetPos(int type) const {
    const TextMetrics& m = metrics();
    engine::Vec2 ref = layoutType(type) == 3 ? m.tapFull : m.tapBand;
    // Turns a top-down corner into centre-based, y-up coordinates: for the class 0 band, (449, 53)
    // becomes (449 - 238, 40 - 53) = (211, -13). areaSize_ must already belong to the given type.
    return {ref.x - areaSize_.width / 2, areaSize_.height / 2 - ref.y};
}

// ---- English word wrapping ----------------------------------------------------------

std::string TaleTextWindow::removeIllegalCharactersFromWordHead(const std::string& text) {
    // Removes one character at most: two leading spaces leave one.
    if (!text.empty() && (text[0] == ' ' || text[0] == ',' || text[0] == '.' || text[0] == '_')) {
        return text.substr(1);
    }
    return text;
}

std::vector<std::string>
TaleTextWindow::getWordArrayWithSeparateString(const std::string& text,
                                               const std::string& separator) {
    std::vector<std::string> words = general::componentsSeparatedByString(text, separator);
    for (std::string& w : words) {
        // Every word carries its separator in front, the first included, so words are joined by
        // plain appending and the wrapper strips the one at the head of a line.
        w.insert(0, separator);
    }
    return words;
}

std::string TaleTextWindow::removeTagStringFromText(const std::string& text) {
    std::string plain;
    plain.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        size_t open = text.find('<', i);
        if (open == std::string::npos) {
            plain.append(text, i, std::string::npos);
            break;
        }
        plain.append(text, i, open - i);
        size_t close = text.find('>', open + 1);
        if (close == std::string::npos) {
            // An unclosed "<" drops the rest: "ab<c" gives "ab", while "a<b>c" gives "ac".
            break;
        }
        i = close + 1;
    }
    return plain;
}

float TaleTextWindow::stringWidthOnLabel(const std::string& text, const std::string& font,
                                         float size) {
    // What the label would measure, without rendering its texture.
    return engine::FontRenderer::instance().measure(text, font, size).width;
}

std::vector<std::string> TaleTextWindow::makeTextDataArrayForEnglish(const std::string& text) {
    const float limit = englishLineWidthLimit();
    // The same font and size that makeTextLine() draws with; measuring with others would make the
    // wrapping wrong.
    const float size = storyFontSize();
    std::vector<std::string> paragraphs = general::splitString(text, "<br>");
    for (size_t i = 0; i < paragraphs.size(); ++i) {
        paragraphs[i] = removeIllegalCharactersFromWordHead(paragraphs[i]);
        engine::log("baseLineData[%d] is %s", int(i), paragraphs[i].c_str());
    }

    std::vector<std::string> lines;
    for (const std::string& paragraph : paragraphs) {
        std::vector<std::string> words = getWordArrayWithSeparateString(paragraph, " ");
        size_t next = 0; // the first word not yet on a line
        while (next < words.size()) {
            std::string line;
            size_t k = 0;
            // Adds words while they fit; k counts those taken. With a limit of 422, a line of 400
            // that the next word would bring to 430 ends at 400, and that word opens the next
            // line.
            for (; next + k < words.size(); ++k) {
                std::string word = words[next + k];
                if (k == 0) {
                    word = removeIllegalCharactersFromWordHead(word);
                }
                std::string candidate = line + word;
                // The whole candidate is measured, not the word alone, because a tag containing a
                // space is split over two words and can only be removed once both halves are
                // joined.
                if (stringWidthOnLabel(removeTagStringFromText(candidate), kFontName, size) <=
                    limit) {
                    line = std::move(candidate);
                    continue;
                }
                if (k == 0) {
                    // Wider than a whole line: it gets a line of its own and overflows.
                    line = std::move(candidate);
                    // Counts the overlong word as used. Without this, next would not advance and
                    // the outer loop would never end.
                    ++k;
                }
                break;
            }
            // Logged before the push, which moves the string out of line.
            engine::log("tmpLineStr is %s", line.c_str());
            lines.push_back(std::move(line));
            next += k;
        }
    }

    engine::log("dataArray Count is %d", int(lines.size()));
    engine::log("Disp Text Line is ...");
    for (size_t i = 0; i < lines.size(); ++i) {
        engine::log("  %d行目:%s", int(i) + 1, lines[i].c_str());
    }
    return lines;
}

} // namespace sprite
