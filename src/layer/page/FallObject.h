#pragma once

#include <string>

#include "engine/Sprite.h"
#include "engine/Texture2D.h"

namespace layer {

// One falling picture of a FallEffect: where it appeared, how far it has swayed from
// there and which way, and how fast it goes. The effect moves it every frame.
class FallObject : public engine::Sprite {
public:
    // The picture file decoded straight into a texture of its own (an absolute path, or
    // a name found through the search paths); none when it cannot be read.
    static engine::Ptr<FallObject> createWithFile(const std::string& path);
    // Shares the texture; none without one.
    static engine::Ptr<FallObject> createWithTexture(const engine::Ptr<engine::Texture2D>& texture);

    bool initWithFile(const std::string& path);
    // Starts the object afresh: no sway yet, swaying right, speed factor 1.
    bool initWithTexture(const engine::Ptr<engine::Texture2D>& texture,
                         const engine::Rect& rect) override;

    engine::Vec2 getBasePoint() const { return basePoint_; }
    void setBasePoint(engine::Vec2 p) { basePoint_ = p; }
    float getSwayOffset() const { return swayOffset_; }
    void setSwayOffset(float offset) { swayOffset_ = offset; }
    // true while the offset grows (moving right), false while it shrinks.
    bool getSwayDirection() const { return swayDirection_; }
    void setSwayDirection(bool growing) { swayDirection_ = growing; }
    float getSpeedFactor() const { return speedFactor_; }
    void setSpeedFactor(float factor) { speedFactor_ = factor; }

private:
    engine::Vec2 basePoint_;    // where it appeared; x is the centre of the sway
    float swayOffset_ = 0;      // horizontal offset from the base point
    bool swayDirection_ = true; // true: the offset grows
    float speedFactor_ = 1.0f;  // scales fall speed, sway amplitude and sway step
};

} // namespace layer
