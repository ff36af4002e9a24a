#pragma once

#include <SDL.h>

#include <vector>

#include "engine/Types.h"

namespace engine {

class Texture2D;

// Draws textured and plain quads with SDL_RenderGeometry, into a window or an offscreen
// surface alike. Quads come in design points (engine space, y up) and are mapped to the
// output through the view transform (scale and letter-box offset).
//
// Consecutive quads with the same texture and clip go out as one geometry call; a change
// of texture, clip or target flushes the batch.
class Renderer {
public:
    explicit Renderer(SDL_Renderer* sdl);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    SDL_Renderer* sdl() const { return sdl_; }

    // Design point (x, y) lands on output pixel (offset.x + x*scale, offset.y + (h - y)*scale),
    // h being the design height.
    void setView(float scale, Vec2 offset, float designHeight);
    Vec2 toOutput(Vec2 designPoint) const;

    void beginFrame(Color4B clear);
    void endFrame();

    // Corners in design points: bottom left, bottom right, top left, top right. The
    // texture rectangle is in texture pixels with y down (the picture's own rows).
    void drawTexturedQuad(Texture2D* texture, const Vec2 corners[4], const Rect& textureRect,
                          Color4B color, bool flipX = false, bool flipY = false);
    void drawSolidQuad(const Vec2 corners[4], Color4B color);
    // A triangle fan of one colour (progress timers' radial bars, for one).
    void drawSolidPolygon(const std::vector<Vec2>& points, Color4B color);
    // Textured triangles in design points with texture coordinates normalised 0–1.
    void drawTexturedTriangles(Texture2D* texture, const std::vector<SDL_Vertex>& designVertices);

    // Clips drawing to a design rectangle (intersected with any enclosing clip).
    void pushClip(const Rect& designRect);
    void popClip();

    // Draws into an offscreen texture the size of the output instead (the cross-fade of
    // scene transitions); endOffscreen returns it, owned by the renderer.
    void beginOffscreen();
    SDL_Texture* endOffscreen();
    // Draws a whole-output texture with the given opacity.
    void drawFullOutput(SDL_Texture* texture, uint8_t opacity);

    int outputWidth() const;
    int outputHeight() const;
    // Geometry calls in the last frame.
    int drawCalls() const { return lastDrawCalls_; }

    void flush();

private:
    void setBatchTexture(SDL_Texture* t);
    void applyClip();

    SDL_Renderer* sdl_;
    float scale_ = 1;
    Vec2 offset_;
    float designHeight_ = 0;
    SDL_Texture* batchTexture_ = nullptr;
    std::vector<SDL_Vertex> vertices_;
    std::vector<int> indices_;
    std::vector<SDL_Rect> clips_;
    SDL_Texture* offscreen_ = nullptr;
    int offscreenW_ = 0;
    int offscreenH_ = 0;
    int drawCalls_ = 0;
    int lastDrawCalls_ = 0;
};

} // namespace engine
