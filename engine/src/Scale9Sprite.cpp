/*
 * Draws a picture stretched to the node's size by cutting it into three rows and three columns
 * around an inner rectangle: corners keep their size while they fit, edges stretch one way and the
 * middle both ways. The creators initialise the sprite from a texture before they set the insets,
 * because the insets are clamped to the picture's rectangle. Drawing works out the slice edges
 * afresh from that rectangle, the insets and the current content size.
 */
#include "engine/Scale9Sprite.h"

#include <algorithm>

#include "engine/Renderer.h"
#include "engine/Director.h"
#include "engine/TextureCache.h"

namespace engine {

Ptr<Scale9Sprite> Scale9Sprite::create(const std::string& filename, const Rect& capInsets) {
    Ptr<SpriteFrame> frame = Director::instance().getTextureCache().spriteFrameForFile(filename);
    if (!frame) {
        return nullptr;
    }
    // The slices are cut from the picture's rectangle, wherever its sheet has it.
    Ptr<Scale9Sprite> sprite = adopt(new Scale9Sprite());
    if (!sprite->initWithTexture(frame->texturePtr(), frame->getRect())) {
        return nullptr;
    }
    sprite->setCapInsets(capInsets);
    return sprite;
}

Ptr<Scale9Sprite> Scale9Sprite::createWithTexture(const Ptr<Texture2D>& texture,
                                                  const Rect& capInsets) {
    if (!texture) {
        return nullptr;
    }
    Ptr<Scale9Sprite> sprite = adopt(new Scale9Sprite());
    if (!sprite->initWithTexture(texture, Rect(Vec2(), texture->getContentSize()))) {
        return nullptr;
    }
    sprite->setCapInsets(capInsets);
    return sprite;
}

// Insets count from the picture's top left corner. The size is clamped to what the clamped origin
// leaves, so the inner rectangle stays within the picture: at 30 wide, x = 25 and width 10 become
// 25 and 5.
void Scale9Sprite::setCapInsets(const Rect& capInsets) {
    const Size t = rect_.size;
    const float x = std::clamp(capInsets.origin.x, 0.0f, t.width);
    const float y = std::clamp(capInsets.origin.y, 0.0f, t.height);
    capInsets_ = Rect(x, y, std::clamp(capInsets.size.width, 0.0f, t.width - x),
                      std::clamp(capInsets.size.height, 0.0f, t.height - y));
}

void Scale9Sprite::draw(Renderer& renderer, const VisitState& self) {
    if (!texture_ || rect_.size.width <= 0 || rect_.size.height <= 0) {
        return;
    }
    const Size s = getContentSize();
    const Rect& c = capInsets_;
    // Slice edges in the texture (x left to right, y top to bottom) ...
    const float tx[4] = {rect_.origin.x, rect_.origin.x + c.origin.x,
                         rect_.origin.x + c.origin.x + c.size.width,
                         rect_.origin.x + rect_.size.width};
    const float ty[4] = {rect_.origin.y, rect_.origin.y + c.origin.y,
                         rect_.origin.y + c.origin.y + c.size.height,
                         rect_.origin.y + rect_.size.height};
    // ... and on the node (x left to right, y from the top edge down), the fixed corners
    // shrunk in proportion when they do not fit.
    const float left = c.origin.x, right = rect_.size.width - c.origin.x - c.size.width;
    const float top = c.origin.y, bottom = rect_.size.height - c.origin.y - c.size.height;
    // With a picture 30 wide and insets from 10 to 20, left and right are 10 each, so a node 100
    // wide has column edges 0, 10, 90, 100. At 15 wide fx is 15 / 20 = 0.75 and the edges are 0,
    // 7.5, 7.5, 15: the middle column vanishes and is skipped below.
    const float fx = left + right > s.width && left + right > 0 ? s.width / (left + right) : 1;
    const float fy = top + bottom > s.height && top + bottom > 0 ? s.height / (top + bottom) : 1;
    const float dx[4] = {0, left * fx, s.width - right * fx, s.width};
    const float dy[4] = {s.height, s.height - top * fy, bottom * fy, 0};
    const AffineTransform& m = self.world;
    const Color4B color(self.color.r, self.color.g, self.color.b, self.opacity);
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            const Rect piece(tx[col], ty[row], tx[col + 1] - tx[col], ty[row + 1] - ty[row]);
            if (piece.size.width <= 0 || piece.size.height <= 0 || dx[col + 1] <= dx[col] ||
                dy[row] <= dy[row + 1]) {
                continue;
            }
            // Corner order as a sprite's: bottom left, bottom right, top left, top right.
            const Vec2 corners[4] = {m.apply({dx[col], dy[row + 1]}),
                                     m.apply({dx[col + 1], dy[row + 1]}),
                                     m.apply({dx[col], dy[row]}), m.apply({dx[col + 1], dy[row]})};
            // The pieces share texture, colour and clip, so the renderer gathers them into one
            // batch.
            renderer.drawTexturedQuad(texture_.get(), corners, piece, color, false, false);
        }
    }
}

} // namespace engine
