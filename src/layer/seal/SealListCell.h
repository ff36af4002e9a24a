#pragma once

#include <string>

#include "engine/Label.h"
#include "engine/MenuItem.h"
#include "engine/Node.h"
#include "engine/Sprite.h"
#include "layer/seal/SealListData.h"

namespace layer {

// One sticker kind in the list's row: the base frame, the sticker (scaled 0.66), its price
// ("%dpt", green) above and how many copies are free to paste below. Its paste and buy
// buttons live in the list's menu, not in the scrolling row, and follow the cell as the
// row scrolls; the cell only refers to them, so showing or fading it reaches all six.
class SealListCell : public engine::Node {
public:
    static constexpr float kSealScale = 0.66f;

    static engine::Ptr<SealListCell> create(const SealListData& data);
    bool init(const SealListData& data);

    // A sticker's picture as downloaded into the writable directory ("seal_%d.png"); none
    // when it is missing or cannot be read.
    static engine::Ptr<engine::Sprite> createSealSprite(int sealId);

    int sealId() const { return sealId_; }
    int pastableCount() const { return pastableCount_; }
    bool isBuyingOpen() const { return buyingOpen_; }
    int point() const { return point_; }

    void setPastableCount(int count);
    void setPoint(int point);

    void setPasteButton(engine::MenuItemImage* item) { pasteButton_ = item; }
    void setBuyButton(engine::MenuItemImage* item) { buyButton_ = item; }
    engine::MenuItemImage* pasteButton() const { return pasteButton_; }
    engine::MenuItemImage* buyButton() const { return buyButton_; }
    engine::Sprite* baseFrame() const { return baseFrame_; }
    engine::Sprite* sealSprite() const { return sealSprite_; }
    engine::Label* priceLabel() const { return priceLabel_; }
    engine::Label* pastableLabel() const { return pastableLabel_; }

    void setVisible(bool visible) override;
    void setOpacity(uint8_t opacity) override;

    // The pastable label's text for a count ("PASTABLE_NUMBER_FORMAT").
    static std::string pastableText(int count);

private:
    int sealId_ = 0;
    int pastableCount_ = 0;
    bool buyingOpen_ = false;
    int point_ = 0;
    // Children, and the two buttons in the list's menu: none owned here.
    engine::Sprite* baseFrame_ = nullptr;
    engine::Sprite* sealSprite_ = nullptr;
    engine::Label* priceLabel_ = nullptr;
    engine::Label* pastableLabel_ = nullptr;
    engine::MenuItemImage* pasteButton_ = nullptr;
    engine::MenuItemImage* buyButton_ = nullptr;
};

} // namespace layer
