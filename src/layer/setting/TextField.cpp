/*
 * Builds a styled edit box over a stretchable background, for a caller that places it and keeps
 * it.
 */
#include "layer/setting/TextField.h"

#include "engine/Scale9Sprite.h"

namespace layer {

namespace {
// The rounded corners of "text_null.png" (509 × 30) stay as drawn at any field size.
constexpr engine::Rect kTextFieldInsets{12, 12, 485, 6};
} // namespace

// The insets above leave 12 units on every side: 12 + 485 + 12 = 509 across and 12 + 6 + 12 = 30
// down.
engine::Ptr<engine::EditBox> makeTextField(engine::Size size, float fontSize, int maxLength,
                                           bool password, engine::EditBoxDelegate* delegate) {
    engine::Ptr<engine::EditBox> box = engine::EditBox::create(
        size, engine::Scale9Sprite::create("text_null.png", kTextFieldInsets));
    if (!box) {
        // The caller has to test for null.
        return nullptr;
    }
    box->setFont("HiraKakuProN-W3", fontSize);
    box->setFontColor(engine::Color3B::white());
    box->setMaxLength(maxLength);
    box->setReturnType(engine::EditBox::KeyboardReturnType::Done);
    box->setInputMode(engine::EditBox::InputMode::SingleLine);
    if (password) {
        box->setInputFlag(engine::EditBox::InputFlag::Password |
                          engine::EditBox::InputFlag::Sensitive);
    }
    // The delegate must be cleared by its owner if the box can outlive it.
    box->setDelegate(delegate);
    return box;
}

} // namespace layer
