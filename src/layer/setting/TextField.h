#pragma once

#include "engine/EditBox.h"

namespace layer {

// The one-line text field of the account forms: the nine-slice "text_null.png" behind
// white text in "HiraKakuProN-W3", one line, a "done" return key, at most maxLength
// characters; a password field shows dots and is kept from suggestions.
engine::Ptr<engine::EditBox> makeTextField(engine::Size size, float fontSize, int maxLength,
                                           bool password, engine::EditBoxDelegate* delegate);

} // namespace layer
