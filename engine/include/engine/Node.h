#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/Ref.h"
#include "engine/Types.h"

namespace engine {

class Action;
class Renderer;

// What a visit hands down to the children being drawn.
struct VisitState {
    AffineTransform world;       // parent's node-to-world transform
    uint8_t opacity = 255;       // opacity cascaded from the ancestors (255 when none)
    Color3B color;               // colour cascaded from the ancestors (white when none)
};

// The scene-graph node: a transform, a colour, children and the life it takes part in
// (scheduled callbacks, running actions, enter/exit notifications).
//
// Invariants:
//  - children_ is sorted by (zOrder, orderOfArrival): equal z keeps the order of addition.
//  - a child has exactly one parent; parent_ is a plain back-pointer, the parent owns.
//  - running_ is true between onEnter and onExit, i.e. while the node is in the running
//    scene (or a scene being transitioned in).
class Node : public Ref {
public:
    static Ptr<Node> create();
    virtual bool init() { return true; }
    ~Node() override;

    // ---- tree -----------------------------------------------------------------------
    void addChild(const Ptr<Node>& child);
    void addChild(const Ptr<Node>& child, int zOrder);
    void addChild(const Ptr<Node>& child, int zOrder, int tag);
    Node* getParent() const { return parent_; }
    const std::vector<Ptr<Node>>& getChildren() const { return children_; }
    size_t getChildrenCount() const { return children_.size(); }
    // The first child (in drawing order) with this tag, or null.
    Node* getChildByTag(int tag) const;
    // cleanup stops the child's actions and callbacks (and its children's), so that a
    // node taken out for good does no more work; pass false to move it elsewhere.
    void removeChild(Node* child, bool cleanup = true);
    // Nothing when no child has the tag.
    void removeChildByTag(int tag, bool cleanup = true);
    void removeAllChildren(bool cleanup = true);
    void removeFromParent(bool cleanup = true);
    void reorderChild(Node* child, int zOrder);

    int getTag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    int getZOrder() const { return zOrder_; }
    // Moves the node among its siblings (last among those of equal z).
    void setZOrder(int zOrder);
    const std::string& getName() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }

    // ---- geometry -------------------------------------------------------------------
    Vec2 getPosition() const { return position_; }
    void setPosition(Vec2 p);
    void setPosition(float x, float y) { setPosition({x, y}); }
    float getPositionX() const { return position_.x; }
    float getPositionY() const { return position_.y; }
    // Normalised: (0,0) bottom left of the content, (1,1) top right.
    Vec2 getAnchorPoint() const { return anchorPoint_; }
    virtual void setAnchorPoint(Vec2 p);
    Vec2 getAnchorPointInPoints() const;
    Size getContentSize() const { return contentSize_; }
    virtual void setContentSize(Size s);
    // Degrees, clockwise.
    float getRotation() const { return rotation_; }
    void setRotation(float degrees);
    float getScaleX() const { return scaleX_; }
    float getScaleY() const { return scaleY_; }
    // Meaningful only when both scales agree; returns scaleX.
    float getScale() const { return scaleX_; }
    void setScale(float s);
    void setScaleX(float s);
    void setScaleY(float s);
    void setScale(float sx, float sy);
    // When set, the position names the bottom-left corner rather than the anchor (layers
    // and scenes behave so: their anchor only centres rotation and scale).
    bool isIgnoreAnchorPointForPosition() const { return ignoreAnchor_; }
    void setIgnoreAnchorPointForPosition(bool ignore);

    bool isVisible() const { return visible_; }
    virtual void setVisible(bool v) { visible_ = v; }

    const AffineTransform& nodeToParentTransform() const;
    AffineTransform nodeToWorldTransform() const;
    AffineTransform worldToNodeTransform() const;
    Vec2 convertToNodeSpace(Vec2 worldPoint) const;
    Vec2 convertToWorldSpace(Vec2 nodePoint) const;
    // Node space relative to the anchor point instead of the bottom-left corner.
    Vec2 convertToNodeSpaceAR(Vec2 worldPoint) const;
    // The content rectangle in the parent's space (the axis-aligned box around it when
    // turned).
    Rect boundingBox() const;

