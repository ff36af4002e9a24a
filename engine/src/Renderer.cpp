#include "engine/Renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/Texture2D.h"

namespace engine {

namespace {
// Output coordinates within this of a whole pixel count as that pixel edge.
constexpr float kEdgeSlack = 1e-3f;
// Covers smaller than this share of the output hide too little to be worth the look-ups.
constexpr int kCoverShareDivisor = 64;
constexpr size_t kMaxCovers = 8;

// A texture coordinate for an edge at `edge` points of a texture `size` points and
// `pixelsAcross` pixels across. A software renderer turns coordinates back into pixels by
// multiplying by the pixels and cutting off the fraction, and edge / size * size may come
// out a hair below the edge (1 / 49 * 49 < 1): the edge would then take the pixel before it,
// and a rectangle of an atlas sheet a column of its neighbour's. The coordinate is raised by
// the least amount that keeps it at or past its edge; exact ones (0, 1, a power-of-two
// size) stay as they are.
float edgeCoordinate(float edge, float size, int pixelsAcross) {
    float u = edge / size;
    const double target = double(edge) * double(pixelsAcross) / double(size);
    const float across = float(pixelsAcross);
    // A few steps of the last place at most: the shortfall is rounding, never more.
    for (int i = 0; i < 8 && double(u * across) < target; ++i) {
        u = std::nextafter(u, std::numeric_limits<float>::infinity());
    }
    return u;
}
} // namespace

Renderer::Renderer(SDL_Renderer* sdl) : sdl_(sdl) {
    vertices_.reserve(4096);
    indices_.reserve(6144);
    batches_.reserve(512);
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
    flush();
    drawCalls_ = 0;
    culled_ = 0;
    clips_.clear();
    // The clear waits with the frame's first batches: a picture over the whole output makes
    // it needless.
    clear_ = clear;
    clearPending_ = true;
    flushedInFrame_ = false;
}

void Renderer::setSkipUnchangedFrames(bool on) {
    skipUnchanged_ = on;
    invalidated_ = true;
}

void Renderer::setDrawOnlyChanges(bool on) {
    drawOnlyChanges_ = on;
    invalidated_ = true;
}

SDL_Rect Renderer::takeDrawnArea() {
    const PixelBox b = drawnArea_;
    drawnArea_ = PixelBox{};
    return b.empty() ? SDL_Rect{0, 0, 0, 0} : SDL_Rect{b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0};
}

Renderer::PixelBox Renderer::wholeOutput() const {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(sdl_, &w, &h);
    return {0, 0, w, h};
}

bool Renderer::sameBatch(size_t i, size_t j) const {
    const Batch& a = batches_[i];
    const Batch& b = lastBatches_[j];
    if (a.texture != b.texture || a.textureSerial != b.textureSerial || a.scale != b.scale ||
        a.blend != b.blend || !(a.clip == b.clip) || a.vertexCount != b.vertexCount ||
        a.indexCount != b.indexCount) {
        return false;
    }
    // Indices count from their batch's first vertex, so equal batches have equal indices
    // wherever they lie in the frame.
    return std::equal(indices_.begin() + a.firstIndex,
                      indices_.begin() + a.firstIndex + a.indexCount,
                      lastIndices_.begin() + b.firstIndex) &&
           (a.vertexCount == 0 ||
            std::memcmp(vertices_.data() + a.firstVertex, lastVertices_.data() + b.firstVertex,
                        size_t(a.vertexCount) * sizeof(SDL_Vertex)) == 0);
}

Renderer::PixelBox Renderer::changedArea() const {
    const size_t now = batches_.size(), before = lastBatches_.size();
    size_t head = 0;
    while (head < now && head < before && sameBatch(head, head)) {
        ++head;
    }
    size_t tail = 0;
    while (head + tail < now && head + tail < before &&
           sameBatch(now - 1 - tail, before - 1 - tail)) {
        ++tail;
    }
    // What lies outside every batch in between is drawn by the same batches in the same
    // order in both frames, and so is the same.
    PixelBox area;
    for (size_t i = head; i + tail < now; ++i) {
        area = area.united(reach(batches_[i]));
    }
    for (size_t j = head; j + tail < before; ++j) {
        area = area.united(reach(lastBatches_[j]));
    }
    return area;
}

void Renderer::endFrame() {
    const PixelBox whole = wholeOutput();
    area_ = whole;
    if (skipUnchanged_ && lastValid_ && !invalidated_ && !flushedInFrame_ && clearPending_ &&
        lastShortcuts_ == opaqueShortcuts_ && lastClear_ == clear_) {
        const PixelBox changed = changedArea().intersected(whole);
        if (changed.empty()) {
            // The output already shows this frame.
            batches_.clear();
            vertices_.clear();
            indices_.clear();
            clearPending_ = false;
            frameChanged_ = false;
            return;
        }
        // A change over most of the output is drawn whole: the clipping would save little.
        if (drawOnlyChanges_ && changed.area() * 2 <= whole.area()) {
            area_ = changed;
        }
    }
    if (skipUnchanged_) {
        // Kept as held now, before culling empties the hidden batches.
        lastBatches_ = batches_;
        lastVertices_ = vertices_;
        lastIndices_ = indices_;
        lastClear_ = clear_;
        lastShortcuts_ = opaqueShortcuts_;
        lastValid_ = !flushedInFrame_;
    }
    invalidated_ = false;
    partial_ = !(area_.x0 == whole.x0 && area_.y0 == whole.y0 && area_.x1 == whole.x1 &&
                 area_.y1 == whole.y1);
    // A frame that went out in part before its end reached the whole output.
    drawnArea_ = drawnArea_.united(flushedInFrame_ ? whole : area_);
    flush();
    partial_ = false;
    frameChanged_ = true;
    lastDrawCalls_ = drawCalls_;
    lastCulled_ = culled_;
}

// ---- batches ------------------------------------------------------------------------------

Renderer::Clip Renderer::currentClip() const {
    Clip c;
    if (clips_.empty()) {
        return c;
    }
    c.on = true;
    c.rect = clips_.back();
    if (c.rect.w <= 0 || c.rect.h <= 0) {
        // An empty clip must hide everything; SDL treats a zero rectangle as "no clip".
        c.rect = SDL_Rect{-2, -2, 1, 1};
    }
    return c;
}

void Renderer::useBatch(SDL_Texture* t, uint64_t serial, bool blend) {
    const Clip clip = currentClip();
    if (!batches_.empty()) {
        const Batch& open = batches_.back();
        if (open.texture == t && open.textureSerial == serial && open.blend == blend &&
            open.clip == clip) {
            return;
        }
    }
    Batch b;
    b.texture = t;
    b.textureSerial = serial;
    if (t) {
        SDL_GetTextureScaleMode(t, &b.scale);
    }
    b.blend = blend;
    b.clip = clip;
    b.firstVertex = int(vertices_.size());
    b.firstIndex = int(indices_.size());
    b.minX = b.minY = std::numeric_limits<float>::max();
    b.maxX = b.maxY = std::numeric_limits<float>::lowest();
    batches_.push_back(b);
}

void Renderer::addVertex(Vec2 p, SDL_Color c, SDL_FPoint uv) {
    Batch& b = batches_.back();
    vertices_.push_back(SDL_Vertex{{p.x, p.y}, c, uv});
    ++b.vertexCount;
    b.minX = std::min(b.minX, p.x);
    b.maxX = std::max(b.maxX, p.x);
    b.minY = std::min(b.minY, p.y);
    b.maxY = std::max(b.maxY, p.y);
}

Renderer::PixelBox Renderer::clipped(const PixelBox& box, const Clip& clip) const {
    if (!clip.on) {
        return box;
    }
    PixelBox r = box;
    r.x0 = std::max(r.x0, clip.rect.x);
    r.y0 = std::max(r.y0, clip.rect.y);
    r.x1 = std::min(r.x1, clip.rect.x + clip.rect.w);
    r.y1 = std::min(r.y1, clip.rect.y + clip.rect.h);
    return r;
}

void Renderer::noteCover(const Vec2 p[4]) {
    // Corners: bottom left, bottom right, top left, top right; on the output y grows down.
    auto same = [](float a, float b) { return std::fabs(a - b) <= kEdgeSlack; };
    if (!(same(p[0].y, p[1].y) && same(p[2].y, p[3].y) && same(p[0].x, p[2].x) &&
          same(p[1].x, p[3].x))) {
        return; // turned: its edges cut pixels in ways a box cannot say
    }
    const float x0 = std::min(p[0].x, p[1].x), x1 = std::max(p[0].x, p[1].x);
    const float y0 = std::min(p[0].y, p[2].y), y1 = std::max(p[0].y, p[2].y);
    // Only the pixels it certainly paints, whichever way the rasteriser rounds its edges.
    PixelBox box{int(std::ceil(x0 - kEdgeSlack)), int(std::ceil(y0 - kEdgeSlack)),
                 int(std::floor(x1 + kEdgeSlack)), int(std::floor(y1 + kEdgeSlack))};
    Batch& b = batches_.back();
    box = clipped(box, b.clip);
    if (box.empty()) {
        return;
    }
    const long area = long(box.x1 - box.x0) * long(box.y1 - box.y0);
    const long had = b.hasCover ? long(b.cover.x1 - b.cover.x0) * long(b.cover.y1 - b.cover.y0) : 0;
    if (area > had) {
        b.hasCover = true;
        b.cover = box;
    }
}

void Renderer::cull() {
    clearHidden_ = false;
    if (!opaqueShortcuts_ || batches_.empty()) {
        return;
    }
    const PixelBox whole{0, 0, outputWidth(), outputHeight()};
    const long minArea = long(whole.x1) * long(whole.y1) / kCoverShareDivisor;
    PixelBox later[kMaxCovers]; // covers drawn after the batch looked at
    size_t covers = 0;
    for (size_t i = batches_.size(); i-- > 0;) {
        Batch& b = batches_[i];
        if (b.indexCount == 0) {
            continue;
        }
        if (covers > 0) {
            const PixelBox box = reach(b);
            if (std::any_of(later, later + covers,
                            [&](const PixelBox& c) { return c.contains(box); })) {
                b.indexCount = 0; // hidden: left out
                ++culled_;
                continue;
            }
        }
        if (b.hasCover && b.cover.contains(whole)) {
            clearHidden_ = true;
        }
        if (b.hasCover && covers < kMaxCovers &&
            long(b.cover.x1 - b.cover.x0) * long(b.cover.y1 - b.cover.y0) >= minArea) {
            later[covers++] = b.cover;
        }
    }
}

Renderer::PixelBox Renderer::reach(const Batch& b) const {
    if (b.vertexCount == 0) {
        return {};
    }
    PixelBox box{int(std::floor(b.minX - kEdgeSlack)), int(std::floor(b.minY - kEdgeSlack)),
                 int(std::ceil(b.maxX + kEdgeSlack)), int(std::ceil(b.maxY + kEdgeSlack))};
    return clipped(box, b.clip);
}

void Renderer::flush() {
    if (batches_.empty() && !clearPending_) {
        return;
    }
    emit();
    batches_.clear();
    vertices_.clear();
    indices_.clear();
}

void Renderer::emit() {
    flushedInFrame_ = true;
    cull();
    if (clearPending_) {
        clearPending_ = false;
        if (!clearHidden_ && partial_) {
            // A clear takes the whole output whatever the clip: the part is filled instead,
            // with the same colour written as it is.
            const SDL_Rect r{area_.x0, area_.y0, area_.x1 - area_.x0, area_.y1 - area_.y0};
            SDL_RenderSetClipRect(sdl_, &r);
            applied_ = Clip{true, r};
            appliedKnown_ = true;
            SDL_SetRenderDrawBlendMode(sdl_, SDL_BLENDMODE_NONE);
            SDL_SetRenderDrawColor(sdl_, clear_.r, clear_.g, clear_.b, clear_.a);
            SDL_RenderFillRect(sdl_, &r);
        } else if (!clearHidden_) {
            SDL_RenderSetClipRect(sdl_, nullptr);
            applied_ = Clip{};
            appliedKnown_ = true;
            SDL_SetRenderDrawColor(sdl_, clear_.r, clear_.g, clear_.b, clear_.a);
            SDL_RenderClear(sdl_);
        }
    }
    for (const Batch& b : batches_) {
        if (b.indexCount == 0) {
            continue;
        }
        Clip clip = b.clip;
        if (partial_) {
            // Only the part that changed is drawn: what lies wholly outside it is left out.
            const PixelBox inside = reach(b).intersected(area_);
            if (inside.empty()) {
                continue;
            }
            const PixelBox c = clipped(area_, b.clip);
            clip = Clip{true, SDL_Rect{c.x0, c.y0, c.x1 - c.x0, c.y1 - c.y0}};
        }
        if (!appliedKnown_ || !(applied_ == clip)) {
            SDL_RenderSetClipRect(sdl_, clip.on ? &clip.rect : nullptr);
            applied_ = clip;
            appliedKnown_ = true;
        }
        const SDL_BlendMode mode = b.blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE;
        if (b.texture) {
            SDL_SetTextureBlendMode(b.texture, mode);
        } else {
            SDL_SetRenderDrawBlendMode(sdl_, mode);
        }
        SDL_RenderGeometry(sdl_, b.texture, vertices_.data() + b.firstVertex, b.vertexCount,
                           indices_.data() + b.firstIndex, b.indexCount);
        ++drawCalls_;
        if (recorder_) {
            recorder_->push_back(SentCall{
                b.texture, b.blend, b.clip.on, b.clip.rect,
                {vertices_.begin() + b.firstVertex, vertices_.begin() + b.firstVertex + b.vertexCount},
                {indices_.begin() + b.firstIndex, indices_.begin() + b.firstIndex + b.indexCount}});
        }
    }
}

// ---- drawing ------------------------------------------------------------------------------

void Renderer::drawTexturedQuad(Texture2D* texture, const Vec2 corners[4], const Rect& r,
                                Color4B color, bool flipX, bool flipY) {
    if (!texture || color.a == 0) {
        return;
    }
    SDL_Texture* t = texture->sdlTexture(sdl_);
    if (!t) {
        return;
    }
    const bool opaque = opaqueShortcuts_ && color.a == 255 && texture->isOpaque();
    useBatch(t, texture->serial(), !opaque);
    // Texture rectangles are in points, as the content size is.
    const Size points = texture->getContentSize();
    const float w = points.width;
    const float h = points.height;
    const int pw = texture->getPixelsWide(), ph = texture->getPixelsHigh();
    float u0 = edgeCoordinate(r.minX(), w, pw), u1 = edgeCoordinate(r.maxX(), w, pw);
    // v0: the top row of the rectangle
    float v0 = edgeCoordinate(r.minY(), h, ph), v1 = edgeCoordinate(r.maxY(), h, ph);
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
    const int base = batches_.back().vertexCount;
    Vec2 out[4];
    for (int i = 0; i < 4; ++i) {
        out[i] = toOutput(corners[i]);
        addVertex(out[i], c, SDL_FPoint{us[i], vs[i]});
    }
    for (int i : {0, 1, 2, 1, 3, 2}) {
        indices_.push_back(base + i);
    }
    batches_.back().indexCount += 6;
    if (opaque) {
        noteCover(out);
    }
}

void Renderer::drawSolidQuad(const Vec2 corners[4], Color4B color) {
    if (color.a == 0) {
        return;
    }
    const bool opaque = opaqueShortcuts_ && color.a == 255;
    useBatch(nullptr, 0, !opaque);
    SDL_Color c{color.r, color.g, color.b, color.a};
    const int base = batches_.back().vertexCount;
    Vec2 out[4];
    for (int i = 0; i < 4; ++i) {
        out[i] = toOutput(corners[i]);
        addVertex(out[i], c, SDL_FPoint{0, 0});
    }
    for (int i : {0, 1, 2, 1, 3, 2}) {
        indices_.push_back(base + i);
    }
    batches_.back().indexCount += 6;
    if (opaque) {
        noteCover(out);
    }
}

void Renderer::drawSolidPolygon(const std::vector<Vec2>& points, Color4B color) {
    if (points.size() < 3 || color.a == 0) {
        return;
    }
    useBatch(nullptr, 0, !(opaqueShortcuts_ && color.a == 255));
    SDL_Color c{color.r, color.g, color.b, color.a};
    const int base = batches_.back().vertexCount;
    for (Vec2 q : points) {
        addVertex(toOutput(q), c, SDL_FPoint{0, 0});
    }
    for (int i = 1; i + 1 < int(points.size()); ++i) {
        indices_.push_back(base);
        indices_.push_back(base + i);
        indices_.push_back(base + i + 1);
    }
    batches_.back().indexCount += 3 * (int(points.size()) - 2);
}

void Renderer::drawTexturedTriangles(Texture2D* texture, const std::vector<SDL_Vertex>& verts) {
    if (!texture || verts.size() < 3) {
        return;
    }
    SDL_Texture* t = texture->sdlTexture(sdl_);
    if (!t) {
        return;
    }
    bool opaque = opaqueShortcuts_ && texture->isOpaque();
    for (size_t i = 0; opaque && i < verts.size(); ++i) {
        opaque = verts[i].color.a == 255;
    }
    useBatch(t, texture->serial(), !opaque);
    const int base = batches_.back().vertexCount;
    for (const SDL_Vertex& v : verts) {
        addVertex(toOutput({v.position.x, v.position.y}), v.color, v.tex_coord);
    }
    int added = 0;
    for (int i = 0; i + 2 < int(verts.size()); i += 3) {
        indices_.push_back(base + i);
        indices_.push_back(base + i + 1);
        indices_.push_back(base + i + 2);
        added += 3;
    }
    batches_.back().indexCount += added;
}

// ---- clips and targets --------------------------------------------------------------------

void Renderer::pushClip(const Rect& r) {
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
}

void Renderer::popClip() {
    if (!clips_.empty()) {
        clips_.pop_back();
    }
}

void Renderer::applyClip() {
    const Clip c = currentClip();
    SDL_RenderSetClipRect(sdl_, c.on ? &c.rect : nullptr);
    applied_ = c;
    appliedKnown_ = true;
}

void Renderer::beginOffscreen() {
    flush();
    int w = outputWidth(), h = outputHeight();
    if (!offscreen_ || w != offscreenW_ || h != offscreenH_) {
        if (offscreen_) {
            SDL_DestroyTexture(offscreen_);
        }
        offscreen_ =
            SDL_CreateTexture(sdl_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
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
    applyClip();
    SDL_SetTextureAlphaMod(texture, opacity);
    SDL_RenderCopy(sdl_, texture, nullptr, nullptr);
    ++drawCalls_;
}

} // namespace engine
