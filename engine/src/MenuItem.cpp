/*
 * Provides buttons that run a callback, and a version that shows one of up to three pictures. The
 * pictures are child nodes that exist together; a change of state only switches which is visible.
 * Size and touch area come from the normal picture, the only required one. Menus and layers drive
 * the items through selected(), unselected() and activate().
 */
#include "engine/MenuItem.h"

namespace engine {

Ptr<MenuItem> MenuItem::create(Callback callback) {
    Ptr<MenuItem> item = adopt(new MenuItem());
    item->initWithCallback(std::move(callback));
    return item;
}

bool MenuItem::initWithCallback(Callback callback) {
    callback_ = std::move(callback);
    return true;
}

void MenuItem::activate() {
    // A disabled item or one without a callback does nothing.
    if (enabled_ && callback_) {
        Ptr<Node> hold(this); // the callback may remove the whole menu
        callback_(this);
    }
}

bool MenuItem::containsWorldPoint(Vec2 world) const {
    // An ancestor may refuse touches at this point even where the item itself lies under it.
    if (!hitReaches(world)) {
        return false;
    }
    // Testing in the item's own space keeps the area right when it is rotated or scaled.
    Vec2 local = convertToNodeSpace(world);
    Size s = getContentSize();
    return Rect(0, 0, s.width, s.height).containsPoint(local);
}

Ptr<MenuItemImage> MenuItemImage::create(const std::string& normal, const std::string& selected,
                                         Callback callback) {
    return create(normal, selected, "", std::move(callback));
}

Ptr<MenuItemImage> MenuItemImage::create(const std::string& normal, const std::string& selected,
                                         const std::string& disabled, Callback callback) {
    Ptr<Node> n = Sprite::create(normal);
    if (!n) {
        return nullptr;
    }
    // An empty name or a picture that fails to load leaves the slot null, and the normal picture
    // is shown in that state.
    Ptr<Node> s = selected.empty() ? Ptr<Node>() : Ptr<Node>(Sprite::create(selected));
    Ptr<Node> d = disabled.empty() ? Ptr<Node>() : Ptr<Node>(Sprite::create(disabled));
    return createWithSprites(n, s, d, std::move(callback));
}

Ptr<MenuItemImage> MenuItemImage::createWithSprites(const Ptr<Node>& normal,
                                                    const Ptr<Node>& selected,
                                                    const Ptr<Node>& disabled, Callback callback) {
    Ptr<MenuItemImage> item = adopt(new MenuItemImage());
    if (!item->initWithSprites(normal, selected, disabled, std::move(callback))) {
        return nullptr;
    }
    return item;
}

bool MenuItemImage::initWithSprites(const Ptr<Node>& normal, const Ptr<Node>& selected,
                                    const Ptr<Node>& disabled, Callback callback) {
    if (!normal) {
        return false;
    }
    initWithCallback(std::move(callback));
    // Fading or tinting the button fades or tints whichever picture it shows.
    setCascadeOpacityEnabled(true);
    setCascadeColorEnabled(true);
    setNormalImage(normal);
    setSelectedImage(selected);
    setDisabledImage(disabled);
    return true;
}

void MenuItemImage::replaceImage(Ptr<Node>& slot, const Ptr<Node>& image) {
    // The old picture must leave the tree first, or it would stay as a child that no slot refers
    // to.
    if (slot) {
        removeChild(slot.get(), true);
    }
    slot = image;
    if (image) {
        // Aligns the picture's origin with the item's, so the normal picture exactly covers the
        // touch area.
        image->setAnchorPoint({0, 0});
        image->setPosition(0, 0);
        addChild(image);
    }
    updateImagesVisibility();
}

void MenuItemImage::setNormalImage(const Ptr<Node>& image) {
    replaceImage(normal_, image);
    // Selected and disabled pictures do not change the size, so the touch area stays put when the
    // state changes. Clearing the normal picture keeps the last size.
    if (image) {
        setContentSize(image->getContentSize());
    }
}

void MenuItemImage::setSelectedImage(const Ptr<Node>& image) { replaceImage(selectedImage_, image); }
void MenuItemImage::setDisabledImage(const Ptr<Node>& image) { replaceImage(disabledImage_, image); }

bool MenuItemImage::setNormalImageFile(const std::string& file) {
    Ptr<Node> s = Sprite::create(file);
    // A file that cannot be loaded leaves the present picture alone and returns false.
    if (s) {
        setNormalImage(s);
    }
    return bool(s);
}

bool MenuItemImage::setSelectedImageFile(const std::string& file) {
    Ptr<Node> s = Sprite::create(file);
    if (s) {
        setSelectedImage(s);
    }
    return bool(s);
}

bool MenuItemImage::setDisabledImageFile(const std::string& file) {
    Ptr<Node> s = Sprite::create(file);
    if (s) {
        setDisabledImage(s);
    }
    return bool(s);
}

void MenuItemImage::selected() {
    MenuItem::selected();
    // Chosen again after the base class has handled the change.
    updateImagesVisibility();
}

void MenuItemImage::unselected() {
    MenuItem::unselected();
    updateImagesVisibility();
}

void MenuItemImage::setEnabled(bool enabled) {
    MenuItem::setEnabled(enabled);
    updateImagesVisibility();
}

void MenuItemImage::updateImagesVisibility() {
    Node* shown = normal_.get();
    // Disabled outranks selected: an item that is both shows the disabled picture, or the normal
    // one if there is none, never the selected one.
    if (!enabled_ && disabledImage_) {
        shown = disabledImage_.get();
    } else if (enabled_ && selected_ && selectedImage_) {
        shown = selectedImage_.get();
    }
    for (Node* n : {normal_.get(), selectedImage_.get(), disabledImage_.get()}) {
        // Empty slots are skipped; comparing with the choice hides the others in the same pass.
        if (n) {
            n->setVisible(n == shown);
        }
    }
}

} // namespace engine
