#pragma once

#include <string>
#include <vector>

#include "engine/Node.h"
#include "engine/Sprite.h"

namespace sprite {

// One touchable thing on a story page (a character, a door, a fruit on a tree), made from
// its line of the page's object list and placed on the page's object stage.
//
// Coordinates. Authored values (the 480 × 320 space of the story stage, origin top left,
// y down) are multiplied by the story coordinate scale of the resolution class when they
// are stored, and stay top-down. The node itself stands in the stage layer's space, y up:
// to place the object at the top-down (x, y) is to set the node position to (x, H − y),
// H the stage height.
//
// The picture, when there is one, is a child sprite (z-order 1, tag 1) at the node's
// origin whose anchor point follows the anchor type, so the anchor type decides which
// point of the picture stands at the position. Pictures are read from the writable
// directory, decoded straight into their own texture (never kept in the texture cache).
//
// Invariant: getNowImageNumber() is 0 exactly when no picture child is shown.
class TaleObject : public engine::Node {
public:
    // The tag of the picture child.
    static constexpr int kImageTag = 1;

    // fields: the line of the object list split at "|"; fields[0] is the object id, each
    // further field a property key and its values separated by ",".
    static engine::Ptr<TaleObject> create(int packID, int taleID, int pageID,
                                          const std::vector<std::string>& fields);
    bool initWithParam(int packID, int taleID, int pageID, const std::vector<std::string>& fields);
    ~TaleObject() override;

    // values[0] is the property key (1-16), the rest its values. Other keys and an empty
    // list change nothing; a key given again replaces the earlier value.
    void setObjectInitData(const std::vector<std::string>& values);

    // The normalised anchor of an anchor type: 0 centre (0.5, 0.5), 1 top-left (0, 1),
    // 2 bottom-left (0, 0), 3 top-right (1, 1), 4 bottom-right (1, 0), others centre.
    static engine::Vec2 getAnchorPoint(int type);
    using engine::Node::getAnchorPoint;

    // ---- picture --------------------------------------------------------------------
    // Replaces the picture by picture `number` of the page; 0 (or a picture that cannot be
    // read) leaves the object without one.
    void setImage(int number);
    void initImage();

    // ---- position, rotation, scale (authored units, top-down) -----------------------
    void initPosition();
    // The settled position: stored (scaled) and placed there.
    void setNowPosition(float x, float y);
    // Placed the fraction t of the way from the settled position to (x, y); the settled
    // position stays.
    void movePosition(float x, float y, float t);
    // One coordinate of the quadratic Bezier curve p0 → p2 with control point p1.
    static float calcBezier(float p0, float p1, float p2, float t);
    // Placed at the point of parameter t on the curve from the settled position through
    // the control point (cx, cy) to (x, y); the settled position stays.
    void moveBezierCurvePosition(float cx, float cy, float x, float y, float t);
    void setNowRotation(float degrees);
    void moveRotation(float degrees, float t);
    // Scales act on the node (and so on the picture), never on the touch rectangle.
    void setNowScaleX(float scale);
    void setNowScaleY(float scale);
    void moveScaleX(float scale, float t);
    void moveScaleY(float scale, float t);

    // ---- opacity (0-255) ------------------------------------------------------------
    // The picture's opacity, remembered; without a picture nothing happens. Hides the
    // node's own opacity on purpose: an object's opacity is that of its picture.
    void setOpacity(float opacity);
    // The picture shown at the fraction t from the remembered opacity to `opacity`; the
    // remembered one stays.
    void changeOpacity(float opacity, float t);
    // The opacity last given to setOpacity (255 at first).
    float getObjectOpacity() const { return opacity_; }

    // ---- touch ----------------------------------------------------------------------
    void setTouchValid(bool valid) { touchValid_ = valid; }
    void setObjectTouchValid(bool valid) { touchValid_ = valid; }
    bool getObjectTouchValid() const { return touchValid_; }
    // Whether a point of the stage layer's space hits the touch rectangle (the authored
    // size, turned with the node, its scale left out). Objects without a touch action,
    // with touch off or hidden are never hit. A hit logs "Target !!".
    bool touchArea(engine::Vec2 point) const;

