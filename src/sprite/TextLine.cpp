#include "sprite/TextLine.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <map>
#include <tuple>

#include "engine/Log.h"
#include "general/StringSplit.h"
#include "platform/PlatformInterface1.h"

namespace sprite {

namespace {

engine::Color3B rgbOf(uint32_t color) {
    return engine::Color3B(uint8_t((color >> 16) & 0xff), uint8_t((color >> 8) & 0xff),
                           uint8_t(color & 0xff));
}

// The byte length a UTF-8 sequence announces with its first byte; a stray continuation
// byte or an invalid lead counts as a character of its own.
size_t utf8SequenceLength(unsigned char lead) {
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xc0 && lead < 0xe0) {
        return 2;
    }
    if (lead >= 0xe0 && lead < 0xf0) {
        return 3;
    }
    if (lead >= 0xf0 && lead < 0xf8) {
        return 4;
    }
    return 1;
}

// strtol's reading (leading digits only, 0 when there are none), clamped to int.
int leadingInt(const std::string& s, int base) {
    long v = std::strtol(s.c_str(), nullptr, base);
    return int(std::clamp<long>(v, INT_MIN, INT_MAX));
}

// The labels shared while a LabelSharing scope is open: key text, font, size, colour.
using LabelKey = std::tuple<std::string, std::string, float, uint32_t>;
struct SharedLabels {
    int depth = 0;
    std::map<LabelKey, engine::Ptr<engine::Label>> labels;
};
SharedLabels& sharedLabels() {
    static SharedLabels shared;
    return shared;
}

} // namespace

TextLine::LabelSharing::LabelSharing() {
    ++sharedLabels().depth;
}

TextLine::LabelSharing::~LabelSharing() {
    SharedLabels& shared = sharedLabels();
    if (--shared.depth == 0) {
        shared.labels.clear();
    }
}

engine::Ptr<TextLine> TextLine::createWithText(const std::string& text, int color,
                                               const std::string& fontName, float fontSize,
                                               float rubyFontSize, bool rubyMode) {
    engine::Ptr<TextLine> line = adopt(new TextLine());
    line->fontName_ = fontName;
    line->fontSize_ = fontSize;
    line->rubyFontSize_ = rubyFontSize;
    line->rubyMode_ = rubyMode;
    bool ok = rubyMode ? line->initWithTextForRuby(text, color) : line->initWithText(text, color);
    if (!ok) {
        return nullptr;
    }
    return line;
}

bool TextLine::initWithText(const std::string& text, int color) {
    return layout(text, color, false);
}

bool TextLine::initWithTextForRuby(const std::string& text, int color) {
    if (!layout(text, color, true)) {
        return false;
    }
    engine::log("TextLabel Num is %d", int(runLabels_.size()));
    engine::log("TextLabelOffset Num is %d", int(runOffsets_.size()));
    return true;
}

TextLine::~TextLine() = default;

std::vector<std::string> TextLine::getTagCommandArray(const std::string& content) {
    return general::splitString(content, ":");
}

bool TextLine::layout(const std::string& text, int color, bool ruby) {
    if (!Node::init() || !(fontSize_ > 0) || !std::isfinite(fontSize_)) {
        return false;
    }
    rubyMode_ = ruby;
    text_ = text;
    currentColor_ = uint32_t(color) & 0xffffff;
    runLabels_.clear();
    runOffsets_.clear();
    rubyLabels_.clear();
    removeAllChildren(true);
    runSprites_.clear();
    rubySprites_.clear();
    drawnRuns_ = drawnRubies_ = 0;
    drawn_ = false;

    std::string run;       // the pending run
    size_t plainBytes = 0; // bytes of the line outside tags so far
    float x = 0;           // where the next run starts
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c != '<') {
            run += c;
            ++plainBytes;
            // In ruby mode each character is its own run, so that readings can be placed
            // by counting characters.
            if (ruby && run.size() >= utf8SequenceLength(static_cast<unsigned char>(run[0]))) {
                flushRun(run, x);
            }
            ++i;
            continue;
        }
        size_t close = text.find('>', i + 1);
        if (close == std::string::npos) {
            break; // an unclosed tag swallows the rest of the line
        }
        applyTag(text.substr(i + 1, close - i - 1), run, x, plainBytes);
        i = close + 1;
    }
    // A run still pending at the end of a normal line is shown even when a tag came after
    // it. In ruby mode only the bytes of an unfinished character can be left: dropped.
    if (!ruby && !run.empty()) {
        flushRun(run, x);
    }

    saturationWidth_ = 0;
    for (size_t k = 0; k < runLabels_.size(); ++k) {
        saturationWidth_ =
            std::max(saturationWidth_, runOffsets_[k] + runLabels_[k]->getContentSize().width);
    }
    if (rubyMode_) {
        for (const auto& r : rubyLabels_) {
            saturationWidth_ =
                std::max(saturationWidth_, r->getLabelDispOffsetPosX() + r->getContentSize().width);
        }
    }
    return true;
}

