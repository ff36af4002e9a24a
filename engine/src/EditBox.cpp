/*
 * Draws and drives a text field that a tap opens for typing. Committed input reaches insertText,
 * goes through accept, which applies the mode, length and capital rules, and then through
 * changeText, which stores it in text_ and tells the delegate; input still being composed waits in
 * composition_ and is only displayed. refresh derives the labels, underline, caret and scroll from
 * that state, so code that changes the state calls it afterwards. editing_ gates the input
 * methods: openKeyboard sets it once TextInput names this box its client, and finishEditing clears
 * it, whether the box closes itself or loses the focus.
 */
#include "engine/EditBox.h"

#include <algorithm>
#include <cmath>

#include "engine/Director.h"
#include "engine/FontRenderer.h"
#include "engine/Label.h"
#include "engine/LayerColor.h"
#include "engine/Log.h"
#include "engine/Renderer.h"
#include "engine/Scale9Sprite.h"

namespace engine {
namespace {

// Names the blink timer, so that restartBlink and stopBlink cancel the same one that was
// scheduled.
constexpr const char* kBlinkKey = "EditBox.caretBlink";
constexpr float kBlinkInterval = 0.5f;
constexpr float kCaretWidth = 2;
constexpr float kUnderlineHeight = 2;
// An upper bound: layout uses a quarter of the width instead when the box is narrower than 32.
constexpr float kPadding = 8;
constexpr uint8_t kCompositionOpacity = 160;
constexpr const char* kPasswordDot = "\u25CF";

// Draws its children clipped to its own content rectangle (the axis-aligned box around it
// once turned), so that scrolled text never spills over the edit box's edges.
class ClipArea : public Node {
public:
    void visit(Renderer& renderer, const VisitState& parent) override {
        if (!isVisible()) {
            return;
        }
        // The transform is worked out here for the clip alone; Node::visit still gets the parent's
        // state, not this one.
        AffineTransform world = parent.world * nodeToParentTransform();
        Size s = getContentSize();
        // Push and pop must stay paired around the visit, which is why the hidden case returns
        // before the push.
        renderer.pushClip(world.applyToRect(Rect(0, 0, s.width, s.height)));
        Node::visit(renderer, parent);
        renderer.popClip();
    }
};

// Counts the ideographic space U+3000 too, so the capital rules in accept also work after
// full-width spacing.
bool isSpace(char32_t c) {
    return c == ' ' || c == '\n' || c == 0x3000;
}

// Covers the ASCII marks and their ideographic or full-width forms: U+3002, U+FF01 and U+FF1F.
bool endsSentence(char32_t c) {
    return c == '.' || c == '!' || c == '?' || c == 0x3002 || c == 0xff01 || c == 0xff1f;
}

// The forms a Japanese input method types in full width, turned into the ASCII the number
// modes accept.
char32_t narrowForNumbers(char32_t c) {
    // The full-width digits are contiguous, so the offset carries over: U+FF13 is 3 past U+FF10
    // and becomes '3'.
    if (c >= 0xff10 && c <= 0xff19) {
        return U'0' + (c - 0xff10);
    }
    switch (c) {
    case 0xff0b:
        return '+';
    case 0xff0d:
    case 0x2212: // minus sign
        return '-';
    case 0xff08:
        return '(';
    case 0xff09:
        return ')';
    case 0x3000:
        return ' ';
    default:
        return c;
    }
}

bool allowedForNumbers(char32_t c) {
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '(' || c == ')' || c == ' ';
}

std::string repeat(const char* piece, size_t n) {
    std::string out;
    // The password dot U+25CF takes three bytes in UTF-8, so this reserve fits the whole string at
    // once.
    out.reserve(n * 3);
    for (size_t i = 0; i < n; ++i) {
        out += piece;
    }
    return out;
}

// The text as one line: line breaks shown as spaces.
std::string oneLine(const std::string& s) {
    std::string out = s;
    std::replace(out.begin(), out.end(), '\n', ' ');
    return out;
}

// Takes a null label as width 0, which is what refresh passes when no font was found.
float textWidth(const Label* label) {
    // An empty label is one blank pixel wide; nothing to make room for.
    return label && !label->getString().empty() ? label->getContentSize().width : 0;
}

} // namespace

Ptr<EditBox> EditBox::create(Size size, const Ptr<Sprite>& background) {
    Ptr<EditBox> box = adopt(new EditBox());
    if (!box->initWithSize(size, background)) {
        return nullptr;
    }
    return box;
}

EditBox::EditBox() {
    setIgnoreAnchorPointForPosition(false);
    setAnchorPoint({0.5f, 0.5f});
    setTouchMode(TouchMode::OneByOne);
    setTouchPriority(TouchDispatcher::kMenuPriority - 1);
    setSwallowsTouches(true);
}

EditBox::~EditBox() {
    // openKeyboard handed TextInput a bare this, so a box that is still editing has to take itself
    // out before its memory goes.
    if (editing_) {
        // No delegate call from a destructor: the delegate may be going away too.
        TextInput::instance().detach(this);
    }
}

bool EditBox::initWithSize(Size size, const Ptr<Sprite>& background) {
    Node::setContentSize(size);
    // Half the box height, rounded and at least 1: a height of 45 gives 22.5 and so a 23 point
    // font.
    fontSize_ = std::max(1.0f, std::round(size.height * 0.5f));

    if (background) {
        background_ = background;
        addChild(background_, -1);
    }
    area_ = adopt(new ClipArea());
    addChild(area_);

    textLabel_ = Label::create("", fontName_, fontSize_);
    placeholderLabel_ = Label::create("", fontName_, fontSize_);
    compositionLabel_ = Label::create("", fontName_, fontSize_);
    // The labels exist together or not at all, which lets refresh test textLabel_ alone before it
    // uses the other two.
    if (!textLabel_ || !placeholderLabel_ || !compositionLabel_) {
        log("EditBox: no font to draw text with; the box will show none");
        textLabel_ = placeholderLabel_ = compositionLabel_ = nullptr;
    }
    for (Label* l : {textLabel_.get(), placeholderLabel_.get(), compositionLabel_.get()}) {
        if (l) {
            // Anchored at the left edge and vertical middle, since refresh places labels by their
            // left end on the area's midline.
            l->setAnchorPoint({0, 0.5f});
            area_->addChild(Ptr<Node>(l));
        }
    }
    if (compositionLabel_) {
        compositionLabel_->setOpacity(kCompositionOpacity);
    }
    // Underline and caret start without a real size; refresh sizes them from the text and the line
    // height.
    underline_ = LayerColor::create(Color4B(255, 255, 255, kCompositionOpacity), 0, 0);
    caret_ = LayerColor::create(Color4B(255, 255, 255, 255), kCaretWidth, 0);
    area_->addChild(underline_);
    area_->addChild(caret_);

    setTouchEnabled(true);
    // Has to come after the underline and caret are made: refresh, which layout calls, checks only
    // area_ before it uses them.
    layout();
    return true;
}

// ---- content --------------------------------------------------------------------------

std::string EditBox::accept(const std::string& utf8, const std::string& before, bool typed) const {
    // Works on code points, not bytes. The second argument is the text the result will be appended
    // to: it uses up part of the length limit and supplies the context for capitals.
    std::u32string in = utf8::decode(utf8);
    std::u32string context = utf8::decode(before);
    const bool numbers = inputMode_ == InputMode::Numeric || inputMode_ == InputMode::Phone;
    const bool oneLineOnly = inputMode_ != InputMode::Any;
    // No limit unless maxLength_ is positive. With a limit of 10 and 8 code points already there,
    // room is 2.
    size_t room = std::string::npos;
    if (maxLength_ > 0) {
        size_t have = context.size();
        room = have >= size_t(maxLength_) ? 0 : size_t(maxLength_) - have;
    }

    std::string out;
    size_t taken = 0;
    // taken counts accepted characters only, so dropped ones do not use up the room.
    for (size_t i = 0; i < in.size() && taken < room; ++i) {
        char32_t c = in[i];
        if (c == '\r') {
            if (i + 1 < in.size() && in[i + 1] == '\n') {
                continue; // the '\n' that follows stands for both
            }
            c = '\n';
        }
        // Comes after the '\r' conversion, as a lone '\r' would otherwise be dropped here instead
        // of becoming a line break. Tabs do go.
        if ((c < 0x20 && c != '\n') || c == 0x7f) {
            continue;
        }
        // The break is removed, not replaced: "a\nb" becomes "ab" in the one-line modes.
        if (c == '\n' && oneLineOnly) {
            continue;
        }
        if (numbers) {
            c = narrowForNumbers(c);
            if (!allowedForNumbers(c)) {
                continue;
            }
        }
        // Only ASCII letters that were typed are raised; setText and setInputMode pass false and
        // keep the case they are given.
        if (typed && c >= 'a' && c <= 'z') {
            bool upper = hasFlag(InputFlag::InitialCapsAllCharacters);
            if (!upper && hasFlag(InputFlag::InitialCapsWord)) {
                upper = context.empty() || isSpace(context.back());
            }
            if (!upper && hasFlag(InputFlag::InitialCapsSentence)) {
                // At the start, or after a sentence's end and the space that follows it.
                size_t k = context.size();
                // After "Hi. " k steps back over the space to the '.', so the next letter is
                // raised. After "Hi." no space was seen and it is not, which leaves something like
                // "a.b" alone.
                bool sawSpace = false;
                while (k > 0 && isSpace(context[k - 1])) {
                    --k;
                    sawSpace = true;
                }
                upper = k == 0 || (sawSpace && endsSentence(context[k - 1]));
            }
            if (upper) {
                c = c - 'a' + 'A';
            }
        }
        utf8::append(out, c);
        // The context grows with each accepted character, so later ones in the same call see it:
        // "ab cd" typed at once with the word flag gives "Ab Cd".
        context.push_back(c);
        ++taken;
    }
    return out;
}

// Replaces the text without going through changeText, so the delegate is not told of changes made
// by the program.
void EditBox::setText(const std::string& utf8) {
    text_ = accept(utf8::sanitize(utf8), "", false);
    refresh();
}

void EditBox::setPlaceholder(const std::string& utf8) {
    // Not passed through accept: a placeholder may hold letters in a numeric box or be longer than
    // the limit.
    placeholder_ = utf8::sanitize(utf8);
    refresh();
}

// The path for edits made by the user. Equal text returns early without a delegate call; otherwise
// the delegate comes last, when text_ and the labels already agree, so it may read or replace the
// text.
void EditBox::changeText(std::string text) {
    if (text == text_) {
        return;
    }
    text_ = std::move(text);
    restartBlink();
    refresh();
    if (delegate_) {
        Ptr<EditBox> keep(this); // the delegate may drop the box
        delegate_->editBoxTextChanged(this, text_);
    }
}

// ---- look -----------------------------------------------------------------------------

void EditBox::setFont(const std::string& name, float size) {
    // Written as a negation so that NaN is refused along with zero and negative sizes.
    if (!(size > 0)) {
        log("EditBox: ignoring font size %g", size);
        return;
    }
    fontName_ = name;
    fontSize_ = size;
    for (Label* l : {textLabel_.get(), placeholderLabel_.get(), compositionLabel_.get()}) {
        if (l) {
            l->setFontName(name);
            l->setFontSize(size);
        }
    }
    refresh();
}

void EditBox::setFontColor(const Color3B& color) {
    fontColor_ = color;
    refresh();
}

void EditBox::setPlaceholderFontColor(const Color3B& color) {
    placeholderColor_ = color;
    refresh();
}

void EditBox::setContentSize(Size size) {
    Node::setContentSize(size);
    // area_ is null until initWithSize has made it, and layout uses it without a check.
    if (area_) {
        layout();
    }
}

void EditBox::layout() {
    Size s = getContentSize();
    if (background_) {
        background_->setAnchorPoint({0.5f, 0.5f});
        background_->setPosition(s.width / 2, s.height / 2);
        if (dynamic_cast<Scale9Sprite*>(background_.get())) {
            // Nine slices: drawn at the box's size, corners unstretched.
            background_->setScale(1);
            background_->setContentSize(s);
        } else {
            // Other sprites are stretched per axis: a 100 by 50 image in a 200 by 40 box gets
            // scales 2 and 0.8. An empty image keeps scale 1 rather than dividing by zero.
            Size b = background_->getContentSize();
            background_->setScale(b.width > 0 ? s.width / b.width : 1,
                                  b.height > 0 ? s.height / b.height : 1);
        }
    }
    // A box 20 wide gets a pad of 5 and a text area of 10; one 300 wide gets the full 8 and an
    // area of 284.
    float pad = std::min(kPadding, s.width / 4);
    area_->setPosition(pad, 0);
    area_->setContentSize(Size(std::max(0.0f, s.width - 2 * pad), s.height));
    refresh();
}

void EditBox::refresh() {
    // Setters can run before initWithSize has built the children; their values are kept and shown
    // by the first layout.
    if (!area_) {
        return;
    }
    const bool password = hasFlag(InputFlag::Password);
    // A password shows one dot per character, not per byte, and the composition goes through the
    // same masking as the text.
    auto shown = [&](const std::string& s) {
        return password ? repeat(kPasswordDot, utf8::length(s)) : oneLine(s);
    };
    Size area = area_->getContentSize();
    float mid = area.height / 2;

    if (textLabel_) {
        textLabel_->setString(shown(text_));
        textLabel_->setColor(fontColor_);
        textLabel_->setVisible(!text_.empty());
        placeholderLabel_->setString(oneLine(placeholder_));
        placeholderLabel_->setColor(placeholderColor_);
        // The placeholder gives way to a composition as well, although text_ is still empty at
        // that point.
        placeholderLabel_->setVisible(text_.empty() && composition_.empty());
        compositionLabel_->setString(shown(composition_));
        compositionLabel_->setColor(fontColor_);
        compositionLabel_->setVisible(!composition_.empty());
    }
    // Text, composition and caret sit end to end on one strip, so these two widths fix both the
    // positions and the scroll.
    float textW = textWidth(textLabel_.get());
    float compW = composition_.empty() ? 0 : textWidth(compositionLabel_.get());

    // While editing the end of the text stays in view; otherwise it shows from the start.
    scroll_ = editing_ ? std::max(0.0f, textW + compW + kCaretWidth - area.width) : 0;

    // The renderer answers 0 when no font can be opened; the font size then keeps the caret at a
    // usable height.
    float lineH = FontRenderer::instance().lineHeight(fontName_, fontSize_);
    if (lineH <= 0) {
        lineH = fontSize_;
    }
    if (textLabel_) {
        textLabel_->setPosition(-scroll_, mid);
        placeholderLabel_->setPosition(0, mid);
        compositionLabel_->setPosition(textW - scroll_, mid);
    }
    underline_->setColor(fontColor_);
    underline_->setContentSize(Size(compW, kUnderlineHeight));
    underline_->setPosition(textW - scroll_, mid - lineH / 2);
    underline_->setVisible(!composition_.empty());

    caret_->setColor(fontColor_);
    caret_->setContentSize(Size(kCaretWidth, lineH));
    // With an area 100 wide, text 90 and composition 20, the scroll is 90 + 20 + 2 - 100 = 12. The
    // caret lands at 98 and its 2 units end exactly at the area's edge.
    caret_->setPosition(textW + compW - scroll_, mid - lineH / 2);
    caret_->setVisible(isCaretVisible());
}

Rect EditBox::getCaretRect() const {
    if (!caret_ || !area_) {
        return Rect();
    }
    // The caret is positioned inside area_, so the area's own offset is added to get box
    // coordinates.
    Vec2 p = area_->getPosition() + caret_->getPosition();
    return Rect(p, caret_->getContentSize());
}

// ---- rules ----------------------------------------------------------------------------

void EditBox::setMaxLength(int chars) {
    // Zero or less lifts the limit. Longer text is cut at a character boundary, without a delegate
    // call, and raising the limit later does not bring the rest back.
    maxLength_ = chars;
    if (chars > 0 && utf8::length(text_) > size_t(chars)) {
        text_.resize(utf8::prefixBytes(text_, size_t(chars)));
        refresh();
    }
}

void EditBox::setInputFlag(InputFlag flags) {
    // Text already there keeps its case; the capital flags act on later typing, while the password
    // flag shows at once through refresh.
    inputFlag_ = flags;
    refresh();
}

void EditBox::setInputMode(InputMode mode) {
    inputMode_ = mode;
    // Existing text is filtered again by the new rules: switching "a1b2" to Numeric leaves "12".
    // The delegate is not told.
    text_ = accept(text_, "", false);
    refresh();
}

// ---- editing --------------------------------------------------------------------------

void EditBox::setEnabled(bool enabled) {
    enabled_ = enabled;
    if (!enabled) {
        closeKeyboard();
    }
}

void EditBox::touchDownAction() {
    // A tap on an open box neither attaches again nor sends the delegate a second begin.
    if (editing_) {
        restartBlink(); // a tap shows where the caret is
        refresh();
        return;
    }
    openKeyboard();
}

void EditBox::openKeyboard() {
    if (!enabled_ || editing_) {
        return;
    }
    TextInput& input = TextInput::instance();
    input.attach(this);
    if (input.client() != this) {
        return; // whoever lost the focus took it back
    }
    // Set only once the focus is really held, so a refused box never reports a begin. It also has
    // to precede restartBlink, which starts no timer while editing_ is false.
    editing_ = true;
    composition_.clear();
    restartBlink();
    refresh();
    if (delegate_) {
        Ptr<EditBox> keep(this);
        delegate_->editBoxEditingDidBegin(this);
    }
}

void EditBox::closeKeyboard() {
    // Makes closing harmless when nothing is open, which onExit, onTouchBegan, cancel and
    // returnKey rely on.
    if (!editing_) {
        return;
    }
    TextInput::instance().detach(this);
    finishEditing();
}

void EditBox::focusLost() {
    // No detach here, unlike closeKeyboard: the focus has already gone elsewhere.
    if (editing_) {
        finishEditing();
    }
}

void EditBox::finishEditing() {
    // Cleared before refresh, so that the text scrolls back to its start. An unfinished
    // composition is dropped, not added to the text.
    editing_ = false;
    composition_.clear();
    stopBlink();
    refresh();
    if (delegate_) {
        Ptr<EditBox> keep(this);
        delegate_->editBoxEditingDidEnd(this);
    }
}

void EditBox::restartBlink() {
    caretOn_ = true;
    if (!editing_) {
        return;
    }
    // Scheduled anew so that the caret stays on for a full half second after each change.
    unschedule(kBlinkKey);
    // The timer toggles only the caret's visibility, as nothing else changes with a blink and a
    // full refresh would be wasted.
    schedule(
        [this](float) {
            caretOn_ = !caretOn_;
            if (caret_) {
                caret_->setVisible(isCaretVisible());
            }
        },
        kBlinkKey, kBlinkInterval);
}

void EditBox::stopBlink() {
    unschedule(kBlinkKey);
    caretOn_ = false;
}

// ---- TextInputClient ------------------------------------------------------------------

void EditBox::insertText(const std::string& utf8) {
    if (!editing_) {
        return;
    }
    // Committed text takes the place of the composition that led to it, so the composition goes
    // even when accept lets nothing through.
    composition_.clear();
    std::string added = accept(utf8::sanitize(utf8), text_, true);
    if (added.empty()) {
        refresh(); // the composition that stood for it is gone all the same
        return;
    }
    changeText(text_ + added);
}

void EditBox::setComposition(const std::string& utf8) {
    if (!editing_) {
        return;
    }
    // Shown as it comes, without accept: it may hold characters that are dropped on commit. text_
    // and the delegate are not touched.
    composition_ = utf8::sanitize(utf8);
    restartBlink();
    refresh();
}

void EditBox::deleteBackward() {
    if (!editing_ || text_.empty()) {
        return;
    }
    // Cuts at the start of the last character, so one of several bytes goes as a whole.
    changeText(text_.substr(0, utf8::lastCharStart(text_)));
}

void EditBox::returnKey() {
    if (!editing_) {
        return;
    }
    // The delegate may drop the last reference to the box, and closeKeyboard still needs it after
    // that call.
    Ptr<EditBox> keep(this);
    if (delegate_) {
        delegate_->editBoxReturn(this);
    }
    closeKeyboard(); // nothing when the delegate already closed it
}

void EditBox::cancel() {
    // Escape puts the keyboard away and keeps what was typed.
    closeKeyboard();
}

Rect EditBox::inputRect() const {
    Size s = getContentSize();
    return nodeToWorldTransform().applyToRect(Rect(0, 0, s.width, s.height));
}

// ---- node life and touches ------------------------------------------------------------

void EditBox::onExit() {
    // A box leaving the stage cannot keep the keyboard.
    closeKeyboard();
    Layer::onExit();
}

bool EditBox::interactive() const {
    if (!enabled_ || !isRunning()) {
        return false;
    }
    // Walks up to the root, because hiding an ancestor leaves the box's own visible flag set.
    for (const Node* n = this; n; n = n->getParent()) {
        if (!n->isVisible()) {
            return false;
        }
    }
    return true;
}

bool EditBox::hit(Vec2 world) const {
    if (!hitReaches(world)) {
        return false; // scrolled out of a clipping ancestor's window
    }
    Size s = getContentSize();
    return Rect(0, 0, s.width, s.height).containsPoint(convertToNodeSpace(world));
}

bool EditBox::onTouchBegan(Touch* touch) {
    if (interactive() && hit(touch->getLocation())) {
        return true;
    }
    // A touch anywhere else ends editing and goes on to whoever is under it.
    closeKeyboard();
    return false;
}

void EditBox::onTouchEnded(Touch* touch) {
    // Tested again on release: since the touch began the finger may have moved off, or the box
    // been hidden or disabled. The keyboard opens here, not on the press.
    if (interactive() && hit(touch->getLocation())) {
        touchDownAction();
    }
}

} // namespace engine
