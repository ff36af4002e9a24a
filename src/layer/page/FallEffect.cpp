#include "layer/page/FallEffect.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "general/Screen.h"

namespace layer {

namespace {

// Objects appear this far above the top edge and leave this far below the bottom one,
// so that none pops in or out in sight.
constexpr float kEdgeMargin = 10;

} // namespace

engine::Ptr<FallEffect> FallEffect::create() {
    return engine::makeInitialized<FallEffect>();
}

bool FallEffect::init() {
    if (!Node::init()) {
        return false;
    }
    srand48(long(std::time(nullptr)));
    textures_.clear();
    objects_.clear();
    running_ = false;
    columnCounts_.fill(0);
    scheduleUpdate();
    return true;
}

void FallEffect::setTextureWithFileNames(const std::vector<std::string>& names) {
    resetData();
    const std::string& dir = engine::FileUtils::instance().writablePath();
    textures_.reserve(names.size());
    for (const std::string& name : names) {
        std::string path = !name.empty() && name[0] == '/' ? name : dir + name;
        // A missing picture is reported by the engine; the others still fall.
        if (engine::Ptr<engine::Texture2D> texture = engine::Texture2D::createWithFile(path)) {
            textures_.push_back(std::move(texture));
        }
    }
}

void FallEffect::setObject(int type, int maximumCount, float swayWidth, float fallTime) {
    effectType_ = type;
    maximumCount = std::min(maximumCount, kMaxObjectCount);
    maximumCount_ = maximumCount;
    swayWidth_ = swayWidth;
    fallTime_ = fallTime;
    // With no objects allowed nothing appears whatever the interval.
    spawnInterval_ = maximumCount > 0 ? fallTime / float(maximumCount) : 0;
}

void FallEffect::resetData() {
    running_ = false;
    for (const engine::Ptr<FallObject>& object : objects_) {
        removeChild(object.get());
    }
    objects_.clear();
    textures_.clear();
    columnCounts_.fill(0);
}

void FallEffect::update(float dt) {
    if (textures_.empty()) {
        return;
    }
    spawnTimer_ += dt;
    if (running_ && spawnTimer_ >= spawnInterval_) {
        spawnTimer_ -= spawnInterval_;
        if (int(objects_.size()) < maximumCount_) {
            spawnObject();
        }
    }
    // Every object moves once per frame: a removal leaves the index where it is, so
    // the object that moves into it is not skipped.
    for (size_t i = 0; i < objects_.size();) {
        if (moveObject(*objects_[i], dt)) {
            ++i;
        } else {
            removeChild(objects_[i].get());
            objects_.erase(objects_.begin() + long(i));
        }
    }
}

void FallEffect::spawnObject() {
    const long textureCount = long(textures_.size());
    const long k = lrand48() % textureCount;
    engine::Ptr<FallObject> object = FallObject::createWithTexture(textures_[size_t(k)]);
    if (!object) {
        return;
    }
    // Earlier pictures fall faster: with three, factors 1.2, 1.1 and 1.0.
    object->setSpeedFactor(float(textureCount) * 0.1f + 1.0f - float(k + 1) * 0.1f);

    // The least used columns share the next object, so the columns fill evenly.
    const int fewest = *std::min_element(columnCounts_.begin(), columnCounts_.end());
    int candidates[kColumnCount];
    long candidateCount = 0;
    for (int c = 0; c < kColumnCount; ++c) {
        if (columnCounts_[size_t(c)] == fewest) {
            candidates[candidateCount++] = c;
        }
    }
    const int column = candidates[lrand48() % candidateCount];
    ++columnCounts_[size_t(column)];

    const engine::Size win = engine::Director::instance().getWinSize();
    const long columnWidth = std::max(long(win.width - 2 * kEdgeMargin) / kColumnCount, 1L);
    const float x = float(columnWidth * column + lrand48() % columnWidth + long(kEdgeMargin));
    const float y = general::inverseY(-kEdgeMargin);

    object->setBasePoint({x, y});
    object->setPosition(x, y);
    addChild(object);
    objects_.push_back(std::move(object));
}

bool FallEffect::moveObject(FallObject& object, float dt) const {
    const float factor = object.getSpeedFactor();
    const float amplitude = swayWidth_ * 0.5f * factor;
    float offset = object.getSwayOffset();
    const float g = std::trunc(std::fabs(offset));

    // The sway slows down near its turning points.
    float step = 0.5f;
    if (g > amplitude - 0.5f) {
        step = 0.05f;
    } else if (g > amplitude - 1) {
        step = 0.1f;
    } else if (g > amplitude - 2) {
        step = 0.2f;
    } else if (g > amplitude - 3) {
        step = 0.3f;
    } else if (g > amplitude - 4) {
        step = 0.4f;
    }
    step *= factor;

    if (object.getSwayDirection()) {
        offset += step;
        if (amplitude <= offset) {
            object.setSwayDirection(false);
        }
    } else {
        offset -= step;
        if (offset <= -amplitude) {
            object.setSwayDirection(true);
        }
    }
    object.setSwayOffset(offset);

    if (fallTime_ <= 0) {
        // No time to fall in: the object is gone at once rather than left at an endless
        // (or undefined) position holding a place of the maximum count.
        return false;
    }
    const float height = engine::Director::instance().getWinSize().height;
    const float y = object.getPositionY() - dt / fallTime_ * height * factor;
    object.setPosition(object.getBasePoint().x + offset, y);
    return y >= -kEdgeMargin;
}

} // namespace layer
