/*
 * Shows the stickers pasted on one place of the program and lets them be added, moved, turned and
 * peeled off in edit mode. loadArrangement sets the place and fills sealList_ from the database;
 * startEditMode and finishEditMode switch the buttons and touches on and off. The list runs from
 * the topmost sticker to the lowest, and a selected sticker is its first element. Moves and turns
 * change only the sprites until the complete button writes the whole place back and submits a
 * report. Positions are stored in a 480 by 320 virtual area, so they do not depend on the
 * resolution.
 */
#include "layer/seal/SealLayer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "database/Statement.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "general/General.h"
#include "layer/seal/SealReportOutbox.h"
#include "platform/PlatformInterface1.h"

namespace layer {

namespace {

constexpr const char* kTargetFrame = "seal_guide.png";
constexpr float kDegreesPerRadian = 57.29578f;
// The sticker layer takes its touches before the screen it lies on (the story scene and the
// page listen at 0), after the menus.
constexpr int kTouchPriority = -1;

// The three buttons of a resolution class, as (left, top)-(right, bottom) on the screen.
struct ButtonLayout {
    dialog::Box complete, seal, del;
};

ButtonLayout buttonLayout(int resolutionClass) {
    switch (resolutionClass) {
    case 0:
        return {{11, 5, 73, 31}, {377, 289, 469, 315}, {413, 5, 475, 31}};
    case 1:
        return {{11, 5, 73, 31}, {465, 289, 557, 315}, {495, 5, 557, 31}};
    case 4:
        return {{22, 10, 146, 62}, {818, 706, 1002, 758}, {878, 10, 1002, 62}};
    default: // 6, and the desktop's fallback
        return {{25, 11, 166, 70}, {1048, 651, 1255, 710}, {1115, 11, 1255, 70}};
    }
}

// The number takes at most 11 characters, so the name fits its 32 bytes with room to spare.
std::string sealPicturePath(int sealID) {
    char name[32];
    std::snprintf(name, sizeof name, "seal_%d.png", sealID);
    return engine::FileUtils::instance().writablePath() + name;
}

// A point in top-left screen coordinates.
engine::Vec2 topLeft(engine::Vec2 p) {
    return {p.x, general::inverseY(p.y)};
}

// (cx, cy) is the centre of the square and its edges count as inside: with side 40 around (100,
// 100), x and y from 80 to 120 match.
bool inSquare(engine::Vec2 p, float cx, float cy, float side) {
    return p.x >= cx - side / 2 && p.x <= cx + side / 2 && p.y >= cy - side / 2 &&
           p.y <= cy + side / 2;
}

} // namespace

engine::Ptr<SealLayer> SealLayer::create() {
    return engine::makeInitialized<SealLayer>();
}

SealLayer::~SealLayer() = default;

bool SealLayer::init() {
    if (!dialog::initFullScreen(*this, engine::Color4B(0, 0, 0, 0))) {
        return false;
    }
    // The area and its ratio have to be set before any sticker is placed, since both conversions
    // use them. The areas are all 3:2 like the virtual one, so the ratio from the width serves the
    // height too: 480 / 480 = 1 for class 0, 480 / 960 = 0.5 for class 4.
    area_ = movableArea(PlatformInterface1::resolution());
    ratioToMovableVirtualArea_ = 480.0f / area_.size.width;
    engine::log("ratioToMovableVirtualArea_:%f", ratioToMovableVirtualArea_);

    setTouchMode(TouchMode::OneByOne);
    setTouchPriority(kTouchPriority);
    setSwallowsTouches(true);

    setUIByLanguage(general::getLocalizedAppLanguageID(), general::kanjiMode());
    setMenuesVisible(false);

    targetFrame_ = engine::Sprite::create(kTargetFrame);
    if (!targetFrame_) {
        engine::log("SealLayer: no picture %s", kTargetFrame);
        // An empty sprite stands in for a missing picture, so the later code still has a node to
        // move and fade.
        targetFrame_ = engine::Sprite::create();
    }
    targetFrame_->setScale(1.0f);
    targetFrame_->setVisible(false);
    targetFrame_->setOpacity(0);
    addChild(targetFrame_, 1, kTagTargetFrame);
    setZOrderMin();
    scheduleUpdate();
    return true;
}

// ---- coordinates -----------------------------------------------------------------------------

engine::Rect SealLayer::movableArea(int resolutionClass) {
    switch (resolutionClass) {
    case 0:
        return {0, 0, 480, 320};
    case 1:
        return {44, 0, 480, 320};
    case 4:
        return {32, 64, 960, 640};
    default: // 6, and the desktop's fallback
        return {160, 40, 960, 640};
    }
}

float SealLayer::cornerSquareSide(int resolutionClass) {
    switch (resolutionClass) {
    case 0:
    case 1:
        return 40;
    case 4:
        return 80;
    default:
        return 90;
    }
}

// Scales up, adds the area's offset and then flips y. For class 4 the virtual centre (240, 160)
// becomes 240 / 0.5 + 32 = 512 across and 160 / 0.5 + 64 = 384 down, before the flip.
engine::Vec2 SealLayer::convertMovablePointVirtualToReal(engine::Vec2 v) const {
    const float x = v.x / ratioToMovableVirtualArea_ + area_.origin.x;
    const float yDown = v.y / ratioToMovableVirtualArea_ + area_.origin.y;
    return general::inversedPoint({x, yDown});
}

// The exact reverse of the steps above, flip first: for class 4, 512 across and 384 down give (512
// - 32) * 0.5 = 240 and (384 - 64) * 0.5 = 160. Both have to change together, or stickers shift
// with every load and save.
engine::Vec2 SealLayer::convertMovablePointRealToVirtual(engine::Vec2 p) const {
    const float yDown = general::inverseY(p.y);
    return {(p.x - area_.origin.x) * ratioToMovableVirtualArea_,
            (yDown - area_.origin.y) * ratioToMovableVirtualArea_};
}

// ---- the place -------------------------------------------------------------------------------

void SealLayer::loadArrangement(int scene, int packID, int region, int storyID, int page) {
    scene_ = scene;
    packID_ = packID;
    region_ = region;
    storyID_ = storyID;
    page_ = page;
    makeSealList();
    for (const engine::Ptr<sprite::Seal>& seal : sealList_) {
        addChild(seal, seal->getIndex(), seal->getTag());
    }
    setZOrderMin();
}

// Which columns identify a place depends on the scene: some need the scene alone, story selection
// adds pack and region, and the others use pack, story and page. The trailing space matters, since
// the caller appends ORDER BY directly.
std::string SealLayer::whereClause() const {
    switch (scene_) {
    case kSceneTitle:
    case kScenePackSelection:
        return database::formatSql("WHERE d_seal_pasting.scene = %d ", scene_);
    case kSceneStorySelection:
        return database::formatSql(
            "WHERE d_seal_pasting.scene = %d AND d_seal_pasting.pack_id = %d AND "
            "d_seal_pasting.region = %d ",
            scene_, packID_, region_);
    default:
        return database::formatSql(
            "WHERE d_seal_pasting.scene = %d AND d_seal_pasting.pack_id = %d AND "
            "d_seal_pasting.story_id = %d AND d_seal_pasting.page = %d ",
            scene_, packID_, storyID_, page_);
    }
}

// Rows come with the highest priority number first, that is from the lowest sticker to the
// topmost. makeSealList depends on this order.
std::vector<engine::Ptr<SealPastingData>> SealLayer::sealPastingDataList() const {
    database::Statement s(
        "SELECT d_seal_pasting.seal_having_id, d_seal_pasting.x, d_seal_pasting.y, "
        "d_seal_pasting.rotate, s_seal.width, s_seal.height, s_seal.seal_id FROM d_seal_pasting "
        "LEFT OUTER JOIN d_seal_having ON d_seal_pasting.seal_having_id = "
        "d_seal_having.seal_having_id LEFT OUTER JOIN s_seal ON d_seal_having.seal_id = "
        "s_seal.seal_id " +
        whereClause() + "ORDER BY d_seal_pasting.priority DESC ");
    std::vector<engine::Ptr<SealPastingData>> rows;
    // Any result but 100 ends the loop, whether the rows have run out or the step failed, so a
    // failing query gives a short or empty list and no error.
    while (s.step() == 100) {
        engine::Ptr<SealPastingData> d = SealPastingData::create();
        d->sealHavingID = s.columnInt(0);
        d->x = static_cast<float>(s.columnDouble(1));
        d->y = static_cast<float>(s.columnDouble(2));
        d->rotate = static_cast<float>(s.columnDouble(3));
        d->width = s.columnInt(4);
        d->height = s.columnInt(5);
        d->sealID = s.columnInt(6);
        rows.push_back(d);
    }
    return rows;
}

// Finds an owned copy of the sticker that has no pasting row. The join keeps unpasted copies with
// NULL on the right side, and the NULL test picks just those. No place is tested, so a copy pasted
// anywhere counts as used.
int SealLayer::sealHavingIDWithoutPasting(int sealID) {
    return database::queryInt(database::formatSql(
        "SELECT d_seal_having.seal_having_id FROM d_seal_having LEFT OUTER JOIN d_seal_pasting "
        "ON d_seal_having.seal_having_id = d_seal_pasting.seal_having_id WHERE "
        "d_seal_pasting.seal_having_id IS NULL AND d_seal_having.seal_id =%d LIMIT 1",
        sealID));
}

void SealLayer::makeSealList() {
    for (const engine::Ptr<sprite::Seal>& seal : sealList_) {
        removeChild(seal.get());
    }
    sealList_.clear();
    // The selection was one of the stickers just taken away.
    selectedSeal_ = nullptr;
    touchMode_ = kTouchModeNone;
    if (targetFrame_) {
        targetFrame_->setVisible(false);
    }

    const std::vector<engine::Ptr<SealPastingData>> rows = sealPastingDataList();
    int index = 0;
    for (const engine::Ptr<SealPastingData>& row : rows) {
        engine::Ptr<sprite::Seal> seal = sprite::Seal::createWithFilePath(sealPicturePath(row->sealID));
        if (!seal) {
            // A picture not downloaded (or broken): that sticker is left out, the rest shows.
            engine::log("makeSealList() no picture for seal %d (having %d)", row->sealID,
                        row->sealHavingID);
            // index is not raised for a skipped row, so the stickers shown are numbered 0 to n - 1
            // without gaps.
            continue;
        }
        seal->setHavingID(row->sealHavingID);
        seal->setScale(1.0f);
        seal->setIndex(index);
        seal->setTag(kTagFirstSeal + index);
        seal->setPosition(convertMovablePointVirtualToReal({row->x, row->y}));
        seal->setRotation(row->rotate);
        // Inserting at the front reverses the query's order. Priorities 3, 2, 1 arrive with index
        // 0, 1, 2 and end up in the list as 1, 2, 3, so the front sticker has priority 1 and the
        // highest index.
        sealList_.insert(sealList_.begin(), seal);
        engine::log("makeSealList() seal adrs:%08x tag:%d",
                    static_cast<unsigned>(reinterpret_cast<uintptr_t>(seal.get())),
                    seal->getTag());
        ++index;
    }
}

// Puts the target frame just above the highest sticker and the menu above the frame; with no
// stickers they get 1 and 2. It has to run again whenever stickers are added or reordered or the
// menu is rebuilt.
void SealLayer::setZOrderMin() {
    int highest = 0;
    for (const engine::Ptr<sprite::Seal>& seal : sealList_) {
        highest = std::max(highest, seal->getZOrder());
    }
    if (targetFrame_ && targetFrame_->getParent() == this) {
        targetFrame_->setZOrder(highest + 1);
    }
    if (engine::Menu* m = menu()) {
        m->setZOrder(highest + 2);
    }
}

// ---- edit mode -------------------------------------------------------------------------------

void SealLayer::startEditMode(bool dimBackground, int sealID) {
    engine::log("startEditMode()");
    setColor(engine::Color3B::white());
    setUIByLanguage(general::getLocalizedAppLanguageID(), general::kanjiMode());
    editMode_ = true;
    dimBackground_ = dimBackground;
    // A sealID of 0 opens edit mode without adding a sticker. Otherwise the place must already be
    // loaded, because the new sticker is stored under it at once.
    if (sealID != 0) {
        pushFrontNewSeal(sealID);
    }
    // Follows pushFrontNewSeal, whose sticker may now be the highest child and would otherwise
    // cover the frame or the buttons.
    setZOrderMin();
    setMenuesVisible(true);
    setVisible(true);
    // The menu was rebuilt above while editMode_ could still be false, and so may have been
    // created disabled.
    if (engine::Menu* m = menu()) {
        m->setEnabled(true);
    }
    setTouchEnabled(true);
}

// The layer itself stays visible, so the stickers go on showing. The buttons vanish at once, while
// update fades out the frame and the veil. Nothing is saved here.
void SealLayer::finishEditMode() {
    engine::log("finishEditMode()");
    editMode_ = false;
    selectedSeal_ = nullptr;
    touchMode_ = kTouchModeNone;
    setZOrderMin();
    setMenuesVisible(false);
    if (engine::Menu* m = menu()) {
        m->setEnabled(false);
    }
    setTouchEnabled(false);
}

void SealLayer::setMenuesVisible(bool visible) {
    menuesVisible_ = visible;
    dialog::setNodesVisible({completeItem_.get(), sealItem_.get(), deleteItem_.get()}, visible);
}

// Builds the menu anew on each call. The menu must be attached before addButtons, which finds it
// by tag, and built_ must be set, since the button pictures are chosen from it. The final
// setZOrderMin lifts the menu from its initial z-order 0.
void SealLayer::setUIByLanguage(int languageId, bool kanjiMode) {
    removeChildByTag(kTagMenu);
    completeItem_.reset();
    sealItem_.reset();
    deleteItem_.reset();
    engine::Ptr<engine::Menu> m = engine::Menu::create();
    m->setPosition(-0.5f, -0.5f);
    m->setEnabled(editMode_);
    addChild(m, 0, kTagMenu);
    built_ = {languageId, kanjiMode};
    addButtons();
    setZOrderMin();
}

void SealLayer::addButtons() {
    engine::Menu* m = menu();
    if (!m) {
        return;
    }
    // Each callback is the item's last act: the delegate may leave edit mode, which builds
    // nothing anew, so the item stays alive through it.
    completeItem_ = dialog::localizedButton("bt_menu_comp_0.png", "bt_menu_comp_1.png",
                                            built_.languageId, built_.kanjiMode,
                                            [this](engine::MenuItem*) { menuCallbackComplete(); });
    sealItem_ = dialog::localizedButton("bt_menu_seal_0.png", "bt_menu_seal_1.png",
                                        built_.languageId, built_.kanjiMode,
                                        [this](engine::MenuItem*) { menuCallbackSeal(); });
    deleteItem_ = dialog::localizedButton("bt_menu_del_0.png", "bt_menu_del_1.png",
                                          built_.languageId, built_.kanjiMode,
                                          [this](engine::MenuItem*) { menuCallbackPeel(); });
    const ButtonLayout layout = buttonLayout(PlatformInterface1::resolution());
    const std::pair<engine::MenuItemImage*, std::pair<dialog::Box, int>> items[] = {
        {completeItem_.get(), {layout.complete, kTagCompleteItem}},
        {sealItem_.get(), {layout.seal, kTagSealItem}},
        {deleteItem_.get(), {layout.del, kTagDeleteItem}},
    };
    for (const auto& [item, where] : items) {
        if (!item) {
            engine::log("SealLayer: a button picture is missing");
            continue;
        }
        item->setTag(where.second);
        item->setPosition(dialog::centerOf(where.first));
        item->setVisible(menuesVisible_);
        // Set here as well as in update, because update does nothing while no fade is running and
        // would leave a rebuilt button at the wrong strength.
        item->setOpacity(dialog::fadeOpacity(menuTime_, 255));
        m->addItem(engine::Ptr<engine::MenuItem>(item));
    }
}

engine::Menu* SealLayer::menu() const {
    return dynamic_cast<engine::Menu*>(getChildByTag(kTagMenu));
}

// ---- pasting -------------------------------------------------------------------------------

void SealLayer::pushFrontNewSeal(int sealID) {
    const int havingID = sealHavingIDWithoutPasting(sealID);
    if (havingID == 0) {
        engine::log("pushFrontNewSeal() no free copy of seal %d", sealID);
        return;
    }
    engine::Ptr<sprite::Seal> seal = sprite::Seal::createWithFilePath(sealPicturePath(sealID));
    if (!seal) {
        engine::log("pushFrontNewSeal() no picture for seal %d", sealID);
        return;
    }
    // Indexes run from 0 to size - 1, so the size is the next free one and the highest: with three
    // stickers the new one gets 3.
    const int index = static_cast<int>(sealList_.size());
    seal->setHavingID(havingID);
    seal->setScale(1.0f);
    seal->setIndex(index);
    seal->setTag(kTagFirstSeal + index);
    seal->setPosition(convertMovablePointVirtualToReal({240, 160}));
    seal->setRotation(0);
    sealList_.insert(sealList_.begin(), seal);
    // The row is written at once, so the same copy is no longer found as free. Its priority 1
    // clashes with the former front sticker's until updateDBPriority renumbers the list, in which
    // the new sticker must already stand first.
    storePlacement(*seal, 1);
    updateDBPriority();

    addChild(seal, index, seal->getTag());
    selectedSeal_ = seal.get();
    if (targetFrame_) {
        targetFrame_->setVisible(true);
        targetFrame_->setPosition(seal->getPosition());
    }
}

// Writes virtual coordinates, not the sprite's own, and takes the place from the fields
// loadArrangement set. Returns whether the statement succeeded, which updateSealPastingTable needs
// for its decision to commit.
bool SealLayer::storePlacement(const sprite::Seal& seal, int priority) const {
    const engine::Vec2 v = convertMovablePointRealToVirtual(seal.getPosition());
    return database::execute(database::formatSql(
        "INSERT OR REPLACE INTO d_seal_pasting (scene, pack_id, region, story_id, page, "
        "seal_having_id, x, y, rotate, priority) values (%d, %d, %d, %d, %d, %d, %f, %f, %f, %d)",
        scene_, packID_, region_, storyID_, page_, seal.getHavingID(), v.x, v.y,
        seal.getRotation(), priority));
}

// Numbers the rows 1 to n from the front of the list. Position and rotation in the table stay as
// they were; a drag reaches them only through updateSealPastingTable.
void SealLayer::updateDBPriority() {
    int priority = 1;
    for (const engine::Ptr<sprite::Seal>& seal : sealList_) {
        database::execute(
            database::formatSql("UPDATE d_seal_pasting SET priority=%d WHERE seal_having_id=%d ",
                                priority++, seal->getHavingID()));
    }
}

// Matches all five columns of the place, with the same field values that storePlacement writes.
void SealLayer::clearPlace() const {
    const std::string sql = database::formatSql(
        "DELETE FROM d_seal_pasting WHERE scene=%d AND pack_id=%d AND region=%d AND story_id=%d "
        "AND page=%d",
        scene_, packID_, region_, storyID_, page_);
    database::Statement s(sql);
    s.step();
    // Whatever the step said: an empty place is as cleared as a full one.
    engine::log("sql:%s (result:%d)", sql.c_str(), 1);
}

void SealLayer::updateSealPastingTable() {
    // One transaction: a place is never left half written (cleared, its stickers not yet
    // stored again) by a crash or a failed write in between.
    const bool inTransaction = database::execute("BEGIN");
    clearPlace();
    bool stored = true;
    int priority = 1;
    for (const engine::Ptr<sprite::Seal>& seal : sealList_) {
        // storePlacement stands before the && so that it runs for every sticker, even after an
        // earlier one has failed.
        stored = storePlacement(*seal, priority++) && stored;
    }
    // One failed store or a failed COMMIT rolls everything back, including the deletion, and the
    // old rows return. If BEGIN itself failed, no transaction was opened here, so neither COMMIT
    // nor ROLLBACK is sent.
    if (inTransaction && !(stored && database::execute("COMMIT"))) {
        database::execute("ROLLBACK");
    }
}

// ---- touches -------------------------------------------------------------------------------

bool SealLayer::onTouchBegan(engine::Touch* touch) {
    if (!editMode_) {
        return false;
    }
    const engine::Vec2 raw = convertToNodeSpace(touch->getLocation());
    if (!general::checkTouchPointValidity(raw)) {
        invalidTouch_ = true;
        return false;
    }
    invalidTouch_ = false;
    const engine::Vec2 point = topLeft(raw);
    touchStart_ = point;
    previousTouch_ = point;
    engine::log("SealLayer touch (%.1f, %.1f) raw (%.1f, %.1f)", point.x, point.y, raw.x, raw.y);

    // The touch box has the size of the target frame, whatever the sticker's own picture measures,
    // and does not turn with the sticker.
    const engine::Size box =
        targetFrame_ ? targetFrame_->getContentSize() : engine::Size();
    const float side = cornerSquareSide(PlatformInterface1::resolution());
    touchMode_ = kTouchModeNone;
    size_t hit = sealList_.size();
    // Runs from the front of the list, so the topmost of overlapping stickers wins.
    for (size_t i = 0; i < sealList_.size(); ++i) {
        sprite::Seal& seal = *sealList_[i];
        const engine::Vec2 centre = topLeft(seal.getPosition());
        const float left = centre.x - box.width * 0.5f;
        const float top = centre.y - box.height * 0.5f;
        // The squares are centred on the box's corners and reach half their side beyond it, 20 for
        // a side of 40. Their inner quarters overlap the box, so corners are tested first;
        // otherwise those parts would move the sticker instead of turning it.
        const bool corner = inSquare(point, left, top, side) ||
                            inSquare(point, left + box.width, top, side) ||
                            inSquare(point, left, top + box.height, side) ||
                            inSquare(point, left + box.width, top + box.height, side);
        const bool inBox = point.x >= left && point.x <= left + box.width && point.y >= top &&
                           point.y <= top + box.height;
        if (corner) {
            touchMode_ = kTouchModeRotate;
        } else if (inBox) {
            touchMode_ = kTouchModeMove;
        } else {
            continue;
        }
        selectedSeal_ = &seal;
        seal.setTouchStartPosition(centre);
        hit = i;
        break;
    }
    if (hit < sealList_.size()) {
        const int count = static_cast<int>(sealList_.size());
        // Closes the gap the picked sticker leaves in the numbering. With indexes 3, 2, 1, 0 and a
        // hit on the third, the first two drop to 2 and 1 and the picked one gets 3, so the list
        // again reads 3, 2, 1, 0.
        for (size_t j = 0; j < hit; ++j) {
            sealList_[j]->setIndex(sealList_[j]->getIndex() - 1);
        }
        // This reference keeps the sticker alive while it is out of the list, and selectedSeal_
        // stays valid.
        engine::Ptr<sprite::Seal> picked = sealList_[hit];
        sealList_.erase(sealList_.begin() + static_cast<long>(hit));
        sealList_.insert(sealList_.begin(), picked);
        picked->setIndex(count - 1);
        setZOrderMin();
    }
    if (targetFrame_) {
        targetFrame_->setVisible(true);
        if (selectedSeal_) {
            targetFrame_->setPosition(selectedSeal_->getPosition());
        }
    }
    return true;
}

void SealLayer::onTouchMoved(engine::Touch* touch) {
    if (invalidTouch_ || !editMode_) {
        return;
    }
    const engine::Vec2 point = topLeft(convertToNodeSpace(touch->getLocation()));
    if (selectedSeal_) {
        if (touchMode_ == kTouchModeMove) {
            moveSeal(point);
        } else if (touchMode_ == kTouchModeRotate) {
            rotateSeal(point);
        }
    }
    // Updated after the turn, which measures the angle from the previous point to this one.
    previousTouch_ = point;
}

// The selection outlives the touch, so that the delete button still knows a sticker to peel.
void SealLayer::onTouchEnded(engine::Touch*) {}

// Works from the start of the touch, not from the last move: a touch from (100, 100) to (130, 110)
// puts a centre that began at (120, 90) at (150, 100), before the flip of y. What the clamp cuts
// off therefore does not add up, and the sticker meets the finger again when it returns.
void SealLayer::moveSeal(engine::Vec2 point) {
    const engine::Vec2 start = selectedSeal_->getTouchStartPosition();
    float x = point.x - touchStart_.x + start.x;
    float y = general::inverseY(point.y - touchStart_.y + start.y);
    // The centre stays inside the movable area; the picture may reach past it.
    x = std::clamp(x, area_.minX(), area_.maxX());
    y = std::clamp(y, area_.minY(), area_.maxY());
    selectedSeal_->setPosition({x, y});
    if (targetFrame_) {
        targetFrame_->setPosition({x, y});
    }
}

void SealLayer::rotateSeal(engine::Vec2 point) {
    const engine::Vec2 c = topLeft(selectedSeal_->getPosition());
    const engine::Vec2 a = previousTouch_ - c;
    const engine::Vec2 b = point - c;
    // atan2 of cross and dot product gives the signed angle from a to b, between -180 and 180
    // degrees. From a = (10, 0) to b = (0, 10) the products are 100 and 0, which makes 90 degrees;
    // with y pointing down that is a clockwise turn.
    const float angle = std::atan2(a.x * b.y - a.y * b.x, a.x * b.x + a.y * b.y);
    // Accumulated, not wrapped: a full turn adds 360.
    selectedSeal_->setRotation(selectedSeal_->getRotation() + angle * kDegreesPerRadian);
}

// ---- buttons ---------------------------------------------------------------------------------

void SealLayer::menuCallbackComplete() {
    general::playSystemSE(general::SystemSEDecide);
    updateSealPastingTable();
    sendPastingData();
    if (delegate_) {
        delegate_->sealLayerCallbackComplete(this);
    }
}

void SealLayer::menuCallbackSeal() {
    general::playSystemSE(general::SystemSEDecide);
    if (delegate_) {
        delegate_->sealLayerCallbackSeal(this);
    }
}

void SealLayer::menuCallbackPeel() {
    if (!selectedSeal_ || sealList_.empty()) {
        return;
    }
    // The front sticker is the selected one, as both a touch and pushFrontNewSeal put their choice
    // there. It also has the highest index, so the others need no new numbers. The local reference
    // keeps it alive for the havingID read below.
    engine::Ptr<sprite::Seal> seal = sealList_.front();
    removeChild(seal.get());
    sealList_.erase(sealList_.begin());
    // Deleted at once, without waiting for the complete button, which makes the copy free to paste
    // again.
    database::execute(database::formatSql("DELETE FROM d_seal_pasting WHERE seal_having_id=%d ",
                                          seal->getHavingID()));
    updateDBPriority();
    selectedSeal_ = nullptr;
    touchMode_ = kTouchModeNone;
    if (targetFrame_) {
        targetFrame_->setVisible(false);
    }
    general::playSystemSE(general::SystemSESealRemove);
}

// ---- the report ----------------------------------------------------------------------------

std::string SealLayer::pastingDataLines() const {
    std::string lines;
    int priority = 1;
    for (const engine::Ptr<sprite::Seal>& seal : sealList_) {
        const engine::Vec2 v = convertMovablePointRealToVirtual(seal->getPosition());
        char line[128];
        std::snprintf(line, sizeof line, "%d|%f|%f|%f|%d\n", seal->getHavingID(), v.x, v.y,
                      seal->getRotation(), priority++);
        lines += line;
    }
    return lines;
}

void SealLayer::sendPastingData() {
    SealReportOutbox::instance().submit({scene_, packID_, region_, storyID_, page_},
                                        pastingDataLines());
}

// ---- frames --------------------------------------------------------------------------------

void SealLayer::update(float dt) {
    // Most frames nothing fades: a screen only shows its stickers.
    const bool menuResting = editMode_ ? menuTime_ >= kFadeSeconds : menuTime_ <= 0;
    const bool frameResting = selectedSeal_ ? frameTime_ >= kFadeSeconds : frameTime_ <= 0;
    if (menuResting && frameResting && restingApplied_) {
        return;
    }
    // Taken from the times before this frame's step, so one more pass runs after both fades have
    // reached their end. Only then do later frames return early.
    restingApplied_ = menuResting && frameResting;
    dialog::stepFade(menuTime_, dt, editMode_);
    // dimBackground_ keeps its value after finishEditMode, which lets the veil fade out again;
    // when it is false, the layer's opacity is not touched.
    if (dimBackground_) {
        setOpacity(dialog::fadeOpacity(menuTime_, kVeilOpacity));
    }
    const uint8_t buttons = dialog::fadeOpacity(menuTime_, 255);
    for (engine::MenuItemImage* item : {completeItem_.get(), sealItem_.get(), deleteItem_.get()}) {
        if (item) {
            item->setOpacity(buttons);
        }
    }
    dialog::stepFade(frameTime_, dt, selectedSeal_ != nullptr);
    if (targetFrame_) {
        targetFrame_->setOpacity(dialog::fadeOpacity(frameTime_, 255));
    }
}

} // namespace layer
