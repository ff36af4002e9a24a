#pragma once

#include <cstdint>
#include <string>

#include "engine/Sprite.h"

namespace sprite {

// One pasted sticker: a sprite made straight from its downloaded picture (the texture
// cache is not used, so a new picture of the same name is never shown stale), carrying the
// owned copy it stands for and where it sits in the stack of its place.
class Seal : public engine::Sprite {
public:
    // Decodes the PNG file at an absolute path; none when it is missing or not a picture.
    static engine::Ptr<Seal> createWithFilePath(const std::string& path);

    // The owned copy (d_seal_having.seal_having_id) this sticker uses.
    int32_t getHavingID() const { return havingID_; }
    void setHavingID(int32_t id) { havingID_ = id; }

    // The stacking index; the z-order always follows it (0 is the bottom sticker).
    int32_t getIndex() const { return index_; }
    void setIndex(int32_t index);

    // Where the sticker was, in top-left screen coordinates, when the current touch began.
    engine::Vec2 getTouchStartPosition() const { return touchStartPosition_; }
    void setTouchStartPosition(engine::Vec2 p) { touchStartPosition_ = p; }

public:
    Seal() = default;

private:
    int32_t havingID_ = 0;
    int32_t index_ = 0;
    engine::Vec2 touchStartPosition_;
};

} // namespace sprite
