#pragma once

#include <string>

#include "engine/Sprite.h"

namespace engine {

// A picture that stretches by nine slices: the cap insets name its middle rectangle (in
// texture pixels, origin top left); the four corners outside it keep their size, the
// edges stretch along their length and the middle both ways, so rounded corners and
// borders stay crisp at any content size. A content size smaller than the corners
// shrinks them in proportion. Drawn as up to nine quads of the one texture (they batch);
// the flips of Sprite do not apply.
class Scale9Sprite : public Sprite {
public:
    // The file through the texture cache (from its atlas sheet when it is packed in one;
    // the insets stay the picture's own); none when it cannot be loaded.
    static Ptr<Scale9Sprite> create(const std::string& filename, const Rect& capInsets);
    static Ptr<Scale9Sprite> createWithTexture(const Ptr<Texture2D>& texture,
                                               const Rect& capInsets);

    // Kept within the texture rectangle.
    void setCapInsets(const Rect& capInsets);
    const Rect& getCapInsets() const { return capInsets_; }

    void draw(Renderer& renderer, const VisitState& self) override;

public:
    Scale9Sprite() = default;

private:
    Rect capInsets_;
};

} // namespace engine
