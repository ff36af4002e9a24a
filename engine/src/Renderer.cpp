#include "engine/Renderer.h"

#include <algorithm>
#include <cmath>

#include "engine/Texture2D.h"

namespace engine {

Renderer::Renderer(SDL_Renderer* sdl) : sdl_(sdl) {
    vertices_.reserve(4096);
    indices_.reserve(6144);
    SDL_SetRenderDrawBlendMode(sdl_, SDL_BLENDMODE_BLEND);
}

Renderer::~Renderer() {
    if (offscreen_) {
        SDL_DestroyTexture(offscreen_);
    }
}

void Renderer::setView(float scale, Vec2 offset, float designHeight) {
    flush();
    scale_ = scale;
    offset_ = offset;
    designHeight_ = designHeight;
}

Vec2 Renderer::toOutput(Vec2 p) const {
    return {offset_.x + p.x * scale_, offset_.y + (designHeight_ - p.y) * scale_};
}

int Renderer::outputWidth() const {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(sdl_, &w, &h);
    return w;
}

int Renderer::outputHeight() const {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(sdl_, &w, &h);
    return h;
}

void Renderer::beginFrame(Color4B clear) {
    drawCalls_ = 0;
    clips_.clear();
    SDL_RenderSetClipRect(sdl_, nullptr);
    SDL_SetRenderDrawColor(sdl_, clear.r, clear.g, clear.b, clear.a);
    SDL_RenderClear(sdl_);
}

void Renderer::endFrame() {
    flush();
    lastDrawCalls_ = drawCalls_;
}

void Renderer::flush() {
    if (indices_.empty()) {
        return;
    }
    SDL_RenderGeometry(sdl_, batchTexture_, vertices_.data(), int(vertices_.size()), indices_.data(),
                       int(indices_.size()));
    ++drawCalls_;
    vertices_.clear();
    indices_.clear();
}

void Renderer::setBatchTexture(SDL_Texture* t) {
    if (t != batchTexture_) {
        flush();
        batchTexture_ = t;
    }
}

void Renderer::drawTexturedQuad(Texture2D* texture, const Vec2 corners[4], const Rect& r,
                                Color4B color, bool flipX, bool flipY) {
    if (!texture || color.a == 0) {
        return;
    }
    SDL_Texture* t = texture->sdlTexture(sdl_);
    if (!t) {
        return;
    }
    setBatchTexture(t);
    // Texture rectangles are in points, as the content size is.
    const Size points = texture->getContentSize();
    float w = points.width;
    float h = points.height;
    float u0 = r.minX() / w, u1 = r.maxX() / w;
    float v0 = r.minY() / h, v1 = r.maxY() / h; // v0: top row of the rectangle
    if (flipX) {
        std::swap(u0, u1);
    }
    if (flipY) {
        std::swap(v0, v1);
    }
    SDL_Color c{color.r, color.g, color.b, color.a};
    // bottom left, bottom right, top left, top right
    const float us[4] = {u0, u1, u0, u1};
    const float vs[4] = {v1, v1, v0, v0};
    int base = int(vertices_.size());
    for (int i = 0; i < 4; ++i) {
        Vec2 p = toOutput(corners[i]);
        vertices_.push_back(SDL_Vertex{{p.x, p.y}, c, {us[i], vs[i]}});
    }
    for (int i : {0, 1, 2, 1, 3, 2}) {
        indices_.push_back(base + i);
    }
}

void Renderer::drawSolidQuad(const Vec2 corners[4], Color4B color) {
    if (color.a == 0) {
        return;
    }
    setBatchTexture(nullptr);
    SDL_Color c{color.r, color.g, color.b, color.a};
    int base = int(vertices_.size());
    for (int i = 0; i < 4; ++i) {
        Vec2 p = toOutput(corners[i]);
        vertices_.push_back(SDL_Vertex{{p.x, p.y}, c, {0, 0}});
    }
    for (int i : {0, 1, 2, 1, 3, 2}) {
        indices_.push_back(base + i);
    }
}

void Renderer::drawSolidPolygon(const std::vector<Vec2>& points, Color4B color) {
    if (points.size() < 3 || color.a == 0) {
        return;
    }
    setBatchTexture(nullptr);
    SDL_Color c{color.r, color.g, color.b, color.a};
    int base = int(vertices_.size());
    for (Vec2 q : points) {
        Vec2 p = toOutput(q);
        vertices_.push_back(SDL_Vertex{{p.x, p.y}, c, {0, 0}});
    }
    for (int i = 1; i + 1 < int(points.size()); ++i) {
        indices_.push_back(base);
        indices_.push_back(base + i);
        indices_.push_back(base + i + 1);
    }
}

void Renderer::drawTexturedTriangles(Texture2D* texture, const std::vector<SDL_Vertex>& verts) {
    if (!texture || verts.size() < 3) {
        return;
    }
    SDL_Texture* t = texture->sdlTexture(sdl_);
    if (!t) {
        return;
    }
    setBatchTexture(t);
    int base = int(vertices_.size());
    for (const SDL_Vertex& v : verts) {
        Vec2 p = toOutput({v.position.x, v.position.y});
        vertices_.push_back(SDL_Vertex{{p.x, p.y}, v.color, v.tex_coord});
    }
    for (int i = 0; i + 2 < int(verts.size()); i += 3) {
        indices_.push_back(base + i);
        indices_.push_back(base + i + 1);
        indices_.push_back(base + i + 2);
    }
}

void Renderer::pushClip(const Rect& r) {
    flush();
    Vec2 a = toOutput({r.minX(), r.maxY()});
    Vec2 b = toOutput({r.maxX(), r.minY()});
    int x0 = int(std::floor(a.x)), y0 = int(std::floor(a.y));
    SDL_Rect rect{x0, y0, int(std::ceil(b.x)) - x0, int(std::ceil(b.y)) - y0};
    if (!clips_.empty()) {
        SDL_Rect out;
        if (!SDL_IntersectRect(&clips_.back(), &rect, &out)) {
            out = SDL_Rect{0, 0, 0, 0};
        }
        rect = out;
    }
    clips_.push_back(rect);
    applyClip();
}

void Renderer::popClip() {
    flush();
    if (!clips_.empty()) {
        clips_.pop_back();
    }
    applyClip();
}

void Renderer::applyClip() {
    if (clips_.empty()) {
        SDL_RenderSetClipRect(sdl_, nullptr);
    } else if (clips_.back().w <= 0 || clips_.back().h <= 0) {
        // An empty clip must hide everything; SDL treats a zero rectangle as "no clip".
        SDL_Rect nothing{-2, -2, 1, 1};
        SDL_RenderSetClipRect(sdl_, &nothing);
    } else {
        SDL_RenderSetClipRect(sdl_, &clips_.back());
    }
}

void Renderer::beginOffscreen() {
    flush();
    int w = outputWidth(), h = outputHeight();
    if (!offscreen_ || w != offscreenW_ || h != offscreenH_) {
        if (offscreen_) {
            SDL_DestroyTexture(offscreen_);
        }
        offscreen_ = SDL_CreateTexture(sdl_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
        offscreenW_ = w;
        offscreenH_ = h;
        if (offscreen_) {
            SDL_SetTextureBlendMode(offscreen_, SDL_BLENDMODE_BLEND);
        }
    }
    if (!offscreen_) {
        return;
    }
    SDL_SetRenderTarget(sdl_, offscreen_);
    SDL_SetRenderDrawColor(sdl_, 0, 0, 0, 0);
    SDL_RenderClear(sdl_);
    applyClip();
}

SDL_Texture* Renderer::endOffscreen() {
    flush();
    SDL_SetRenderTarget(sdl_, nullptr);
    applyClip();
    return offscreen_;
}

void Renderer::drawFullOutput(SDL_Texture* texture, uint8_t opacity) {
    if (!texture) {
        return;
    }
    flush();
    SDL_SetTextureAlphaMod(texture, opacity);
    SDL_RenderCopy(sdl_, texture, nullptr, nullptr);
    ++drawCalls_;
}

} // namespace engine
