#pragma once

#include <string>

#include "engine/Label.h"
#include "engine/Menu.h"
#include "engine/MenuItem.h"
#include "engine/Node.h"
#include "engine/Types.h"

namespace layer {

class SettingFrame;

// Told which button of the frame was pressed.
class SettingFrameDelegate {
public:
    virtual ~SettingFrameDelegate() = default;
    virtual void settingFrameCallbackClose(SettingFrame* sender) = 0;
    virtual void settingFrameCallbackUserRegistration(SettingFrame* sender) = 0;
    virtual void settingFrameCallbackInvitationRegistration(SettingFrame* sender) = 0;
    virtual void settingFrameCallbackTwitter(SettingFrame* sender) = 0;
    virtual void settingFrameCallbackFacebook(SettingFrame* sender) = 0;
    virtual void settingFrameCallbackCredit(SettingFrame* sender) = 0;
    virtual void settingFrameCallbackDispJapaneseSetting(SettingFrame* sender) = 0;
};

// The panel of the settings screen: a wooden board with the user's master id on a plate
// and a column of six button slots (user registration, invitation code, Twitter,
// Facebook, credits and, in Japanese only, the kanji/kana switch), with back at the
// bottom. The node's origin is the frame's centre.
class SettingFrame : public engine::Node {
public:
    enum : int {
        kTagMenu = 2,       // z 4, at (-0.5, -0.5) of the frame
        kTagBackItem = 100, // in the menu
        kTagFront = 103,    // z 2
        kTagIDSprite = 104, // z 5, holds the id label (tag 1)
        kTagBases = 105,    // z 6, the six button bases
        kTagIDLabel = 1,
    };
    // The button slots, in column order; each item's tag is its slot.
    enum Slot : int {
        SlotUser = 1,
        SlotInvite = 2,
        SlotTwitter = 3,
        SlotFacebook = 4,
        SlotCredit = 5,
        SlotChange = 6,
    };
    static constexpr int kSlotCount = 6;

    static engine::Ptr<SettingFrame> createWidthDelegate(SettingFrameDelegate* delegate);
    bool init(SettingFrameDelegate* delegate);

    // The frame's size for the current resolution class.
    static engine::Size settingFrameSize();
    // A rectangle in frame-local top-down coordinates to its centre in the frame node's
    // space (origin at the centre, y up).
    static engine::Vec2 screenPositionOnFrame(float x1, float y1, float x2, float y2);

    // Rebuilds the front, the buttons, the id plate and the bases for a language id and
    // kanji mode; the sixth slot has its button only in Japanese.
    void setUIByLanguage(int languageId, bool kanjiMode);
    // The back button and the buttons.
    void setSpritesVisible(bool visible);
    // The menu (back and buttons) on or off.
    void setFocus(bool focus);
    // The master id as the plate shows it.
    std::string masterID() const;

    engine::Menu* menu() const;
    // The item of a slot (null when the slot has none) and the back item.
    engine::MenuItemImage* slotItem(int slot) const;
    engine::MenuItemImage* backItem() const;
    engine::Label* idLabel() const;
    int builtLanguageId() const { return languageId_; }
    bool builtKanjiMode() const { return kanjiMode_; }

private:
    void pressed(int slot);

    SettingFrameDelegate* delegate_ = nullptr; // not owned
    int languageId_ = 0;
    bool kanjiMode_ = false;
    bool focus_ = false;
};

} // namespace layer
