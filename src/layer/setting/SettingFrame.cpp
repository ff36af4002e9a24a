/*
 * Builds a panel with an id plate, a column of button slots and a back button, and passes presses
 * to a delegate. createWidthDelegate() runs init(), which adds the background once and calls
 * setUIByLanguage(); that method removes and remakes everything else on each call. A slot number
 * is both the item's tag and the value its closure hands to pressed(). Positions are written
 * top-down from the frame's corner and converted by screenPositionOnFrame(), so the layout and
 * settingFrameSize() must agree for each resolution class.
 */
#include "layer/setting/SettingFrame.h"

#include <optional>

#include "engine/Sprite.h"
#include "engine/SpriteBatchNode.h"
#include "general/General.h"
#include "layer/dialog/DialogLayout.h"
#include "platform/PlatformInterface1.h"

namespace layer {

namespace {

struct FrameLayout {
    dialog::Box idSprite;
    // f is the top of a slot. In class 4 the third slot (index 2) has f = 150 + 78 × 2 = 306,
    // which puts its button at y 320 to 364.
    float baseTop, baseStep; // f = baseTop + baseStep × slot index
    // The height is below baseStep in each class, which leaves a gap between bases: 34 - 28 = 6 in
    // classes 0 and 1.
    float baseWidth, baseHeight;
    dialog::Box button; // x1, y1 - f, x2, y2 - f
    dialog::Box back;
    float idFontSize;
    engine::Size idBox;
    engine::Vec2 idPosition; // inside the id sprite
};

std::optional<FrameLayout> frameLayout(int resolutionClass) {
    switch (resolutionClass) {
    case 0:
    case 1:
        return FrameLayout{{0, 36, 160, 72},
                           78,
                           34,
                           160,
                           28,
                           {22, 4, 138, 25},
                           {9, 289, 151, 315},
                           12,
                           engine::Size(140, 13),
                           engine::Vec2(80, 9)};
    case 4:
        return FrameLayout{{0, 72, 320, 144},
                           150,
                           78,
                           320,
                           72,
                           {44, 14, 276, 58},
                           {18, 706, 302, 758},
                           24,
                           engine::Size(280, 26),
                           engine::Vec2(160, 19)};
    case 6:
        return FrameLayout{{0, 81, 360, 161},
                           175,
                           77,
                           360,
                           64,
                           {49, 9, 311, 57},
                           {20, 650, 340, 709},
                           27,
                           engine::Size(316, 30),
                           engine::Vec2(180, 22)};
    default:
        return std::nullopt;
    }
}

struct SlotPictures {
    const char* normal;
    const char* selected;
};
// Indexed by slot - 1, so the rows must follow the order of the Slot enum. A new slot needs a row
// here, a case in pressed() and a larger kSlotCount.
constexpr SlotPictures kSlotPictures[SettingFrame::kSlotCount] = {
    {"bt_set_user_0.png", "bt_set_user_1.png"},
    {"bt_set_invite_0.png", "bt_set_invite_1.png"},
    {"bt_set_twitter_0.png", "bt_set_twitter_1.png"},
    {"bt_set_fb_0.png", "bt_set_fb_1.png"},
    {"bt_set_credit_0.png", "bt_set_credit_1.png"},
    {"bt_set_change_0.png", "bt_set_change_1.png"},
};

engine::Vec2 onFrame(const dialog::Box& b) {
    return SettingFrame::screenPositionOnFrame(b.x1, b.y1, b.x2, b.y2);
}

} // namespace

engine::Size SettingFrame::settingFrameSize() {
    switch (PlatformInterface1::resolution()) {
    case 0:
    case 1:
        return engine::Size(172, 320);
    case 4:
        return engine::Size(344, 768);
    // An unknown class gets the size of class 6, whereas frameLayout() gives it no layout: the
    // frame then has a size, but its buttons are not placed.
    default:
        return engine::Size(387, 720);
    }
}

// Takes the rectangle's centre, moves the origin to the frame's centre and flips y. In class 4 the
// back button {18, 706, 302, 758} has its centre at (160, 732), which becomes (160 - 172, 384 -
// 732) = (-12, -348).
engine::Vec2 SettingFrame::screenPositionOnFrame(float x1, float y1, float x2, float y2) {
    const engine::Size s = settingFrameSize();
    return engine::Vec2((x1 + x2) / 2 - s.width / 2, s.height / 2 - (y1 + y2) / 2);
}

engine::Ptr<SettingFrame> SettingFrame::createWidthDelegate(SettingFrameDelegate* delegate) {
    return engine::makeInitialized<SettingFrame>(delegate);
}

bool SettingFrame::init(SettingFrameDelegate* delegate) {
    if (!Node::init()) {
        return false;
    }
    delegate_ = delegate;
    setContentSize(settingFrameSize());
    // Its tag, -1, is not among those setUIByLanguage() removes, so the background is added once
    // and survives language changes.
    dialog::addPicture(*this, "frame_set_bg.png", engine::Vec2(-0.5f, -0.5f), 1, -1);
    setUIByLanguage(general::getLocalizedAppLanguageID(), general::kanjiMode());
    return true;
}

engine::Menu* SettingFrame::menu() const {
    return dynamic_cast<engine::Menu*>(getChildByTag(kTagMenu));
}

// The search must start at the menu, because tags repeat between parents: 2 is the menu on the
// frame, but SlotInvite inside the menu. The back item's tag, 100, lies outside the slots, so
// backItem() can use the same lookup.
engine::MenuItemImage* SettingFrame::slotItem(int slot) const {
    engine::Menu* m = menu();
    return m ? dynamic_cast<engine::MenuItemImage*>(m->getChildByTag(slot)) : nullptr;
}

engine::MenuItemImage* SettingFrame::backItem() const {
    return slotItem(kTagBackItem);
}

// The label is a child of the plate, not of the frame, so it is replaced together with the plate.
engine::Label* SettingFrame::idLabel() const {
    engine::Node* plate = getChildByTag(kTagIDSprite);
    return plate ? dynamic_cast<engine::Label*>(plate->getChildByTag(kTagIDLabel)) : nullptr;
}

std::string SettingFrame::masterID() const {
    return general::getMasterID();
}

void SettingFrame::setUIByLanguage(int languageId, bool kanjiMode) {
    languageId_ = languageId;
    kanjiMode_ = kanjiMode;
    // Removing the menu and the plate takes their items and label along. On the first call, from
    // init(), there is nothing to remove yet.
    for (int tag : {int(kTagFront), int(kTagMenu), int(kTagIDSprite), int(kTagBases)}) {
        removeChildByTag(tag);
    }
    const engine::LanguageType language = dialog::languageType(languageId);
    const auto localized = [&](const char* name) {
        return general::localizedFileNameByLocalizedInfo(name, language, kanjiMode);
    };
    std::optional<FrameLayout> layout = frameLayout(PlatformInterface1::resolution());

    dialog::addPicture(*this, localized("frame_set_front.png").c_str(), engine::Vec2(0, 0), 2,
                       kTagFront);

    std::vector<engine::Ptr<engine::MenuItem>> items;
    for (int j = 0; j < kSlotCount; ++j) {
        // j counts from 0 for pictures and positions, slot from 1 for tags and callbacks.
        const int slot = j + 1;
        // The text mode concerns Japanese only: in English the slot stays empty.
        if (slot == SlotChange && languageId != 1) {
            continue;
        }
        // slot is captured by value, as each item needs its own. The frame is captured as a plain
        // pointer: a counted one would form a cycle from frame to menu to item and back, and keep
        // the frame alive.
        engine::Ptr<engine::MenuItemImage> item = dialog::localizedButton(
            kSlotPictures[j].normal, kSlotPictures[j].selected, languageId, kanjiMode,
            general::SystemSEDecide, [this, slot] { pressed(slot); });
        if (!item) {
            continue;
        }
        item->setTag(slot);
        if (layout) {
            // Uses j and not the number of items made, so a skipped slot leaves its place empty
            // and the others do not move up.
            const float f = layout->baseTop + layout->baseStep * float(j);
            item->setPosition(screenPositionOnFrame(layout->button.x1, f + layout->button.y1,
                                                    layout->button.x2, f + layout->button.y2));
        }
        items.push_back(item);
    }
    if (engine::Ptr<engine::MenuItemImage> back =
            dialog::localizedButton("bt_set_back_0.png", "bt_set_back_1.png", languageId, kanjiMode,
                                    general::SystemSECancel, [this] {
                                        // Tested at the press, since the frame can be made with a
                                        // null delegate.
                                        if (delegate_) {
                                            delegate_->settingFrameCallbackClose(this);
                                        }
                                    })) {
        back->setTag(kTagBackItem);
        if (layout) {
            back->setPosition(onFrame(layout->back));
        }
        items.push_back(back);
    }
    engine::Ptr<engine::Menu> m = engine::Menu::create(items);
    m->setPosition(-0.5f, -0.5f);
    // The new menu takes over the stored focus, so a rebuild does not make an unfocused frame
    // answer presses.
    m->setEnabled(focus_);
    addChild(m, 4, kTagMenu);

    if (engine::Sprite* plate = dialog::addPicture(
            *this, localized("bt_set_id.png").c_str(),
            layout ? std::optional(onFrame(layout->idSprite)) : std::nullopt, 5, kTagIDSprite)) {
        // Without a layout, the font size, text box and position are those of class 6.
        dialog::TextStyle style{layout ? layout->idFontSize : 27,
                                layout ? layout->idBox : engine::Size(316, 30),
                                engine::TextHAlignment::Center, engine::TextVAlignment::Center,
                                engine::Color3B(215, 192, 0)};
        dialog::addText(*plate, masterID(), style,
                        layout ? layout->idPosition : engine::Vec2(180, 22), 1, kTagIDLabel);
    }

    // Six bases, the sixth drawn in English too: the column keeps its rhythm.
    if (engine::Ptr<engine::SpriteBatchNode> bases =
            engine::SpriteBatchNode::create("bt_set_base.png", kSlotCount)) {
        for (int j = 0; j < kSlotCount; ++j) {
            // Sprites in a batch node must share its texture, so each base is made from the
            // batch's own.
            engine::Ptr<engine::Sprite> base = engine::Sprite::createWithTexture(
                engine::Ptr<engine::Texture2D>(bases->getTexture()));
            if (layout) {
                // The same f as for the buttons, so base j belongs to slot j + 1. In class 0 the
                // last has f = 78 + 34 × 5 = 248 and ends at 276, above the back button's top at
                // 289.
                const float f = layout->baseTop + layout->baseStep * float(j);
                base->setPosition(
                    screenPositionOnFrame(0, f, layout->baseWidth, f + layout->baseHeight));
            }
            bases->addChild(base, 0, j + 1);
        }
        addChild(bases, 6, kTagBases);
    }
}

// Maps a slot to its delegate callback. The back button does not come through here; its closure
// calls the delegate directly.
void SettingFrame::pressed(int slot) {
    if (!delegate_) {
        return;
    }
    switch (slot) {
    case SlotUser:
        delegate_->settingFrameCallbackUserRegistration(this);
        break;
    case SlotInvite:
        delegate_->settingFrameCallbackInvitationRegistration(this);
        break;
    case SlotTwitter:
        delegate_->settingFrameCallbackTwitter(this);
        break;
    case SlotFacebook:
        delegate_->settingFrameCallbackFacebook(this);
        break;
    case SlotCredit:
        delegate_->settingFrameCallbackCredit(this);
        break;
    case SlotChange:
        delegate_->settingFrameCallbackDispJapaneseSetting(this);
        break;
    // The loop in setUIByLanguage() passes slots 1 to 6, which all have a case above.
    default:
        break;
    }
}

// Touches only the menu's items; the background, front, plate and bases keep their state. The
// value is not stored, so items made by a later rebuild do not take it over.
void SettingFrame::setSpritesVisible(bool visible) {
    if (engine::Menu* m = menu()) {
        for (const engine::Ptr<engine::Node>& child : m->getChildren()) {
            child->setVisible(visible);
        }
    }
}

void SettingFrame::setFocus(bool focus) {
    // Stored even when there is no menu, for the next build to pick up.
    focus_ = focus;
    if (engine::Menu* m = menu()) {
        m->setEnabled(focus);
        // The items are switched as well as the menu, so each item's own enabled state follows the
        // focus. The children come as plain nodes, hence the cast.
        for (const engine::Ptr<engine::Node>& child : m->getChildren()) {
            if (auto* item = dynamic_cast<engine::MenuItem*>(child.get())) {
                item->setEnabled(focus);
            }
        }
    }
}

} // namespace layer
