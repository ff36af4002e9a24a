#pragma once

#include <string>

#include "engine/Layer.h"
#include "engine/Sprite.h"
#include "engine/TextInput.h"

namespace engine {

class EditBox;
class Label;
class LayerColor;

// Hears what an edit box goes through. Not owned by the box: a delegate outlives the boxes
// it listens to or clears itself from them (setDelegate(nullptr)).
class EditBoxDelegate {
public:
    virtual ~EditBoxDelegate() = default;
    virtual void editBoxEditingDidBegin(EditBox* box) {}
    // After every change the user makes (typing, deleting, a committed composition); not
    // after setText.
    virtual void editBoxTextChanged(EditBox* box, const std::string& text) {}
    virtual void editBoxEditingDidEnd(EditBox* box) {}
    // Enter was pressed; editing ends right after (editBoxEditingDidEnd follows).
    virtual void editBoxReturn(EditBox* box) {}
};

// A one-line text field. A tap inside starts editing: the box takes the keyboard focus
// from TextInput and shows a caret blinking every half second at the end of the text; a
// tap outside, Enter or Escape ends it. Text is UTF-8 and counted in characters (code
// points); what the user types is appended at the end and Backspace removes the last
// character, never part of one. Text wider than the box scrolls while editing so that
// its end and the caret stay in view; drawing is clipped to the box. Line breaks (kept in
// the text in InputMode::Any) are shown as spaces.
//
// The box is a node with its anchor in the centre (the position names its centre, like a
// sprite's). It handles touches itself as a targeted handler one step before the menus
// (TouchDispatcher::kMenuPriority - 1) so that tapping a button while editing first ends
// the editing, then presses the button: touches inside the box are swallowed, touches
// outside are left to everyone else.
class EditBox : public Layer, public TextInputClient {
public:
    enum class InputMode {
        Any,          // anything, line breaks included
        EmailAddress, // one line
        Numeric,      // digits, + - ( ) and space; full-width forms become ASCII
        Phone,        // as Numeric
        Url,          // one line
        SingleLine,   // anything but line breaks
    };
    // Flags combine with |.
    enum class InputFlag : unsigned {
        None = 0,
        Password = 1 << 0,                 // shows one ● per character
        Sensitive = 1 << 1,                // no suggestions or learning (nothing to do on desktop)
        InitialCapsWord = 1 << 2,          // typed a-z at the start of a word become A-Z
        InitialCapsSentence = 1 << 3,      // ... at the start of a sentence
        InitialCapsAllCharacters = 1 << 4, // every typed a-z becomes A-Z
    };
    friend constexpr InputFlag operator|(InputFlag a, InputFlag b) {
        return InputFlag(unsigned(a) | unsigned(b));
    }
    friend constexpr InputFlag operator&(InputFlag a, InputFlag b) {
        return InputFlag(unsigned(a) & unsigned(b));
    }
    // The label of the on-screen keyboard's return key. Desktop keyboards have none to
    // change, so it is only kept for platforms that do.
    enum class KeyboardReturnType { Default, Done, Send, Search, Go };

    // background: stretched over the whole box (a Scale9Sprite by its nine slices); may be
    // null.
    static Ptr<EditBox> create(Size size, const Ptr<Sprite>& background);
    bool initWithSize(Size size, const Ptr<Sprite>& background);
    ~EditBox() override;

    // ---- content ----------------------------------------------------------------------
    // Programmatic text goes through the input mode and the maximum length like typed
    // text (but is not capitalised) and tells the delegate nothing.
    void setText(const std::string& utf8);
    const std::string& getText() const { return text_; }
    // Shown, dimmed, while the text is empty.
    void setPlaceholder(const std::string& utf8);
    const std::string& getPlaceholder() const { return placeholder_; }

    // ---- look -------------------------------------------------------------------------
    // A logical font name (see FontRenderer) and a size in points; text, placeholder and
    // composition share it. The default is the default face at half the box's height.
    void setFont(const std::string& name, float size);
    const std::string& getFontName() const { return fontName_; }
    float getFontSize() const { return fontSize_; }
    void setFontColor(const Color3B& color);
    const Color3B& getFontColor() const { return fontColor_; }
    void setPlaceholderFontColor(const Color3B& color);
    const Color3B& getPlaceholderFontColor() const { return placeholderColor_; }
    void setContentSize(Size size) override;

