/*
 * Shows a rectangle of a texture as a quad. The factories that load or receive a picture end in
 * createWithTexture with a rectangle, and return null when there is no texture. setTextureRect
 * ties the node's content size to the rectangle, and draw maps that size through the world
 * transform.
 */
#include "engine/Sprite.h"

#include "engine/Director.h"
#include "engine/Renderer.h"
#include "engine/TextureCache.h"

namespace engine {

// Starts without a texture, so it draws nothing until one is set.
Ptr<Sprite> Sprite::create() { return makeInitialized<Sprite>(); }

Ptr<Sprite> Sprite::create(const std::string& filename) {
    return createWithSpriteFrame(Director::instance().getTextureCache().spriteFrameForFile(filename));
}

// For a picture at (100, 50) in its sheet, a rect at (10, 5) is read from (110, 55).
Ptr<Sprite> Sprite::create(const std::string& filename, const Rect& rect) {
    Ptr<SpriteFrame> f = Director::instance().getTextureCache().spriteFrameForFile(filename);
    if (!f) {
        return nullptr;
    }
    // The rectangle is the picture's own: it moves with the picture to its place in a sheet.
    return createWithTexture(f->texturePtr(), Rect(f->getRect().origin + rect.origin, rect.size));
}

// Loads the file straight into a new texture on each call, without the texture cache.
Ptr<Sprite> Sprite::createUncached(const std::string& path) {
    Ptr<Texture2D> t = Texture2D::createWithFile(path);
    if (!t) {
        return nullptr;
    }
    return createWithTexture(t);
}

Ptr<Sprite> Sprite::createWithTexture(const Ptr<Texture2D>& texture) {
    if (!texture) {
        return nullptr;
    }
    return createWithTexture(texture, Rect(Vec2(), texture->getContentSize()));
}

Ptr<Sprite> Sprite::createWithTexture(const Ptr<Texture2D>& texture, const Rect& rect) {
    if (!texture) {
        return nullptr;
    }
    Ptr<Sprite> s = adopt(new Sprite());
    if (!s->initWithTexture(texture, rect)) {
        return nullptr;
    }
    return s;
}

Ptr<Sprite> Sprite::createWithSpriteFrame(const Ptr<SpriteFrame>& frame) {
    if (!frame) {
        return nullptr;
    }
    return createWithTexture(frame->texturePtr(), frame->getRect());
}

bool Sprite::initWithTexture(const Ptr<Texture2D>& texture, const Rect& rect) {
    texture_ = texture;
    setTextureRect(rect);
    return true;
}

// Shows the whole new texture, dropping any earlier rectangle; null empties the sprite and sets
// its size to zero.
void Sprite::setTexture(const Ptr<Texture2D>& texture) {
    texture_ = texture;
    setTextureRect(texture ? Rect(Vec2(), texture->getContentSize()) : Rect());
}

void Sprite::setTextureRect(const Rect& rect) {
    rect_ = rect;
    setContentSize(rect.size);
}

// Unlike setTexture, null changes nothing here.
void Sprite::setSpriteFrame(const Ptr<SpriteFrame>& frame) {
    if (!frame) {
        return;
    }
    texture_ = frame->texturePtr();
    setTextureRect(frame->getRect());
}

// Builds a new frame on each call, or null without a texture.
Ptr<SpriteFrame> Sprite::getSpriteFrame() const { return SpriteFrame::create(texture_, rect_); }

// Compares texture and rectangle, not the frame object, so an equal frame made elsewhere matches
// too.
bool Sprite::isFrameDisplayed(const SpriteFrame* frame) const {
    return frame && frame->getTexture() == texture_.get() && frame->getRect() == rect_;
}

void Sprite::draw(Renderer& renderer, const VisitState& self) {
    if (!texture_ || rect_.size.width <= 0 || rect_.size.height <= 0) {
        return;
    }
    Size s = getContentSize();
    const AffineTransform& m = self.world;
    // Corner order is origin, far x, far y, then the opposite corner. Flipping is left to the
    // renderer.
    Vec2 corners[4] = {m.apply({0, 0}), m.apply({s.width, 0}), m.apply({0, s.height}),
                       m.apply({s.width, s.height})};
    renderer.drawTexturedQuad(texture_.get(), corners, rect_,
                              Color4B(self.color.r, self.color.g, self.color.b, self.opacity),
                              flipX_, flipY_);
}

} // namespace engine
