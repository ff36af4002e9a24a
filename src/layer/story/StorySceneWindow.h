#pragma once

#include "engine/Node.h"

namespace layer {

// What the story's two menu windows share: a node whose opacity cascades to its pictures
// and buttons, and the 0.5 s fade that opens and closes it.
//
// A window goes hidden -> opening (shown) -> opened -> closing -> hidden. `shown` is set
// when the opening starts and cleared when the closing has ended; `opened` is set when the
// opening has ended and cleared when the closing starts. Buttons act only while opened.
class StorySceneWindow : public engine::Node {
public:
    static constexpr float kFadeSeconds = 0.5f;

    bool init() override;

    // Starts the opening (true) or the closing (false) fade; a fade still running is
    // replaced by the new one.
    void setVisibleAnimation(bool show);

    bool isShown() const { return shown_; }
    bool isOpened() const { return opened_; }
    float fadeTime() const { return fadeTime_; }

protected:
    // Told when a fade has ended.
    virtual void didOpen() = 0;
    virtual void didClose() = 0;

private:
    void fadeIn(float dt);
    void fadeOut(float dt);

    bool shown_ = false;  // opening, opened or closing
    bool opened_ = false; // fully open: the buttons answer
    float fadeTime_ = 0;  // seconds into the running fade
};

} // namespace layer
