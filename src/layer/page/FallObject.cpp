/*
 * Makes the falling pictures and puts their sway and speed into a known starting state. Both
 * factories end in initWithTexture, one with a texture decoded from the file and the other with a
 * shared one, and both use the whole texture. A failed init yields null instead of a half-made
 * object.
 */
#include "layer/page/FallObject.h"

namespace layer {

engine::Ptr<FallObject> FallObject::createWithFile(const std::string& path) {
    engine::Ptr<FallObject> object = adopt(new FallObject());
    if (!object->initWithFile(path)) {
        return nullptr;
    }
    return object;
}

engine::Ptr<FallObject>
FallObject::createWithTexture(const engine::Ptr<engine::Texture2D>& texture) {
    if (!texture) {
        return nullptr;
    }
    engine::Ptr<FallObject> object = adopt(new FallObject());
    if (!object->initWithTexture(texture,
                                 engine::Rect(engine::Vec2(), texture->getContentSize()))) {
        return nullptr;
    }
    return object;
}

bool FallObject::initWithFile(const std::string& path) {
    engine::Ptr<engine::Texture2D> texture = engine::Texture2D::createWithFile(path);
    if (!texture) {
        return false;
    }
    return initWithTexture(texture, engine::Rect(engine::Vec2(), texture->getContentSize()));
}

bool FallObject::initWithTexture(const engine::Ptr<engine::Texture2D>& texture,
                                 const engine::Rect& rect) {
    if (!Sprite::initWithTexture(texture, rect)) {
        return false;
    }
    // Reset only after the sprite has accepted the texture; a failed call leaves these motion
    // values as they were.
    basePoint_ = engine::Vec2();
    swayOffset_ = 0;
    swayDirection_ = true;
    speedFactor_ = 1.0f;
    return true;
}

} // namespace layer
