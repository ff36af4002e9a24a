/*
 * Turns one SealListData into a cell of the sticker row: init copies the values, sizes the cell
 * from the list's layout for the current resolution class, and stacks frame, picture and labels at
 * z 0, 1 and 2. The list hands over the paste and buy buttons after creation. A part that could
 * not be made stays null, and the later setters test for that. Visibility and opacity are passed
 * on to each part by hand.
 */
#include "layer/seal/SealListCell.h"

#include <cstdint>
#include <cstdio>

#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "general/FormatFill.h"
#include "general/General.h"
#include "layer/dialog/DialogLayout.h"
#include "layer/seal/SealListLayer.h"
#include "platform/PlatformInterface1.h"
#include "sprite/Seal.h"

namespace layer {

// Null only when init returns false. A picture or label that cannot be made does not fail init, so
// such a kind still gets its cell.
engine::Ptr<SealListCell> SealListCell::create(const SealListData& data) {
    engine::Ptr<SealListCell> cell = engine::adopt(new SealListCell());
    if (!cell->init(data)) {
        return nullptr;
    }
    return cell;
}

engine::Ptr<engine::Sprite> SealListCell::createSealSprite(int sealId) {
    char name[32];
    std::snprintf(name, sizeof name, "seal_%d.png", sealId);
    const std::string path = engine::FileUtils::instance().writablePath() + name;
    // Straight from the file, never from the texture cache: a sticker's picture downloaded
    // again under the same name must not show the old one.
    engine::Ptr<sprite::Seal> seal = sprite::Seal::createWithFilePath(path);
    if (!seal) {
        engine::log("no sticker picture %s", path.c_str());
    }
    return seal;
}

std::string SealListCell::pastableText(int count) {
    return general::fillNumber(general::localizedString("PASTABLE_NUMBER_FORMAT"), count);
}

bool SealListCell::init(const SealListData& data) {
    engine::log("[%08x]SealListCell create",
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
    sealId_ = data.sealId;
    pastableCount_ = data.pastableCount;
    buyingOpen_ = data.buyingOpen;
    point_ = data.point;
    const SealListLayer::CellLayout l = SealListLayer::cellLayout(PlatformInterface1::resolution());
    setContentSize(engine::Size(l.width, l.contentHeight));

    if (engine::Ptr<engine::Sprite> base = engine::Sprite::create("frame_seal_base.png")) {
        base->setPosition({l.x, l.baseY});
        baseFrame_ = base.get();
        addChild(base, 0);
    }
    if (engine::Ptr<engine::Sprite> seal = createSealSprite(sealId_)) {
        seal->setScale(kSealScale);
        seal->setPosition({l.x, l.sealY});
        sealSprite_ = seal.get();
        addChild(seal, 1);
    }
    // Both labels share the font, box and x of the layout and differ in text, height and colour.
    // The cast on null gives the two returns one type, which the lambda's deduced return type
    // needs.
    const auto label = [&](const std::string& text, float y, engine::Color3B color) {
        engine::Ptr<engine::Label> made =
            engine::Label::create(text, dialog::kFontName, l.fontSize, l.labelBox,
                                  engine::TextHAlignment::Center, engine::TextVAlignment::Center);
        if (!made) {
            return static_cast<engine::Label*>(nullptr);
        }
        made->setColor(color);
        made->setPosition({l.x, y});
        addChild(made, 2);
        return made.get();
    };
    priceLabel_ = label(std::to_string(point_) + "pt", l.priceY, engine::Color3B(0, 255, 52));
    pastableLabel_ = label(pastableText(pastableCount_), l.pastableY, engine::Color3B::white());
    return true;
}

// Changes the number and its text, not the paste button, whose picture was chosen from the count
// when it was made. SealListLayer::updatePasteButton must follow when the count moves between 0
// and 1.
void SealListCell::setPastableCount(int count) {
    pastableCount_ = count;
    if (pastableLabel_) {
        pastableLabel_->setString(pastableText(count));
    }
}

void SealListCell::setPoint(int point) {
    point_ = point;
    if (priceLabel_) {
        priceLabel_->setString(std::to_string(point) + "pt");
    }
}

// The button pointers are null until the list sets them, and again after the list has replaced its
// menu, hence the test on each node.
void SealListCell::setVisible(bool visible) {
    engine::Node::setVisible(visible);
    for (engine::Node* n :
         {static_cast<engine::Node*>(baseFrame_), static_cast<engine::Node*>(sealSprite_),
          static_cast<engine::Node*>(priceLabel_), static_cast<engine::Node*>(pastableLabel_),
          static_cast<engine::Node*>(pasteButton_), static_cast<engine::Node*>(buyButton_)}) {
        if (n) {
            n->setVisible(visible);
        }
    }
}

void SealListCell::setOpacity(uint8_t opacity) {
    engine::Node::setOpacity(opacity);
    for (engine::Node* n :
         {static_cast<engine::Node*>(baseFrame_), static_cast<engine::Node*>(sealSprite_),
          static_cast<engine::Node*>(priceLabel_), static_cast<engine::Node*>(pastableLabel_),
          static_cast<engine::Node*>(pasteButton_), static_cast<engine::Node*>(buyButton_)}) {
        if (n) {
            n->setOpacity(opacity);
        }
    }
}

} // namespace layer
