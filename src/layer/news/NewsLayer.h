#pragma once

#include <optional>
#include <vector>

#include "engine/LayerColor.h"
#include "engine/Menu.h"
#include "engine/MenuItem.h"
#include "engine/ScrollView.h"
#include "layer/dialog/DialogLayout.h"
#include "layer/dialog/OverlayFade.h"
#include "layer/news/NewsCell.h"
#include "layer/news/NewsListData.h"
#include "layer/parental/ParentalControlLayer.h"

namespace layer {

// Told that the child closed the news window; the owner calls finish().
class NewsLayerDelegate {
public:
    virtual ~NewsLayerDelegate() = default;
    virtual void newsLayerCallbackClose() = 0;
};

// The day's news in a window: a scrolling column of items, newest first, each with its
// date, its lines and, when it has a link, a web button. A link leaves the application,
// so it opens only after the parental gate (kind 0), and then the link of the item whose
// button was pressed. Opening the window records the day, so the news shows once a day.
//
// Created once by its owner with the day's list and kept hidden; start fades it in over
// 0.3 s, finish fades it out. It blocks no touches below it: the owner takes the focus
// from its own menus while the news is up.
class NewsLayer : public engine::LayerColor, public ParentalControlLayerDelegate {
public:
    // Children, by tag.
    enum : int {
        kTagWindow = 1,          // the localized "frame_info.png" (z 1)
        kTagScrollView = 2,      // the cells (z 2)
        kTagMenu = 3,            // the OK button (z 3), at (-0.5, -0.5)
        kTagOKItem = 4,          // in the menu
        kTagParentalControl = 5, // the gate (z 4)
    };

    // The window of a resolution class (0, 1, 4, 6; none for another class).
    struct Layout {
        NewsCellLayout cell;
        engine::Size viewSize;   // of the scroll area
        float minContentHeight;  // the content is never shorter: one item sits at the top
        float viewLeft, viewTop; // the scroll area's top-left corner on the screen
        dialog::Box window;      // on the screen
        dialog::Box ok;          // relative to the window's top-left corner
    };
    static std::optional<Layout> layout(int resolutionClass);

    static engine::Ptr<NewsLayer> create(const std::vector<engine::Ptr<NewsListData>>& list);
    bool init(const std::vector<engine::Ptr<NewsListData>>& list);

    // Not owned.
    void setDelegate(NewsLayerDelegate* delegate) { delegate_ = delegate; }

    void start();
    // Hides the lines at once, takes the focus away and fades the rest out.
    void finish();
    // The layer's touches, the scroll area, the OK button and every web button.
    void setFocus(bool focus);
    // Rebuilds the window and the OK button for a language id (1 Japanese, 2 other) and
    // kanji mode, unless they were last built for the same.
    void setUIByLanguage(int languageId, bool kanjiMode);

    void parentalControlCallbackCancel(int kind) override;
    void parentalControlCallbackOK(int kind) override;

    void update(float dt) override;

    void menuCallbackOK();
    // The web button of the item at index.
    void menuCallbackWeb(int index);

    bool isShowing() const { return fade_.isShowing(); }
    bool hasFocus() const { return focus_; }
    const std::vector<engine::Ptr<NewsListData>>& list() const { return list_; }
    const std::vector<engine::Ptr<NewsCell>>& cells() const { return cells_; }
    // The item whose link was chosen last; -1 before any.
    int selectedIndex() const { return selectedIndex_; }
    engine::ScrollView* scrollView() const { return scrollView_.get(); }
    ParentalControlLayer* parentalControlLayer() const { return gate_.get(); }
    engine::MenuItemImage* okItem() const { return okItem_.get(); }
    engine::Menu* menu() const;

public:
    NewsLayer() = default;

private:
    void cellList();
    void arrangeNewsList();
    void setSpritesVisible(bool visible);
    void applyOpacity();

    NewsLayerDelegate* delegate_ = nullptr; // not owned
    std::vector<engine::Ptr<NewsListData>> list_;
    std::vector<engine::Ptr<NewsCell>> cells_;
    int selectedIndex_ = -1;
    bool focus_ = false;
    dialog::OverlayFade fade_;
    dialog::BuiltLanguage built_; // the window's and the OK button's
    engine::Ptr<engine::ScrollView> scrollView_;
    engine::Ptr<engine::MenuItemImage> okItem_;
    engine::Ptr<ParentalControlLayer> gate_;
};

} // namespace layer
