#pragma once

#include <string>
#include <vector>

#include "engine/Node.h"
#include "layer/dialog/DialogLayout.h"

namespace sprite {

// The point counter: the localized plate "bt_point_2.png" (tag 1, z 1) with the balance
// right-aligned on it (tag 2, z 2). It only displays; it has no touch action.
//
// The registry keeps every point button on screen, so that a change of the balance
// (general::updateDBUserPoint) refreshes all of them at once. Owners register a button
// when they make it and remove it when they go; the registry installs itself as the
// balance's reloader with the first button and lets go with the last.
class PointButton : public engine::Node {
public:
    enum : int {
        kTagPicture = 1,
        kTagLabel = 2,
    };
    static constexpr const char* kPicture = "bt_point_2.png";

    static engine::Ptr<PointButton> create();
    bool init() override;

    // No delegate operation is ever called: the button only displays. Kept so owners set
    // one as they do for the other parts of their screens.
    void setDelegate(void* delegate) { delegate_ = delegate; }

    // The picture for the current language and kanji mode, and the balance read again.
    void loadPoint();
    // Rebuilds the picture for a language id (1 Japanese, 2 other) and kanji mode.
    void setUIByLanguage(int languageId, bool kanjiMode);
    void setOpacity(uint8_t opacity) override;

    // The balance as stored (the last row of s_user; 0 without one).
    static int currentPoint();
    // A count of points with thousands separators: "999", "1,000", "1,000,000".
    static std::string formatPoint(long long points);

    // ---- the registry -------------------------------------------------------------------
    static void addObjectToUpdateManager(PointButton* button);
    static void removeObjectFromUpdateManager(PointButton* button);
    // loadPoint on every registered button; nothing when none is.
    static void updateAllObjects();
    static size_t registeredCount();

    const std::string& text() const { return text_; }

private:
    void* delegate_ = nullptr;           // not owned, never called
    layer::dialog::BuiltLanguage built_; // the picture's
    std::string text_;                   // what the label shows
};

} // namespace sprite