    // ---- rules ------------------------------------------------------------------------
    // In characters; 0 or less is unlimited. Typed text beyond it is cut at a character
    // boundary; a smaller limit shortens the text already there.
    void setMaxLength(int chars);
    int getMaxLength() const { return maxLength_; }
    void setInputFlag(InputFlag flags);
    InputFlag getInputFlag() const { return inputFlag_; }
    // Changing the mode filters the text already there.
    void setInputMode(InputMode mode);
    InputMode getInputMode() const { return inputMode_; }
    void setReturnType(KeyboardReturnType type) { returnType_ = type; }
    KeyboardReturnType getReturnType() const { return returnType_; }

    void setDelegate(EditBoxDelegate* delegate) { delegate_ = delegate; }
    EditBoxDelegate* getDelegate() const { return delegate_; }

    // ---- editing ----------------------------------------------------------------------
    // A disabled box ignores taps and cannot be opened; disabling it ends editing.
    void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }
    // What a tap inside does: opens the keyboard.
    void touchDownAction();
    // Starts editing (takes the keyboard focus); nothing when disabled or editing already.
    void openKeyboard();
    // Ends editing; nothing when not editing.
    void closeKeyboard();
    bool isEditing() const { return editing_; }

    // ---- what is drawn ----------------------------------------------------------------
    // Null when no font could be opened.
    Label* getTextLabel() const { return textLabel_.get(); }
    Label* getPlaceholderLabel() const { return placeholderLabel_.get(); }
    Label* getCompositionLabel() const { return compositionLabel_.get(); }
    // Whether the caret shows right now (it blinks while editing).
    bool isCaretVisible() const { return editing_ && caretOn_; }
    // The caret in the box's own space (origin bottom left).
    Rect getCaretRect() const;

    // ---- node life and touches --------------------------------------------------------
    void onExit() override;
    bool onTouchBegan(Touch* touch) override;
    void onTouchEnded(Touch* touch) override;

    EditBox();

private:
    // TextInputClient: only TextInput calls these, and only while this box has the focus.
    void insertText(const std::string& utf8) override;
    void setComposition(const std::string& utf8) override;
    void deleteBackward() override;
    void returnKey() override;
    void cancel() override;
    Rect inputRect() const override;
    void focusLost() override;

    // What the mode lets in of the text, shortened to the room left under the maximum
    // length; typed text is capitalised as the flags say.
    std::string accept(const std::string& utf8, const std::string& before, bool typed) const;
    void changeText(std::string text); // a user change: refresh and tell the delegate
    void finishEditing();              // the common end of editing once the focus is gone
    bool hasFlag(InputFlag f) const { return (inputFlag_ & f) != InputFlag::None; }
    bool interactive() const;
    bool hit(Vec2 world) const;
    void restartBlink();
    void stopBlink();
    void layout();  // sizes and places the background and the text area
    void refresh(); // updates the labels, the scroll and the caret

    std::string text_;
    std::string placeholder_;
    std::string composition_;
    std::string fontName_;
    float fontSize_ = 0;
    Color3B fontColor_ = Color3B::white();
    Color3B placeholderColor_ = Color3B(160, 160, 160);
    int maxLength_ = 0;
    InputFlag inputFlag_ = InputFlag::None;
    InputMode inputMode_ = InputMode::Any;
    KeyboardReturnType returnType_ = KeyboardReturnType::Default;
    EditBoxDelegate* delegate_ = nullptr;
    bool enabled_ = true;
    bool editing_ = false;
    bool caretOn_ = false;
    float scroll_ = 0;

    Ptr<Sprite> background_;
    Ptr<Node> area_; // clips what it holds to the box's inner rectangle
    Ptr<Label> textLabel_;
    Ptr<Label> placeholderLabel_;
    Ptr<Label> compositionLabel_;
    Ptr<LayerColor> underline_;
    Ptr<LayerColor> caret_;
};

} // namespace engine
