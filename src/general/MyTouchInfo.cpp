/*
 * Reduces a stream of touch positions to a moved flag that stays set and an eight-way direction
 * that is recomputed on each step. Steps are measured from the last reported point, so a slow drag
 * made of tiny steps leaves the flag at 0.
 */
#include "general/MyTouchInfo.h"

#include <cmath>

namespace general {

engine::Ptr<MyTouchInfo> MyTouchInfo::create() {
    return engine::makeInitialized<MyTouchInfo>();
}

void MyTouchInfo::setStartPoint(const engine::Vec2& p) {
    movedStatus_ = 0;
    currentSwipeDirection_ = DirectionNone;
    startPoint_ = p;
    currentPoint_ = p;
    // A placeholder: the first setCurrentPoint replaces it with the start point before measuring.
    previousPoint_ = engine::Vec2(0, 0);
}

void MyTouchInfo::setCurrentPoint(const engine::Vec2& p) {
    previousPoint_ = currentPoint_;
    currentPoint_ = p;
    float dx = currentPoint_.x - previousPoint_.x;
    float dy = currentPoint_.y - previousPoint_.y;
    bool horizontal = std::fabs(dx) > noMoveDistance_;
    bool vertical = std::fabs(dy) > noMoveDistance_;
    if (horizontal || vertical) {
        movedStatus_ = 1;
    }

    int direction = DirectionNone;
    if (vertical) {
        direction = dy > 0 ? DirectionUp : DirectionDown;
    }
    // Refines the vertical result: with the default 0.5, a step of (3, 2) goes from up to
    // up-right, while (3, 0.2) gives plain right.
    if (horizontal) {
        if (dx > 0) {
            direction = direction == DirectionUp     ? DirectionUpRight
                        : direction == DirectionDown ? DirectionDownRight
                                                     : DirectionRight;
        } else {
            direction = direction == DirectionUp     ? DirectionUpLeft
                        : direction == DirectionDown ? DirectionDownLeft
                                                     : DirectionLeft;
        }
    }
    currentSwipeDirection_ = direction;
}

} // namespace general