void TextLine::applyTag(const std::string& content, std::string& run, float& x, size_t plainBytes) {
    std::vector<std::string> fields = getTagCommandArray(content);
    if (fields.empty()) {
        return;
    }
    if (fields[0] == "COLOR") {
        if (fields.size() < 2) {
            return; // no value: nothing to change to
        }
        if (!run.empty()) {
            flushRun(run, x); // the text so far keeps the old colour
        }
        currentColor_ = uint32_t(std::strtol(fields[1].c_str(), nullptr, 0)) & 0xffffff;
        return;
    }
    if (fields[0] == "RUBY") {
        // Readings are drawn only in ruby mode, so the other mode need not make them.
        if (fields.size() < 3 || !rubyMode_) {
            return;
        }
        engine::Ptr<TextRubyLabel> label =
            TextRubyLabel::createWithString(fields[2], "Arial-BoldMT", rubyFontSize_);
        if (!label) {
            return;
        }
        label->setColor(rgbOf(currentColor_));
        // The pending run is not flushed: every character is assumed to advance by the
        // font size, so the base starts at the character count times the font size.
        label->setDispArea(float(plainBytes / 3) * fontSize_,
                           float(leadingInt(fields[1], 10)) * fontSize_);
        rubyLabels_.push_back(label);
        return;
    }
    engine::logWarning("tagCommand Analyse is error!!");
}

void TextLine::flushRun(std::string& run, float& x) {
    SharedLabels& shared = sharedLabels();
    engine::Ptr<engine::Label> label;
    if (shared.depth > 0) {
        auto found = shared.labels.find(LabelKey(run, fontName_, fontSize_, currentColor_));
        if (found != shared.labels.end()) {
            label = found->second;
        }
    }
    if (!label) {
        label = engine::Label::create(run, fontName_, fontSize_);
        if (!label) {
            run.clear();
            return; // the label has said why
        }
        label->setColor(rgbOf(currentColor_));
        if (shared.depth > 0) {
            shared.labels.emplace(LabelKey(run, fontName_, fontSize_, currentColor_), label);
        }
    }
    run.clear();
    runLabels_.push_back(label);
    runOffsets_.push_back(x);
    x += label->getContentSize().width;
}

float TextLine::getDispLineAllWidth() const {
    float width = 0;
    if (!runLabels_.empty()) {
        width = runOffsets_.back() + runLabels_.back()->getContentSize().width;
    }
    if (rubyMode_ && !rubyLabels_.empty()) {
        const TextRubyLabel& last = *rubyLabels_.back();
        width = std::max(width, last.getLabelDispOffsetPosX() + last.getContentSize().width);
    }
    return width;
}

float TextLine::getMainTextLinePosY() const {
    if (!rubyMode_) {
        return 0;
    }
    switch (PlatformInterface1::resolution()) {
    case 0:
    case 1:
        return 9;
    case 4:
        return 18;
    default:
        return 20;
    }
}

void TextLine::attachSprites(std::vector<engine::Ptr<engine::Sprite>>& pool, size_t& attached,
                             size_t count) {
    for (size_t k = count; k < attached; ++k) {
        removeChild(pool[k].get(), true);
    }
    for (size_t k = attached; k < count; ++k) {
        addChild(pool[k]);
    }
    attached = count;
}

bool TextLine::dispTextLine(float width) {
    // The same picture as last time: nothing to redo. Every frame of a reveal redraws the
    // lines already complete, so this is the common case.
    bool sameAsDrawn = drawn_ && (width == drawnWidth_ ||
                                  (width >= saturationWidth_ && drawnWidth_ >= saturationWidth_));
    if (sameAsDrawn && getChildrenCount() == drawnRuns_ + drawnRubies_) {
        return drawnComplete_;
    }
    if (getChildrenCount() != drawnRuns_ + drawnRubies_) {
        // Someone else changed the children: start from an empty line.
        removeAllChildren(true);
        drawnRuns_ = drawnRubies_ = 0;
    }

    const float drop = getMainTextLinePosY();
    float shown = 0;
    size_t runs = 0;
    for (size_t k = 0; k < runLabels_.size(); ++k) {
        float offset = runOffsets_[k];
        if (offset > width) {
            break;
        }
        engine::Label& label = *runLabels_[k];
        engine::Size labelSize = label.getContentSize();
        float part = width < offset + labelSize.width ? width - offset : labelSize.width;
        if (runSprites_.size() <= k) {
            runSprites_.push_back(engine::Sprite::createWithTexture(
                engine::Ptr<engine::Texture2D>(label.getTexture())));
        }
        engine::Sprite& sprite = *runSprites_[k];
        sprite.setTextureRect(engine::Rect(0, 0, part, labelSize.height));
        sprite.setColor(label.getColor());
        sprite.setPosition(offset + part / 2, -labelSize.height / 2 - drop);
        shown += part;
        ++runs;
    }
    attachSprites(runSprites_, drawnRuns_, runs);

    float rubyExtent = 0;
    size_t rubies = 0;
    if (rubyMode_) {
        for (size_t k = 0; k < rubyLabels_.size(); ++k) {
            TextRubyLabel& label = *rubyLabels_[k];
            float offset = label.getLabelDispOffsetPosX();
            if (offset > width) {
                break;
            }
            engine::Size labelSize = label.getContentSize();
            float part = width < offset + labelSize.width ? width - offset : labelSize.width;
            if (rubySprites_.size() <= k) {
                engine::Ptr<engine::Sprite> s = engine::Sprite::createWithTexture(
                    engine::Ptr<engine::Texture2D>(label.getTexture()));
                s->setAnchorPoint({0, 1});
                rubySprites_.push_back(s);
            }
            engine::Sprite& sprite = *rubySprites_[k];
            sprite.setTextureRect(engine::Rect(0, 0, part, labelSize.height));
            sprite.setColor(label.getColor());
            sprite.setPosition(offset, 0);
            rubyExtent = offset + part;
            ++rubies;
        }
    }
    attachSprites(rubySprites_, drawnRubies_, rubies);

    if (rubyExtent > shown) {
        shown = rubyExtent;
    }
    drawn_ = true;
    drawnWidth_ = width;
    drawnComplete_ = getDispLineAllWidth() <= shown;
    return drawnComplete_;
}

} // namespace sprite
