#pragma once

#include <map>
#include <vector>

#include "engine/Touch.h"

namespace engine {

// Routes touches to handlers. Targeted handlers come first, by priority (lower first;
// equal priorities in order of registration), then the standard handlers with whatever
// the targeted ones did not swallow.
//
// Handlers may register or unregister (themselves included) while a touch is being
// dispatched: the change takes effect when the dispatch is over, and an unregistered
// handler gets nothing more, even within the same dispatch.
class TouchDispatcher {
public:
    // Menus are served before other targeted handlers.
    static constexpr int kMenuPriority = -128;

    enum class Phase { Began, Moved, Ended, Cancelled };

    void addTargetedDelegate(TargetedTouchDelegate* d, int priority, bool swallows);
    void addStandardDelegate(StandardTouchDelegate* d, int priority);
    void removeDelegate(const void* d);
    void removeAllDelegates();
    void setPriority(const void* d, int priority);
    bool isRegistered(const void* d) const;

    // Switched off during scene transitions.
    void setDispatchEvents(bool on) { enabled_ = on; }
    bool isDispatchEvents() const { return enabled_; }

    // Raw input from the host, in design points (bottom-left origin). Ids name fingers;
    // the mouse is one finger.
    void touchesBegan(const std::vector<std::pair<int, Vec2>>& touches);
    void touchesMoved(const std::vector<std::pair<int, Vec2>>& touches);
    void touchesEnded(const std::vector<std::pair<int, Vec2>>& touches);
    void touchesCancelled(const std::vector<std::pair<int, Vec2>>& touches);
    // Cancels every touch in progress (a scene change, the application going away).
    void cancelAll();

    size_t activeTouchCount() const { return active_.size(); }

private:
    struct Handler {
        const void* key;
        TargetedTouchDelegate* targeted = nullptr;
        StandardTouchDelegate* standard = nullptr;
        int priority = 0;
        unsigned sequence = 0;
        bool swallows = false;
        bool removed = false;
        std::vector<Touch*> claimed; // touches this targeted handler took in Began
    };

    void dispatch(Phase phase, std::vector<Ptr<Touch>> touches);
    void insert(Handler h);
    void applyPending();

    std::vector<Handler> targeted_;
    std::vector<Handler> standard_;
    std::vector<Handler> pendingAdd_;
    std::vector<const void*> pendingRemove_;
    std::map<int, Ptr<Touch>> active_;
    unsigned nextSequence_ = 0;
    int dispatching_ = 0;
    bool enabled_ = true;
};

} // namespace engine
