/*
 * Forms the scene tree: each node owns its children, knows its parent by plain pointer, and
 * carries position, colour and life on stage. Children stay sorted by z, which drawing relies on.
 * Entering and leaving pass down the tree and resume or pause the node's callbacks and actions.
 * Setters only mark the transform as stale; it is rebuilt when next asked for. Drawing hands world
 * transform, opacity and colour down from parent to child, while the query methods work the same
 * values out by walking up.
 */
#include "engine/Node.h"

#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "engine/Action.h"
#include "engine/ActionManager.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Scheduler.h"

namespace engine {
namespace {
// Order of arrival among siblings: later additions draw above earlier ones of equal z.
unsigned nextArrival() {
    static unsigned counter = 0;
    return ++counter;
}
} // namespace

Node::Node() = default;

Ptr<Node> Node::create() { return makeInitialized<Node>(); }

Node::~Node() {
    Director& d = Director::instance();
    // Scheduled updates capture this object as a plain pointer, so they must be dropped before it
    // is gone.
    d.getScheduler().unscheduleAllForTarget(this);
    d.getActionManager().forgetTarget(this);
    for (auto& child : children_) {
        // A child may outlive its parent through another Ptr and must not keep a dangling pointer.
        child->parent_ = nullptr;
    }
}

// ---- tree ---------------------------------------------------------------------------

void Node::addChild(const Ptr<Node>& child) { addChild(child, child ? child->zOrder_ : 0); }

void Node::addChild(const Ptr<Node>& child, int zOrder) {
    addChild(child, zOrder, child ? child->tag_ : kInvalidTag);
}

void Node::addChild(const Ptr<Node>& child, int zOrder, int tag) {
    if (!child) {
        log("Node::addChild: no child given");
        return;
    }
    // A node has one parent at most; to move it, remove it from the old one first.
    if (child->parent_) {
        log("Node::addChild: the %s already has a parent; not added", child->className().c_str());
        return;
    }
    if (child.get() == this) {
        logWarning("Node::addChild: a node cannot be its own child");
        return;
    }
    child->tag_ = tag;
    insertChild(child, zOrder);
    // Set before onEnter(), so the child can already reach its parent and ancestors there.
    child->parent_ = this;
    if (running_) {
        child->onEnter();
        // A child added to a settled scene gets both calls now; during a transition it gets the
        // second with the rest.
        if (transitionFinished_) {
            child->onEnterTransitionDidFinish();
        }
    }
}

void Node::insertChild(const Ptr<Node>& child, int zOrder) {
    child->zOrder_ = zOrder;
    child->orderOfArrival_ = nextArrival();
    // Finds the place after all siblings of equal z: adding z 0 to 0, 0, 5 puts it third. The list
    // stays sorted without a separate sort.
    auto at = std::upper_bound(children_.begin(), children_.end(), zOrder,
                               [](int z, const Ptr<Node>& n) { return z < n->zOrder_; });
    children_.insert(at, child);
}

// The first match in drawing order wins when siblings share a tag.
Node* Node::getChildByTag(int tag) const {
    for (const auto& c : children_) {
        if (c->tag_ == tag) {
            return c.get();
        }
    }
    return nullptr;
}

void Node::detachChild(size_t index, bool doCleanup) {
    Ptr<Node> child = children_[index]; // keeps it alive through its exit
    if (running_) {
        // The child still has its parent during these calls, so its exit code can use it.
        child->onExitTransitionDidStart();
        child->onExit();
    }
    // Without cleanup, actions and callbacks stay paused and go on when the node is added again.
    if (doCleanup) {
        child->cleanup();
    }
    // The exit may have reordered the children: find it again.
    auto it = std::find(children_.begin(), children_.end(), child);
    if (it != children_.end()) {
        children_.erase(it);
    }
    child->parent_ = nullptr;
}

void Node::removeChild(Node* child, bool doCleanup) {
    auto it = std::find_if(children_.begin(), children_.end(),
                           [child](const Ptr<Node>& c) { return c.get() == child; });
    if (it != children_.end()) {
        detachChild(static_cast<size_t>(it - children_.begin()), doCleanup);
    }
}

// Removing a tag that is not there is how "replace this child" starts on a first build, so it
// is quietly nothing.
void Node::removeChildByTag(int tag, bool doCleanup) {
    if (Node* c = getChildByTag(tag)) {
        removeChild(c, doCleanup);
    }
}

void Node::removeAllChildren(bool doCleanup) {
    std::vector<Ptr<Node>> old;
    // The list is emptied first, so children added by an exit handler are kept and do not disturb
    // the loop.
    old.swap(children_);
    for (auto& child : old) {
        if (running_) {
            child->onExitTransitionDidStart();
            child->onExit();
        }
        if (doCleanup) {
            child->cleanup();
        }
        child->parent_ = nullptr;
    }
}

void Node::removeFromParent(bool doCleanup) {
    if (parent_) {
        parent_->removeChild(this, doCleanup);
    }
}

void Node::reorderChild(Node* child, int zOrder) {
    auto it = std::find_if(children_.begin(), children_.end(),
                           [child](const Ptr<Node>& c) { return c.get() == child; });
    if (it == children_.end()) {
        return;
    }
    // Erasing may drop the last reference, so one is held across the move.
    Ptr<Node> keep = *it;
    children_.erase(it);
    // Counts as a new arrival: even with an unchanged z the child moves above its equals.
    insertChild(keep, zOrder);
}

void Node::setZOrder(int zOrder) {
    if (parent_) {
        // The parent must move the node as well; changing the number alone would break the sorted
        // order.
        parent_->reorderChild(this, zOrder);
    } else {
        // Kept for a later addChild() that gives no z.
        zOrder_ = zOrder;
    }
}

// ---- geometry -----------------------------------------------------------------------

void Node::setPosition(Vec2 p) {
    if (!(position_ == p)) {
        position_ = p;
        markTransformDirty();
    }
}

void Node::setAnchorPoint(Vec2 p) {
    if (!(anchorPoint_ == p)) {
        anchorPoint_ = p;
        markTransformDirty();
    }
}

Vec2 Node::getAnchorPointInPoints() const {
    return {anchorPoint_.x * contentSize_.width, anchorPoint_.y * contentSize_.height};
}

void Node::setContentSize(Size s) {
    if (!(contentSize_ == s)) {
        contentSize_ = s;
        markTransformDirty();
    }
}

void Node::setRotation(float degrees) {
    if (rotation_ != degrees) {
        rotation_ = degrees;
        markTransformDirty();
    }
}

void Node::setScale(float s) { setScale(s, s); }
void Node::setScaleX(float s) { setScale(s, scaleY_); }
void Node::setScaleY(float s) { setScale(scaleX_, s); }

void Node::setScale(float sx, float sy) {
    if (scaleX_ != sx || scaleY_ != sy) {
        scaleX_ = sx;
        scaleY_ = sy;
        markTransformDirty();
    }
}

void Node::setIgnoreAnchorPointForPosition(bool ignore) {
    if (ignoreAnchor_ != ignore) {
        ignoreAnchor_ = ignore;
        markTransformDirty();
    }
}

const AffineTransform& Node::nodeToParentTransform() const {
    if (transformDirty_) {
        // translate(position) · rotate(clockwise) · scale · translate(−anchor)
        Vec2 anchor = getAnchorPointInPoints();
        Vec2 pos = position_;
        if (ignoreAnchor_) {
            // Cancels the anchor's shift, so position places the origin of an unscaled, unrotated
            // node; the anchor stays the pivot.
            pos += anchor;
        }
        // Negated because positive degrees turn clockwise with y upwards: 90 takes (1,0) to
        // (0,-1).
        double radians = -double(rotation_) * M_PI / 180.0;
        float c = 1, s = 0;
        if (rotation_ != 0) {
            c = static_cast<float>(std::cos(radians));
            s = static_cast<float>(std::sin(radians));
        }
        AffineTransform t;
        t.a = c * scaleX_;
        t.b = s * scaleX_;
        t.c = -s * scaleY_;
        t.d = c * scaleY_;
        // Chosen so that the anchor lands on pos. A 100 by 50 node anchored at its centre, at
        // (200,100) with scale 2, gets tx = 200 - 2*50 = 100 and ty = 100 - 2*25 = 50.
        t.tx = pos.x - (t.a * anchor.x + t.c * anchor.y);
        t.ty = pos.y - (t.b * anchor.x + t.d * anchor.y);
        transform_ = t;
        transformDirty_ = false;
    }
    return transform_;
}

AffineTransform Node::nodeToWorldTransform() const {
    AffineTransform t = nodeToParentTransform();
    for (const Node* p = parent_; p; p = p->parent_) {
        // The parent goes on the left, as the child's own transform applies first. Only each
        // node's local step is cached, so this walks to the root on every call.
        t = p->nodeToParentTransform() * t;
    }
    return t;
}

AffineTransform Node::worldToNodeTransform() const { return nodeToWorldTransform().inverse(); }

Vec2 Node::convertToNodeSpace(Vec2 worldPoint) const {
    return worldToNodeTransform().apply(worldPoint);
}

Vec2 Node::convertToWorldSpace(Vec2 nodePoint) const {
    return nodeToWorldTransform().apply(nodePoint);
}

Vec2 Node::convertToNodeSpaceAR(Vec2 worldPoint) const {
    // Measured from the anchor: the centre of a node anchored at (0.5, 0.5) gives (0,0).
    return convertToNodeSpace(worldPoint) - getAnchorPointInPoints();
}

Rect Node::boundingBox() const {
    // In the parent's space and from the node's own size; children reaching outside it are not
    // counted.
    return nodeToParentTransform().applyToRect(Rect(0, 0, contentSize_.width, contentSize_.height));
}

// ---- colour -------------------------------------------------------------------------

uint8_t Node::getDisplayedOpacity() const {
    unsigned v = opacity_;
    // Stops at the first ancestor that does not cascade, which also shuts out those above it.
    // Opacity 128 under a cascading parent of 128 gives 128*128/255 = 64.
    for (const Node* p = parent_; p && p->cascadeOpacity_; p = p->parent_) {
        v = v * p->opacity_ / 255;
    }
    return static_cast<uint8_t>(v);
}

Color3B Node::getDisplayedColor() const {
    unsigned r = color_.r, g = color_.g, b = color_.b;
    // The same walk for each channel, under its own cascade flag.
    for (const Node* p = parent_; p && p->cascadeColor_; p = p->parent_) {
        r = r * p->color_.r / 255;
        g = g * p->color_.g / 255;
        b = b * p->color_.b / 255;
    }
    return {uint8_t(r), uint8_t(g), uint8_t(b)};
}

// ---- life ---------------------------------------------------------------------------

void Node::onEnter() {
    // Set before the handlers below run, so a child added by one of them is entered by addChild();
    // it is not in the copied list and so enters once.
    running_ = true;
    transitionFinished_ = false;
    resume();
    std::vector<Ptr<Node>> children = children_; // a child's onEnter may change the list
    for (auto& c : children) {
        // Skips children that an earlier sibling's handler has removed.
        if (c->parent_ == this) {
            c->onEnter();
        }
    }
}

void Node::onEnterTransitionDidFinish() {
    // Set first, so a child added during this pass is told by addChild().
    transitionFinished_ = true;
    std::vector<Ptr<Node>> children = children_;
    for (auto& c : children) {
        if (c->parent_ == this && c->running_) {
            c->onEnterTransitionDidFinish();
        }
    }
}

void Node::onExitTransitionDidStart() {
    std::vector<Ptr<Node>> children = children_;
    for (auto& c : children) {
        if (c->parent_ == this) {
            c->onExitTransitionDidStart();
        }
    }
}

void Node::onExit() {
    pause();
    running_ = false;
    transitionFinished_ = false;
    std::vector<Ptr<Node>> children = children_;
    for (auto& c : children) {
        // The running check keeps a child that has already left from exiting twice.
        if (c->parent_ == this && c->running_) {
            c->onExit();
        }
    }
}

void Node::cleanup() {
    stopAllActions();
    unscheduleAllCallbacks();
    std::vector<Ptr<Node>> children = children_;
    // Covers the whole subtree, whether or not it is running.
    for (auto& c : children) {
        c->cleanup();
    }
}

// ---- scheduling ---------------------------------------------------------------------

void Node::scheduleUpdate(int priority) {
    // Off stage the update is registered as paused and starts to tick when onEnter() resumes the
    // node.
    Director::instance().getScheduler().scheduleUpdate(this, priority, !running_,
                                                       [this](float dt) { update(dt); });
}

void Node::unscheduleUpdate() { Director::instance().getScheduler().unscheduleUpdate(this); }

void Node::schedule(std::function<void(float)> fn, const std::string& key, float interval,
                    unsigned repeat, float delay) {
    Director::instance().getScheduler().schedule(this, key, std::move(fn), interval, repeat, delay,
                                                 !running_);
}

void Node::scheduleOnce(std::function<void(float)> fn, const std::string& key, float delay) {
    // No interval and no repeats, so only the delay decides when it runs.
    schedule(std::move(fn), key, 0, 0, delay);
}

void Node::unschedule(const std::string& key) {
    Director::instance().getScheduler().unschedule(this, key);
}

bool Node::isScheduled(const std::string& key) const {
    return Director::instance().getScheduler().isScheduled(const_cast<Node*>(this), key);
}

void Node::unscheduleAllCallbacks() {
    Director::instance().getScheduler().unscheduleAllForTarget(this);
    // A node off stage is put back to paused after its entries are removed.
    if (!running_) {
        Director::instance().getScheduler().pauseTarget(this);
    }
}

void Node::pause() {
    Director::instance().getScheduler().pauseTarget(this);
    Director::instance().getActionManager().pauseTarget(this);
}

void Node::resume() {
    Director::instance().getScheduler().resumeTarget(this);
    Director::instance().getActionManager().resumeTarget(this);
}

// ---- actions ------------------------------------------------------------------------

Action* Node::runAction(const Ptr<Action>& action) {
    if (!action) {
        return nullptr;
    }
    // An action given to a node off stage waits, paused, until the node enters.
    Director::instance().getActionManager().addAction(action, this, !running_);
    return action.get();
}

void Node::stopAllActions() { Director::instance().getActionManager().removeAllActionsFromTarget(this); }

void Node::stopAction(Action* action) { Director::instance().getActionManager().removeAction(action); }

void Node::stopActionByTag(int tag) {
    Director::instance().getActionManager().removeActionByTag(tag, this);
}

Action* Node::getActionByTag(int tag) const {
    return Director::instance().getActionManager().getActionByTag(tag, const_cast<Node*>(this));
}

size_t Node::getNumberOfRunningActions() const {
    return Director::instance().getActionManager().numberOfRunningActionsInTarget(
        const_cast<Node*>(this));
}

// ---- drawing ------------------------------------------------------------------------

VisitState Node::childState(const VisitState& self) const {
    VisitState s;
    s.world = self.world;
    // A node that does not cascade passes on 255 and white, the neutral factors, so its children
    // also ignore the fading of nodes higher up.
    s.opacity = cascadeOpacity_ ? self.opacity : 255;
    s.color = cascadeColor_ ? self.color : Color3B::white();
    return s;
}

void Node::visit(Renderer& renderer, const VisitState& parent) {
    // Hides the whole subtree, since the children are visited only from here.
    if (!visible_) {
        return;
    }
    VisitState self;
    self.world = parent.world * nodeToParentTransform();
    // Widened before multiplying, as the product of two bytes does not fit in one; 255 leaves the
    // other factor unchanged.
    self.opacity = static_cast<uint8_t>(unsigned(opacity_) * parent.opacity / 255);
    self.color = {uint8_t(unsigned(color_.r) * parent.color.r / 255),
                  uint8_t(unsigned(color_.g) * parent.color.g / 255),
                  uint8_t(unsigned(color_.b) * parent.color.b / 255)};
    VisitState down = childState(self);
    size_t i = 0;
    // Relies on the sorted list: children below zero are drawn behind the node, and the second
    // loop carries on from the same index in front of it.
    for (; i < children_.size() && children_[i]->zOrder_ < 0; ++i) {
        children_[i]->visit(renderer, down);
    }
    // The node itself uses its full state, not the possibly reset one meant for its children.
    draw(renderer, self);
    for (; i < children_.size(); ++i) {
        children_[i]->visit(renderer, down);
    }
}

bool Node::hitReaches(Vec2 world) const {
    // Starts at the parent: each ancestor may refuse the point, but the node itself is not asked.
    for (const Node* n = parent_; n; n = n->parent_) {
        if (!n->allowsHitsAt(world)) {
            return false;
        }
    }
    return true;
}

std::string Node::className() const {
    const char* mangled = typeid(*this).name();
    int status = 0;
    // The demangled name is allocated with malloc, hence std::free as the deleter.
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    // If demangling fails, the raw name is used, so a log line still has something to show.
    std::string name = status == 0 && demangled ? demangled.get() : mangled;
    auto colon = name.rfind("::");
    // Keeps what follows the last scope: engine::MenuItem becomes MenuItem.
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

} // namespace engine
