#pragma once

#include <vector>

#include "engine/LayerColor.h"
#include "engine/Menu.h"
#include "engine/MenuItem.h"
#include "engine/ScrollView.h"
#include "layer/dialog/DialogLayout.h"
#include "layer/seal/SealListCell.h"
#include "layer/seal/SealListData.h"
#include "sprite/PointButton.h"

namespace layer {

class SealListLayerDelegate {
public:
    virtual ~SealListLayerDelegate() = default;
    virtual void sealListLayerCallbackClose() = 0;
    virtual void sealListLayerCallbackPaste(int sealId) = 0;
    virtual void sealListLayerCallbackPurchase(int sealId) = 0;
    virtual void sealListLayerCallbackPurchaseExpiration(int sealId) = 0;
};

// The sticker list: a panel that slides up from the bottom edge over 0.3 s with a white
// veil behind it. Its bar holds the close button and the point counter; below it a
// horizontally scrolling row shows one cell per sticker kind the child can buy or owns.
// Each cell's paste and buy buttons are in the panel's menu, outside the scrolling row, and
// are moved every frame to follow their cell.
//
// Children: the bar "menubar_seal.png" (tag 1, z 1), the point button (tag 3, z 2,
// registered while the list exists), the menu (tag 5, z 3: close tag 2, paste 1000 + i,
// buy 2000 + i) and the scroll view (tag 4, z 4).
class SealListLayer : public engine::LayerColor, public engine::ScrollViewDelegate {
public:
    enum : int {
        kTagMenuBar = 1,
        kTagCloseButton = 2,
        kTagPointButton = 3,
        kTagScrollView = 4,
        kTagMenu = 5,
        kTagPasteButton = 1000, // + i
        kTagBuyButton = 2000,   // + i
    };

    // How one resolution class lays out the row and its cells (cell-local engine
    // coordinates, y up).
    struct CellLayout {
        float width; // of a cell; cell i sits at x = i × width
        float minimumContentWidth;
        float contentHeight;
        engine::Size labelBox;
        float fontSize;
        float x; // of the base frame and the sticker
        float baseY, sealY, priceY, pastableY;
        engine::Size viewSize;              // of the scroll view
        float slideHeight;                  // H: how far the panel slides
        float buttonX0, buttonDx, buttonY0; // where cell 0's paste button sits when open
    };
    static CellLayout cellLayout(int resolutionClass);

    static engine::Ptr<SealListLayer> create();
    bool init() override;
    ~SealListLayer() override;

    // Not owned.
    void setDelegate(SealListLayerDelegate* delegate) { delegate_ = delegate; }

    void start();
    void finish();
    void setFocus(bool focus);
    void setSpritesVisible(bool visible);
    void setUIByLanguage(int languageId, bool kanjiMode);

    // After a purchase: the free copies, the paste buttons and the prices read again.
    void reloadSealPastableNumber();
    void updatePasteButton();
    void reloadSealPoint();

    // The kinds to list, in ascending sticker id: on sale, or owned.
    static std::vector<engine::Ptr<SealListData>> sealList();
    static int pastableNumber(int sealId);
    static int sealPoint(int sealId);

    // The buttons' actions, by cell index (what the buttons call).
    void menuCallbackPaste(size_t index);
    void menuCallbackBuy(size_t index);
    void menuCallbackClose();

    void update(float dt) override;
    bool onTouchBegan(engine::Touch* touch) override;
    void scrollViewDidScroll(engine::ScrollView* view) override;

    bool isShowing() const { return showing_; }
    bool hasFocus() const { return focus_; }
    float slideTime() const { return slide_; }
    const std::vector<engine::Ptr<SealListCell>>& cells() const { return cells_; }
    engine::ScrollView* scrollView() const { return scrollView_.get(); }
    engine::Menu* menu() const;
    engine::MenuItemImage* closeButton() const;
    sprite::PointButton* pointButton() const { return pointButton_.get(); }

private:
    engine::Ptr<engine::MenuItemImage> makePasteButton(size_t index, int pastableCount);
    engine::Ptr<engine::MenuItemImage> makeBuyButton(size_t index);
    void removeCells();
    void buildCells();
    void layoutForSlide();

    SealListLayerDelegate* delegate_ = nullptr; // not owned
    std::vector<engine::Ptr<SealListCell>> cells_;
    engine::Ptr<engine::ScrollView> scrollView_;
    engine::Ptr<sprite::PointButton> pointButton_;
    bool showing_ = false;
    float slide_ = 0; // seconds, 0..0.3
    bool spritesVisible_ = false;
    bool focus_ = false;
    // The row was dragged during the current touch: the button under the finger, which
    // moved with the row, is not pressed by the release.
    bool draggedThisTouch_ = false;
    dialog::BuiltLanguage built_;
};

} // namespace layer
