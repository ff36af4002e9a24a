#pragma once

#include <functional>
#include <string>

#include "engine/Node.h"
#include "engine/Sprite.h"

namespace engine {

// Something in a menu that can be pressed: selected while a finger is on it, activated
// when the finger lifts over it.
class MenuItem : public Node {
public:
    using Callback = std::function<void(MenuItem* sender)>;

    static Ptr<MenuItem> create(Callback callback = nullptr);
    bool initWithCallback(Callback callback);

    virtual void selected() { selected_ = true; }
    virtual void unselected() { selected_ = false; }
    // Calls the callback when enabled.
    virtual void activate();
    bool isSelected() const { return selected_; }
    virtual void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isEnabled() const { return enabled_; }
    void setCallback(Callback callback) { callback_ = std::move(callback); }

    // Whether a point in world space falls on the item (its content, turned and scaled
    // as drawn).
    bool containsWorldPoint(Vec2 world) const;

    MenuItem() { setAnchorPoint({0.5f, 0.5f}); }

protected:
    Callback callback_;
    bool selected_ = false;
    bool enabled_ = true;
};

// A button of up to three pictures: normal, selected (while pressed) and disabled. A
// missing selected picture shows the normal one; a missing disabled one, the normal one.
class MenuItemImage : public MenuItem {
public:
    static Ptr<MenuItemImage> create(const std::string& normal, const std::string& selected,
                                     Callback callback = nullptr);
    static Ptr<MenuItemImage> create(const std::string& normal, const std::string& selected,
                                     const std::string& disabled, Callback callback = nullptr);
    static Ptr<MenuItemImage> createWithSprites(const Ptr<Node>& normal, const Ptr<Node>& selected,
                                                const Ptr<Node>& disabled,
                                                Callback callback = nullptr);
    bool initWithSprites(const Ptr<Node>& normal, const Ptr<Node>& selected,
                         const Ptr<Node>& disabled, Callback callback);

    void setNormalImage(const Ptr<Node>& image);
    void setSelectedImage(const Ptr<Node>& image);
    void setDisabledImage(const Ptr<Node>& image);
    Node* getNormalImage() const { return normal_.get(); }
    Node* getSelectedImage() const { return selectedImage_.get(); }
    Node* getDisabledImage() const { return disabledImage_.get(); }
    // The picture files (found through the search paths).
    bool setNormalImageFile(const std::string& file);
    bool setSelectedImageFile(const std::string& file);
    bool setDisabledImageFile(const std::string& file);

    void selected() override;
    void unselected() override;
    void setEnabled(bool enabled) override;

private:
    void replaceImage(Ptr<Node>& slot, const Ptr<Node>& image);
    void updateImagesVisibility();

    Ptr<Node> normal_;
    Ptr<Node> selectedImage_;
    Ptr<Node> disabledImage_;
};

} // namespace engine
