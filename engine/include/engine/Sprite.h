#pragma once

#include <string>

#include "engine/Node.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture2D.h"

namespace engine {

// A picture on the stage: a texture rectangle drawn at the node's content size, tinted
// by the displayed colour and opacity. The anchor defaults to the centre.
class Sprite : public Node {
public:
    static Ptr<Sprite> create();
    // The file through the texture cache (search paths, then the resource root), drawn
    // from its atlas sheet when it is packed in one (so getTexture() may be the sheet).
    static Ptr<Sprite> create(const std::string& filename);
    // A rectangle of the file's picture, in its points from the top left.
    static Ptr<Sprite> create(const std::string& filename, const Rect& rect);
    // A texture made straight from a decoded file (pictures addressed by absolute path
    // that should not stay in the cache).
    static Ptr<Sprite> createUncached(const std::string& path);
    static Ptr<Sprite> createWithTexture(const Ptr<Texture2D>& texture);
    static Ptr<Sprite> createWithTexture(const Ptr<Texture2D>& texture, const Rect& rect);
    static Ptr<Sprite> createWithSpriteFrame(const Ptr<SpriteFrame>& frame);

    virtual bool initWithTexture(const Ptr<Texture2D>& texture, const Rect& rect);
    bool init() override { return initWithTexture(nullptr, Rect()); }

    Texture2D* getTexture() const { return texture_.get(); }
    // Shows the whole new texture (the content size follows).
    void setTexture(const Ptr<Texture2D>& texture);
    // In texture pixels, origin top left; the content size becomes the rectangle's size.
    void setTextureRect(const Rect& rect);
    const Rect& getTextureRect() const { return rect_; }

    void setSpriteFrame(const Ptr<SpriteFrame>& frame);
    Ptr<SpriteFrame> getSpriteFrame() const;
    bool isFrameDisplayed(const SpriteFrame* frame) const;

    void setFlipX(bool f) { flipX_ = f; }
    void setFlipY(bool f) { flipY_ = f; }
    bool isFlipX() const { return flipX_; }
    bool isFlipY() const { return flipY_; }

    void draw(Renderer& renderer, const VisitState& self) override;

public:
    Sprite() { setAnchorPoint({0.5f, 0.5f}); }

protected:
    Ptr<Texture2D> texture_;
    Rect rect_;
    bool flipX_ = false;
    bool flipY_ = false;
};

} // namespace engine
