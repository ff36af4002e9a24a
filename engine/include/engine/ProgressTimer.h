#pragma once

#include "engine/Action.h"
#include "engine/Node.h"
#include "engine/Sprite.h"

namespace engine {

// Shows part of a sprite: a bar that grows from a point, or a radial sweep like a clock
// hand. The sprite is not a child; its texture, texture rectangle, flips, colour and
// opacity are what is drawn (tinted further by this node's own displayed colour and
// opacity, so fading the timer fades the picture). The content size is the sprite's.
class ProgressTimer : public Node {
public:
    enum class Type { Bar, Radial };

    // None (and a log line) without a sprite.
    static Ptr<ProgressTimer> create(const Ptr<Sprite>& sprite);
    bool initWithSprite(const Ptr<Sprite>& sprite);

    Sprite* getSprite() const { return sprite_.get(); }
    void setSprite(const Ptr<Sprite>& sprite);

    Type getType() const { return type_; }
    void setType(Type type) { type_ = type; }

    // 0 shows nothing, 100 the whole picture; values outside are clamped.
    float getPercentage() const { return percentage_; }
    void setPercentage(float percentage);

    // Normalised point in the picture, clamped to 0..1. Radial: the centre of the sweep.
    // Bar: where the bar grows from; (0, y) grows rightwards from the left edge, (0.5, y)
    // outwards both ways.
    Vec2 getMidpoint() const { return midpoint_; }
    void setMidpoint(Vec2 midpoint);

    // Bar only: how much each axis follows the percentage, 0..1 each. (1,0) grows
    // horizontally with the full height always shown, (0,1) vertically, (1,1) both.
    Vec2 getBarChangeRate() const { return barChangeRate_; }
    void setBarChangeRate(Vec2 rate);

    // Radial: sweeps counter-clockwise instead. Bar: grows from the mirrored midpoint
    // (from the right edge instead of the left, for one).
    bool isReverseDirection() const { return reverse_; }
    void setReverseDirection(bool reverse) { reverse_ = reverse; }

    void visit(Renderer& renderer, const VisitState& parent) override;
    void draw(Renderer& renderer, const VisitState& self) override;

    // The visible part in node space (0..width, 0..height): points running clockwise,
    // every one seen from the first (a fan from it covers the part); empty when nothing
    // shows.
    std::vector<Vec2> visiblePolygon() const;

public:
    ProgressTimer() { setAnchorPoint({0.5f, 0.5f}); }

private:
    std::vector<Vec2> barPolygon() const;
    std::vector<Vec2> radialPolygon() const;

    Ptr<Sprite> sprite_;
    Type type_ = Type::Radial;
    float percentage_ = 0;
    Vec2 midpoint_{0.5f, 0.5f};
    Vec2 barChangeRate_{1, 1};
    bool reverse_ = false;
};

// Moves a progress timer's percentage from where it is to a value over a duration. On a
// target that is not a progress timer it does nothing (and says so in the log).
class ProgressTo : public ActionInterval {
public:
    static Ptr<ProgressTo> create(double duration, float percentage);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    ProgressTo(double duration, float to) : ActionInterval(duration), to_(to) {}
    ProgressTimer* timer_ = nullptr;
    float from_ = 0;
    float to_;
};

// The same from a given start value.
class ProgressFromTo : public ProgressTo {
public:
    static Ptr<ProgressFromTo> create(double duration, float fromPercentage, float toPercentage);
    void startWithTarget(Node* target) override;

private:
    ProgressFromTo(double duration, float from, float to)
        : ProgressTo(duration, to), start_(from) {}
    float start_;
};

} // namespace engine
