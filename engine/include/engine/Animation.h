#pragma once

#include <string>
#include <vector>

#include "engine/Action.h"
#include "engine/SpriteFrame.h"

namespace engine {

class Sprite;

// Frames shown one after the other, each for the same delay.
class Animation : public Ref {
public:
    static Ptr<Animation> create(std::vector<Ptr<SpriteFrame>> frames, float delayPerUnit);
    // Frames from pictures found through the search paths; missing ones are skipped.
    static Ptr<Animation> createWithFiles(const std::vector<std::string>& files, float delayPerUnit);
    void addFrame(const Ptr<SpriteFrame>& f) { frames_.push_back(f); }
    const std::vector<Ptr<SpriteFrame>>& getFrames() const { return frames_; }
    float getDelayPerUnit() const { return delay_; }
    double getDuration() const { return double(delay_) * frames_.size(); }
    // Whether the sprite gets its original frame back when the animation stops.
    void setRestoreOriginalFrame(bool r) { restore_ = r; }
    bool getRestoreOriginalFrame() const { return restore_; }

private:
    Animation(std::vector<Ptr<SpriteFrame>> f, float d) : frames_(std::move(f)), delay_(d) {}
    std::vector<Ptr<SpriteFrame>> frames_;
    float delay_;
    bool restore_ = false;
};

// Plays an animation on a sprite: frame i shows from i·delay to (i+1)·delay.
class Animate : public ActionInterval {
public:
    static Ptr<Animate> create(const Ptr<Animation>& animation);
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    Animation* getAnimation() const { return animation_.get(); }

private:
    explicit Animate(const Ptr<Animation>& a);
    Ptr<Animation> animation_;
    Ptr<SpriteFrame> original_;
    int shown_ = -1;
};

} // namespace engine
