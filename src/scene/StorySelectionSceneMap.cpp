// The map itself: the whole map with its region plates, a region's map with its story icons
// and their names, the swipes from region to region, and the clouds that close over the
// map while the next one is loaded behind them.
#include "scene/StorySelectionScene.h"

#include <sqlite3.h>

#include <cstdio>

#include "database/Statement.h"
#include "engine/Label.h"
#include "engine/Log.h"
#include "engine/Scale9Sprite.h"
#include "general/General.h"
#include "scene/StorySelectionLayout.h"

namespace scene {

namespace {

// The dark rounded plate under a story's name on the region map (the text field's picture,
// stretched by nine slices).
constexpr engine::Rect kStoryNamePlateInsets{12, 12, 485, 6};

} // namespace

// ---- the map ---------------------------------------------------------------------------------

void StorySelectionScene::makeRegionButtonList() {
    // Starting from an empty list lets the method run again without doubling the plates. For a
    // pack other than 1 the list stays empty, and setRegionButton then adds nothing to the menu.
    regionButtons_.clear();
    if (packID_ != 1) {
        return;
    }
    const layout::SceneLayout& l = layout::sceneLayout();
    for (int region = 1; region <= layout::kRegionCount; ++region) {
        const layout::Box box = layout::regionButtonBox(region);
        regionButtons_.push_back(adopt(new RegionButton(
            region, general::center(l.mapX, l.mapY, box.x1, box.y1, box.x2, box.y2))));
    }
}

// Builds the table that flick reads with the region number as its index. The placeholder pushed
// first takes index 0, so region 3 is found at index 3. Other packs get an empty table, which
// flick treats as having no neighbours.
void StorySelectionScene::makeRegionRelationList() {
    regionRelations_.clear();
    if (packID_ != 1) {
        return;
    }
    // A chain: a left swipe (finger to the right) goes on to the next region.
    regionRelations_.push_back(adopt(new RegionRelation(0, 0, 0, 0)));
    for (int region = 1; region <= layout::kRegionCount; ++region) {
        // A 0 stands for no neighbour and closes the chain at both ends: region 1 gets previous 0
        // and next 2, and the last region gets next 0.
        const int previous = region > 1 ? region - 1 : 0;
        const int next = region < layout::kRegionCount ? region + 1 : 0;
        regionRelations_.push_back(adopt(new RegionRelation(0, 0, previous, next)));
    }
}

// Fills storyButtons_ with the open stories of one region, titled in the language the application
// uses at this moment. A change of language therefore needs another call before the names on the
// map follow it.
void StorySelectionScene::makeStoryButtonList(int region) {
    storyButtons_.clear();
    const std::string sql = database::formatSql(
        "SELECT s_story.story_id, s_story.icon_disp_x, s_story.icon_disp_y, s_story.reading, "
        "s_story_contents.title, s_story_contents.guid_start_comment, "
        "s_story_contents.guid_end_comment FROM s_story LEFT OUTER JOIN s_story_contents ON "
        "s_story.pack_id = s_story_contents.pack_id AND s_story.story_id = "
        "s_story_contents.story_id WHERE s_story.open = 1 AND s_story.pack_id = %d AND "
        "s_story.region = %d AND s_story_contents.language_id = %d ",
        packID_, region, general::getLocalizedAppLanguageID());
    engine::log("%s", sql.c_str());
    const layout::SceneLayout& l = layout::sceneLayout();
    database::Statement statement(sql);
    // Any result other than a row ends the loop, so a failing query leaves the list short or empty
    // in the same way as a region without stories.
    while (statement.step() == SQLITE_ROW) {
        const int storyID = statement.columnInt(0);
        // Icon coordinates are given in the 420 x 248 map of the smallest screens.
        const float left = l.mapX + statement.columnInt(1) * l.iconScale;
        // The offset is scaled before the map's corner is added: with mapY 30, iconScale 2 and a
        // stored y of 50, top is 30 + 50 * 2 = 130.
        const float top = l.mapY + statement.columnInt(2) * l.iconScale;
        // Column 4 is the title. A NULL title becomes an empty string, which addStoryName answers
        // by leaving the icon without a plate.
        storyButtons_.push_back(adopt(new StoryButton(
            storyID, general::center(left, top, left + l.iconSize, top + l.iconSize),
            statement.columnText(4).value_or(""))));
    }
}

// Finds the icon by its tag in the present menu and gives nullptr when there is no menu or no such
// item. loadMap and setUIByLanguage replace the items, so look the icon up again instead of
// keeping the pointer.
engine::MenuItemImage* StorySelectionScene::storyButton(int storyID) const {
    engine::Menu* m = menu();
    return m ? dynamic_cast<engine::MenuItemImage*>(
                   m->getChildByTag(StoryButton::kTagBase + storyID))
             : nullptr;
}

void StorySelectionScene::setMapSprite(int region) {
    // The old picture has to go before the new one is added, since both carry kTagMap and a later
    // lookup by that tag must find one sprite only.
    removeChildByTag(kTagMap);
    const layout::SceneLayout& l = layout::sceneLayout();
    char name[64];
    if (region == kWholeMap) {
        snprintf(name, sizeof name, "map_%02d.png", packID_);
    } else {
        // Both numbers are padded to two digits: pack 1 and region 3 give map_01_region_03.png,
        // while the whole map of pack 1 is map_01.png.
        snprintf(name, sizeof name, "map_%02d_region_%02d.png", packID_, region);
    }
    // Only a region's picture is looked up by language; the whole map uses its plain name, and its
    // language shows in the plates laid over it.
    const std::string file = region == kWholeMap ? name : general::localizedFileName(name);
    addChild(makeFittedSprite(file, {l.mapX, l.mapY, l.mapX + l.mapWidth, l.mapY + l.mapHeight}), 0,
             kTagMap);
}

// Adds the plates to the menu without removing earlier ones. Callers must clear them first, as
// loadMap does through removeMapButtons, or start from a new menu, as setUIByLanguage does.
void StorySelectionScene::setRegionButton() {
    engine::Menu* m = menu();
    if (!m) {
        return;
    }
    // Every plate of a class has the same size.
    const layout::Box box = layout::regionButtonBox(1);
    for (const engine::Ptr<RegionButton>& button : regionButtons_) {
        char normal[64];
        char selected[64];
        // The last digit tells the two states apart: for region 2 of pack 1 the resting plate is
        // map_01_name_02_0.png and the pressed one ends in _1.png.
        snprintf(normal, sizeof normal, "map_%02d_name_%02d_0.png", packID_, button->region);
        snprintf(selected, sizeof selected, "map_%02d_name_%02d_1.png", packID_, button->region);
        // The tag is copied so that the callback holds the number itself and does not depend on
        // the loop's reference or on regionButtons_ keeping its entries.
        const int tag = button->tag;
        engine::Ptr<engine::MenuItemImage> item =
            makeItem(general::localizedFileName(normal), general::localizedFileName(selected),
                     {box.x2 - box.x1, box.y2 - box.y1},
                     [this, tag](engine::MenuItem*) { menuCallbackRegionButton(tag); });
        item->setPosition(button->position);
        // Plates made behind the clouds are created while focus_ is false and stay dead until
        // setFocus(true) walks the menu. Enabling them here regardless would let them answer too
        // early.
        item->setEnabled(focus_);
        m->addChild(item, 0, tag);
    }
}

void StorySelectionScene::setStoryButton(int region) {
    // The list is read again even when there is no menu to show it, so storyButtons_ matches the
    // region asked for in either case.
    makeStoryButtonList(region);
    engine::Menu* m = menu();
    if (!m) {
        return;
    }
    const layout::SceneLayout& l = layout::sceneLayout();
    for (const engine::Ptr<StoryButton>& button : storyButtons_) {
        const int tag = button->tag;
        engine::Ptr<engine::MenuItemImage> item =
            makeItem("map_icon_1.png", "map_icon_1.png", {l.iconSize, l.iconSize},
                     [this, tag](engine::MenuItem*) { menuCallbackStoryButton(tag); });
        item->setPosition(button->position);
        item->setEnabled(focus_);
        addStoryName(*item, button->title, l);
        m->addChild(item, 0, tag);
    }
}

// Hangs the name and its plate on the icon as children, so they move and disappear with it and
// removeMapButtons need not know of them. Their positions are relative to the icon, not to the
// map.
void StorySelectionScene::addStoryName(engine::Node& icon, const std::string& title,
                                       const layout::SceneLayout& l) {
    if (title.empty()) {
        return;
    }
    // White on a dark plate: readable on any ground of the region's picture.
    const float fontSize = 9 * l.iconScale;
    engine::Ptr<engine::Label> name = engine::Label::create(title, "Arial-BoldMT", fontSize);
    // A label that cannot be made costs only the name; the icon itself is still added by
    // setStoryButton.
    if (!name) {
        return;
    }
    name->setColor(engine::Color3B::white());
    const engine::Size text = name->getContentSize();
    const float padX = 4 * l.iconScale;
    const float padY = 1.5f * l.iconScale;
    // Centres the name under the icon with a gap of one iconScale above the plate. With iconScale
    // 2 and a text 20 high, padY is 3 and y is -(10 + 3 + 2) = -15; the plate is 26 high and so
    // spans -28 to -2.
    const engine::Vec2 below(l.iconSize / 2, -(text.height / 2 + padY + l.iconScale));
    // The plate is optional: if its picture is missing, the white name is still added below,
    // without a ground.
    if (engine::Ptr<engine::Scale9Sprite> plate =
            engine::Scale9Sprite::create("text_null.png", kStoryNamePlateInsets)) {
        plate->setContentSize({text.width + 2 * padX, text.height + 2 * padY});
        plate->setPosition(below);
        plate->setOpacity(220);
        icon.addChild(plate, 0, StoryButton::kTagNamePlate);
    }
    name->setPosition(below);
    // The name's z of 1 against the plate's 0 keeps the text in front of the plate.
    icon.addChild(name, 1, StoryButton::kTagName);
}

// Clears the region and story buttons but leaves the frame's buttons, which share the menu. The
// tag is the only thing that separates them: a frame button must be tagged below
// RegionButton::kTagBase and a map button at or above it.
void StorySelectionScene::removeMapButtons() {
    engine::Menu* m = menu();
    if (!m) {
        return;
    }
    // The children are collected first and removed in a second loop, so that the menu's list does
    // not change while it is being walked.
    std::vector<engine::Node*> doomed;
    for (const engine::Ptr<engine::Node>& child : m->getChildren()) {
        if (child->getTag() >= RegionButton::kTagBase) {
            doomed.push_back(child.get());
        }
    }
    for (engine::Node* child : doomed) {
        m->removeChild(child);
    }
}

void StorySelectionScene::loadMap(int region) {
    // Any number below 1 means the whole map, so the rest of the method and region_ only ever see
    // kWholeMap or a region counted from 1.
    if (region < 1) {
        region = kWholeMap;
    }
    showSealArrangement(region);
    // Old buttons must leave before setRegionButton or setStoryButton adds new ones; otherwise the
    // previous map's buttons would remain over the new picture and still answer taps.
    removeMapButtons();
    setMapSprite(region);
    region_ = region;
    // setUIByLanguage reads shownRegion_ to decide which map buttons to put into a rebuilt menu,
    // while the swipes and the back button go by region_.
    shownRegion_ = region;
    if (region == kWholeMap) {
        // The whole map has no story icons, so the last region's list is dropped here rather than
        // left behind.
        storyButtons_.clear();
        setRegionButton();
    } else {
        setStoryButton(region);
    }
}

void StorySelectionScene::showSealArrangement(int region) {
    // Pack selection is always pack 1 here: the map is pack 1's.
    sealSequence_->loadArrangementOnStorySelectionScene(1, region);
}

// ---- navigation ------------------------------------------------------------------------------

void StorySelectionScene::changeRegion(int target) {
    engine::log("StorySelectionScene: region %d to %d, through the clouds", region_, target);
    // The target only waits here. region_ keeps the old value until the clouds have closed and
    // animationCloudIn passes the target to loadMap.
    targetRegion_ = target;
    setCloudsVisible(true);
    enterState(AnimationCloudIn);
    // The focus stays off through all three cloud states and comes back at the end of
    // animationCloudOut, so no tap or swipe can start a second change meanwhile.
    setFocus(false);
}

void StorySelectionScene::menuCallbackRegionButton(int tag) {
    general::playSystemSE(general::SystemSEDecide);
    // Taking the base off the tag gives the region back: kTagBase + 3 leads to region 3.
    changeRegion(tag - RegionButton::kTagBase);
}

void StorySelectionScene::xtTouchesBegan(engine::Vec2 position) {
    // Whether a gesture counts is settled where the finger lands. The swipe callback reads this
    // flag because it uses no position of its own.
    touchOutside_ = !general::checkTouchPointValidity(position);
}

void StorySelectionScene::xtSwipeGesture(layer::XTTouchDirection direction, float, float) {
    // A swipe counts only inside a region, with touches on and no animation running; the whole map
    // has no neighbours to swipe to.
    if (touchOutside_ || !isTouchEnabled() || animationState_ != AnimationIdle ||
        region_ == kWholeMap) {
        return;
    }
    switch (direction) {
    case layer::XTTouchDirectionUp:
        engine::log("StorySelectionScene::xtSwipeGesture:UP");
        break;
    case layer::XTTouchDirectionDown:
        engine::log("StorySelectionScene::xtSwipeGesture:DOWN");
        break;
    case layer::XTTouchDirectionRight:
        engine::log("StorySelectionScene::xtSwipeGesture:RIGH");
        break;
    case layer::XTTouchDirectionLeft:
        engine::log("StorySelectionScene::xtSwipeGesture:LEFT");
        break;
    default:
        return;
    }
    flick(direction);
}

void StorySelectionScene::flick(layer::XTTouchDirection direction) {
    // The sign is tested before the cast, since a negative region_ would turn into a huge index.
    // With an empty table, as in packs other than 1, every swipe ends here.
    if (region_ < 0 || static_cast<size_t>(region_) >= regionRelations_.size()) {
        return;
    }
    const RegionRelation& relation = *regionRelations_[region_];
    int neighbour = 0;
    switch (direction) {
    case layer::XTTouchDirectionLeft:
        neighbour = relation.left;
        break;
    case layer::XTTouchDirectionRight:
        neighbour = relation.right;
        break;
    case layer::XTTouchDirectionUp:
        neighbour = relation.up;
        break;
    case layer::XTTouchDirectionDown:
        neighbour = relation.down;
        break;
    default:
        break;
    }
    // Without this test a swipe past either end of the chain would call changeRegion(0), and
    // loadMap would take the 0 for the whole map.
    if (neighbour != 0) {
        changeRegion(neighbour);
    }
}

// ---- the clouds ------------------------------------------------------------------------------

void StorySelectionScene::addClouds() {
    const layout::SceneLayout& l = layout::sceneLayout();
    engine::Ptr<engine::SpriteBatchNode> batch =
        engine::SpriteBatchNode::create("change_cloud.png", 29);
    // Whichever node becomes the holder is added under kTagCloudBatch, so setCloudsVisible and
    // placeClouds work the same with or without the picture.
    engine::Ptr<engine::Node> holder;
    engine::Ptr<engine::Sprite> cloudR;
    engine::Ptr<engine::Sprite> cloudL;
    if (batch) {
        batch->getTexture()->setSmooth(false);
        engine::Ptr<engine::Texture2D> texture(batch->getTexture());
        cloudR = engine::Sprite::createWithTexture(texture);
        cloudL = engine::Sprite::createWithTexture(texture);
        holder = batch;
    } else {
        // Without the picture the clouds still run their course, invisibly.
        holder = engine::Node::create();
        cloudR = engine::Sprite::create();
        cloudL = engine::Sprite::create();
        cloudR->setContentSize({l.width, l.height});
        cloudL->setContentSize({l.width, l.height});
    }
    // Both clouds use the same picture; half a turn makes the left one the counterpart of the
    // right.
    cloudL->setRotation(180);
    cloudR->setPosition(cloudDefaultPositionR());
    cloudL->setPosition(cloudDefaultPositionL());
    if (batch) {
        batch->addChild(cloudR, 0, kTagCloudR);
        batch->addChild(cloudL, 0, kTagCloudL);
    } else {
        holder->addChild(cloudR, 0, kTagCloudR);
        holder->addChild(cloudL, 0, kTagCloudL);
    }
    holder->setVisible(false);
    // At z 32 the clouds lie over the map, the menu, the point counter and the settings layer at
    // 25, so the exchange of maps is covered.
    addChild(holder, 32, kTagCloudBatch);
}

void StorySelectionScene::setCloudsVisible(bool visible) {
    if (engine::Node* clouds = getChildByTag(kTagCloudBatch)) {
        clouds->setVisible(visible);
    }
}

engine::Vec2 StorySelectionScene::cloudCoverdPosition() const {
    const layout::SceneLayout& l = layout::sceneLayout();
    return general::center(0, 0, l.width, l.height);
}

// The right cloud rests exactly one screen away from the covering position in both directions. On
// a 480 x 320 screen its box runs from 480 to 960 across and from -320 to 0 in height.
engine::Vec2 StorySelectionScene::cloudDefaultPositionR() const {
    const layout::SceneLayout& l = layout::sceneLayout();
    return general::center(l.width, -l.height, 2 * l.width, 0);
}

// The opposite corner to the right cloud: on a 480 x 320 screen the box runs from -480 to 0 across
// and from 320 to 640 in height.
engine::Vec2 StorySelectionScene::cloudDefaultPositionL() const {
    const layout::SceneLayout& l = layout::sceneLayout();
    return general::center(-l.width, l.height, 0, 2 * l.height);
}

// Sets both clouds by one share of the way: 0 is the resting place off the screen, 1 is the screen
// covered. Closing counts up and opening counts down through this same method.
void StorySelectionScene::placeClouds(float a) {
    engine::Node* clouds = getChildByTag(kTagCloudBatch);
    if (!clouds) {
        return;
    }
    if (engine::Node* r = clouds->getChildByTag(kTagCloudR)) {
        r->setPosition(lerp(cloudDefaultPositionR(), cloudCoverdPosition(), a));
    }
    if (engine::Node* l = clouds->getChildByTag(kTagCloudL)) {
        l->setPosition(lerp(cloudDefaultPositionL(), cloudCoverdPosition(), a));
    }
}

void StorySelectionScene::animationCloudIn() {
    placeClouds(stateTime_ / animationDuration(AnimationCloudIn));
    if (stateTime_ >= animationDuration(AnimationCloudIn)) {
        // The maps are exchanged at this one moment, after the clouds have been put in their
        // closed position. Loading sooner would show the change between them.
        loadMap(targetRegion_);
        enterState(AnimationCloudCovered);
    }
}

void StorySelectionScene::animationCloudCovered() {
    if (stateTime_ >= animationDuration(AnimationCloudCovered)) {
        enterState(AnimationCloudOut);
    }
}

void StorySelectionScene::animationCloudOut() {
    // Runs the closing backwards: halfway through the state the share is 0.5, and at its end it is
    // 0, with both clouds at rest again.
    placeClouds(1 - stateTime_ / animationDuration(AnimationCloudOut));
    if (stateTime_ >= animationDuration(AnimationCloudOut)) {
        enterState(AnimationIdle);
        setCloudsVisible(false);
        // This also enables the map buttons that loadMap created while the focus was off.
        setFocus(true);
    }
}

} // namespace scene
