#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine/Node.h"
#include "engine/Texture2D.h"
#include "layer/page/FallObject.h"

namespace layer {

// Small pictures falling over the page and swaying from side to side as they fall: snow,
// petals, leaves. While running, one object appears every fall time / maximum count
// seconds (at most one per frame) until the maximum count are falling, each in the
// least used of ten screen columns, just above the top edge; an object leaves once it is
// below the bottom edge. Earlier pictures of the list fall faster and sway wider.
//
// The sway moves by fixed steps per frame, not per second; the fall follows the frame
// time. Random numbers come from lrand48, seeded with the time when the effect is made.
class FallEffect : public engine::Node {
public:
    static constexpr int kColumnCount = 10;
    // The most objects falling at once, whatever a page script asks: more than a screen
    // can show, few enough that no script can make the page hold much memory.
    static constexpr int kMaxObjectCount = 300;

    static engine::Ptr<FallEffect> create();
    // Stopped and empty, the per-frame update scheduled.
    bool init() override;

    // Starts over with the pictures of these files of the writable directory (names, or
    // absolute paths); files that cannot be read are left out.
    void setTextureWithFileNames(const std::vector<std::string>& names);
    // type is always 1; maximumCount is taken at most as kMaxObjectCount; the spawn
    // interval becomes fallTime / maximumCount.
    void setObject(int type, int maximumCount, float swayWidth, float fallTime);
    void fallStart() { running_ = true; }
    // No more objects appear; those falling go on until they leave.
    void fallStop() { running_ = false; }
    // Stopped, every object gone at once, no pictures, the columns empty.
    void resetData();

    void update(float dt) override;

    const std::vector<engine::Ptr<engine::Texture2D>>& getTextures() const { return textures_; }
    const std::vector<engine::Ptr<FallObject>>& getActiveObjects() const { return objects_; }
    int getEffectType() const { return effectType_; }
    int getMaximumCount() const { return maximumCount_; }
    float getSwayWidth() const { return swayWidth_; }
    float getFallTime() const { return fallTime_; }
    float getSpawnInterval() const { return spawnInterval_; }
    float getSpawnTimer() const { return spawnTimer_; }
    // Whether new objects appear (Node::isRunning says whether the effect is on stage).
    bool isFallRunning() const { return running_; }
    const std::array<int, kColumnCount>& getColumnCounts() const { return columnCounts_; }

private:
    void spawnObject();
    // One frame of sway and fall; false once the object has left the screen.
    bool moveObject(FallObject& object, float dt) const;

    std::vector<engine::Ptr<engine::Texture2D>> textures_; // pictures to choose from
    std::vector<engine::Ptr<FallObject>> objects_;         // falling now; our children
    int effectType_ = 1;                                   // 1, the only type
    int maximumCount_ = 0;                                 // most objects at a time
    float swayWidth_ = 0;                                  // full sway width at speed factor 1
    float fallTime_ = 0;      // seconds to fall one screen height at speed factor 1
    float spawnInterval_ = 0; // fallTime_ / maximumCount_
    float spawnTimer_ = 0;    // gathered towards the next spawn
    bool running_ = false;    // objects appear only while true
    std::array<int, kColumnCount> columnCounts_{}; // objects each column has received
};

} // namespace layer
