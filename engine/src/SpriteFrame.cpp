/*
 * Builds frames that pair a texture with a rectangle of it, or gets them by filename from the
 * texture cache; without a texture, create returns null.
 */
#include "engine/SpriteFrame.h"

#include "engine/Director.h"
#include "engine/TextureCache.h"

namespace engine {

Ptr<SpriteFrame> SpriteFrame::create(const Ptr<Texture2D>& texture, const Rect& rect) {
    if (!texture) {
        return nullptr;
    }
    return adopt(new SpriteFrame(texture, rect));
}

Ptr<SpriteFrame> SpriteFrame::create(const std::string& filename) {
    return Director::instance().getTextureCache().spriteFrameForFile(filename);
}

} // namespace engine
