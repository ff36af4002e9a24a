#pragma once

#include "engine/Layer.h"

namespace engine {

// A layer filled with one colour (a veil, a black fade, a backdrop).
class LayerColor : public Layer {
public:
    static Ptr<LayerColor> create(Color4B color);
    static Ptr<LayerColor> create(Color4B color, float width, float height);
    bool initWithColor(Color4B color, float width, float height);

    void draw(Renderer& renderer, const VisitState& self) override;

public:
    LayerColor() = default;
};

} // namespace engine