    // ---- properties -----------------------------------------------------------------
    int getPackID() const { return packID_; }
    int getTaleID() const { return taleID_; }
    int getPageID() const { return pageID_; }
    int getObjectID() const { return objectID_; }
    engine::Size getObjectSize() const { return objectSize_; }
    engine::Vec2 getInitPos() const { return initPos_; }
    float getInitRot() const { return initRot_; }
    int getAnchorType() const { return anchorType_; }
    // The picture shown, or null.
    engine::Sprite* getImageSprite() const { return image_.get(); }
    int getInitImageNumber() const { return initImageNumber_; }
    int getNowImageNumber() const { return nowImageNumber_; }
    int getTouchActionType() const { return touchActionType_; }
    // index 0 touched, 1 moved, 2 released; -1 for none or an index out of range.
    int getTouchActionEventID(int index) const;
    bool getTouchUpAction() const { return touchUpAction_; }
    int getDragPriorityAxis() const { return dragPriorityAxis_; }
    engine::Vec2 getCurveControlPoint() const { return curveControlPoint_; }
    engine::Vec2 getMoveEndPos() const { return moveEndPos_; }
    int getValidRotateDirection() const { return validRotateDirection_; }
    float getValidRotationDegree() const { return validRotationDegree_; }
    engine::Vec2 getNowPosition() const { return nowPos_; }
    float getNowRotation() const { return nowRot_; }
    float getNowScaleX() const { return nowScaleX_; }
    float getNowScaleY() const { return nowScaleY_; }

    // ---- what the page layer keeps on the object ------------------------------------
    // The z-order property (key 15): drawing order on the stage, priority among hits.
    int getObjectZOrder() const { return zOrder_; }
    void setObjectZOrder(int zOrder) { zOrder_ = zOrder; }
    int getTapCount() const { return tapCount_; }
    void setTapCount(int count) { tapCount_ = count; }
    float getAmountOfRotation() const { return amountOfRotation_; }
    void setAmountOfRotation(float degrees) { amountOfRotation_ = degrees; }
    // 0 none, 1 up, 2 up-right, 3 up-left, 4 down, 5 down-right, 6 down-left, 7 right,
    // 8 left.
    int getSwipeDirection() const { return swipeDirection_; }
    void setSwipeDirection(int direction) { swipeDirection_ = direction; }

    // The node position of the top-down stage point p: (p.x, H − p.y).
    static engine::Vec2 stagePosition(engine::Vec2 p);

private:
    void placeAt(engine::Vec2 topDown) { setPosition(stagePosition(topDown)); }

    int packID_ = 0;                           // the page the object belongs to
    int taleID_ = 0;                           //
    int pageID_ = 0;                           //
    int objectID_ = 0;                         // field 0 of the line; what scripts name
    engine::Size objectSize_;                  // touch rectangle (key 1), scaled
    engine::Vec2 initPos_;                     // key 2, scaled, top-down
    float initRot_ = 0;                        // key 3, degrees clockwise
    int anchorType_ = 0;                       // key 4
    engine::Ptr<engine::Sprite> image_;        // the picture child shown, or none
    int initImageNumber_ = 0;                  // key 6; 0 none
    int nowImageNumber_ = 0;                   // 0 while no picture is shown
    int touchActionType_ = 0;                  // key 7: 0 none … 6 rotate
    int touchActionEventID_[3] = {-1, -1, -1}; // key 8: touched, moved, released
    bool touchUpAction_ = false;               // key 9: back to the start on release
    int dragPriorityAxis_ = 0;                 // key 10: 0 horizontal, else vertical
    engine::Vec2 curveControlPoint_;           // key 11, scaled, top-down
    engine::Vec2 moveEndPos_;                  // key 12, scaled, top-down
    int validRotateDirection_ = 0;             // key 13: 0 both, 1 clockwise, 2 anticlockwise
    float validRotationDegree_ = 0;            // key 14: limit either side; <= 0 none
    bool touchValid_ = false;                  // key 5; the script changes it
    float opacity_ = 255;                      // last setOpacity
    int zOrder_ = 1;                           // key 15
    int tapCount_ = 0;                         // taps counted by the page layer
    float amountOfRotation_ = 0;               // degrees turned by touch
    int swipeDirection_ = 0;                   // last swipe seen while touched
    engine::Vec2 nowPos_;                      // settled by the script, scaled, top-down
    float nowRot_ = 0;                         //
    float nowScaleX_ = 1;                      //
    float nowScaleY_ = 1;                      //
};

} // namespace sprite
