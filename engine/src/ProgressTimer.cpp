#include "engine/ProgressTimer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/Log.h"
#include "engine/Renderer.h"

namespace engine {
namespace {

constexpr float kTwoPi = 2 * std::numbers::pi_v<float>;

Vec2 clamp01(Vec2 v) {
    return {std::clamp(v.x, 0.0f, 1.0f), std::clamp(v.y, 0.0f, 1.0f)};
}

// The visible stretch [lo, hi] of one axis of a bar: a window of the given width around
// the midpoint, pushed back inside 0..1 where it would stick out.
void barWindow(float mid, float width, float& lo, float& hi) {
    lo = mid - width / 2;
    hi = mid + width / 2;
    if (lo < 0) {
        hi -= lo;
        lo = 0;
    }
    if (hi > 1) {
        lo -= hi - 1;
        hi = 1;
    }
    lo = std::max(lo, 0.0f);
}

// Clockwise angle from 12 o'clock of a direction (y up), in [0, 2π).
float clockAngle(Vec2 d) {
    float a = std::atan2(d.x, d.y);
    return a < 0 ? a + kTwoPi : a;
}

// Where the ray from c (inside the w × h rectangle) at a clockwise angle leaves it.
Vec2 rayExit(Vec2 c, float angle, float w, float h) {
    Vec2 d{std::sin(angle), std::cos(angle)};
    float t = INFINITY;
    if (std::fabs(d.x) > 1e-6f) {
        t = std::min(t, ((d.x > 0 ? w : 0) - c.x) / d.x);
    }
    if (std::fabs(d.y) > 1e-6f) {
        t = std::min(t, ((d.y > 0 ? h : 0) - c.y) / d.y);
    }
    t = std::max(t, 0.0f);
    Vec2 p = c + d * t;
    return {std::clamp(p.x, 0.0f, w), std::clamp(p.y, 0.0f, h)};
}

} // namespace

// ---- ProgressTimer ------------------------------------------------------------------

Ptr<ProgressTimer> ProgressTimer::create(const Ptr<Sprite>& sprite) {
    Ptr<ProgressTimer> p = adopt(new ProgressTimer());
    if (!p->initWithSprite(sprite)) {
        return nullptr;
    }
    return p;
}

bool ProgressTimer::initWithSprite(const Ptr<Sprite>& sprite) {
    if (!sprite) {
        log("ProgressTimer: no sprite given");
        return false;
    }
    setSprite(sprite);
    return true;
}

void ProgressTimer::setSprite(const Ptr<Sprite>& sprite) {
    sprite_ = sprite;
    setContentSize(sprite ? sprite->getContentSize() : Size());
}

void ProgressTimer::setPercentage(float percentage) {
    percentage_ = std::isnan(percentage) ? 0.0f : std::clamp(percentage, 0.0f, 100.0f);
}

void ProgressTimer::setMidpoint(Vec2 midpoint) {
    midpoint_ = clamp01(midpoint);
}

void ProgressTimer::setBarChangeRate(Vec2 rate) {
    barChangeRate_ = clamp01(rate);
}

std::vector<Vec2> ProgressTimer::visiblePolygon() const {
    Size s = getContentSize();
    if (!sprite_ || s.width <= 0 || s.height <= 0) {
        return {};
    }
    return type_ == Type::Bar ? barPolygon() : radialPolygon();
}

std::vector<Vec2> ProgressTimer::barPolygon() const {
    Size s = getContentSize();
    float alpha = percentage_ / 100;
    Vec2 mid = reverse_ ? Vec2(1 - midpoint_.x, 1 - midpoint_.y) : midpoint_;
    // An axis that does not follow the percentage (rate 0) always shows in full.
    float wx = (1 - barChangeRate_.x) + alpha * barChangeRate_.x;
    float wy = (1 - barChangeRate_.y) + alpha * barChangeRate_.y;
    float x0, x1, y0, y1;
    barWindow(mid.x, wx, x0, x1);
    barWindow(mid.y, wy, y0, y1);
    if (x1 - x0 <= 0 || y1 - y0 <= 0) {
        return {};
    }
    x0 *= s.width;
    x1 *= s.width;
    y0 *= s.height;
    y1 *= s.height;
    return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
}

std::vector<Vec2> ProgressTimer::radialPolygon() const {
    if (percentage_ <= 0) {
        return {};
    }
    Size s = getContentSize();
    float w = s.width, h = s.height;
    Vec2 c{midpoint_.x * w, midpoint_.y * h};
    float sweep = kTwoPi * percentage_ / 100;
    // Clockwise from 12 o'clock over [from, to]; the reverse sweep is the same wedge
    // mirrored, i.e. the last part of a clockwise turn.
    float from = reverse_ ? kTwoPi - sweep : 0;
    float to = reverse_ ? kTwoPi : sweep;

    std::vector<Vec2> points{c, rayExit(c, from, w, h)};
    // Corners in clockwise order from 12 o'clock: their angles rise, as c is inside.
    const Vec2 corners[4] = {{w, h}, {w, 0}, {0, 0}, {0, h}};
    for (Vec2 corner : corners) {
        Vec2 d = corner - c;
        if (d.length() < 1e-6f) {
            continue;
        }
        float a = clockAngle(d);
        if (a > from && a < to) {
            points.push_back(corner);
        }
    }
    points.push_back(rayExit(c, to, w, h));
    return points;
}

void ProgressTimer::visit(Renderer& renderer, const VisitState& parent) {
    // The sprite's rectangle may have changed since it was given: follow it before the
    // transform (which depends on the content size through the anchor) is computed.
    if (sprite_ && !(sprite_->getContentSize() == getContentSize())) {
        setContentSize(sprite_->getContentSize());
    }
    Node::visit(renderer, parent);
}

void ProgressTimer::draw(Renderer& renderer, const VisitState& self) {
    if (!sprite_ || !sprite_->getTexture()) {
        return;
    }
    Color3B sc = sprite_->getColor();
    SDL_Color color{uint8_t(unsigned(sc.r) * self.color.r / 255),
                    uint8_t(unsigned(sc.g) * self.color.g / 255),
                    uint8_t(unsigned(sc.b) * self.color.b / 255),
                    uint8_t(unsigned(sprite_->getOpacity()) * self.opacity / 255)};
    if (color.a == 0) {
        return;
    }
    std::vector<Vec2> poly = visiblePolygon();
    if (poly.size() < 3) {
        return;
    }

    Texture2D* texture = sprite_->getTexture();
    const Rect& r = sprite_->getTextureRect();
    float tw = texture->getContentSize().width; // rectangles are in points
    float th = texture->getContentSize().height;
    Size s = getContentSize();
    bool flipX = sprite_->isFlipX();
    bool flipY = sprite_->isFlipY();
    auto vertex = [&](Vec2 local) {
        float nx = local.x / s.width;
        float ny = local.y / s.height;
        if (flipX) {
            nx = 1 - nx;
        }
        if (flipY) {
            ny = 1 - ny;
        }
        // Texture rows run downwards: the top of the picture is the rectangle's first row.
        float u = (r.minX() + nx * r.size.width) / tw;
        float v = (r.minY() + (1 - ny) * r.size.height) / th;
        Vec2 p = self.world.apply(local);
        return SDL_Vertex{{p.x, p.y}, color, {u, v}};
    };

    std::vector<SDL_Vertex> triangles;
    triangles.reserve((poly.size() - 2) * 3);
    SDL_Vertex first = vertex(poly[0]);
    SDL_Vertex prev = vertex(poly[1]);
    for (size_t i = 2; i < poly.size(); ++i) {
        SDL_Vertex next = vertex(poly[i]);
        triangles.push_back(first);
        triangles.push_back(prev);
        triangles.push_back(next);
        prev = next;
    }
    renderer.drawTexturedTriangles(texture, triangles);
}

// ---- actions ------------------------------------------------------------------------

Ptr<ProgressTo> ProgressTo::create(double duration, float percentage) {
    return adopt(new ProgressTo(duration, percentage));
}

void ProgressTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    timer_ = dynamic_cast<ProgressTimer*>(target);
    if (!timer_) {
        log("ProgressTo: the target %s is not a ProgressTimer; nothing to do",
            target ? target->className().c_str() : "(none)");
        return;
    }
    from_ = timer_->getPercentage();
}

void ProgressTo::update(float t) {
    if (timer_) {
        timer_->setPercentage(t >= 1 ? to_ : from_ + (to_ - from_) * t);
    }
}

Ptr<ProgressFromTo> ProgressFromTo::create(double duration, float fromPercentage,
                                           float toPercentage) {
    return adopt(new ProgressFromTo(duration, fromPercentage, toPercentage));
}

void ProgressFromTo::startWithTarget(Node* target) {
    ProgressTo::startWithTarget(target);
    from_ = start_;
    if (timer_) {
        timer_->setPercentage(start_);
    }
}

} // namespace engine
