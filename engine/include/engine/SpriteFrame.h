#pragma once

#include <string>

#include "engine/Ref.h"
#include "engine/Texture2D.h"
#include "engine/Types.h"

namespace engine {

// A rectangle of a texture: one picture of a frame animation, or a region of a sheet.
class SpriteFrame : public Ref {
public:
    static Ptr<SpriteFrame> create(const Ptr<Texture2D>& texture, const Rect& rect);
    // The whole picture of a file (found through the search paths), from its atlas sheet
    // when it is packed in one (TextureCache::spriteFrameForFile).
    static Ptr<SpriteFrame> create(const std::string& filename);

    Texture2D* getTexture() const { return texture_.get(); }
    const Ptr<Texture2D>& texturePtr() const { return texture_; }
    const Rect& getRect() const { return rect_; }

private:
    SpriteFrame(const Ptr<Texture2D>& t, const Rect& r) : texture_(t), rect_(r) {}
    Ptr<Texture2D> texture_;
    Rect rect_;
};

} // namespace engine
