#pragma once

#include "engine/Ref.h"
#include "engine/Types.h"

namespace general {

// Follows one touch for a layer that feeds it from its own touch handlers: where it
// started, where it is, where it was one step before, whether it has moved at all and which
// way the latest step went.
//
// A step counts as movement along an axis only when it is longer than the no-move distance
// on that axis, so a trembling finger does not count. Directions of the latest step
// ("up" is towards larger y):
//   0 none, 1 up, 2 up-right, 3 up-left, 4 down, 5 down-right, 6 down-left, 7 right, 8 left
class MyTouchInfo : public engine::Ref {
public:
    enum Direction {
        DirectionNone = 0,
        DirectionUp = 1,
        DirectionUpRight = 2,
        DirectionUpLeft = 3,
        DirectionDown = 4,
        DirectionDownRight = 5,
        DirectionDownLeft = 6,
        DirectionRight = 7,
        DirectionLeft = 8,
    };

    static engine::Ptr<MyTouchInfo> create();
    bool init() { return true; }

    // A new touch: not moved, no direction, start = current = p, previous = (0, 0).
    void setStartPoint(const engine::Vec2& p);
    // The next position of the touch; classifies the step from the last position.
    void setCurrentPoint(const engine::Vec2& p);

    // 0, or 1 once a step beyond the no-move distance was seen since the start.
    int getMovedStatus() const { return movedStatus_; }
    // The direction of the latest step (0-8, above); callers that need the distance of the
    // whole touch compare the current point with the start point themselves.
    int getCurrentSwipeDirection() const { return currentSwipeDirection_; }
    engine::Vec2 getStartPoint() const { return startPoint_; }
    engine::Vec2 getCurrentPoint() const { return currentPoint_; }
    engine::Vec2 getPreviosPoint() const { return previousPoint_; }

    // Replaces the default of 0.5 points.
    void setNoMoveDistance(float distance) { noMoveDistance_ = distance; }
    float getNoMoveDistance() const { return noMoveDistance_; }

private:
    int movedStatus_ = 0;           // 1 once the touch has moved beyond the no-move distance
    int currentSwipeDirection_ = 0; // Direction of the latest step
    engine::Vec2 startPoint_;
    engine::Vec2 currentPoint_;
    engine::Vec2 previousPoint_;
    float noMoveDistance_ = 0.5f; // steps up to this long (per axis) are not movement
};

} // namespace general
