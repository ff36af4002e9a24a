/*
 * Shows the day's news as a scrolling column of cells in a window that fades, and opens an item's
 * link once the parental gate allows it. Building goes one way: the list becomes cells, the cells
 * are stacked in the scroll view, then the window picture, the OK button and the gate are added,
 * all hidden and without focus. start and finish drive one fade, which update carries on frame by
 * frame. The focus flag is the single switch for touches: it goes off while the gate is up and
 * comes back with either answer.
 */
#include "layer/news/NewsLayer.h"

#include <algorithm>

#include "engine/Log.h"
#include "engine/Sprite.h"
#include "general/General.h"
#include "general/Screen.h"
#include "platform/PlatformInterface1.h"

namespace layer {

namespace {

constexpr const char* kWindowPicture = "frame_info.png";

} // namespace

// Vertical positions count from the top of the screen downwards. Class 1 is class 0 moved 44
// points to the right (view 124 to 168, window 114 to 158). In each class the minimum content
// height equals the view's height, and the date box is as wide as the view, with its centre at
// half of that.
std::optional<NewsLayer::Layout> NewsLayer::layout(int resolutionClass) {
    const NewsCellLayout small{12, 14, 232, 116, 440, 14, 12};
    switch (resolutionClass) {
    case 0:
        return Layout{small, {232, 195}, 195, 124, 66, {114, 14, 369, 309}, {80, 250, 172, 276}};
    case 1:
        return Layout{small, {232, 195}, 195, 168, 66, {158, 14, 413, 309}, {80, 250, 172, 276}};
    case 4:
        return Layout{{24, 28, 464, 232, 880, 28, 24},
                      {464, 390},
                      390,
                      280,
                      196,
                      {260, 92, 770, 682},
                      {160, 500, 344, 552}};
    case 6:
        return Layout{{27, 32, 523, 261, 990, 32, 28},
                      {523, 439},
                      439,
                      378,
                      148,
                      {356, 32, 930, 696},
                      {180, 564, 387, 623}};
    default:
        return std::nullopt;
    }
}

engine::Ptr<NewsLayer> NewsLayer::create(const std::vector<engine::Ptr<NewsListData>>& list) {
    return engine::makeInitialized<NewsLayer>(list);
}

bool NewsLayer::init(const std::vector<engine::Ptr<NewsListData>>& list) {
    if (!dialog::initFullScreen(*this, engine::Color4B(255, 255, 255, 0))) {
        return false;
    }
    std::optional<Layout> l = layout(PlatformInterface1::resolution());
    if (!l) {
        // The cells have no sizes for this screen; the desktop's values serve.
        l = layout(6);
    }
    // The list has to be stored before cellList reads it, and the cells must exist before
    // arrangeNewsList stacks them.
    list_ = list;
    cellList();

    scrollView_ = engine::ScrollView::create(l->viewSize);
    if (!scrollView_) {
        return false;
    }
    scrollView_->setDirection(engine::ScrollView::Direction::Vertical);
    // The scroll view stands by its bottom-left corner.
    scrollView_->setPosition(l->viewLeft, general::inverseY(l->viewTop + l->viewSize.height));
    arrangeNewsList();
    addChild(scrollView_, 2, kTagScrollView);

    setUIByLanguage(general::getLocalizedAppLanguageID(), general::kanjiMode());

    gate_ = ParentalControlLayer::create();
    if (!gate_) {
        return false;
    }
    gate_->setDelegate(this);
    addChild(gate_, 4, kTagParentalControl);

    // Nothing answers, the scroll area included, until the window opens.
    setFocus(false);
    setSpritesVisible(false);
    applyOpacity();
    scheduleUpdate();
    return true;
}

void NewsLayer::cellList() {
    std::optional<Layout> l = layout(PlatformInterface1::resolution());
    const NewsCellLayout cellLayout = l ? l->cell : layout(6)->cell;
    const int languageId = general::getLocalizedAppLanguageID();
    const bool kanji = general::kanjiMode();
    cells_.clear();
    // The index is the item's place in list_, not in cells_: an item whose cell can't be made is
    // skipped, so the two may differ in length. The button's callback keeps a copy of the index,
    // and the link is looked up in list_ later.
    for (size_t i = 0; i < list_.size(); ++i) {
        const NewsListData& data = *list_[i];
        engine::Ptr<engine::MenuItemImage> web;
        if (data.link()) {
            const int index = int(i);
            web = dialog::localizedButton(
                "bt_info_web_0.png", "bt_info_web_1.png", languageId, kanji,
                [this, index](engine::MenuItem*) { menuCallbackWeb(index); });
            if (!web) {
                engine::log("NewsLayer: no web button picture; the link of news %d is not shown",
                            data.newsId());
            }
        }
        if (engine::Ptr<NewsCell> cell = NewsCell::create(int(i), data, cellLayout, web)) {
            cells_.push_back(cell);
        }
    }
}

void NewsLayer::arrangeNewsList() {
    std::optional<Layout> l = layout(PlatformInterface1::resolution());
    if (!l) {
        l = layout(6);
    }
    // Worked for class 0, whose view is 195 high: cells of 54 and 68 total 122, so the content
    // takes 195; the first centre lies at 195 - 27 = 168, the second at 195 - 34 - 54 = 107.
    float total = 0;
    for (const engine::Ptr<NewsCell>& cell : cells_) {
        total += float(cell->height());
    }
    // Never shorter than the area, so that a short list starts at its top.
    const float height = std::max(total, l->minContentHeight);
    engine::Node* container = scrollView_->getContainer();
    float above = 0;
    for (const engine::Ptr<NewsCell>& cell : cells_) {
        const float h = float(cell->height());
        cell->setPosition(0, height - h / 2 - above);
        above += h;
        container->addChild(cell);
    }
    scrollView_->setContentSize(engine::Size(l->viewSize.width, height));
    // The offset places the content's bottom edge, so that the top of the list shows first:
    // content 300 high in a view of 195 gives -105, and content as high as the view gives 0.
    scrollView_->setContentOffset(engine::Vec2(0, l->viewSize.height - height));
}

engine::Menu* NewsLayer::menu() const {
    return dynamic_cast<engine::Menu*>(getChildByTag(kTagMenu));
}

void NewsLayer::setUIByLanguage(int languageId, bool kanjiMode) {
    if (built_.isSame(languageId, kanjiMode)) {
        return;
    }
    removeChildByTag(kTagWindow);
    removeChildByTag(kTagMenu);
    okItem_.reset();
    built_ = {languageId, kanjiMode};

    std::optional<Layout> l = layout(PlatformInterface1::resolution());
    std::optional<engine::Vec2> windowAt;
    // An unknown resolution class gets no fallback here, unlike the scroll area: the picture is
    // handed an empty position and the OK button is not placed.
    if (l) {
        windowAt = dialog::centerOf(l->window);
    }
    const std::string window = general::localizedFileNameByLocalizedInfo(
        kWindowPicture, dialog::languageType(languageId), kanjiMode);
    if (!dialog::addPicture(*this, window.c_str(), windowAt, 1, kTagWindow)) {
        engine::log("NewsLayer: no picture %s", window.c_str());
    }
    okItem_ = dialog::localizedButton("bt_menu_ok_0.png", "bt_menu_ok_1.png", languageId, kanjiMode,
                                      [this](engine::MenuItem*) { menuCallbackOK(); });
    if (l) {
        dialog::placeOn(okItem_.get(), l->window.x1, l->window.y1, l->ok);
    }
    addChild(dialog::buttonMenu({{okItem_, kTagOKItem}}, focus_), 3, kTagMenu);
    // The new pictures join the window in the state it is in.
    dialog::setNodesVisible({getChildByTag(kTagWindow), okItem_.get()}, isVisible());
    applyOpacity();
}

void NewsLayer::start() {
    fade_.show();
    setColor(engine::Color3B::white());
    // The pictures must be settled before they are shown, as a change of language or kanji mode
    // since the last build replaces them here.
    setUIByLanguage(general::getLocalizedAppLanguageID(), general::kanjiMode());
    setSpritesVisible(true);
    for (const engine::Ptr<NewsCell>& cell : cells_) {
        cell->setLabelsVisible(true);
    }
    setFocus(true);
    general::saveLastDisplayingNewsDate();
}

void NewsLayer::finish() {
    // Labels take no part in applyOpacity, so they go at once; the layer itself stays visible
    // until update finds the fade over.
    for (const engine::Ptr<NewsCell>& cell : cells_) {
        cell->setLabelsVisible(false);
    }
    setFocus(false);
    fade_.hide();
}

void NewsLayer::setFocus(bool focus) {
    focus_ = focus;
    setTouchEnabled(focus);
    // A drag on the gate must not scroll the news behind it.
    if (scrollView_) {
        scrollView_->setTouchEnabled(focus);
    }
    if (engine::Menu* m = menu()) {
        m->setEnabled(focus);
    }
    for (const engine::Ptr<NewsCell>& cell : cells_) {
        if (engine::Menu* links = cell->linkMenu()) {
            links->setEnabled(focus);
        }
    }
}

void NewsLayer::setSpritesVisible(bool visible) {
    dialog::setNodesVisible({this, getChildByTag(kTagWindow), okItem_.get()}, visible);
    for (const engine::Ptr<NewsCell>& cell : cells_) {
        if (engine::Menu* links = cell->linkMenu()) {
            links->setVisible(visible);
        }
    }
}

void NewsLayer::update(float dt) {
    // The visibility test keeps the hiding from being repeated on later frames.
    if (fade_.step(dt) && isVisible()) {
        setSpritesVisible(false);
    }
    applyOpacity();
}

void NewsLayer::applyOpacity() {
    fade_.apply(*this, dialog::kVeilOpacity, {getChildByTag(kTagWindow), okItem_.get()});
    for (const engine::Ptr<NewsCell>& cell : cells_) {
        if (engine::Menu* links = cell->linkMenu()) {
            for (const engine::Ptr<engine::Node>& item : links->getChildren()) {
                fade_.applyToPictures({item.get()});
            }
        }
    }
}

void NewsLayer::menuCallbackOK() {
    general::playSystemSE(general::SystemSEDecide);
    if (delegate_) {
        delegate_->newsLayerCallbackClose();
    }
}

void NewsLayer::menuCallbackWeb(int index) {
    general::playSystemSE(general::SystemSEDecide);
    // The gate's callbacks carry only a kind, so the item is remembered here until the answer
    // comes. Taking the focus away keeps another web button from changing the index while the gate
    // is up.
    selectedIndex_ = index;
    setFocus(false);
    gate_->start(0);
}

void NewsLayer::parentalControlCallbackCancel(int) {
    gate_->finish();
    setFocus(true);
}

void NewsLayer::parentalControlCallbackOK(int) {
    gate_->finish();
    setFocus(true);
    // The range test also covers -1, the value before any web button was pressed.
    if (selectedIndex_ >= 0 && size_t(selectedIndex_) < list_.size()) {
        if (const std::optional<std::string>& link = list_[size_t(selectedIndex_)]->link()) {
            PlatformInterface1::openUrl(*link);
        }
    }
}

} // namespace layer
