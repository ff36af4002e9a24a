#pragma once

#include "engine/Node.h"

namespace engine {

// The root of what the director shows. Fills the design area; its anchor is the centre
// but its position is its bottom-left corner.
class Scene : public Node {
public:
    static Ptr<Scene> create();
    bool init() override;
    // What the scenario driver and logs call this scene: the class name of its main layer
    // (the first child that is a layer), else the scene's own class name.
    std::string sceneName() const;
    // True for the scene that plays a change between two others.
    virtual bool isTransition() const { return false; }

public:
    Scene();
};

} // namespace engine
