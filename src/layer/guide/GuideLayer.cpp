/*
 * Runs the guide as a small state machine that update advances once per frame. start records the
 * text, builds the character and takes the focus; update then raises fadeTime_, lays out the page
 * once the fade is full, applies the opacities and reveals one more slice of the current line.
 * Taps and keys meet in onTouchBegan, which completes the page, turns to the next or calls the
 * delegate. pageLaidOut_ and pageComplete_ steer this, so a page change has to clear both. finish
 * only flips the state and drops the focus; the hiding happens in update once the fade has run
 * out.
 */
#include "layer/guide/GuideLayer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "engine/Actions.h"
#include "engine/Animation.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "general/Screen.h"
#include "general/StringSplit.h"
#include "platform/PlatformInterface1.h"

namespace layer {

namespace {

// Length of both fades. fadeTime_ and tapFadeTime_ are clamped to 0..kFadeSeconds, and opacity is
// their share of it.
constexpr float kFadeSeconds = 0.3f;

// Top-down rectangle relative to an origin.
struct Box {
    float x1, y1, x2, y2;
};

struct BubbleLayout {
    float ox, oy; // origin of the bubble and the tap icon
    Box bubble;
    Box tapIcon;
};

struct CharacterLayout {
    float ox, oy; // origin of the character
    Box head;
    Box body;
    Box accessory;
};

struct TextLayout {
    float fontSize;
    float x;
    float firstY; // engine space
    float step;   // downwards
    float reveal; // pixels per frame
};

// Class 1 is class 0 moved 73 to the right, class 4 doubles the boxes of class 0, and class 6
// scales them by about 2.25 (bubble width 151, 302, 340). The character and text tables follow the
// same pattern, so a change to one class usually has to be carried through all three tables. Other
// classes give no layout, and callers then leave the sprites unplaced.
std::optional<BubbleLayout> bubbleLayout(int resolutionClass) {
    switch (resolutionClass) {
    case 0:
        return BubbleLayout{273, 118, {0, 0, 151, 101}, {152, 16, 192, 56}};
    case 1:
        return BubbleLayout{346, 118, {0, 0, 151, 101}, {152, 16, 192, 56}};
    case 4:
        return BubbleLayout{598, 342, {0, 0, 302, 202}, {304, 32, 384, 112}};
    case 6:
        return BubbleLayout{820, 292, {0, 0, 340, 227}, {342, 36, 432, 126}};
    default:
        return std::nullopt;
    }
}

std::optional<CharacterLayout> characterLayout(int resolutionClass) {
    switch (resolutionClass) {
    case 0:
        return CharacterLayout{393, 174, {0, 10, 72, 69}, {0, 42, 72, 110}, {0, 0, 72, 57}};
    case 1:
        return CharacterLayout{466, 174, {0, 10, 72, 69}, {0, 42, 72, 110}, {0, 0, 72, 57}};
    case 4:
        return CharacterLayout{838, 454, {0, 20, 144, 138}, {0, 84, 144, 220}, {0, 0, 144, 114}};
    case 6:
        return CharacterLayout{1090, 418, {0, 23, 162, 155}, {0, 94, 162, 248}, {0, 0, 162, 129}};
    default:
        return std::nullopt;
    }
}

// Classes without a layout get zeros: lines cannot be drawn there and reveal nothing.
TextLayout textLayout(int resolutionClass) {
    switch (resolutionClass) {
    case 0:
        return {12, 278, 195, 14, 15};
    case 1:
        return {12, 351, 195, 14, 15};
    case 4:
        return {24, 608, 412, 28, 30};
    case 6:
        return {27, 831, 413, 32, 34};
    default:
        return {0, 0, 0, 0, 0};
    }
}

engine::Vec2 centerOf(float ox, float oy, const Box& b) {
    return general::center(ox, oy, b.x1, b.y1, b.x2, b.y2);
}

// Linear share of full, rounded: fade 0.15 with full 204 gives 102. full must lie in 0..255, since
// the result is narrowed to a byte.
uint8_t fadeOpacity(float fade, int full) {
    const float value = std::round(fade * float(full) / kFadeSeconds);
    return uint8_t(std::clamp(value, 0.0f, float(full)));
}

// The format must hold exactly one int conversion; "mc_%02d.png" with 3 gives "mc_03.png". A name
// of more than 63 characters would be cut.
std::string numbered(const char* format, int number) {
    char name[64];
    std::snprintf(name, sizeof name, format, number);
    return name;
}

// A picture of the character; an empty sprite (and a log line) when the file is missing,
// so the part keeps its tag and place and the rest of the layer works on.
engine::Ptr<engine::Sprite> characterPart(const std::string& file) {
    engine::Ptr<engine::Sprite> sprite = engine::Sprite::create(file);
    if (!sprite) {
        engine::log("GuideLayer: no picture %s", file.c_str());
        sprite = engine::Sprite::create();
    }
    return sprite;
}

} // namespace

engine::Ptr<GuideLayer> GuideLayer::create() {
    return engine::makeInitialized<GuideLayer>();
}

GuideLayer::~GuideLayer() = default;

bool GuideLayer::init() {
    engine::Size win = engine::Director::instance().getWinSize();
    if (!initWithColor(engine::Color4B(255, 255, 255, 0), win.width, win.height)) {
        return false;
    }
    setTouchMode(TouchMode::OneByOne);
    setSwallowsTouches(true);
    textLines_.clear();

    std::optional<BubbleLayout> layout = bubbleLayout(PlatformInterface1::resolution());
    engine::Ptr<engine::Sprite> bubble = characterPart("mc_fukidashi.png");
    engine::Ptr<engine::Sprite> tapIcon = characterPart("icon_page_tap1.png");
    if (layout) {
        bubble->setPosition(centerOf(layout->ox, layout->oy, layout->bubble));
        tapIcon->setPosition(centerOf(layout->ox, layout->oy, layout->tapIcon));
    }
    addChild(bubble, 3, kTagBubble);
    addChild(tapIcon, 4, kTagTapIcon);

    // Built once and run again on each start.
    engine::Ptr<engine::Animation> mouth =
        engine::Animation::createWithFiles({"mc_dialog_01.png", "mc_dialog_02.png"}, 0.3f);
    // Without frames the action stays null; startFacialAnimation then returns early and
    // facialRunning_ stays false, so the head is never rebuilt either.
    if (mouth && !mouth->getFrames().empty()) {
        mouth->setRestoreOriginalFrame(true);
        facialAction_ = engine::RepeatForever::create(engine::Animate::create(mouth));
    }
    engine::Ptr<engine::Animation> tap =
        engine::Animation::createWithFiles({"icon_page_tap2.png", "icon_page_tap1.png"}, 0.5f);
    if (tap && !tap->getFrames().empty()) {
        tap->setRestoreOriginalFrame(true);
        tapAction_ = engine::RepeatForever::create(engine::Animate::create(tap));
    }

    // Start hidden and at zero opacity. Touches and keys are not enabled here; that waits for
    // setFocus in start.
    setSpritesVisible(false);
    applyOpacity();
    scheduleUpdate();
    return true;
}

std::vector<std::string> GuideLayer::pageTextList(const char* text) {
    if (!text) {
        return {};
    }
    return general::componentsSeparatedByString(text, "<p>");
}

// Neither fade timer is reset, so a start during a fade-out brightens again from the opacity
// reached instead of jumping to zero. faceID_ is stored here because makeHead needs it later, when
// the mouth stops.
void GuideLayer::start(int kind, const std::string& text, int faceID, int clothID,
                       int accessoryID) {
    shown_ = true;
    pageComplete_ = false;
    tapIcon_ = false;
    kind_ = kind;
    faceID_ = faceID;
    currentPage_ = 0;
    currentLine_ = 0;
    revealedWidth_ = 0;
    setColor(engine::Color3B::white());

    pages_ = pageTextList(text.c_str());
    for (const std::string& page : pages_) {
        engine::log("%s", page.c_str());
    }

    // A start while shown replaces the text at once: the old lines go now, the new page is
    // laid out on the next frame (or when the fade-in completes).
    removeAllTextLines();
    setCharacterSprite(faceID, clothID, accessoryID);

    // Must follow setCharacterSprite: the new parts copy the layer's visibility, which is still
    // false on a first start, and this call turns them on.
    setSpritesVisible(true);
    startTapAnimation();
    setFocus(true);
}

// The focus goes at once, so no tap reaches the guide during the fade-out that update carries out.
void GuideLayer::finish() {
    shown_ = false;
    setFocus(false);
}

void GuideLayer::setFocus(bool focus) {
    focus_ = focus;
    setTouchEnabled(focus);
    setKeyboardEnabled(focus);
}

void GuideLayer::setCharacterSprite(int faceID, int clothID, int accessoryID) {
    for (int tag : {kTagHead, kTagBody, kTagAccessory}) {
        removeChildByTag(tag);
    }
    // The talking action went away with the old head, so the flag must not claim it still runs.
    facialRunning_ = false;
    std::optional<CharacterLayout> layout = characterLayout(PlatformInterface1::resolution());

    engine::Ptr<engine::Sprite> head = characterPart(numbered("mc_head_%02d.png", faceID));
    engine::Ptr<engine::Sprite> body = characterPart(numbered("mc_%02d.png", clothID));
    engine::Ptr<engine::Sprite> accessory;
    if (accessoryID != 0) {
        accessory = characterPart(numbered("mc_headparts_%02d.png", accessoryID));
    }
    if (layout) {
        head->setPosition(centerOf(layout->ox, layout->oy, layout->head));
        body->setPosition(centerOf(layout->ox, layout->oy, layout->body));
        if (accessory) {
            accessory->setPosition(centerOf(layout->ox, layout->oy, layout->accessory));
        }
    }
    for (engine::Sprite* part : {head.get(), body.get(), accessory.get()}) {
        if (part) {
            // Invisible until the next applyOpacity gives the parts the opacity of the current
            // fade.
            part->setOpacity(0);
            part->setVisible(isVisible());
        }
    }
    addChild(head, 0, kTagHead);
    addChild(body, 1, kTagBody);
    if (accessory) {
        addChild(accessory, 2, kTagAccessory);
    }
}

void GuideLayer::placeHead(engine::Node* head) const {
    std::optional<CharacterLayout> layout = characterLayout(PlatformInterface1::resolution());
    if (layout) {
        head->setPosition(centerOf(layout->ox, layout->oy, layout->head));
    }
}

// Takes over the current fade and visibility itself, because updateTextLineDisplaying can swap the
// head after applyOpacity has already run for that frame.
engine::Ptr<engine::Sprite> GuideLayer::makeHead() const {
    engine::Ptr<engine::Sprite> head = characterPart(numbered("mc_head_%02d.png", faceID_));
    placeHead(head.get());
    head->setOpacity(fadeOpacity(fadeTime_, 255));
    head->setVisible(isVisible());
    return head;
}

void GuideLayer::startFacialAnimation() {
    auto* head = getChildByTag(kTagHead);
    if (!head || !facialAction_) {
        return;
    }
    // One action object serves every head, so whatever still runs is stopped before it is started
    // again.
    head->stopAllActions();
    head->runAction(facialAction_);
    facialRunning_ = true;
}

// Does nothing unless the mouth is moving, so the several places that end a page or hide the layer
// can call it freely.
void GuideLayer::stopFacialAnimation() {
    if (!facialRunning_) {
        return;
    }
    facialRunning_ = false;
    if (engine::Node* head = getChildByTag(kTagHead)) {
        head->stopAllActions();
        removeChild(head);
    }
    // The talking frames show the first face; the stored face comes back in a fresh head.
    addChild(makeHead(), 0, kTagHead);
}

void GuideLayer::startTapAnimation() {
    engine::Node* icon = getChildByTag(kTagTapIcon);
    if (!icon) {
        return;
    }
    icon->stopAllActions();
    if (tapAction_) {
        icon->runAction(tapAction_);
    }
}

void GuideLayer::stopTapAnimation() {
    if (engine::Node* icon = getChildByTag(kTagTapIcon)) {
        icon->stopAllActions();
    }
}

void GuideLayer::initializeTextLines(int page) {
    pageComplete_ = false;
    tapIcon_ = false;
    currentLine_ = 0;
    revealedWidth_ = 0;
    removeAllTextLines();
    // Has to come after removeAllTextLines, which clears the flag. It is set even when no line
    // results, or update would lay out the page again on each frame.
    pageLaidOut_ = true;

    const TextLayout text = textLayout(PlatformInterface1::resolution());
    std::vector<std::string> lines;
    // A page out of range simply has no lines and counts as complete at the next reveal step.
    if (page >= 0 && size_t(page) < pages_.size()) {
        lines = general::componentsSeparatedByString(pages_[size_t(page)], "<br>");
    }
    const uint8_t opacity = fadeOpacity(fadeTime_, 255);
    for (size_t i = 0; i < lines.size(); ++i) {
        engine::Ptr<sprite::TextLine> line =
            sprite::TextLine::createWithText(lines[i], 0, "", text.fontSize, 0, false);
        if (!line) {
            engine::logWarning("GuideLayer: line %zu cannot be drawn", i);
            // A skipped line leaves a gap on screen, as the height uses i, while tags and
            // textLines_ stay contiguous. If the middle one of three fails in class 0, the last
            // gets tag 7 and y 195 - 2 * 14 = 167.
            continue;
        }
        line->dispTextLine(0);
        line->setCascadeOpacityEnabled(true);
        line->setOpacity(opacity);
        line->setVisible(isVisible());
        line->setPosition(text.x, text.firstY - float(i) * text.step);
        addChild(line, 5, kTagFirstTextLine + int(textLines_.size()));
        textLines_.push_back(line);
    }
    startFacialAnimation();
}

void GuideLayer::removeAllTextLines() {
    for (const engine::Ptr<sprite::TextLine>& line : textLines_) {
        line->removeFromParent();
    }
    textLines_.clear();
    pageLaidOut_ = false;
}

// The step is per call, not per second, so the reveal speed follows the frame rate. In class 0 the
// width passed goes 15, 30, 45 until dispTextLine returns true; the next line then starts from 0
// on the following frame.
void GuideLayer::updateTextLineDisplaying() {
    if (!pageLaidOut_ || pageComplete_) {
        return;
    }
    if (size_t(currentLine_) < textLines_.size()) {
        revealedWidth_ += textLayout(PlatformInterface1::resolution()).reveal;
        if (textLines_[size_t(currentLine_)]->dispTextLine(revealedWidth_)) {
            revealedWidth_ = 0;
            ++currentLine_;
        }
    }
    // Tested after the increment, so the page completes in the same frame as its last line, and a
    // page without lines completes at once.
    if (size_t(currentLine_) >= textLines_.size()) {
        pageComplete_ = true;
        stopFacialAnimation();
        tapIcon_ = true;
        if (engine::Node* icon = getChildByTag(kTagTapIcon)) {
            icon->setVisible(isVisible());
        }
    }
}

void GuideLayer::displayCurrentPageAll() {
    for (const engine::Ptr<sprite::TextLine>& line : textLines_) {
        line->dispTextLine(line->getDispLineAllWidth());
    }
    // Puts the reveal state where a finished reveal would have left it, so both ways of completing
    // a page look alike to update and onTouchBegan.
    currentLine_ = int(textLines_.size());
    revealedWidth_ = 0;
    pageComplete_ = true;
    stopFacialAnimation();
    tapIcon_ = true;
    if (engine::Node* icon = getChildByTag(kTagTapIcon)) {
        icon->setVisible(isVisible());
    }
}

void GuideLayer::setSpritesVisible(bool visible) {
    setVisible(visible);
    for (int tag : {kTagBubble, kTagHead, kTagBody, kTagAccessory}) {
        if (engine::Node* child = getChildByTag(tag)) {
            child->setVisible(visible);
        }
    }
    if (engine::Node* icon = getChildByTag(kTagTapIcon)) {
        // The icon also stays visible while it is still fading out, after tapIcon_ has been
        // cleared.
        icon->setVisible(visible && (tapIcon_ || tapFadeTime_ > 0));
    }
    for (const engine::Ptr<sprite::TextLine>& line : textLines_) {
        line->setVisible(visible);
    }
}

// Changes no state, so every further tap on the completed last page reports again until the owner
// calls finish or start.
void GuideLayer::menuCallbackOk() {
    if (delegate_) {
        delegate_->guideLayerCallbackDidFinish(kind_);
    }
}

void GuideLayer::update(float dt) {
    if (shown_) {
        // The clamp makes the comparison below exact: with dt 0.2 the timer goes 0.2, then 0.3,
        // and the page is laid out on the second frame.
        fadeTime_ = std::min(fadeTime_ + dt, kFadeSeconds);
        if (fadeTime_ >= kFadeSeconds && !pageLaidOut_) {
            initializeTextLines(currentPage_);
        }
    } else {
        // Checked on every frame, not only while fading: a finish() before the fade-in had
        // begun leaves nothing to fade, and the layer must still be put away.
        fadeTime_ = std::max(fadeTime_ - dt, 0.0f);
        // isVisible() makes this a one-time cleanup, since setSpritesVisible(false) clears it.
        if (fadeTime_ <= 0 && isVisible()) {
            stopFacialAnimation();
            setSpritesVisible(false);
            removeAllTextLines();
            stopTapAnimation();
        }
    }

    engine::Node* icon = getChildByTag(kTagTapIcon);
    // Runs before the reveal step, so the icon of a page completed in this frame begins to fade in
    // on the next one. Turning the page clears pageComplete_, and the icon fades out while the new
    // text appears.
    if (pageComplete_ && shown_) {
        tapFadeTime_ = std::min(tapFadeTime_ + dt, kFadeSeconds);
    } else {
        // The icon may have been shown without any fade yet (a page completed and left
        // between two frames): it is hidden all the same.
        tapFadeTime_ = std::max(tapFadeTime_ - dt, 0.0f);
        if (tapFadeTime_ <= 0 && icon && icon->isVisible()) {
            icon->setVisible(false);
        }
    }

    // Opacity before reveal: lines laid out above and parts created by start get the right opacity
    // in this same frame.
    applyOpacity();
    updateTextLineDisplaying();
}

// The veil ends at veilOpacity_ while the sprites and lines end at 255, all on fadeTime_; only the
// icon follows its own timer.
void GuideLayer::applyOpacity() {
    setOpacity(fadeOpacity(fadeTime_, veilOpacity_));
    const uint8_t opacity = fadeOpacity(fadeTime_, 255);
    for (int tag : {kTagBubble, kTagHead, kTagBody, kTagAccessory}) {
        if (engine::Node* child = getChildByTag(tag)) {
            child->setOpacity(opacity);
        }
    }
    for (const engine::Ptr<sprite::TextLine>& line : textLines_) {
        line->setOpacity(opacity);
    }
    if (engine::Node* icon = getChildByTag(kTagTapIcon)) {
        icon->setOpacity(fadeOpacity(tapFadeTime_, 255));
    }
}

bool GuideLayer::onKeyPressed(engine::Key key) {
    // The guide has no button: any of these keys does what a tap does.
    if (key == engine::Key::Enter || key == engine::Key::Space || key == engine::Key::Back) {
        // onTouchBegan never looks at its touch, so null will do.
        onTouchBegan(nullptr);
        return true;
    }
    return false;
}

// With two pages tapped early, the first tap completes page 0, the second turns to page 1, the
// third completes it and the fourth tells the delegate. Returning true claims the touch in every
// case.
bool GuideLayer::onTouchBegan(engine::Touch*) {
    engine::log("GuideLayer::ccTouchBegan");
    if (!pageComplete_) {
        // Still fading in: the page is laid out now so that the tap can show it whole.
        if (!pageLaidOut_) {
            initializeTextLines(currentPage_);
        }
        // Adding 1 on the left keeps the test below correct for an empty pages_, where size() - 1
        // would wrap to a huge number.
        displayCurrentPageAll();
    } else if (size_t(currentPage_) + 1 < pages_.size()) {
        ++currentPage_;
        currentLine_ = 0;
        revealedWidth_ = 0;
        pageComplete_ = false;
        tapIcon_ = false;
        // Laid out by the next frame.
        removeAllTextLines();
    } else {
        // Last step on purpose: a start made from inside the delegate call is not overwritten by
        // anything here.
        menuCallbackOk();
    }
    return true;
}

} // namespace layer
