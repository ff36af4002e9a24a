#pragma once

#include <cstdint>

#include "engine/Ref.h"

namespace layer {

// One placement row as read for a place: the owned copy, its position in the virtual
// 480 × 320 sticker space (top-left origin), its rotation and the sticker's kind and size.
class SealPastingData : public engine::Ref {
public:
    static engine::Ptr<SealPastingData> create() {
        return engine::adopt(new SealPastingData());
    }

    int32_t sealHavingID = 0; // d_seal_pasting.seal_having_id
    float x = 0;              // virtual x
    float y = 0;              // virtual y, downwards
    float rotate = 0;         // degrees clockwise, not wrapped
    int32_t width = 0;        // s_seal.width (carried, not used for layout)
    int32_t height = 0;       // s_seal.height
    int32_t sealID = 0;       // s_seal.seal_id; 0 when the copy or its kind is unknown
};

} // namespace layer
