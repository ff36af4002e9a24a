/*
 * Turns one line of a page's object list into a node on the stage, then moves, fades and hit-tests
 * it. Creation reads all properties first and applies picture, position and rotation afterwards,
 * so different keys may come in any order. Motion starts from settled values (position, rotation,
 * scales, opacity): the set calls store them, while the move and change calls only show a point
 * between them and a target. A caller ending a move must settle the final value itself, or the
 * next move starts from the old one.
 */
#include "sprite/TaleObject.h"

#include <algorithm>
#include <cmath>

#include "engine/Log.h"
#include "general/Screen.h"
#include "general/StoryDataFile.h"

namespace sprite {

namespace {

using general::StoryDataFile;

// Pi / 180: the node's rotation is in degrees, std::cos and std::sin take radians.
constexpr float kDegreesToRadians = 0.017453292f;

// An authored point scaled for the resolution class (still top-down).
engine::Vec2 scaledPoint(float x, float y) {
    return {general::convertPointForPlatform(x), general::convertPointForPlatform(y)};
}

// Takes x at index and y right after it. Properties pass 1, because values[0] holds the key.
engine::Vec2 scaledPointAt(const std::vector<std::string>& values, size_t index) {
    return scaledPoint(StoryDataFile::floatAt(values, index),
                       StoryDataFile::floatAt(values, index + 1));
}

uint8_t toOpacityByte(float opacity) {
    // Clamped first: a float outside 0-255 has no uint8_t value to become.
    return uint8_t(std::clamp(opacity, 0.0f, 255.0f));
}

} // namespace

engine::Ptr<TaleObject> TaleObject::create(int packID, int taleID, int pageID,
                                           const std::vector<std::string>& fields) {
    engine::Ptr<TaleObject> object = adopt(new TaleObject());
    if (!object->initWithParam(packID, taleID, pageID, fields)) {
        return nullptr;
    }
    return object;
}

bool TaleObject::initWithParam(int packID, int taleID, int pageID,
                               const std::vector<std::string>& fields) {
    if (!Node::init()) {
        return false;
    }
    packID_ = packID;
    taleID_ = taleID;
    pageID_ = pageID;
    objectID_ = StoryDataFile::intAt(fields, 0);
    for (size_t i = 1; i < fields.size(); ++i) {
        setObjectInitData(StoryDataFile::splitValues(fields[i]));
    }
    // Only now, so that a picture number given twice still decodes one file.
    setImage(initImageNumber_);
    // Keys 2 and 3 only store their values; the node itself is moved and turned here. Without
    // those keys it goes to the top-down origin, unrotated.
    placeAt(initPos_);
    setRotation(initRot_);
    return true;
}

TaleObject::~TaleObject() = default;

// Position, rotation and picture number are stored without being applied. After creation a new key
// 2 shows through initPosition() and a new key 6 through initImage(), while visibility (key 16)
// changes at once.
void TaleObject::setObjectInitData(const std::vector<std::string>& values) {
    if (values.empty()) {
        return;
    }
    auto intAt = [&values](size_t i) { return StoryDataFile::intAt(values, i); };
    auto floatAt = [&values](size_t i) { return StoryDataFile::floatAt(values, i); };
    switch (intAt(0)) {
    case 1:
        objectSize_ = engine::Size(general::convertPointForPlatform(floatAt(1)),
                                   general::convertPointForPlatform(floatAt(2)));
        break;
    case 2:
        initPos_ = scaledPointAt(values, 1);
        // The settled position starts at the authored one, so a move made before any
        // setNowPosition() sets off from there.
        nowPos_ = initPos_;
        break;
    case 3:
        initRot_ = floatAt(1);
        nowRot_ = initRot_;
        break;
    case 4:
        anchorType_ = intAt(1);
        // During creation there is no picture yet and setImage() picks the anchor up later; this
        // serves a key 4 that arrives once a picture is shown.
        if (image_) {
            image_->setAnchorPoint(getAnchorPoint(anchorType_));
        }
        break;
    case 5:
        touchValid_ = intAt(1) > 0;
        break;
    case 6:
        initImageNumber_ = intAt(1);
        break;
    case 7:
        touchActionType_ = intAt(1);
        break;
    case 8:
        for (int i = 0; i < 3; ++i) {
            touchActionEventID_[i] = intAt(size_t(i) + 1);
        }
        break;
    case 9:
        touchUpAction_ = intAt(1) > 0;
        break;
    case 10:
        dragPriorityAxis_ = intAt(1);
        break;
    case 11:
        curveControlPoint_ = scaledPointAt(values, 1);
        break;
    case 12:
        moveEndPos_ = scaledPointAt(values, 1);
        break;
    case 13:
        validRotateDirection_ = intAt(1);
        break;
    case 14:
        validRotationDegree_ = floatAt(1);
        break;
    case 15:
        zOrder_ = intAt(1);
        break;
    case 16:
        setVisible(intAt(1) > 0);
        break;
    default:
        break;
    }
}

engine::Vec2 TaleObject::getAnchorPoint(int type) {
    switch (type) {
    case 1:
        return {0, 1};
    case 2:
        return {0, 0};
    case 3:
        return {1, 1};
    case 4:
        return {1, 0};
    default:
        return {0.5f, 0.5f};
    }
}

// ---- picture ------------------------------------------------------------------------

void TaleObject::setImage(int number) {
    if (image_) {
        removeChild(image_.get());
        image_.reset();
    }
    // Zeroed ahead of the early returns, so that number 0 and a failed load both leave it at 0.
    // The new number is stored only once the child is in place.
    nowImageNumber_ = 0;
    if (number == 0) {
        return;
    }
    std::string path = StoryDataFile::pathForFileName(
        StoryDataFile::objectPictureFileName(packID_, taleID_, pageID_, number));
    // A missing picture is reported by the engine; the object goes on without one.
    engine::Ptr<engine::Sprite> picture = engine::Sprite::createUncached(path);
    if (!picture) {
        return;
    }
    picture->setAnchorPoint(getAnchorPoint(anchorType_));
    picture->setPosition(0, 0);
    addChild(picture, 1, kImageTag);
    image_ = std::move(picture);
    nowImageNumber_ = number;
}

void TaleObject::initImage() {
    setImage(initImageNumber_);
}

// ---- position, rotation, scale ------------------------------------------------------

engine::Vec2 TaleObject::stagePosition(engine::Vec2 p) {
    // With a stage height of 320, a top-down y of 50 becomes 270. Only y is flipped; x is the same
    // in both spaces.
    return {p.x, general::getTaleObjectStageLayerRect().size.height - p.y};
}

void TaleObject::initPosition() {
    nowPos_ = initPos_;
    placeAt(nowPos_);
}

void TaleObject::setNowPosition(float x, float y) {
    nowPos_ = scaledPoint(x, y);
    placeAt(nowPos_);
}

void TaleObject::movePosition(float x, float y, float t) {
    engine::Vec2 target = scaledPoint(x, y);
    // t = 0 gives the settled position and t = 1 the target; from x = 100 to 200, t = 0.25 gives
    // 125. t is not clamped, so values outside 0-1 overshoot.
    placeAt(nowPos_ + (target - nowPos_) * t);
}

float TaleObject::calcBezier(float p0, float p1, float p2, float t) {
    float u = 1 - t;
    // The weights add up to 1. At t = 0.5 they are 0.25, 0.5 and 0.25, so 0, 100, 0 gives 50: the
    // control point pulls the curve without lying on it.
    return u * u * p0 + 2 * u * t * p1 + t * t * p2;
}

void TaleObject::moveBezierCurvePosition(float cx, float cy, float x, float y, float t) {
    engine::Vec2 control = scaledPoint(cx, cy);
    engine::Vec2 end = scaledPoint(x, y);
    placeAt(
        {calcBezier(nowPos_.x, control.x, end.x, t), calcBezier(nowPos_.y, control.y, end.y, t)});
}

void TaleObject::setNowRotation(float degrees) {
    nowRot_ = degrees;
    setRotation(degrees);
}

void TaleObject::moveRotation(float degrees, float t) {
    // Plain interpolation of the numbers, with no wrap at 360: from 350 to 10 the object turns
    // back through 180, not forward over 0. A short forward turn needs 370 as its target.
    setRotation(nowRot_ + (degrees - nowRot_) * t);
}

void TaleObject::setNowScaleX(float scale) {
    nowScaleX_ = scale;
    setScaleX(scale);
}

void TaleObject::setNowScaleY(float scale) {
    nowScaleY_ = scale;
    setScaleY(scale);
}

void TaleObject::moveScaleX(float scale, float t) {
    setScaleX(nowScaleX_ + (scale - nowScaleX_) * t);
}

void TaleObject::moveScaleY(float scale, float t) {
    setScaleY(nowScaleY_ + (scale - nowScaleY_) * t);
}

// ---- opacity ------------------------------------------------------------------------

void TaleObject::setOpacity(float opacity) {
    if (!image_) {
        return;
    }
    // Clamped before it is remembered, so that changeOpacity() starts from a value the picture can
    // really have.
    opacity_ = std::clamp(opacity, 0.0f, 255.0f);
    image_->setOpacity(toOpacityByte(opacity_));
}

void TaleObject::changeOpacity(float opacity, float t) {
    if (!image_) {
        return;
    }
    // Truncated towards zero, as an integer conversion does.
    image_->setOpacity(toOpacityByte(std::trunc(opacity_ + (opacity - opacity_) * t)));
}

// ---- touch --------------------------------------------------------------------------

int TaleObject::getTouchActionEventID(int index) const {
    // Guards the three-element array; the answer for a bad index equals the array's initial "no
    // event" value.
    if (index < 0 || index > 2) {
        return -1;
    }
    return touchActionEventID_[index];
}

bool TaleObject::touchArea(engine::Vec2 point) const {
    if (touchActionType_ == 0 || !touchValid_ || !isVisible()) {
        return false;
    }
    // The point turned back into the object's unrotated frame, around its position.
    const engine::Vec2 p = getPosition();
    // Rotation is clockwise with y up, so the point is turned anticlockwise by the same angle to
    // undo it. At 90 degrees a point 10 below the position (dx 0, dy -10) becomes 10 to its right,
    // which is where it lies on the unturned object.
    const float theta = getRotation() * kDegreesToRadians;
    const float c = std::cos(theta);
    const float s = std::sin(theta);
    const float dx = point.x - p.x;
    const float dy = point.y - p.y;
    const float rx = p.x + dx * c - dy * s;
    const float ry = p.y + dx * s + dy * c;

    const float w = objectSize_.width;
    const float h = objectSize_.height;
    float left, right, bottom, top;
    // The rectangle extends from the position as the picture does for the same anchor type, so
    // these cases must stay in step with getAnchorPoint(). For a centred object 40 wide at x = 100
    // it runs from 80 to 120.
    switch (anchorType_) {
    case 1: // top-left
        left = p.x, right = p.x + w, bottom = p.y - h, top = p.y;
        break;
    case 2: // bottom-left
        left = p.x, right = p.x + w, bottom = p.y, top = p.y + h;
        break;
    case 3: // top-right
        left = p.x - w, right = p.x, bottom = p.y - h, top = p.y;
        break;
    case 4: // bottom-right
        left = p.x - w, right = p.x, bottom = p.y, top = p.y + h;
        break;
    default: // centre
        left = p.x - w / 2, right = p.x + w / 2, bottom = p.y - h / 2, top = p.y + h / 2;
        break;
    }
    // The edges count as hits, so two objects that share an edge can both be hit by one point.
    if (left <= rx && rx <= right && bottom <= ry && ry <= top) {
        engine::log("Target !!");
        return true;
    }
    return false;
}

} // namespace sprite
