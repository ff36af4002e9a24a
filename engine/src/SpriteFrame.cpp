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
    Ptr<Texture2D> t = Director::instance().getTextureCache().addImage(filename);
    if (!t) {
        return nullptr;
    }
    return create(t, Rect(Vec2(), t->getContentSize()));
}

} // namespace engine
