#include "engine/Animation.h"

#include <algorithm>

#include "engine/Sprite.h"

namespace engine {

Ptr<Animation> Animation::create(std::vector<Ptr<SpriteFrame>> frames, float delayPerUnit) {
    std::erase_if(frames, [](const auto& f) { return !f; });
    return adopt(new Animation(std::move(frames), delayPerUnit));
}

Ptr<Animation> Animation::createWithFiles(const std::vector<std::string>& files, float delayPerUnit) {
    std::vector<Ptr<SpriteFrame>> frames;
    for (const auto& f : files) {
        if (auto frame = SpriteFrame::create(f)) {
            frames.push_back(frame);
        }
    }
    return create(std::move(frames), delayPerUnit);
}

Animate::Animate(const Ptr<Animation>& a) : ActionInterval(a->getDuration()), animation_(a) {}

Ptr<Animate> Animate::create(const Ptr<Animation>& animation) {
    if (!animation) {
        return nullptr;
    }
    return adopt(new Animate(animation));
}

void Animate::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    shown_ = -1;
    // A repeating parent restarts the animation without stopping it: keep the frame
    // captured on the first start, the one to restore at the very end.
    auto* sprite = dynamic_cast<Sprite*>(target);
    if (!original_ && sprite && animation_->getRestoreOriginalFrame()) {
        original_ = sprite->getSpriteFrame();
    }
}

void Animate::stop() {
    if (original_ && target_) {
        static_cast<Sprite*>(target_)->setSpriteFrame(original_);
    }
    original_.reset();
    ActionInterval::stop();
}

void Animate::update(float t) {
    const auto& frames = animation_->getFrames();
    auto* sprite = dynamic_cast<Sprite*>(target_);
    if (frames.empty() || !sprite) {
        return;
    }
    // Frame i covers [i, i+1) of the duration; the final step shows the last frame.
    int n = int(frames.size());
    int index = std::min(n - 1, int(t * float(n) + 1e-4f));
    if (index != shown_) {
        sprite->setSpriteFrame(frames[size_t(index)]);
        shown_ = index;
    }
}

} // namespace engine
