/*
 * Makes a sprite that covers the whole texture of an image file, or returns null if the texture or
 * the sprite fails.
 */
#include "sprite/Seal.h"

#include "engine/Texture2D.h"

namespace sprite {

engine::Ptr<Seal> Seal::createWithFilePath(const std::string& path) {
    engine::Ptr<engine::Texture2D> texture = engine::Texture2D::createWithFile(path);
    if (!texture) {
        return nullptr;
    }
    engine::Ptr<Seal> seal = engine::adopt(new Seal());
    if (!seal->initWithTexture(texture, engine::Rect(engine::Vec2(), texture->getContentSize()))) {
        return nullptr;
    }
    return seal;
}

// The index is also the z order, so higher ones draw on top.
void Seal::setIndex(int32_t index) {
    index_ = index;
    setZOrder(index);
}

} // namespace sprite