    // ---- colour ---------------------------------------------------------------------
    uint8_t getOpacity() const { return opacity_; }
    virtual void setOpacity(uint8_t o) { opacity_ = o; }
    const Color3B& getColor() const { return color_; }
    virtual void setColor(const Color3B& c) { color_ = c; }
    // With cascade on, children are drawn with their opacity (colour) multiplied by this
    // node's displayed one.
    bool isCascadeOpacityEnabled() const { return cascadeOpacity_; }
    void setCascadeOpacityEnabled(bool on) { cascadeOpacity_ = on; }
    bool isCascadeColorEnabled() const { return cascadeColor_; }
    void setCascadeColorEnabled(bool on) { cascadeColor_ = on; }
    // The opacity and colour the node is drawn with, after the ancestors' cascade.
    uint8_t getDisplayedOpacity() const;
    Color3B getDisplayedColor() const;

    // ---- life -----------------------------------------------------------------------
    virtual void onEnter();
    virtual void onEnterTransitionDidFinish();
    virtual void onExitTransitionDidStart();
    virtual void onExit();
    // Stops every action and callback of this node and its descendants.
    virtual void cleanup();
    bool isRunning() const { return running_; }

    // ---- scheduling -----------------------------------------------------------------
    // update(dt) every frame while running and not paused; lower priority runs first.
    void scheduleUpdate(int priority = 0);
    void unscheduleUpdate();
    virtual void update(float dt) {}
    // Calls fn every `interval` seconds (0: every frame), `repeat` more times after the
    // first (kRepeatForever: without end), the first call after `delay`. Scheduling a
    // key again replaces its interval, repeat and delay.
    static constexpr unsigned kRepeatForever = 0xffffffffu;
    void schedule(std::function<void(float)> fn, const std::string& key, float interval = 0,
                  unsigned repeat = kRepeatForever, float delay = 0);
    void scheduleOnce(std::function<void(float)> fn, const std::string& key, float delay);
    void unschedule(const std::string& key);
    bool isScheduled(const std::string& key) const;
    void unscheduleAllCallbacks();
    // Pauses or resumes this node's callbacks and actions (not its children's).
    void pause();
    void resume();

    // ---- actions --------------------------------------------------------------------
    Action* runAction(const Ptr<Action>& action);
    void stopAllActions();
    void stopAction(Action* action);
    void stopActionByTag(int tag);
    Action* getActionByTag(int tag) const;
    size_t getNumberOfRunningActions() const;

    // ---- drawing --------------------------------------------------------------------
    // Draws children below zero, the node itself, then the others.
    virtual void visit(Renderer& renderer, const VisitState& parent);
    // Draws this node alone, with its world transform and displayed colour.
    virtual void draw(Renderer& renderer, const VisitState& self) {}

    // Whether a touch at this world point may reach the node's descendants. Nodes that
    // clip what they draw (scroll views) answer false outside their window, so a button
    // scrolled out of sight cannot be pressed.
    virtual bool allowsHitsAt(Vec2 world) const { return true; }
    // True when this node and every ancestor allow a hit at the point.
    bool hitReaches(Vec2 world) const;

    // The demangled class name without namespaces ("Sprite", "TitleScene").
    std::string className() const;

public:
    Node();

protected:
    // Called when the transform changes, for nodes that cache geometry of their own.
    virtual void transformChanged() {}
    void insertChild(const Ptr<Node>& child, int zOrder);
    void detachChild(size_t index, bool cleanup);
    void markTransformDirty() {
        transformDirty_ = true;
        transformChanged();
    }
    VisitState childState(const VisitState& self) const;

    std::vector<Ptr<Node>> children_;

private:
    Node* parent_ = nullptr;
    int tag_ = -1;
    int zOrder_ = 0;
    unsigned orderOfArrival_ = 0;
    std::string name_;

    Vec2 position_;
    Vec2 anchorPoint_;
    Size contentSize_;
    float rotation_ = 0;
    float scaleX_ = 1;
    float scaleY_ = 1;
    bool ignoreAnchor_ = false;
    bool visible_ = true;

    uint8_t opacity_ = 255;
    Color3B color_;
    bool cascadeOpacity_ = false;
    bool cascadeColor_ = false;

    bool running_ = false;
    bool transitionFinished_ = false;

    mutable AffineTransform transform_;
    mutable bool transformDirty_ = true;
};

// The tag value of a node nobody tagged.
inline constexpr int kInvalidTag = -1;

} // namespace engine
