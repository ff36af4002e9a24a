#pragma once

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/Types.h"

namespace engine {

class Texture2D;

// Draws textured and plain quads with SDL_RenderGeometry, into a window or an offscreen
// surface alike. Quads come in design points (engine space, y up) and are mapped to the
// output through the view transform (scale and letter-box offset).
//
// Consecutive quads with the same texture, blending and clip form one batch, which goes out
// as one geometry call. Batches are held until the frame ends (or a change of target, or an
// explicit flush) and then sent in order, which leaves room for two savings that change no
// pixel, since a software rasteriser pays for every pixel it blends:
// - what is opaque is drawn without blending: a colour at full opacity, a texture whose
//   every pixel is opaque drawn at full opacity;
// - a batch that lies wholly under a later opaque axis-aligned quad (a full-screen page
//   picture over its grey backing layer) is not drawn at all, nor the frame's clear when
//   such a quad covers the whole output.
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
    // Geometry calls in the last frame drawn (a skipped frame, see below, keeps the count).
    int drawCalls() const { return lastDrawCalls_; }

    // Sends every batch held so far.
    void flush();

    // A geometry call as it went to SDL: for a benchmark that sends the same quads again
    // another way.
    struct SentCall {
        SDL_Texture* texture = nullptr;
        bool blend = true;
        bool clipped = false;
        SDL_Rect clip{0, 0, 0, 0};
        std::vector<SDL_Vertex> vertices;
        std::vector<int> indices;
    };
    // While set, every geometry call sent is appended to it (the caller empties it).
    void setCallRecorder(std::vector<SentCall>* calls) { recorder_ = calls; }

    // Both savings above on (the default) or off, for measuring them against the plain way;
    // the pictures are the same either way.
    void setOpaqueShortcuts(bool on) { opaqueShortcuts_ = on; }
    // Batches left out in the last frame because something opaque covered them.
    int culledBatches() const { return lastCulled_; }

    // With this on (a window, which need not show a frame again that it already shows), a
    // frame that would draw exactly what the last one drew (the same batches, vertices,
    // textures, clips and clear) is not drawn, and frameChanged() says so; the output then
    // still holds the last frame. A frame that changes target or flushes early is always
    // drawn. Off by default: headless frames are always drawn.
    void setSkipUnchangedFrames(bool on);
    // Whether the last endFrame drew (false only for a skipped frame).
    bool frameChanged() const { return frameChanged_; }
    // Draws the next frame whatever it holds (the window's contents were lost or exposed).
    void invalidate() { invalidated_ = true; }

    // With this on as well (an output that keeps every pixel until it is drawn again, such
    // as a back buffer that is copied to the window rather than swapped), a frame that
    // differs from the last one in a small part draws only that part: the pixels that a
    // batch held in one frame and not the other could touch. The pictures drawn there are
    // the frame's own (every batch that reaches the part, clipped to it), so the output ends
    // up as a whole frame would have left it. A blinking mark redraws the mark.
    void setDrawOnlyChanges(bool on);
    // The output pixels (origin top left) drawn since the last call: what must reach the
    // screen. Empty when nothing was drawn.
    SDL_Rect takeDrawnArea();

private:
    // A clip as SDL gets it: none, or a rectangle (empty ones already made impossible).
    struct Clip {
        bool on = false;
        SDL_Rect rect{0, 0, 0, 0};
        bool operator==(const Clip& o) const {
            return on == o.on && (!on || (rect.x == o.rect.x && rect.y == o.rect.y &&
                                          rect.w == o.rect.w && rect.h == o.rect.h));
        }
    };
    // Output pixels [x0, x1) × [y0, y1).
    struct PixelBox {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        bool contains(const PixelBox& o) const {
            return o.x0 >= x0 && o.y0 >= y0 && o.x1 <= x1 && o.y1 <= y1;
        }
        bool empty() const { return x1 <= x0 || y1 <= y0; }
        long area() const { return empty() ? 0 : long(x1 - x0) * long(y1 - y0); }
        PixelBox united(const PixelBox& o) const {
            if (o.empty()) {
                return *this;
            }
            if (empty()) {
                return o;
            }
            return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
        }
        PixelBox intersected(const PixelBox& o) const {
            return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
        }
    };
    struct Batch {
        SDL_Texture* texture = nullptr;
        uint64_t textureSerial = 0;
        SDL_ScaleMode scale = SDL_ScaleModeNearest; // the texture's filtering when drawn
        bool blend = true;
        Clip clip;
        int firstVertex = 0, vertexCount = 0;
        int firstIndex = 0, indexCount = 0;
        float minX = 0, minY = 0, maxX = 0, maxY = 0; // bounds of its vertices
        bool hasCover = false;                        // its last quad hides what is under it
        PixelBox cover;
    };

    // Starts a new batch unless the open one has the same texture, blending and clip.
    void useBatch(SDL_Texture* t, uint64_t serial, bool blend);
    // Sends the batches held (cull, clear, geometry), leaving them held.
    void emit();
    // Whether the held batch i and the last drawn frame's batch j draw the same.
    bool sameBatch(size_t i, size_t j) const;
    // The pixels in which the batches held may draw other than the last drawn frame's:
    // the reach of every batch between the runs both frames share at their start and end.
    // Empty when they draw the same.
    PixelBox changedArea() const;
    // Every output pixel a batch could touch, however its edges round, within its clip.
    PixelBox reach(const Batch& b) const;
    PixelBox wholeOutput() const;
    void addVertex(Vec2 outputPoint, SDL_Color c, SDL_FPoint uv);
    // Records that the quad whose four output corners were just added is an opaque
    // axis-aligned rectangle, which hides what was drawn under it before.
    void noteCover(const Vec2 corners[4]);
    // Leaves out the batches that a later cover hides, then sends the rest.
    void cull();
    Clip currentClip() const;
    // Gives SDL the current clip now (for what goes straight to SDL: targets, full copies).
    void applyClip();
    PixelBox clipped(const PixelBox& box, const Clip& clip) const;

    SDL_Renderer* sdl_;
    float scale_ = 1;
    Vec2 offset_;
    float designHeight_ = 0;
    std::vector<SDL_Vertex> vertices_;
    std::vector<int> indices_;
    std::vector<Batch> batches_;
    std::vector<SDL_Rect> clips_;
    Clip applied_; // the clip SDL has now
    bool appliedKnown_ = false;
    bool opaqueShortcuts_ = true;
    Color4B clear_;
    bool clearPending_ = false; // beginFrame's clear, not yet sent
    bool clearHidden_ = false;  // the batches being sent cover the whole output
    // What the last drawn frame held, for skipping a frame that would draw it again.
    bool skipUnchanged_ = false;
    bool frameChanged_ = true;
    bool invalidated_ = true;
    bool flushedInFrame_ = false; // something went out before endFrame
    bool lastValid_ = false;
    std::vector<SDL_Vertex> lastVertices_;
    std::vector<int> lastIndices_;
    std::vector<Batch> lastBatches_;
    Color4B lastClear_;
    bool lastShortcuts_ = true;
    bool drawOnlyChanges_ = false;
    bool partial_ = false; // the batches being sent are drawn only within area_
    PixelBox area_;        // what the frame being sent draws
    PixelBox drawnArea_;   // drawn since takeDrawnArea
    SDL_Texture* offscreen_ = nullptr;
    int offscreenW_ = 0;
    int offscreenH_ = 0;
    int drawCalls_ = 0;
    int lastDrawCalls_ = 0;
    int culled_ = 0;
    int lastCulled_ = 0;
    std::vector<SentCall>* recorder_ = nullptr;
};

} // namespace engine
