#pragma once

#include <cstdint>

#include "engine/Ref.h"

namespace layer {

// One row of the sticker list: a sticker kind the child can buy or owns.
class SealListData : public engine::Ref {
public:
    static engine::Ptr<SealListData> create() {
        return engine::adopt(new SealListData());
    }

    int32_t sealId = 0;        // s_seal.seal_id
    int32_t point = 0;         // the price of one copy, s_seal.point
    int32_t pastableCount = 0; // owned copies not pasted anywhere
    bool buyingOpen = false;   // on sale now (s_seal.buying_open)
};

} // namespace layer
