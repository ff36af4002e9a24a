#pragma once

#include "engine/Action.h"
#include "engine/Ref.h"

namespace layer {

// The loading character's loop: the localized "mc_loading_01.png" to "mc_loading_03.png",
// 0.3 s a frame, repeating without end; none when the pictures are missing. Shared by the
// connecting sign and the story download.
engine::Ptr<engine::Action> createLoadingAnimation(int languageId, bool kanjiMode);

} // namespace layer
