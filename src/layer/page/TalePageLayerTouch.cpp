// The touch side of the page: the reader's finger on the page objects in touch mode, the
// touch-action events the objects start, and the geometry of the drags and turns.
#include <algorithm>
#include <cmath>

#include "engine/Log.h"
#include "engine/Touch.h"
#include "general/MyTouchInfo.h"
#include "general/Screen.h"
#include "layer/page/TalePageLayer.h"
#include "sprite/TaleObject.h"

namespace layer {

namespace {

// The stage origin in the page layer's space: object geometry lives in the stage.
engine::Vec2 stageOrigin() {
    return general::getTaleObjectStageLayerRect().origin;
}

} // namespace

// ---- touches ----------------------------------------------------------------------------

bool TalePageLayer::ccTouchBegan(engine::Touch* touch) {
    engine::Vec2 point = convertToNodeSpace(touch->getLocation());
    touchInfo_->setStartPoint(point);
    touchTarget_ = 0;
    if (controlMode_ == ControlModeTouch) {
        touchTarget_ = getTouchTargetObject(touchInfo_.get());
        if (touchTarget_ != 0) {
            touchStartedObject(touchTarget_, touchInfo_.get());
            checkTouchActionEventAddition(touchTarget_, 0);
        }
    }
    return true;
}

void TalePageLayer::ccTouchMoved(engine::Touch* touch) {
    engine::Vec2 point = convertToNodeSpace(touch->getLocation());
    touchInfo_->setCurrentPoint(point);
    if (controlMode_ == ControlModeTouch && touchTarget_ != 0) {
        touchMovedObject(touchTarget_, touchInfo_.get());
        checkTouchActionEventAddition(touchTarget_, 1);
    }
}

void TalePageLayer::tapText() {
    if (controlMode_ == ControlModeScript) {
        tapFlag_ = true;
    }
}

void TalePageLayer::ccTouchEnded(engine::Touch* touch) {
    if (controlMode_ == ControlModeScript) {
        tapFlag_ = true;
    } else if (controlMode_ == ControlModeTouch) {
        engine::Vec2 point = convertToNodeSpace(touch->getLocation());
        touchInfo_->setCurrentPoint(point);
        if (touchTarget_ != 0) {
            touchEndedObject(touchTarget_, touchInfo_.get());
            checkTouchActionEventAddition(touchTarget_, 2);
        }
    }
}

int TalePageLayer::getTouchTargetObject(general::MyTouchInfo* touchInfo) const {
    engine::Vec2 point = touchInfo->getCurrentPoint() - stageOrigin();
    const sprite::TaleObject* best = nullptr;
    for (const auto& object : objects_) {
        if (!object->touchArea(point)) {
            continue;
        }
        // ">=": among equal z-orders the later object, drawn above, wins.
        if (!best || object->getObjectZOrder() >= best->getObjectZOrder()) {
            best = object.get();
        }
    }
    return best ? best->getObjectID() : 0;
}

void TalePageLayer::touchStartedObject(int objectID, general::MyTouchInfo* touchInfo) {
    sprite::TaleObject* object = getObjectFromObjectArrayWithObjectID(objectID);
    if (object && object->getTouchActionType() == 5) {
        object->setSwipeDirection(0);
    }
}

void TalePageLayer::touchMovedObject(int objectID, general::MyTouchInfo* touchInfo) {
    sprite::TaleObject* object = getObjectFromObjectArrayWithObjectID(objectID);
    if (!object || !object->getObjectTouchValid()) {
        return;
    }
    engine::Vec2 step = touchInfo->getCurrentPoint() - touchInfo->getPreviosPoint();
    switch (object->getTouchActionType()) {
    case 2: // free drag
        object->setPosition(object->getPosition() + step);
        break;
    case 3: { // straight drag between the initial position and the end point
        engine::Vec2 p0 = sprite::TaleObject::stagePosition(object->getInitPos());
        engine::Vec2 p1 = sprite::TaleObject::stagePosition(object->getMoveEndPos());
        int axis = object->getDragPriorityAxis();
        float rate = changeRateStraightMove(p0, p1, axis);
        engine::Vec2 target = object->getPosition() + step;
        object->setPosition(touchActionStraightMove(p0, p1, target, rate, axis));
        break;
    }
    case 4: { // curve drag along the Bezier curve through the control point
        engine::Vec2 p0 = sprite::TaleObject::stagePosition(object->getInitPos());
        engine::Vec2 p1 = sprite::TaleObject::stagePosition(object->getMoveEndPos());
        engine::Vec2 control = sprite::TaleObject::stagePosition(object->getCurveControlPoint());
        engine::Vec2 distance = touchInfo->getCurrentPoint() - stageOrigin() - p0;
        float rate = moveRateCurveMove(p0, p1, distance, object->getDragPriorityAxis());
        object->setPosition(touchActionCurveMove(p0, p1, control, rate));
        break;
    }
    case 5: { // swipe
        int direction = touchInfo->getCurrentSwipeDirection();
        if (direction >= 1 && direction <= 8) {
            object->setSwipeDirection(direction);
        }
        break;
    }
    case 6: { // rotate about the object's position
        float delta =
            getDegreeRotation(object->getValidRotateDirection(), touchInfo, object->getPosition());
        float limit = object->getValidRotationDegree();
        float rotation = object->getRotation();
        if (limit > 0) {
            if (rotation + delta > limit) {
                delta = limit - rotation;
            } else if (rotation + delta < -limit) {
                delta = -limit - rotation;
            }
        }
        object->setRotation(rotation + delta);
        object->setAmountOfRotation(object->getAmountOfRotation() + delta);
        break;
    }
    default:
        break;
    }
}

void TalePageLayer::touchEndedObject(int objectID, general::MyTouchInfo* touchInfo) {
    sprite::TaleObject* object = getObjectFromObjectArrayWithObjectID(objectID);
    if (!object || !object->getObjectTouchValid()) {
        return;
    }
    switch (object->getTouchActionType()) {
    case 1:
        object->setTapCount(object->getTapCount() + 1);
        break;
    case 2:
    case 3:
    case 4:
        // Back to the start; the settled position stays what the script made it.
        if (object->getTouchUpAction()) {
            object->setPosition(sprite::TaleObject::stagePosition(object->getInitPos()));
        }
        break;
    case 6:
        if (object->getTouchUpAction()) {
            object->setRotation(object->getInitRot());
            object->setAmountOfRotation(0);
        }
        break;
    default:
        break;
    }
}

// ---- touch-action events ----------------------------------------------------------------

void TalePageLayer::checkTouchActionEventAddition(int objectID, int index) {
    sprite::TaleObject* object = getObjectFromObjectArrayWithObjectID(objectID);
    if (!object) {
        return;
    }
    int eventID = object->getTouchActionEventID(index);
    if (eventID != -1) {
        addEventToObjectEventCue(eventID);
    }
}

void TalePageLayer::addEventToObjectEventCue(int eventID) {
    TaleScriptEvent* event = getEventFromEventDataArrayWithEventID(eventID);
    if (!event || getIndexFromRunningObjectEventCueWithEventID(eventID) >= 0 ||
        getEventCueIndexFromRunningEventCueWithEventID(eventID) >= 0) {
        return;
    }
    objectEventCue_.push_back(eventID);
    event->setStartEvent();
}

void TalePageLayer::removeEventFromObjectEventCue(int eventID) {
    int index = getIndexFromRunningObjectEventCueWithEventID(eventID);
    if (index >= 0) {
        objectEventCue_.erase(objectEventCue_.begin() + index);
    }
}

int TalePageLayer::getIndexFromRunningObjectEventCueWithEventID(int eventID) const {
    for (size_t i = 0; i < objectEventCue_.size(); ++i) {
        if (objectEventCue_[i] == eventID) {
            return int(i);
        }
    }
    return -1;
}

// Each queued event runs to its end now, one step after another with the frame's dt, so a
// timed command completes after about its duration / dt steps. An event that cannot end
// by itself (it waits for a tap, a text, the page end, or names no command) would hold
// the frame for ever: after kMaxTouchActionStepsPerFrame steps it is logged and taken out
// of the cue like a finished one. Leaving it queued instead would spend the same steps
// again on every frame and, since a queued event is not queued twice, keep its object
// from ever starting it afresh; taken out, the next touch starts it from its first
// command. A frame without time (dt 0) would make no timed command progress, so the
// events then wait for the next frame.
void TalePageLayer::runObjectTouchActionEvent(float dt) {
    if (objectEventCue_.empty() || !(dt > 0)) {
        return;
    }
    unsigned serial = pageSerial_;
    std::vector<int> cue = objectEventCue_;
    for (int eventID : cue) {
        engine::Ptr<TaleScriptEvent> event(getEventFromEventDataArrayWithEventID(eventID));
        if (!event) {
            continue;
        }
        int steps = 0;
        bool finished = false;
        while (!finished && steps < kMaxTouchActionStepsPerFrame) {
            finished = event->runEvent(dt);
            ++steps;
            if (serial != pageSerial_) {
                return; // a delegate set up another page meanwhile
            }
        }
        if (!finished) {
            engine::log("Touch Action Event : eventID[%d] did not end within %d steps "
                        "(command %d) : stopped !!",
                        eventID, steps, event->getCommandIndex() + 1);
        }
    }
    for (int eventID : cue) {
        removeEventFromObjectEventCue(eventID);
    }
}

// ---- geometry ---------------------------------------------------------------------------

float TalePageLayer::changeRateStraightMove(engine::Vec2 p0, engine::Vec2 p1, int axis) {
    float divisor = axis != 0 ? p1.y - p0.y : p1.x - p0.x;
    if (divisor == 0) {
        return 0;
    }
    return axis != 0 ? (p1.x - p0.x) / divisor : (p1.y - p0.y) / divisor;
}

engine::Vec2 TalePageLayer::touchActionStraightMove(engine::Vec2 p0, engine::Vec2 p1,
                                                    engine::Vec2 target, float rate, int axis) {
    float x;
    float y;
    if (axis != 0) {
        y = target.y;
        x = p0.x + (y - p0.y) * rate;
    } else {
        x = target.x;
        y = p0.y + (x - p0.x) * rate;
    }
    x = std::clamp(x, std::min(p0.x, p1.x), std::max(p0.x, p1.x));
    y = std::clamp(y, std::min(p0.y, p1.y), std::max(p0.y, p1.y));
    return {x, y};
}

float TalePageLayer::moveRateCurveMove(engine::Vec2 p0, engine::Vec2 p1, engine::Vec2 distance,
                                       int axis) {
    float divisor = axis != 0 ? p1.y - p0.y : p1.x - p0.x;
    if (divisor == 0) {
        return 0;
    }
    float rate = (axis != 0 ? distance.y : distance.x) / divisor;
    return std::clamp(rate, 0.0f, 1.0f);
}

engine::Vec2 TalePageLayer::touchActionCurveMove(engine::Vec2 p0, engine::Vec2 p1,
                                                 engine::Vec2 control, float rate) {
    float u = 1 - rate;
    return p0 * (u * u) + control * (2 * u * rate) + p1 * (rate * rate);
}

float TalePageLayer::getDegreeRotation(int direction, general::MyTouchInfo* touchInfo,
                                       engine::Vec2 center) const {
    engine::Vec2 a = touchInfo->getPreviosPoint() - stageOrigin() - center;
    engine::Vec2 b = touchInfo->getCurrentPoint() - stageOrigin() - center;
    float degree = -std::atan2(a.x * b.y - a.y * b.x, a.x * b.x + a.y * b.y) * 57.29578f;
    engine::log("degree is %f", degree);
    if ((direction == 1 && degree < 0) || (direction == 2 && degree > 0)) {
        degree = 0;
    }
    return degree;
}

} // namespace layer
