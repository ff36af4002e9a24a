/*
 * Runs the sticker panel that slides in from the bottom with a scrolling row of kinds to paste or
 * buy. start reads the kinds from the database, builds cells and buttons and lets update raise
 * slide_ from 0 to 0.3 s; finish lets it run back and hides the panel at the end. layoutForSlide
 * derives the positions of bar, row and buttons from slide_ and the scroll offset, so whatever
 * changes either must lead to it. Button callbacks carry a cell's index, look the cell up in
 * cells_ and report to the delegate, which does the pasting, buying and closing.
 */
#include "layer/seal/SealListLayer.h"

#include <algorithm>
#include <cmath>

#include "database/Statement.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Sprite.h"
#include "engine/TouchDispatcher.h"
#include "general/General.h"
#include "platform/PlatformInterface1.h"

namespace layer {

namespace {

// The slide is kept as a time: slide_ is 0 when the panel is shut and 0.3 when it is fully open.
constexpr float kSlideSeconds = 0.3f;

// The bar, the close button and the point button when the panel is open (top-down
// rectangles; the slide adds its offset to both y values).
struct BarLayout {
    dialog::Box bar, close, point;
};

BarLayout barLayout(int resolutionClass) {
    switch (resolutionClass) {
    case 0:
        return {{0, 138, 480, 174}, {11, 143, 103, 169}, {374, 143, 466, 169}};
    case 1:
        return {{0, 138, 568, 174}, {11, 143, 103, 169}, {465, 143, 557, 169}};
    case 4:
        return {{0, 400, 1024, 472}, {22, 410, 206, 462}, {818, 410, 1002, 462}};
    default:
        return {{0, 311, 1280, 392}, {25, 322, 232, 381}, {1048, 322, 1255, 381}};
    }
}

// The y values run downwards, so a positive b lowers the box without changing its size.
engine::Vec2 shifted(const dialog::Box& box, float b) {
    return general::center(box.x1, box.y1 + b, box.x2, box.y2 + b);
}

} // namespace

// One row a resolution class: cell width, minimum content width, content height, label box,
// font size, x, the four y values, view size, slide height, the buttons' x0, dx and y0.
// clang-format off
SealListLayer::CellLayout SealListLayer::cellLayout(int resolutionClass) {
    switch (resolutionClass) {
    case 0:
        // The paste button's x0 and the buy button's x0 + dx lie evenly about the cell's x: here
        // 29 and 29 + 42 = 71 about 50. The other rows keep this too, so a change to x needs a
        // matching change to x0.
        return {105, 480, 146, {80, 15}, 12, 50, 85, 85, 134, 35,
                {480, 146}, 138, 29, 42, 14};
    case 1:
        return {120, 568, 146, {80, 15}, 12, 64, 85, 85, 134, 35,
                {568, 146}, 138, 43, 42, 14};
    case 4:
        return {220, 1024, 296, {160, 30}, 24, 112, 170, 170, 269, 71,
                {1024, 296}, 400, 70, 84, 28};
    default:
        return {268, 1280, 328, {180, 34}, 26, 144, 191, 192, 303, 80,
                {1280, 328}, 311, 97, 94, 30};
    }
}
// clang-format on

engine::Ptr<SealListLayer> SealListLayer::create() {
    return engine::makeInitialized<SealListLayer>();
}

bool SealListLayer::init() {
    if (!dialog::initFullScreen(*this, engine::Color4B(255, 255, 255, 0))) {
        return false;
    }
    // A watcher ahead of the scroll view and the menus: it claims nothing, it only notes
    // that a new touch began (see draggedThisTouch_).
    setTouchMode(TouchMode::OneByOne);
    setTouchPriority(engine::TouchDispatcher::kMenuPriority - 2);
    setSwallowsTouches(false);

    pointButton_ = sprite::PointButton::create();
    if (pointButton_) {
        sprite::PointButton::addObjectToUpdateManager(pointButton_.get());
        addChild(pointButton_, 2, kTagPointButton);
    }
    const CellLayout l = cellLayout(PlatformInterface1::resolution());
    scrollView_ = engine::ScrollView::create(l.viewSize);
    // The scroll view is the one part the panel cannot do without: start and buildCells use it
    // untested. A failed point button or picture is tolerated.
    if (!scrollView_) {
        return false;
    }
    scrollView_->setDirection(engine::ScrollView::Direction::Horizontal);
    scrollView_->setContentSize(engine::Size(l.minimumContentWidth, l.contentHeight));
    scrollView_->setContentOffset({0, 0});
    scrollView_->setDelegate(this);
    addChild(scrollView_, 4, kTagScrollView);

    // From here the panel is laid out shut, hidden and deaf to touches. It has no cells until
    // start reads the database.
    setUIByLanguage(general::getLocalizedAppLanguageID(), general::kanjiMode());
    setSpritesVisible(false);
    setFocus(false);
    layoutForSlide();
    scheduleUpdate();
    return true;
}

// init gave the scroll view a pointer to this layer and the update manager a pointer to the point
// button. Both are withdrawn here so that neither is used after the layer has gone.
SealListLayer::~SealListLayer() {
    if (scrollView_) {
        scrollView_->setDelegate(nullptr);
    }
    if (pointButton_) {
        sprite::PointButton::removeObjectFromUpdateManager(pointButton_.get());
    }
}

engine::Menu* SealListLayer::menu() const {
    return dynamic_cast<engine::Menu*>(getChildByTag(kTagMenu));
}

engine::MenuItemImage* SealListLayer::closeButton() const {
    engine::Menu* m = menu();
    return m ? dynamic_cast<engine::MenuItemImage*>(m->getChildByTag(kTagCloseButton)) : nullptr;
}

void SealListLayer::setUIByLanguage(int languageId, bool kanjiMode) {
    // The bar and the menu are made again each time (the cells' buttons with them).
    removeChildByTag(kTagMenuBar);
    removeChildByTag(kTagMenu);
    // The cells' buttons were items of the menu just removed, and the cells do not own them, so
    // their pointers are cleared before anything can follow them. New ones are not made here but
    // in buildCells, and for paste buttons also in updatePasteButton.
    for (const engine::Ptr<SealListCell>& cell : cells_) {
        cell->setPasteButton(nullptr);
        cell->setBuyButton(nullptr);
    }
    built_ = {languageId, kanjiMode};
    const engine::LanguageType language = dialog::languageType(languageId);
    const std::string barFile =
        general::localizedFileNameByLocalizedInfo("menubar_seal.png", language, kanjiMode);
    if (engine::Ptr<engine::Sprite> bar = engine::Sprite::create(barFile)) {
        // New parts take the present visibility, so a language change while the panel is shut does
        // not make the bar appear.
        bar->setVisible(spritesVisible_);
        addChild(bar, 1, kTagMenuBar);
    } else {
        engine::log("SealListLayer: no picture %s", barFile.c_str());
    }
    engine::Ptr<engine::MenuItemImage> close =
        dialog::localizedButton("bt_point_close_0.png", "bt_point_close_1.png", languageId,
                                kanjiMode, [this](engine::MenuItem*) { menuCallbackClose(); });
    if (close) {
        close->setVisible(spritesVisible_);
    }
    addChild(dialog::buttonMenu({{close, kTagCloseButton}}, focus_), 3, kTagMenu);
    layoutForSlide();
}

// The count only picks the normal picture: the "_0" one from 1 copy up, the "_2" one at 0. The
// item still takes taps at 0, and menuCallbackPaste turns them away. The callback and the tag hold
// the index, not the cell, so the index must stay the cell's place in cells_.
engine::Ptr<engine::MenuItemImage> SealListLayer::makePasteButton(size_t index, int pastableCount) {
    const int languageId = built_.languageId ? built_.languageId : 1;
    const engine::LanguageType language = dialog::languageType(languageId);
    const std::string normal = general::localizedFileNameByLocalizedInfo(
        pastableCount >= 1 ? "bt_seal_stick_0.png" : "bt_seal_stick_2.png", language,
        built_.kanjiMode);
    const std::string selected = general::localizedFileNameByLocalizedInfo(
        "bt_seal_stick_1.png", language, built_.kanjiMode);
    engine::Ptr<engine::MenuItemImage> item = engine::MenuItemImage::create(
        normal, selected, [this, index](engine::MenuItem*) { menuCallbackPaste(index); });
    if (item) {
        item->setTag(kTagPasteButton + static_cast<int>(index));
    }
    return item;
}

engine::Ptr<engine::MenuItemImage> SealListLayer::makeBuyButton(size_t index) {
    engine::Ptr<engine::MenuItemImage> item = dialog::localizedButton(
        "bt_seal_buy_0.png", "bt_seal_buy_1.png", built_.languageId ? built_.languageId : 1,
        built_.kanjiMode, [this, index](engine::MenuItem*) { menuCallbackBuy(index); });
    if (item) {
        item->setTag(kTagBuyButton + static_cast<int>(index));
    }
    return item;
}

// The left joins keep kinds without any owned copy, and COUNT of a column skips nulls. A kind with
// 3 copies, one of them pasted, gives 3 owned and 3 - 1 = 2 pastable; a kind with none gives 0 and
// 0. The subtraction relies on a copy having at most one pasting row.
std::vector<engine::Ptr<SealListData>> SealListLayer::sealList() {
    const char* sql =
        "SELECT SEAL.seal_id, SEAL.point, SEAL.buying_open, COUNT( HAV.seal_id ), COUNT( "
        "HAV.seal_id ) - COUNT( PAS.seal_having_id ) FROM s_seal SEAL LEFT JOIN d_seal_having "
        "HAV ON ( SEAL.seal_id = HAV.seal_id )LEFT JOIN d_seal_pasting PAS ON ( "
        "HAV.seal_having_id = PAS.seal_having_id )GROUP BY SEAL.seal_id ORDER BY SEAL.seal_id ";
    engine::log("%s", sql);
    database::Statement s(sql);
    std::vector<engine::Ptr<SealListData>> list;
    // Any result other than 100 ends the loop, so a failed step gives a shorter list, not an
    // error.
    while (s.step() == 100) {
        const bool open = s.columnInt(2) != 0;
        const int owned = s.columnInt(3);
        // Off sale and not owned: nothing to show.
        if (!open && owned == 0) {
            continue;
        }
        engine::Ptr<SealListData> data = SealListData::create();
        data->sealId = s.columnInt(0);
        data->point = s.columnInt(1);
        // A kind that is off sale but owned gets here with open false, so its copies can still be
        // pasted while its buy button leads to the expiration callback.
        data->buyingOpen = open;
        data->pastableCount = s.columnInt(4);
        list.push_back(data);
    }
    return list;
}

// The same subtraction as in sealList for one kind. Without GROUP BY the query yields a row even
// for an unknown id, with 0 - 0 = 0.
int SealListLayer::pastableNumber(int sealId) {
    return database::queryInt(database::formatSql(
        "SELECT COUNT( HAV.seal_id ) - COUNT( PAS.seal_having_id ) FROM s_seal SEAL LEFT JOIN "
        "d_seal_having HAV ON ( SEAL.seal_id = HAV.seal_id ) LEFT JOIN d_seal_pasting PAS ON ( "
        "HAV.seal_having_id = PAS.seal_having_id ) WHERE SEAL.seal_id=%d ",
        sealId));
}

int SealListLayer::sealPoint(int sealId) {
    return database::queryInt(
        database::formatSql("SELECT point FROM s_seal WHERE seal_id=%d ", sealId));
}

// The buttons are items of the menu, not children of the cell, so taking the cell out of the row
// would leave them behind. They are removed first, while the cell still points to them.
void SealListLayer::removeCells() {
    engine::Menu* m = menu();
    for (const engine::Ptr<SealListCell>& cell : cells_) {
        if (m) {
            if (cell->pasteButton()) {
                m->removeChild(cell->pasteButton());
            }
            if (cell->buyButton()) {
                m->removeChild(cell->buyButton());
            }
        }
        cell->removeFromParent();
    }
    cells_.clear();
}

void SealListLayer::buildCells() {
    const CellLayout l = cellLayout(PlatformInterface1::resolution());
    engine::Menu* m = menu();
    const std::vector<engine::Ptr<SealListData>> rows = sealList();
    for (size_t i = 0; i < rows.size(); ++i) {
        engine::Ptr<SealListCell> cell = SealListCell::create(*rows[i]);
        if (!cell) {
            continue;
        }
        // Counted from the cells made, not from the rows: if row 1 yields no cell, row 2 gets
        // index 1. Position, tag and callbacks thus agree with cells_ and the row has no gap. This
        // needs cells_ to be empty at the start, which start ensures through removeCells.
        const size_t index = cells_.size();
        cell->setPosition({static_cast<float>(index) * l.width, 0});
        scrollView_->getContainer()->addChild(cell);
        if (m) {
            if (engine::Ptr<engine::MenuItemImage> paste =
                    makePasteButton(index, cell->pastableCount())) {
                m->addItem(paste);
                cell->setPasteButton(paste.get());
            }
            if (engine::Ptr<engine::MenuItemImage> buy = makeBuyButton(index)) {
                m->addItem(buy);
                cell->setBuyButton(buy.get());
            }
        }
        cells_.push_back(cell);
    }
    // Never narrower than the layout's minimum: in class 0, 3 cells need 315 and get 480, while 5
    // cells get 525.
    scrollView_->setContentSize(
        engine::Size(std::max(static_cast<float>(cells_.size()) * l.width, l.minimumContentWidth),
                     l.contentHeight));
}

// setUIByLanguage must come before buildCells, because it replaces the menu that the cells'
// buttons are added to. slide_ is not reset, so a start during closing carries on from where the
// panel stands.
void SealListLayer::start() {
    showing_ = true;
    setColor(engine::Color3B::white());
    removeCells();
    setUIByLanguage(general::getLocalizedAppLanguageID(), general::kanjiMode());
    if (pointButton_) {
        pointButton_->loadPoint();
    }
    buildCells();
    scrollView_->setContentOffset({0, 0});
    setSpritesVisible(true);
    setFocus(true);
    layoutForSlide();
}

// Touches stop at once, but the panel stays visible while update slides it down; update hides it
// when the slide is over.
void SealListLayer::finish() {
    showing_ = false;
    setFocus(false);
}

// Layer, menu and scroll view are switched together. focus_ is also remembered for the menu that
// setUIByLanguage builds later.
void SealListLayer::setFocus(bool focus) {
    focus_ = focus;
    setTouchEnabled(focus);
    if (engine::Menu* m = menu()) {
        m->setEnabled(focus);
    }
    if (scrollView_) {
        scrollView_->setTouchEnabled(focus);
    }
}

void SealListLayer::setSpritesVisible(bool visible) {
    spritesVisible_ = visible;
    setVisible(visible);
    for (engine::Node* n : {getChildByTag(kTagMenuBar), static_cast<engine::Node*>(closeButton()),
                            static_cast<engine::Node*>(pointButton_.get()),
                            static_cast<engine::Node*>(scrollView_.get())}) {
        if (n) {
            n->setVisible(visible);
        }
    }
    // The cells pass this on to their paste and buy buttons, which hang in the menu and so do not
    // follow the scroll view's visibility.
    for (const engine::Ptr<SealListCell>& cell : cells_) {
        cell->setVisible(visible);
    }
}

void SealListLayer::update(float dt) {
    // Settled open or shut: nothing moves until a finger or a start does.
    if ((showing_ && slide_ >= kSlideSeconds) || (!showing_ && slide_ <= 0 && !spritesVisible_)) {
        return;
    }
    if (showing_) {
        slide_ = std::min(slide_ + dt, kSlideSeconds);
    } else {
        slide_ -= dt;
        // Hiding waits until the time falls below 0. If it lands exactly on 0, the panel is hidden
        // a frame later.
        if (slide_ < 0) {
            slide_ = 0;
            if (spritesVisible_) {
                setSpritesVisible(false);
            }
        }
    }
    setOpacity(dialog::fadeOpacity(slide_, dialog::kVeilOpacity));
    layoutForSlide();
}

void SealListLayer::layoutForSlide() {
    const int resolution = PlatformInterface1::resolution();
    const CellLayout l = cellLayout(resolution);
    const BarLayout bar = barLayout(resolution);
    // Whole points, so the panel never sits between pixels on its way.
    const float b = std::floor((kSlideSeconds - slide_) * l.slideHeight / kSlideSeconds + 1e-3f);
    if (engine::Node* n = getChildByTag(kTagMenuBar)) {
        n->setPosition(shifted(bar.bar, b));
    }
    if (engine::Node* n = closeButton()) {
        n->setPosition(shifted(bar.close, b));
    }
    if (pointButton_) {
        pointButton_->setPosition(shifted(bar.point, b));
    }
    if (!scrollView_) {
        return;
    }
    // Here y runs upwards, so the same drop is subtracted; the bar's boxes count downwards and add
    // it.
    scrollView_->setPosition({0, -b});
    const float ox = scrollView_->getContentOffset().x;
    for (size_t i = 0; i < cells_.size(); ++i) {
        // The scroll offset is added by hand because the buttons are not in the scrolling
        // container. In class 0 with an offset of -50, the second cell's paste button is at 29 +
        // 105 - 50 = 84 and its buy button at 126.
        const float x = l.buttonX0 + static_cast<float>(i) * l.width + ox;
        if (engine::MenuItemImage* paste = cells_[i]->pasteButton()) {
            paste->setPosition({x, l.buttonY0 - b});
        }
        if (engine::MenuItemImage* buy = cells_[i]->buyButton()) {
            buy->setPosition({x + l.buttonDx, l.buttonY0 - b});
        }
    }
}

// The mark is cleared when the next touch begins, not when this one ends, so that it is still
// there for a button callback fired as the finger lifts.
bool SealListLayer::onTouchBegan(engine::Touch*) {
    draggedThisTouch_ = false;
    return false;
}

void SealListLayer::scrollViewDidScroll(engine::ScrollView* view) {
    // Only a scroll under the finger marks the touch. An offset that changes without a drag moves
    // the buttons but does not block them.
    if (view && view->isDragging()) {
        draggedThisTouch_ = true;
    }
    // The buttons follow at once, not a frame late.
    layoutForSlide();
}

// A tap that scrolled the row, or one on a kind with no free copy, ends here without a sound. The
// count is the one the cell holds; the database is not asked again.
void SealListLayer::menuCallbackPaste(size_t index) {
    if (index >= cells_.size() || draggedThisTouch_) {
        return;
    }
    const SealListCell& cell = *cells_[index];
    if (cell.pastableCount() < 1) {
        return;
    }
    general::playSystemSE(general::SystemSESealAffix);
    if (delegate_) {
        delegate_->sealListLayerCallbackPaste(cell.sealId());
    }
}

// Nothing is bought here. The sale flag was read when the cells were built and only decides which
// delegate call is made, after the sound in either case.
void SealListLayer::menuCallbackBuy(size_t index) {
    if (index >= cells_.size() || draggedThisTouch_) {
        return;
    }
    const SealListCell& cell = *cells_[index];
    general::playSystemSE(general::SystemSEDecide);
    if (!delegate_) {
        return;
    }
    if (cell.isBuyingOpen()) {
        delegate_->sealListLayerCallbackPurchase(cell.sealId());
    } else {
        delegate_->sealListLayerCallbackPurchaseExpiration(cell.sealId());
    }
}

// Does not shut the panel itself: the slide down starts only when finish is called.
void SealListLayer::menuCallbackClose() {
    general::playSystemSE(general::SystemSECancel);
    if (delegate_) {
        delegate_->sealListLayerCallbackClose();
    }
}

// Updates the cells' counts and labels. Call it before updatePasteButton, which reads the cell's
// count: when the last copy has been pasted, the count goes from 1 to 0 here and the button
// changes there.
void SealListLayer::reloadSealPastableNumber() {
    for (const engine::Ptr<SealListCell>& cell : cells_) {
        cell->setPastableCount(pastableNumber(cell->sealId()));
    }
}

// A button's picture is fixed when it is made, so each paste button is replaced by a new one under
// the same index. Buy buttons do not depend on the count and stay. The new items have no place
// yet, hence the layout at the end.
void SealListLayer::updatePasteButton() {
    engine::Menu* m = menu();
    if (!m) {
        return;
    }
    for (size_t i = 0; i < cells_.size(); ++i) {
        SealListCell& cell = *cells_[i];
        if (cell.pasteButton()) {
            m->removeChild(cell.pasteButton());
            cell.setPasteButton(nullptr);
        }
        if (engine::Ptr<engine::MenuItemImage> paste = makePasteButton(i, cell.pastableCount())) {
            paste->setVisible(spritesVisible_);
            m->addItem(paste);
            cell.setPasteButton(paste.get());
        }
    }
    layoutForSlide();
}

// Rereads the price of each kind, not the child's balance, which start loads through the point
// button.
void SealListLayer::reloadSealPoint() {
    for (const engine::Ptr<SealListCell>& cell : cells_) {
        cell->setPoint(sealPoint(cell->sealId()));
    }
}

} // namespace layer
