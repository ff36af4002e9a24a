#pragma once

#include <string>
#include <utility>

#include <array>

#include "engine/Ref.h"
#include "engine/Types.h"

namespace scene {

// A region's name plate on the whole map: the region number (1-based, the value of
// s_story.region for the stories of that region), its menu tag and its position.
class RegionButton : public engine::Ref {
public:
    static constexpr int kTagBase = 1000;
    RegionButton(int region, engine::Vec2 position)
        : region(region), tag(kTagBase + region), position(position) {}
    int region;
    int tag;
    engine::Vec2 position; // centre, engine space
};

// A story's icon on a region map.
class StoryButton : public engine::Ref {
public:
    static constexpr int kTagBase = 2000;
    // The icon's children: the story's name and the plate under it.
    enum : int { kTagNamePlate = 1, kTagName = 2 };
    StoryButton(int storyID, engine::Vec2 position, std::string title = "")
        : storyID(storyID), tag(kTagBase + storyID), position(position),
          title(std::move(title)) {}
    int storyID;
    int tag;
    engine::Vec2 position; // centre, engine space
    std::string title;     // in the reader's language; shown under the icon
};

// The neighbours of a region for each swipe direction; 0 = no neighbour.
class RegionRelation : public engine::Ref {
public:
    RegionRelation(int up, int down, int right, int left)
        : up(up), down(down), right(right), left(left) {}
    int up;
    int down;
    int right;
    int left;
};

} // namespace scene
