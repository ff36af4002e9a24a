#pragma once

#include <string>
#include <vector>

#include "engine/LayerColor.h"
#include "engine/Menu.h"
#include "engine/MenuItem.h"
#include "general/MyTouchInfo.h"
#include "layer/dialog/DialogLayout.h"
#include "layer/dialog/OverlayFade.h"

namespace layer {

// Told how the gate ended, with the kind given to start. The owner calls finish() in both.
class ParentalControlLayerDelegate {
public:
    virtual ~ParentalControlLayerDelegate() = default;
    virtual void parentalControlCallbackCancel(int kind) = 0;
    virtual void parentalControlCallbackOK(int kind) = 0;
};

// The gate in front of everything that leaves the child's world (accounts, spending points,
// the web): a window that names one of four directions, drawn at random on each start, and
// waits for a swipe that way. A swipe whose last step goes the named way (straight or
// diagonally) passes; any other swipe, a tap or a last step too short to count leaves the
// gate open for another try, with the same direction. The back button gives up.
//
// Only a finger or the mouse passes it: no key does, on purpose.
//
// Created once by its owner and kept hidden; start fades it in over 0.3 s and finish fades
// it out. The owner takes the focus from its own menus while the gate is up.
class ParentalControlLayer : public engine::LayerColor {
public:
    // Children, by tag.
    enum : int {
        kTagWindow = 1,     // "frame_parental.png" (z 1)
        kTagLabel = 2,      // the message (z 1)
        kTagBackItem = 3,   // in the menu
        kTagMenu = 4,       // z 2, at (-0.5, -0.5): its items sit at screen positions
    };

    // The required direction.
    enum Direction : int { Up = 0, Down = 1, Left = 2, Right = 3 };

    // The swipe tracker's no-move distance: a last step shorter than this on both axes is
    // no swipe.
    static constexpr float kNoMoveDistance = 20;
    // A step of the swipe is what the finger moves in this long (one frame).
    static constexpr double kStepSeconds = 1.0 / 30;

    static engine::Ptr<ParentalControlLayer> create();
    bool init() override;

    // Not owned.
    void setDelegate(ParentalControlLayerDelegate* delegate) { delegate_ = delegate; }

    // Shows the gate with a new random direction; kind comes back in the callbacks.
    void start(int kind);
    void finish();

    // Touches and the back button on or off.
    void setFocus(bool focus);

    // Whether a tracker direction (general::MyTouchInfo, 0-8) passes for a required
    // direction (0-3).
    static bool isAccepted(int requiredDirection, int swipeDirection);
    // The message naming the direction in a language (1 Japanese, any other English).
    static std::string message(int languageId, int requiredDirection);

    bool onTouchBegan(engine::Touch* touch) override;
    void onTouchMoved(engine::Touch* touch) override;
    void onTouchEnded(engine::Touch* touch) override;
    void onTouchCancelled(engine::Touch* touch) override;
    void update(float dt) override;

    bool isShowing() const { return fade_.isShowing(); }
    bool hasFocus() const { return focus_; }
    int kind() const { return kind_; }
    int requiredDirection() const { return requiredDirection_; }
    // Names another direction (for tests and scenarios that need one).
    void setRequiredDirection(int direction);
    engine::Menu* menu() const;
    engine::MenuItemImage* backItem() const { return backItem_.get(); }

private:
    void buildBackButton(int languageId, bool kanjiMode);
    void showMessage();
    void setSpritesVisible(bool visible);
    void applyOpacity();

    ParentalControlLayerDelegate* delegate_ = nullptr; // not owned
    dialog::OverlayFade fade_;
    int kind_ = 0;              // given to start, handed back in the callbacks
    int requiredDirection_ = 0; // Direction, drawn on each start
    bool focus_ = false;        // whether touches and the back button are taken
    bool tracking_ = false;     // a claimed touch is being followed
    // Where the followed touch has been lately (engine clock seconds): from the newest point
    // one step old on.
    struct PathPoint {
        double time;
        engine::Vec2 point;
    };
    std::vector<PathPoint> path_;
    engine::Ptr<general::MyTouchInfo> touchInfo_;
    dialog::BuiltLanguage built_; // the back button's (never built at first)
    engine::Ptr<engine::MenuItemImage> backItem_;
};

} // namespace layer
