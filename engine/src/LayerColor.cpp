/*
 * Fills a rectangle with one colour, by default the size of the window. The colour is split into
 * the node's own colour and opacity, so tinting and fading work on it as on other nodes.
 */
#include "engine/LayerColor.h"

#include "engine/Director.h"
#include "engine/Renderer.h"

namespace engine {

Ptr<LayerColor> LayerColor::create(Color4B color) {
    Size s = Director::instance().getWinSize();
    return create(color, s.width, s.height);
}

Ptr<LayerColor> LayerColor::create(Color4B color, float width, float height) {
    Ptr<LayerColor> l = adopt(new LayerColor());
    if (!l->initWithColor(color, width, height)) {
        return nullptr;
    }
    return l;
}

bool LayerColor::initWithColor(Color4B color, float width, float height) {
    setColor(Color3B(color.r, color.g, color.b));
    setOpacity(color.a);
    setContentSize(Size(width, height));
    return true;
}

void LayerColor::draw(Renderer& renderer, const VisitState& self) {
    Size s = getContentSize();
    const AffineTransform& m = self.world;
    // Corners go row by row, not around the edge: a 100 by 50 layer gives (0,0), (100,0), (0,50),
    // (100,50) before the transform.
    Vec2 corners[4] = {m.apply({0, 0}), m.apply({s.width, 0}), m.apply({0, s.height}),
                       m.apply({s.width, s.height})};
    renderer.drawSolidQuad(corners, Color4B(self.color.r, self.color.g, self.color.b, self.opacity));
}

} // namespace engine
