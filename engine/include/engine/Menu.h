#pragma once

#include <vector>

#include "engine/Layer.h"
#include "engine/MenuItem.h"

namespace engine {

// Holds menu items and turns touches into presses. Menus are served before every other
// targeted handler and swallow the touches they take. A menu does nothing while it is
// disabled or it or any ancestor is hidden.
class Menu : public Layer {
public:
    static Ptr<Menu> create();
    static Ptr<Menu> create(const std::vector<Ptr<MenuItem>>& items);
    bool initWithItems(const std::vector<Ptr<MenuItem>>& items);
    bool init() override { return initWithItems({}); }

    void addItem(const Ptr<MenuItem>& item) { addChild(item); }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isEnabled() const { return enabled_; }

    bool onTouchBegan(Touch* touch) override;
    void onTouchMoved(Touch* touch) override;
    void onTouchEnded(Touch* touch) override;
    void onTouchCancelled(Touch* touch) override;
    void onExit() override;

    // The item on top at a world point, or null.
    MenuItem* itemAt(Vec2 world) const;

protected:
    void registerWithTouchDispatcher() override;

private:
    bool ancestorsVisible() const;
    Ptr<MenuItem> active_;
    bool tracking_ = false;
    bool enabled_ = true;
};

} // namespace engine
